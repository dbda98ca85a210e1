// A model whose tables and CPU arrays the tests fill and read directly, and
// helpers shared by the model suites.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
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

// 151 x 434 = 65,534 vertices, two triangles per cell, cells in random order:
// the largest mesh a model holds, with a poor input order.
constexpr uint32_t kGridColumns = 151;
constexpr uint32_t kGridRows = 434;

inline std::vector<uint16_t> ShuffledGridIndices()
{
    std::vector<std::array<uint16_t, 3>> triangles;
    for (uint32_t r = 0; r + 1 < kGridRows; ++r) {
        for (uint32_t c = 0; c + 1 < kGridColumns; ++c) {
            const auto a = static_cast<uint16_t>(r * kGridColumns + c);
            const auto d = static_cast<uint16_t>(a + kGridColumns);
            triangles.push_back({a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(d + 1)});
            triangles.push_back({a, static_cast<uint16_t>(d + 1), d});
        }
    }
    std::mt19937 rng(2026);
    std::shuffle(triangles.begin(), triangles.end(), rng);
    std::vector<uint16_t> indices;
    for (const auto& t : triangles)
        indices.insert(indices.end(), t.begin(), t.end());
    return indices;
}
