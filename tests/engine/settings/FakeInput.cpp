/*
 * Keeps a current, previous and hold-time entry per digital input: Frame shifts current into
 * previous, marks only the listed inputs down and updates hold times, the three Input queries read
 * those arrays, and Reset clears all of them.
 */
#include "FakeInput.h"

namespace {

bool Current[Input::DigitalInputCount];
bool Previous[Input::DigitalInputCount];
float HoldTime[Input::DigitalInputCount];

} // namespace

namespace FakeInput {

void Reset()
{
    for (int i = 0; i < Input::DigitalInputCount; ++i) {
        Current[i] = Previous[i] = false;
        HoldTime[i] = 0.0f;
    }
}

void Frame(std::initializer_list<Input::DigitalInput> down, float deltaT)
{
    for (int i = 0; i < Input::DigitalInputCount; ++i) {
        Previous[i] = Current[i];
        Current[i] = false;
    }
    for (Input::DigitalInput input : down)
        Current[input] = true;
    for (int i = 0; i < Input::DigitalInputCount; ++i) {
        // A hold time restarts at zero on the frame an input goes down and grows by deltaT on each
        // later frame it stays down; a released input keeps its last time until pressed again.
        // Held for three 0.25 s frames, it reads 0, 0.25, 0.5.
        if (Current[i])
            HoldTime[i] = Previous[i] ? HoldTime[i] + deltaT : 0.0f;
    }
}

} // namespace FakeInput

namespace Input {

bool IsHeld(DigitalInput di) { return Current[di]; }
bool WasJustPressed(DigitalInput di) { return Current[di] && !Previous[di]; }
float GetHoldDuration(DigitalInput di) { return HoldTime[di]; }

} // namespace Input
