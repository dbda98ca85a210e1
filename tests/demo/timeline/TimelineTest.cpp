// The demo timeline as the run loop drives it, against a float32 model of the
// step-time accumulation written from the script's durations, and the guard
// against positions outside the table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "demo/DemoTimeline.h"

namespace {

// Seconds of each step, and the shot each step runs, part by part.
struct ScriptedPart {
    int part;
    std::vector<int> durations;
    std::vector<int> shots;
};

const std::vector<ScriptedPart> kScript = {
    {1,
     {10, 3, 3, 3, 3, 3, 3, 3, 10, 20, 3, 3, 3, 20, 30, 3, 3, 3, 3, 3, 3, 10, 3},
     {0, 0, 0, 2, 1, 2, 1, 3, 1, 4, 2, 1, 0, 5, 6, 0, 2, 1, 2, 1, 3, 1, 0}},
    {2, {3, 3, 3, 3, 3, 3, 3, 3, 3, 20, 3, 20, 20}, {0, 1, 2, 3, 0, 1, 2, 0, 1, 0, 0, 1, 2}},
    {3,
     {20, 10, 3, 3, 3, 1, 10, 3, 3, 3, 3, 3, 3, 3, 3, 5, 10, 20},
     {0, 1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 7}},
    {5, {20}, {0}},
};

// The frame time with VSync on: a fixed float step, and 0 on the first frame.
const float kFrameTime = 1.0f / 60.0f;

// Frames each step lasts: it ends on the first frame that sees more than its
// duration accumulated, the time being summed in float32 as the loop does.
std::vector<int> ModelStepFrames()
{
    std::vector<int> frames;
    bool firstFrame = true;
    for (const ScriptedPart& part : kScript) {
        for (int seconds : part.durations) {
            const float limit = static_cast<float>(seconds * 1000);
            float accumulated = 0.0f;
            int count = 0;
            do {
                ++count;
                const float frameTime = firstFrame ? 0.0f : kFrameTime;
                firstFrame = false;
                accumulated += frameTime * 1000.0f;
            } while (!(accumulated > limit));
            frames.push_back(count);
        }
    }
    return frames;
}

struct FrameState {
    int part;
    int step;
    int shot;
};

// The loop's order: the timeline sees the time up to the previous frame, the
// application then sees its part, and the frame's time is added last.
std::vector<FrameState> RunTimelineToTheEnd(int maxFrames)
{
    DemoTimeline::Initialize();
    float stepTimeMs = 0.0f;
    std::vector<FrameState> frames;
    for (int frame = 0; frame < maxFrames; ++frame) {
        DemoTimeline::Update(stepTimeMs);
        frames.push_back({DemoTimeline::GetCurrentPart(), DemoTimeline::CurrentStep, DemoTimeline::GetCurrentShot()});
        if (DemoTimeline::GetCurrentPart() == DemoTimeline::EndPart)
            break;
        const float frameTime = frame == 0 ? 0.0f : kFrameTime;
        stepTimeMs += frameTime * 1000.0f;
    }
    return frames;
}

TEST(DemoTimeline, InitializeStartsAtPartOneAndFillsOnlyTheScript)
{
    DemoTimeline::Entries[4][49] = {7, 7, 7, 7, 7};
    DemoTimeline::CurrentPart = 9;
    DemoTimeline::CurrentStep = 9;
    DemoTimeline::CurrentShot = 9;
    DemoTimeline::Initialize();

    EXPECT_EQ(DemoTimeline::GetCurrentPart(), 1);
    EXPECT_EQ(DemoTimeline::CurrentStep, 0);
    EXPECT_EQ(DemoTimeline::GetCurrentShot(), 0);

    int filled = 0;
    for (int part = 0; part < DemoTimeline::MaxParts; ++part)
        for (int step = 0; step < DemoTimeline::MaxStepsPerPart; ++step) {
            const TimelineEntry& e = DemoTimeline::Entries[part][step];
            EXPECT_EQ(e.Unused0, 0);
            EXPECT_EQ(e.Unused1, 0);
            filled += e.Duration != 0;
        }
    EXPECT_EQ(filled, 23 + 13 + 18 + 1);

    int seconds = 0;
    for (const ScriptedPart& part : kScript)
        for (size_t step = 0; step < part.durations.size(); ++step) {
            EXPECT_EQ(DemoTimeline::Entries[part.part][step].Duration, part.durations[step]) << part.part << "/" << step;
            seconds += part.durations[step];
        }
    EXPECT_EQ(seconds, 370);
}

TEST(DemoTimeline, StepsAndPartsLastTheFramesOfTheFloatAccumulation)
{
    const std::vector<FrameState> frames = RunTimelineToTheEnd(30000);

    // Frames of each (part, step) in the run, in order of appearance.
    std::vector<int> stepFrames;
    std::map<int, int> partFrames;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].part == DemoTimeline::EndPart)
            break;
        const bool newStep = i == 0 || frames[i].part != frames[i - 1].part || frames[i].step != frames[i - 1].step;
        if (newStep)
            stepFrames.push_back(0);
        ++stepFrames.back();
        ++partFrames[frames[i].part];
    }
    EXPECT_EQ(stepFrames, ModelStepFrames());

    EXPECT_EQ(partFrames[1], 9064);
    EXPECT_EQ(partFrames[2], 5403);
    EXPECT_EQ(partFrames[3], 6543);
    EXPECT_EQ(partFrames[5], 1201);
    EXPECT_EQ(partFrames.size(), 4u) << "only parts 1, 2, 3 and 5 play";

    // Frame 22,211 (counting from 0) is the first of the end.
    ASSERT_EQ(frames.size(), 22212u);
    EXPECT_EQ(frames.back().part, DemoTimeline::EndPart);
    EXPECT_EQ(frames[22210].part, 5);

    // The first change: on the first frame with more than 10 s accumulated,
    // to part 1 step 1 shot 0.
    EXPECT_EQ(frames[600].step, 0);
    EXPECT_EQ(frames[601].part, 1);
    EXPECT_EQ(frames[601].step, 1);
    EXPECT_EQ(frames[601].shot, 0);
}

