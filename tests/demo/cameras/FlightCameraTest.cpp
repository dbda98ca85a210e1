// The flight camera over the whole timeline, against a model of the scripted
// moves kept apart from the camera's code: the progress values summed in
// float32 as the camera keeps them, the poses worked out in double.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Reference.h"
#include "demo/DemoTimeline.h"
#include "demo/FlightCamera.h"
#include "engine/resources/Camera.h"

namespace {

using namespace DirectX;
using ref::Vec3;

// A fixed step of one sixtieth of a second. Ninety of these make the 1.5 s hold at the start of
// part 1 shot 0.
const float kFrameTime = 1.0f / 60.0f;

// One camera frame in double precision: the position plus unit forward and up vectors, which are
// compared against the camera's own vectors.
struct Pose {
    Vec3 position;
    Vec3 forward;
    Vec3 up;
};

// Builds a pose at position that looks at target. Right is forward × upHint, normalised, and up is
// right × forward. That up is already unit length because right and forward are unit and
// perpendicular. With the default hint and a target straight ahead along -z, up comes out as (0,
// 1, 0).
Pose LookAt(Vec3 position, Vec3 target, Vec3 upHint = {0, 1, 0})
{
    const Vec3 forward = ref::Normalize(target - position);
    const Vec3 right = ref::Normalize(ref::Cross(forward, upHint));
    return {position, forward, ref::Cross(right, forward)};
}

// Faces north (-z) with the world's y up, tilted up by pitch, rolled by roll.
Pose North(Vec3 position, double pitch, double roll)
{
    // With pitch 0 this is (0, 0, -1). The m on the next line is the up vector perpendicular to
    // it. Roll turns m towards -east, so roll 0 leaves up at (0, 1, 0).
    const Vec3 forward = {0, std::sin(pitch), -std::cos(pitch)};
    const Vec3 m = {0, std::cos(pitch), std::sin(pitch)};
    const Vec3 east = {1, 0, 0};
    return {position, forward, std::cos(roll) * m - std::sin(roll) * east};
}

// The scripted moves, shot by shot: start and end poses and their durations.
class ScriptModel {
public:
    // Advances the given shot's progress value by its rate times dt, summed in float, then builds
    // that shot's pose in double. Returns false for a part and shot with no scripted move, which
    // the timeline test treats as a failure. Each shot has its own accumulator except orbit. Part
    // 2 shot 2 and part 3 shot 2 both add to orbit, so the later shot starts from where the
    // earlier one stopped.
    bool Step(int part, int shot, float dt, Pose& pose)
    {
        if (part == 1 && shot == 0) {
            // The shot holds still until delay passes 0.3. At 0.2 per second that takes 1.5 s, or
            // 90 frames of kFrameTime, and u stays 0 until then.
            delay += 0.2f * dt;
            if (delay > 0.3f)
                u += 0.2f * dt;
            pose = North({0, u + 0.4, 1.3}, 0, 0.2 * std::sin(3.0 * u));
        } else if (part == 1 && shot == 1) {
            p1s1 += 0.9f * dt;
            pose = North({20 * p1s1 - 10.0, 5.4, 10.3}, 0, 0);
        } else if (part == 1 && (shot == 2 || shot == 3)) {
            // Shots 2 and 3 share one accumulator at different rates, so shot 3 carries on from
            // shot 2's value instead of starting at zero.
            p1s23 += (shot == 2 ? 0.2f : 0.9f) * dt;
            const double s = p1s23;
            const double c = shot == 2 ? 20 : 30;
            pose = North({10.3, c * s + 5.4, 10 - c * s}, 0, std::sin(0.6 * u * std::sin(0.1 * s)));
        } else if (part == 1 && shot == 4) {
            p1s4 += 0.2f * dt;
            const double s = p1s4;
            pose = LookAt({20 * std::cos(s), 20, 20 * std::sin(s)},
                          {1, std::max(s, 20.0) + 1 + 0.1 * std::cos(0.5 * s), 25 + 0.2 * std::sin(0.5 * s)});
        } else if (part == 1 && shot == 5) {
            p1s5 += 0.9f * dt;
            const double s = p1s5;
            pose = LookAt({10.3, 80 * s + 5.4, 10 - 80 * s}, {0, 700, -11000});
        } else if (part == 1 && shot == 6) {
            p1s6 += 0.9f * dt;
            const double s = p1s6;
            pose = North({10.3, 100.4 + 90 * std::cos(0.5 * s), -150 - 450 * std::cos(0.5 * s)},
                         0.3490659 * std::sin(0.5 * s), 0.03 * std::sin(2 * s));
        } else if (part == 2 && shot == 0) {
            p2s0 += 0.002f * dt;
            const double s = p2s0;
            pose = LookAt({535 * std::cos(42 * s), 535, 1070 * std::sin(42 * s)}, {1, 500, 0});
        } else if (part == 2 && shot == 1) {
            p2s1 += 0.2f * dt;
            const double s = p2s1;
            pose = North({0, 635.4, 2 * s * std::cos(s) + 510.3}, 0, std::sin(0.6 * s * std::sin(0.1 * s)));
        } else if (part == 2 && shot == 2) {
            orbit += 0.002f * dt;
            const double s = orbit;
            pose = LookAt({150 * std::cos(132 * s), 520, 50 * std::sin(132 * s) - 155}, {1, 525, -25});
        } else if (part == 2 && shot == 3) {
            sweep += 0.002f * dt;
            // Each update moves h down by 6 and k up by 6.5, whatever dt is. Once h is no longer
            // above -7300 the direction flips, and h climbs back until it is no longer below 0.
            // The update that flips changes neither value, so the height 200 - h holds for one
            // update.
            if (!rising) {
                if (h > -7300) {
                    h -= 6;
                    k += 6.5;
                } else {
                    rising = true;
                }
            } else {
                if (h < 0) {
                    h += 6;
                    k -= 6.5;
                } else {
                    rising = false;
                }
            }
            const double s = sweep;
            pose = LookAt({1500 * std::cos(s) + std::sin(s), 200 - h, 1500}, {1, 500 + k, 0});
        } else if (part == 3 && shot == 0) {
            p3s0 += 0.001f * dt;
            // The position moves by a fixed amount per update rather than per second, starting
            // from the qx, qy, qz initial values.
            qx -= 10;
            qy += 10;
            qz -= 50;
            const double s = p3s0;
            pose = LookAt({qx, qy, qz}, {1, 0, 0}, {111 * std::sin(s) * std::cos(s), 1, 0});
        } else if (part == 3 && shot == 1) {
            p3s1 += 0.1f * dt;
            const double s = p3s1;
            pose = LookAt({-50, 122, 101 + 275 * std::sin(1.5 * s) * std::cos(1.5 * s)}, {-30, 52, -25});
        } else if (part == 3 && shot == 2) {
            orbit += 0.1f * dt;
            const double s = orbit;
            pose = LookAt({140 + 1775 * std::sin(s) * std::cos(s), 122, 25}, {-30, 52, -25});
        } else if (part == 3 && shot == 3) {
            p3s3 += 15.0f * dt;
            pose = LookAt({0, std::min<double>(p3s3, 75) - 2, 25}, {0, 25, -150});
        } else if (part == 3 && shot == 4) {
            p3s4 += 1.0f * dt;
            pose = LookAt({30, 52, 50 * std::sin(2.0 * p3s4)}, {-30, 52, -25});
        } else if (part == 3 && shot == 5) {
            p3s5 += 0.01f * dt;
            const double s = p3s5;
            pose = LookAt({50 * std::cos(132 * s), 65, 50 * std::sin(132 * s) - 25}, {1, 45, -25});
        } else if (part == 3 && shot == 6) {
            p3s6 += 0.01f * dt;
            const double s = p3s6;
            pose = LookAt({7 * std::cos(132 * s), 52, 7 * std::sin(132 * s) - 25}, {1, 52, -25});
        } else if (part == 3 && shot == 7) {
            p3s7 += 0.01f * dt;
            // Each update adds 50 times the accumulated progress to radius, so radius grows faster
            // the longer the shot runs.
            radius += 50.0f * p3s7;
            const double r = radius;
            const double g = 432.0 * dt;
            pose = LookAt({1 + r * std::cos(g), r + 45, 25 + r * std::sin(g)}, {1, 52, -25});
        } else if (part == 5 && shot == 0) {
            p5s0 += 0.01f * dt;
            const double s = p5s0;
            pose = LookAt({55 + s * std::cos(10 * s), 10, 5 + 100 * std::sin(10 * s)}, {1, 0, 0});
        } else {
            return false;
        }
        return true;
    }

