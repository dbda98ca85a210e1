// The jitter sequence and the settings' ranges, without a device.
#include <gtest/gtest.h>

#include "effects/TemporalAA.h"

namespace {

struct Jitter {
    float x, y;
};

// Update must run before GetJitter, because the jitter read back is the one Update set for that
// frame, and the delta is measured against whichever frame Update ran before it.
Jitter JitterAt(uint32_t frame)
{
    TemporalAA::Update(frame);
    Jitter j;
    TemporalAA::GetJitter(j.x, j.y);
    return j;
}

TEST(TemporalJitter, StepsThroughTheHaltonPairsAndReportsTheChangeFromTheLastFrame)
{
    // Enable is a shared static, so the test saves it and puts it back at the end to leave other
    // tests with the value they started from.
    const bool wasEnabled = TemporalAA::Enable;
    TemporalAA::Enable = true;
    // Frames 0 to 7 walk through the pairs once, and frame 8 comes back to {0, 0}, so the sequence
    // repeats every eight frames; at frame 3, x is 0.75 and y is 1/9.
    const Jitter expected[9] = {{0.0f, 0.0f},         {0.5f, 1.0f / 3},     {0.25f, 2.0f / 3},
                                {0.75f, 1.0f / 9},    {0.125f, 4.0f / 9},   {0.625f, 7.0f / 9},
                                {0.375f, 2.0f / 9},   {0.875f, 5.0f / 9},   {0.0f, 0.0f}};
    // Running frame 7 first makes frame 0's delta the step across the wrap: previous.x − j.x =
    // 0.875 − 0 = 0.875.
    Jitter previous = JitterAt(7);
    for (uint32_t frame = 0; frame < 9; ++frame) {
        const Jitter j = JitterAt(frame);
        EXPECT_FLOAT_EQ(j.x, expected[frame].x) << frame;
        EXPECT_FLOAT_EQ(j.y, expected[frame].y) << frame;
        float dx, dy;
        TemporalAA::GetJitterDelta(dx, dy);
        // The delta is the previous jitter minus the current one, so at frame 1 it is 0 − 0.5 =
        // −0.5.
        EXPECT_FLOAT_EQ(dx, previous.x - j.x) << frame;
        EXPECT_FLOAT_EQ(dy, previous.y - j.y) << frame;
        EXPECT_EQ(TemporalAA::GetFrameParity(), frame & 1);
        previous = j;
    }

    // Off, the viewport sits on the pixel centre and the parity still
    // alternates; after the first frame the change is nothing.
    TemporalAA::Enable = false;
    for (uint32_t frame = 9; frame < 13; ++frame) {
        const Jitter j = JitterAt(frame);
        EXPECT_EQ(j.x, 0.5f);
        EXPECT_EQ(j.y, 0.5f);
        float dx, dy;
        TemporalAA::GetJitterDelta(dx, dy);
        // Frame 9 follows frame 8's {0, 0}, so its delta is 0 − 0.5; the later frames all sit at
        // 0.5, so their delta is exactly zero.
        if (frame == 9) {
            EXPECT_FLOAT_EQ(dx, -0.5f);
            EXPECT_FLOAT_EQ(dy, -0.5f);
        } else {
            EXPECT_EQ(dx, 0.0f);
            EXPECT_EQ(dy, 0.0f);
        }
        EXPECT_EQ(TemporalAA::GetFrameParity(), frame & 1);
    }
    TemporalAA::Enable = wasEnabled;
}

TEST(TemporalSettings, TheSpeedLimitRunsFromOneTo1024PixelsPerFrame)
{
    ExpVar& limit = TemporalAA::TemporalSpeedLimit;
    EXPECT_FLOAT_EQ(limit.GetValue(), 64.0f);
    // Twenty steps overshoot either end, so the value is held at the clamp; six steps then take 1
    // back to 64, as a doubling per step would (1, 2, 4, …, 64).
    for (int i = 0; i < 20; ++i)
        limit.Increase();
    EXPECT_FLOAT_EQ(limit.GetValue(), 1024.0f);
    for (int i = 0; i < 20; ++i)
        limit.Decrease();
    EXPECT_FLOAT_EQ(limit.GetValue(), 1.0f);
    for (int i = 0; i < 6; ++i)
        limit.Increase();
    EXPECT_FLOAT_EQ(limit.GetValue(), 64.0f);
}

} // namespace
