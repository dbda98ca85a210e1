#pragma once
// The camera poses of the scripted flight: the timeline run at the fixed
// 1/60 s step, with the flight camera moving the scene camera every frame.
#include <vector>

#include "SceneGeometry.h"

namespace shots {

struct ShotPose {
    int part = 0, step = 0, shot = 0;
    const char* when = ""; // "start", "middle" or "end" of the step
    int frame = 0;         // frames since the start of the demo
    V3 position, forward, up, right;
};

// The first, middle and last frame of every step of parts 1, 2, 3 and 5.
std::vector<ShotPose> SampleShotPoses();

} // namespace shots
