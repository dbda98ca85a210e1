/*
 * Wraps the Windows performance counter: Initialize stores the seconds per tick from its
 * frequency, and GetCurrentTick returns the raw count to be scaled by it.
 */
#include "engine/framework/SystemClock.h"

#include <windows.h>

namespace SystemClock {

double SecondsPerTick = 0.0;

void Initialize()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    SecondsPerTick = 1.0 / static_cast<double>(frequency.QuadPart);
}

int64_t GetCurrentTick()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<int64_t>(counter.QuadPart);
}

} // namespace SystemClock