    // Public so the sweep test can read the values the model reached.
    float h = 0, k = 0;

private:
    // Every accumulator is a float so that its rounding follows the camera's float sums.
    float delay = 0, u = 0, p1s1 = 0, p1s23 = 0, p1s4 = 0, p1s5 = 0, p1s6 = 0;
    float p2s0 = 0, p2s1 = 0, orbit = 0, sweep = 0;
    bool rising = false;
    float p3s0 = 0, p3s1 = 0, p3s3 = 0, p3s4 = 0, p3s5 = 0, p3s6 = 0, p3s7 = 0, radius = 0;
    float qx = 7800, qy = 1500, qz = 10500;
    float p5s0 = 0;
};

::testing::AssertionResult CameraHasPose(const ViewCamera& camera, const Pose& pose)
{
    const Vec3 position = ref::FromXm(camera.GetPosition());
    // The position tolerance is 2e-5 of the distance from the origin, but never below 2e-5. At a
    // distance of about 1500 that is about 0.03 units. The direction tolerances are absolute
    // because both vectors are unit length.
    const double scale = std::max(1.0, ref::Length(pose.position));
    const auto posOk = ref::Near(position, pose.position, 2e-5 * scale);
    if (!posOk)
        return ::testing::AssertionFailure() << "position " << posOk.message();
    const auto forwardOk = ref::Near(ref::FromXm(camera.GetForwardVec()), pose.forward, 1e-4);
    if (!forwardOk)
        return ::testing::AssertionFailure() << "forward " << forwardOk.message();
    const auto upOk = ref::Near(ref::FromXm(camera.GetUpVec()), pose.up, 1e-4);
    if (!upOk)
        return ::testing::AssertionFailure() << "up " << upOk.message();
    return ::testing::AssertionSuccess();
}

// One record per frame, used to group frames by part and step and to label samples.
struct Frame {
    int part;
    int step;
    int shot;
};

TEST(FlightCamera, FliesEveryShotOfTheTimelineAsScripted)
{
    PerspectiveCamera camera;
    FlightCamera flight(camera, XMVectorSet(0, 1, 0, 0));
    ScriptModel model;

    // Every frame as the loop runs it; the poses are kept for the checks.
    DemoTimeline::Initialize();
    float stepTimeMs = 0.0f;
    std::vector<Frame> frames;
    std::vector<Pose> expected;
    std::vector<Pose> actual;
    for (int frame = 0;; ++frame) {
        // The first frame passes dt 0, so the camera and the model both take their first pose
        // without advancing.
        const float dt = frame == 0 ? 0.0f : kFrameTime;
        // The timeline gets the time before this frame's dt is added, so frame n sees n × 1000/60
        // ms.
        DemoTimeline::Update(stepTimeMs);
        const int part = DemoTimeline::GetCurrentPart();
        if (part == DemoTimeline::EndPart)
            break;
        // Stops a timeline that never reaches its end. 30000 frames is over eight minutes at 60
        // fps.
        ASSERT_LT(frame, 30000);

        flight.Update(dt);
        EXPECT_EQ(flight.GetCurrentPart(), part);
        Pose pose;
        ASSERT_TRUE(model.Step(part, DemoTimeline::GetCurrentShot(), dt, pose))
            << "part " << part << " shot " << DemoTimeline::GetCurrentShot();
        frames.push_back({part, DemoTimeline::CurrentStep, DemoTimeline::GetCurrentShot()});
        expected.push_back(pose);
        actual.push_back({ref::FromXm(camera.GetPosition()), ref::FromXm(camera.GetForwardVec()),
                          ref::FromXm(camera.GetUpVec())});
        stepTimeMs += dt * 1000.0f;
    }

    // Start, middle and end of every step.
    size_t begin = 0;
    int steps = 0;
    // Splits the frames into runs with equal part and step. The pass with i == frames.size()
    // closes the last run.
    for (size_t i = 1; i <= frames.size(); ++i) {
        if (i < frames.size() && frames[i].part == frames[begin].part && frames[i].step == frames[begin].step)
            continue;
        // The first, middle and last frame of each run. For a one-frame run all three are the same
        // frame.
        for (size_t sample : {begin, (begin + i - 1) / 2, i - 1}) {
            SCOPED_TRACE(testing::Message() << "frame " << sample << ", part " << frames[sample].part << " step "
                                            << frames[sample].step << " shot " << frames[sample].shot);
            const Pose& a = actual[sample];
            const Pose& e = expected[sample];
            const double scale = std::max(1.0, ref::Length(e.position));
            EXPECT_TRUE(ref::Near(a.position, e.position, 2e-5 * scale));
            EXPECT_TRUE(ref::Near(a.forward, e.forward, 1e-4));
            EXPECT_TRUE(ref::Near(a.up, e.up, 1e-4));
        }
        ++steps;
        begin = i;
    }
    // Counts the runs closed above, so any change to the timeline's steps changes this total.
    EXPECT_EQ(steps, 23 + 13 + 18 + 1);

    // Part 1 shot 0 holds still for its first 1.5 s.
    for (int frame : {0, 1, 60, 89}) {
        EXPECT_TRUE(ref::Near(actual[frame].position, {0, 0.4, 1.3}, 1e-6)) << frame;
        EXPECT_TRUE(ref::Near(actual[frame].forward, {0, 0, -1}, 1e-6)) << frame;
        EXPECT_TRUE(ref::Near(actual[frame].up, {0, 1, 0}, 1e-6)) << frame;
    }
    EXPECT_GT(actual[100].position.y, 0.4);
}

TEST(FlightCamera, TheEndLeavesTheCameraAsItWas)
{
    PerspectiveCamera camera;
    FlightCamera flight(camera, XMVectorSet(0, 1, 0, 0));
    DemoTimeline::Initialize();
    // Two updates in part 5 give the camera a position and both matrices before the end part is
    // entered.
    DemoTimeline::CurrentPart = 5;
    flight.Update(kFrameTime);
    flight.Update(kFrameTime);

    XMFLOAT4X4 view;
    XMFLOAT4X4 previous;
    XMStoreFloat4x4(&view, camera.GetViewMatrix());
    XMStoreFloat4x4(&previous, camera.GetPrevViewProjMatrix());
    const XMVECTOR position = camera.GetPosition();

    // Entering the end part must leave the position and both matrices bit for bit the same, so
    // they are compared with memcmp rather than within a tolerance.
    DemoTimeline::CurrentPart = DemoTimeline::EndPart;
    flight.Update(kFrameTime);
    EXPECT_EQ(flight.GetCurrentPart(), DemoTimeline::EndPart);
    EXPECT_TRUE(XMVector4Equal(camera.GetPosition(), position));
    XMFLOAT4X4 viewAfter;
    XMFLOAT4X4 previousAfter;
    XMStoreFloat4x4(&viewAfter, camera.GetViewMatrix());
    XMStoreFloat4x4(&previousAfter, camera.GetPrevViewProjMatrix());
    EXPECT_EQ(std::memcmp(&view, &viewAfter, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(&previous, &previousAfter, sizeof(previous)), 0) << "no update ran";
}

// The sweep of part 2 shot 3 steps per update: down to the first multiple of
// 6 below -7300, one update to turn, then back up to 0 and round again.
TEST(FlightCamera, TheSweepTurnsAtItsFloorAndAtZero)
{
    PerspectiveCamera camera;
    FlightCamera flight(camera, XMVectorSet(0, 1, 0, 0));
    ScriptModel model;
    DemoTimeline::Initialize();
    DemoTimeline::CurrentPart = 2;
    DemoTimeline::CurrentShot = 3;

    float lowest = 0.0f;
    int turnUpdate = -1;
    float previousHeight = 0.0f;
    // Going down takes 1217 updates (6 × 1217 = 7302). One update turns, 1217 more bring h back to
    // 0 and one more turns again, all within 2 × 1218 + 10 updates.
    for (int update = 0; update < 2 * 1218 + 10; ++update) {
        flight.Update(kFrameTime);
        Pose pose;
        // The model is stepped with the same dt, so its h and k track the camera's sweep.
        model.Step(2, 3, kFrameTime, pose);
        ASSERT_TRUE(CameraHasPose(camera, pose)) << "update " << update;

        const float height = static_cast<float>(ref::FromXm(camera.GetPosition()).y);
        if (update == 0) {
            // After the first update h = -6 and k = 6.5, so the height is 200 - (-6) = 206.
            EXPECT_EQ(model.h, -6.0f);
            EXPECT_EQ(model.k, 6.5f);
            EXPECT_FLOAT_EQ(height, 206.0f);
        }
        // The first update whose height equals the previous one is the turn. h reaches -7302 at
        // update 1216 and stays there at update 1217.
        if (update > 0 && height == previousHeight && turnUpdate < 0)
            turnUpdate = update;
        lowest = std::min(lowest, model.h);
        previousHeight = height;
    }
    EXPECT_EQ(lowest, -7302.0f);
    EXPECT_EQ(turnUpdate, 1217) << "the update after reaching -7302 only turns";
}

TEST(FlightCamera, ApplyShotLooksAlongMinusZWithTheYAxisUp)
{
    ViewCamera camera;
    // A rotation about y by 0.3, given as the shot's three rows. The camera is expected to take x
    // as right, y as up and z as backward, so it looks along the shot's -z.
    const float c = std::cos(0.3f);
    const float s = std::sin(0.3f);
    CameraShot shot;
    shot.x = XMFLOAT4(c, 0, -s, 0);
    shot.y = XMFLOAT4(0, 1, 0, 0);
    shot.z = XMFLOAT4(s, 0, c, 0);
    shot.position = XMFLOAT4(4, 5, 6, 1);
    FlightCamera::ApplyShot(camera, shot);

    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetRightVec()), {c, 0, -s}, 1e-6));
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetUpVec()), {0, 1, 0}, 1e-6));
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetBackwardVec()), {s, 0, c}, 1e-6));
    // The position must be copied exactly, so the tolerance is 0.
    EXPECT_TRUE(ref::Near(ref::FromXm(camera.GetPosition()), {4, 5, 6}, 0.0));
}

} // namespace
