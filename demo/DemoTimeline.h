// The fixed table of parts and steps the demo plays. Each step lasts a whole
// number of seconds and names the camera shot that follows it.
#pragma once

#include <cstdint>

struct TimelineEntry {
    int32_t Duration;   // seconds
    int32_t NextPart;   // the part that follows when the step ends
    int32_t NextShot;   // the shot that follows when the part stays
    int32_t Unused0;
    int32_t Unused1;
};

namespace DemoTimeline {

constexpr int MaxParts = 30;
constexpr int MaxStepsPerPart = 50;
// The part after the last one: the demo ends when it is reached.
constexpr int EndPart = 6;

extern TimelineEntry Entries[MaxParts][MaxStepsPerPart];
extern int32_t CurrentPart;
extern int32_t CurrentShot;
extern int32_t CurrentStep;

void Initialize();
// stepTimeMs: milliseconds accumulated in the current step up to the last
// frame; set back to 0 when the step ends.
void Update(float& stepTimeMs);
int GetCurrentPart();
int GetCurrentShot();

} // namespace DemoTimeline
