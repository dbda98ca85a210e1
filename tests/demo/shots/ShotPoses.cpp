/*
 * Replays the demo timeline and flight camera at a fixed 60 frames per second to record every
 * frame's camera pose, then keeps three poses per step. SampleShotPoses drives both until the
 * timeline reaches its end part, then groups consecutive frames that share part and step and picks
 * the start, middle and end frame of each group.
 */
#include "ShotPoses.h"

#include <DirectXMath.h>

#include "demo/DemoTimeline.h"
#include "demo/FlightCamera.h"
#include "engine/resources/Camera.h"

namespace shots {

namespace {

// The vector's fourth component is dropped.
V3 ToV3(DirectX::FXMVECTOR v) {
    DirectX::XMFLOAT3 f;
    DirectX::XMStoreFloat3(&f, v);
    return {f.x, f.y, f.z};
}

struct FramePose {
    int part, step, shot;
    V3 position, forward, up, right;
};

} // namespace

std::vector<ShotPose> SampleShotPoses() {
    // The run loop's order: the timeline sees the time of the frames before,
    // the camera moves, then the frame's time is added.
    const float deltaT = 1.0f / 60.0f;
    DemoTimeline::Initialize();
    PerspectiveCamera camera;
    FlightCamera flight(camera, DirectX::XMVectorSet(0, 1, 0, 0));
    float stepTimeMs = 0;
    std::vector<FramePose> frames;
    while (true) {
        DemoTimeline::Update(stepTimeMs);
        const int part = DemoTimeline::GetCurrentPart();
        // No frame is recorded for the end part.
        if (part == DemoTimeline::EndPart) break;
        flight.Update(deltaT);
        stepTimeMs += deltaT * 1000.0f;
        frames.push_back({part, DemoTimeline::CurrentStep, DemoTimeline::GetCurrentShot(), ToV3(camera.GetPosition()),
                          ToV3(camera.GetForwardVec()), ToV3(camera.GetUpVec()), ToV3(camera.GetRightVec())});
    }

    std::vector<ShotPose> poses;
    // Each pass covers one run of consecutive frames that share part and step. A run of frames 10
    // to 15 yields frames 10, 12 and 15, and a one-frame run gives that frame three times.
    for (size_t first = 0; first < frames.size();) {
        size_t last = first;
        while (last + 1 < frames.size() && frames[last + 1].part == frames[first].part &&
               frames[last + 1].step == frames[first].step)
            ++last;
        const std::pair<const char*, size_t> picks[] = {{"start", first}, {"middle", (first + last) / 2}, {"end", last}};
        for (auto [when, i] : picks) {
            const FramePose& f = frames[i];
            // The frame's index in the whole recording is stored as the pose's frame number.
            poses.push_back({f.part, f.step, f.shot, when, int(i), f.position, f.forward, f.up, f.right});
        }
        first = last + 1;
    }
    return poses;
}

} // namespace shots
