/*
 * Plays the demo's script as a step machine over a part-by-step table. Initialize copies the
 * script rows into Entries, zeroes every other slot and starts at part 1 step 0. Each Update
 * compares the caller's accumulated milliseconds with the current step's duration. Once that
 * duration is passed, it moves to the next step of the same part with that step's shot, or jumps
 * to step 0 shot 0 of the part the step names. Reaching EndPart, or leaving the table, stops it
 * for good. The position lives in three globals that the getters read.
 */
#include "demo/DemoTimeline.h"

#include <cstring>

namespace DemoTimeline {

// Indexed by part, then by step. Slots that no script row fills stay zero, so they last no time
// and lead to part 0.
TimelineEntry Entries[MaxParts][MaxStepsPerPart];
int32_t CurrentPart = 0;
int32_t CurrentShot = 0;
int32_t CurrentStep = 0;

namespace {

constexpr int kFirstPart = 1;

struct TableRow {
    int32_t Part;
    int32_t Step;
    int32_t Duration;
    int32_t NextPart;
    int32_t NextShot;
};

// The demo's script: each part's steps in order; the last step of a part
// names the part that follows.
constexpr TableRow kScript[] = {
    {1, 0, 10, 1, 0},  {1, 1, 3, 1, 0},   {1, 2, 3, 1, 2},   {1, 3, 3, 1, 1},   {1, 4, 3, 1, 2},
    {1, 5, 3, 1, 1},   {1, 6, 3, 1, 3},   {1, 7, 3, 1, 1},   {1, 8, 10, 1, 4},  {1, 9, 20, 1, 2},
    {1, 10, 3, 1, 1},  {1, 11, 3, 1, 0},  {1, 12, 3, 1, 5},  {1, 13, 20, 1, 6}, {1, 14, 30, 1, 0},
    {1, 15, 3, 1, 2},  {1, 16, 3, 1, 1},  {1, 17, 3, 1, 2},  {1, 18, 3, 1, 1},  {1, 19, 3, 1, 3},
    {1, 20, 3, 1, 1},  {1, 21, 10, 1, 0}, {1, 22, 3, 2, 0},

    {2, 0, 3, 2, 1},   {2, 1, 3, 2, 2},   {2, 2, 3, 2, 3},   {2, 3, 3, 2, 0},   {2, 4, 3, 2, 1},
    {2, 5, 3, 2, 2},   {2, 6, 3, 2, 0},   {2, 7, 3, 2, 1},   {2, 8, 3, 2, 0},   {2, 9, 20, 2, 0},
    {2, 10, 3, 2, 1},  {2, 11, 20, 2, 2}, {2, 12, 20, 3, 0},

    {3, 0, 20, 3, 1},  {3, 1, 10, 3, 2},  {3, 2, 3, 3, 3},   {3, 3, 3, 3, 4},   {3, 4, 3, 3, 5},
    {3, 5, 1, 3, 6},   {3, 6, 10, 3, 2},  {3, 7, 3, 3, 3},   {3, 8, 3, 3, 4},   {3, 9, 3, 3, 5},
    {3, 10, 3, 3, 6},  {3, 11, 3, 3, 2},  {3, 12, 3, 3, 3},  {3, 13, 3, 3, 4},  {3, 14, 3, 3, 5},
    {3, 15, 5, 3, 6},  {3, 16, 10, 3, 7}, {3, 17, 20, 5, 0},

    {5, 0, 20, EndPart, 0},
};

bool IsInTable(int32_t part, int32_t step)
{
    return part >= 0 && part < MaxParts && step >= 0 && step < MaxStepsPerPart;
}

// Parks the timeline on EndPart, where each later Update returns at once.
void EndDemo()
{
    CurrentPart = EndPart;
    CurrentStep = 0;
    CurrentShot = 0;
}

} // namespace

void Initialize()
{
    std::memset(Entries, 0, sizeof(Entries));
    for (const TableRow& row : kScript)
        Entries[row.Part][row.Step] = {row.Duration, row.NextPart, row.NextShot, 0, 0};

    CurrentPart = kFirstPart;
    CurrentShot = 0;
    CurrentStep = 0;
}

void Update(float& stepTimeMs)
{
    // The end is final: its empty row would otherwise lead back to part 0.
    if (CurrentPart == EndPart)
        return;
    // A position outside the table has nothing left to play.
    if (!IsInTable(CurrentPart, CurrentStep)) {
        EndDemo();
        return;
    }

    const TimelineEntry& entry = Entries[CurrentPart][CurrentStep];
    // Durations are whole seconds, so a 3 s step gives 3000 ms. The step lasts while the
    // accumulated time is at most that, so it ends on the first update that sees more than 3000.
    const float limitMs = static_cast<float>(entry.Duration * 1000);
    if (limitMs >= stepTimeMs)
        return;

    // Whatever the frame ran past the limit is dropped.
    stepTimeMs = 0.0f;

    // A part change ignores the step's NextShot and opens the new part at step 0 shot 0. For
    // example, part 1 step 22 leads to part 2 step 0, and part 5 step 0 leads to EndPart.
    if (entry.NextPart != CurrentPart) {
        if (entry.NextPart < 0 || entry.NextPart >= MaxParts) {
            EndDemo();
            return;
        }
        CurrentPart = entry.NextPart;
        CurrentStep = 0;
        CurrentShot = 0;
        return;
    }

    // Running off the last column ends the demo rather than reading past the row.
    if (CurrentStep + 1 >= MaxStepsPerPart) {
        EndDemo();
        return;
    }
    // The shot taken is the one the finished step names: when part 1 step 2 ends, step 3 plays
    // with shot 2.
    CurrentShot = entry.NextShot;
    ++CurrentStep;
}

int GetCurrentPart()
{
    return CurrentPart;
}

int GetCurrentShot()
{
    return CurrentShot;
}

} // namespace DemoTimeline
