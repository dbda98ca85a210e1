// A fresh directory per test, removed afterwards, so suites run in parallel.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir()
    {
        // The process id and a per-process counter keep names distinct across parallel test
        // processes and between TempDirs in one process.
        static std::atomic<int> counter{0};
        m_Path = std::filesystem::temp_directory_path() /
                 ("corvadel-files-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        // Clears a leftover directory of the same name, left by an earlier process with the same
        // id.
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(m_Path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};
