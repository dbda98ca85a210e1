// The CPU step of a load, done once per file for a run of loads: the first
// load of a file reads or imports, validates and optimises it as
// AssimpModel::LoadCpuData does and keeps what it left (the tables and CPU
// arrays, or the failure); the loads of the same file after it copy that into
// their model. Each model still uploads its copy into GPU buffers of its own.
//
// A cache answers for the files as they were when it first read them: it
// lives as long as one build of the scene.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "demo/AssimpModel.h"

class ModelCache {
public:
    // Leaves the model as AssimpModel::LoadCpuData (fileName) would.
    bool LoadCpuData(AssimpModel& model, const char* fileName);
    // LoadCpuData, then the GPU step, as AssimpModel::Load does.
    bool Load(AssimpModel& model, const char* fileName);

    size_t GetFileCount() const { return m_Files.size(); }

private:
    struct File {
        bool loaded = false;
        AssimpModel model;
    };
    std::unordered_map<std::string, File> m_Files;
};
