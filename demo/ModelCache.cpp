/*
 * Memoises the CPU step of model loading by file name: the first request imports into a stored
 * model, and later requests copy its CPU data and recorded result.
 */
#include "demo/ModelCache.h"

#include <utility>

bool ModelCache::LoadCpuData(AssimpModel& model, const char* fileName)
{
    // A failed load is stored as well, so a file that fails is not read again.
    auto found = m_Files.find(fileName);
    if (found == m_Files.end()) {
        File file;
        file.loaded = file.model.LoadCpuData(fileName);
        found = m_Files.emplace(fileName, std::move(file)).first;
    }
    model.CopyCpuDataFrom(found->second.model);
    return found->second.loaded;
}

bool ModelCache::Load(AssimpModel& model, const char* fileName)
{
    if (!LoadCpuData(model, fileName))
        return false;
    model.CreateGpuBuffers();
    return true;
}
