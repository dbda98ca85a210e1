#pragma once
// The sky cube map: a day-sky gradient with a horizon band, the sun disc
// where the default lighting puts the sun, and clouds.
#include <vector>

#include "DdsWriter.h"

namespace assetgen {

constexpr int kSkyFaceSize = 256;
constexpr const char* kSkyPath = "sky/sc11.dds";

// Unit direction of texel (x, y) of cube face `face` (+X, -X, +Y, -Y, +Z, -Z).
Vec3 CubeTexelDirection(int face, int x, int y, int size);
Vec3 SkyColor(Vec3 direction);
DdsTexture BuildSkyTexture(int faceSize = kSkyFaceSize);

} // namespace assetgen
