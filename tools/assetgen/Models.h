#pragma once
// The nine scene files of "Models/2026/", shaped and scaled for the camera
// moves that look at them.
#include <filesystem>
#include <vector>

#include "Mesh.h"

namespace assetgen {

constexpr const char* kModelFolder = "Models/2026";
// The import's split limit: no mesh may need more than 16-bit indices reach.
constexpr size_t kMaxMeshVertices = 65534;

std::vector<ObjModel> BuildAllModels();
void WriteModels(const std::filesystem::path& assetRoot);

} // namespace assetgen