TEST(DemoTimeline, EachStepRunsTheShotOfTheScript)
{
    const std::vector<FrameState> frames = RunTimelineToTheEnd(30000);

    std::map<int, std::vector<int>> shotsByPart;
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool newStep = i == 0 || frames[i].part != frames[i - 1].part || frames[i].step != frames[i - 1].step;
        if (newStep && frames[i].part != DemoTimeline::EndPart) {
            EXPECT_EQ(frames[i].step, static_cast<int>(shotsByPart[frames[i].part].size()));
            shotsByPart[frames[i].part].push_back(frames[i].shot);
        }
        // A shot holds for its whole step.
        if (!newStep) {
            EXPECT_EQ(frames[i].shot, frames[i - 1].shot) << "frame " << i;
        }
    }
    for (const ScriptedPart& part : kScript)
        EXPECT_EQ(shotsByPart[part.part], part.shots) << "part " << part.part;
}

TEST(DemoTimeline, AStepEndsOnlyWhenItsTimeIsExceededAndDropsTheOvershoot)
{
    DemoTimeline::Initialize();

    float stepTimeMs = 10000.0f; // exactly the 10 s of part 1 step 0
    DemoTimeline::Update(stepTimeMs);
    EXPECT_EQ(DemoTimeline::CurrentStep, 0);
    EXPECT_EQ(stepTimeMs, 10000.0f);

    stepTimeMs = std::nextafter(10000.0f, 20000.0f);
    DemoTimeline::Update(stepTimeMs);
    EXPECT_EQ(DemoTimeline::CurrentStep, 1);
    EXPECT_EQ(stepTimeMs, 0.0f);

    // One long frame ends one step, however long it was.
    stepTimeMs = 1.0e9f;
    DemoTimeline::Update(stepTimeMs);
    EXPECT_EQ(DemoTimeline::GetCurrentPart(), 1);
    EXPECT_EQ(DemoTimeline::CurrentStep, 2);
    EXPECT_EQ(DemoTimeline::GetCurrentShot(), 0);
    EXPECT_EQ(stepTimeMs, 0.0f);

    // Step 2 ends into step 3 with the shot step 2 names.
    stepTimeMs = 3000.5f;
    DemoTimeline::Update(stepTimeMs);
    EXPECT_EQ(DemoTimeline::CurrentStep, 3);
    EXPECT_EQ(DemoTimeline::GetCurrentShot(), 2);
}

TEST(DemoTimeline, AFinishedLastPartEndsTheDemoAndTheEndStays)
{
    DemoTimeline::Initialize();
    DemoTimeline::CurrentPart = 5;
    DemoTimeline::CurrentStep = 0;
    DemoTimeline::CurrentShot = 0;

    float stepTimeMs = 20001.0f;
    DemoTimeline::Update(stepTimeMs);
    EXPECT_EQ(DemoTimeline::GetCurrentPart(), DemoTimeline::EndPart);
    EXPECT_EQ(DemoTimeline::CurrentStep, 0);
    EXPECT_EQ(DemoTimeline::GetCurrentShot(), 0);

    // The end's row is empty; stepping it must not lead anywhere.
    for (int frame = 0; frame < 100; ++frame) {
        stepTimeMs += 1000.0f;
        DemoTimeline::Update(stepTimeMs);
        EXPECT_EQ(DemoTimeline::GetCurrentPart(), DemoTimeline::EndPart);
    }
}

// Positions outside the table, or steps that would run past it, end the demo
// rather than read outside the table.
TEST(DemoTimeline, PositionsOutsideTheTableEndTheDemo)
{
    struct Case {
        const char* name;
        int part;
        int step;
        TimelineEntry entry; // written at (part, step) when that is inside the table
    };
    const Case cases[] = {
        {"step past the table", 1, DemoTimeline::MaxStepsPerPart, {}},
        {"negative step", 1, -1, {}},
        {"part past the table", DemoTimeline::MaxParts, 0, {}},
        {"negative part", -1, 0, {}},
        {"last step continues its part", 4, DemoTimeline::MaxStepsPerPart - 1, {1, 4, 3, 0, 0}},
        {"next part past the table", 4, 0, {1, DemoTimeline::MaxParts, 0, 0, 0}},
        {"negative next part", 4, 0, {1, -3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DemoTimeline::Initialize();
        const bool inTable = c.part >= 0 && c.part < DemoTimeline::MaxParts && c.step >= 0 &&
                             c.step < DemoTimeline::MaxStepsPerPart;
        if (inTable)
            DemoTimeline::Entries[c.part][c.step] = c.entry;
        DemoTimeline::CurrentPart = c.part;
        DemoTimeline::CurrentStep = c.step;
        DemoTimeline::CurrentShot = 5;

        float stepTimeMs = 1500.0f;
        DemoTimeline::Update(stepTimeMs);
        EXPECT_EQ(DemoTimeline::GetCurrentPart(), DemoTimeline::EndPart) << c.name;
        EXPECT_EQ(DemoTimeline::CurrentStep, 0) << c.name;
        EXPECT_EQ(DemoTimeline::GetCurrentShot(), 0) << c.name;
    }
}

} // namespace
