// A model whose tables and CPU arrays the tests fill and read directly, and
// helpers shared by the model suites.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/AssimpModel.h"

class TestModel : public AssimpModel {
public:
    using Model::m_Header;
    using Model::m_IndexData;
    using Model::m_IndexDataDepth;
    using Model::m_Materials;
    using Model::m_Meshes;
    using Model::m_VertexData;
    using Model::m_VertexDataDepth;
};

// A fresh directory per test, removed afterwards, so suites run in parallel.
class TempDir {
public:
    TempDir()
    {
        static std::atomic<int> counter{0};
        m_Path = std::filesystem::temp_directory_path() /
                 ("corvadel-models-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return (m_Path / name).string(); }

private:
    std::filesystem::path m_Path;
};

inline std::string AssetDir()
{
    return CORVADEL_TEST_ASSET_DIR;
}

inline std::string SceneModelPath(const std::string& file)
{
    return AssetDir() + "/Models/2026/" + file;
}

// The nine scene files.
inline const std::vector<std::string>& SceneModelFiles()
{
    static const std::vector<std::string> files = {"scene1-37.obj", "piramids2-4.obj", "scene3-6.obj",
                                                   "monitor6.obj",  "minion1.obj",     "torus1-1.obj",
                                                   "torus2-1.obj",  "torus4-4-mp.obj", "cubofin2.obj"};
    return files;
}

inline void SetPath(char (&field)[Model::kPathLength], const std::string& text)
{
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text.c_str(), std::min<size_t>(text.size(), Model::kPathLength - 1));
}
