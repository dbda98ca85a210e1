// The performance-counter clock that frame timing and the profiler read.
#pragma once

#include <cstdint>

namespace SystemClock {

// 1 / counter frequency; set once by Initialize.
extern double SecondsPerTick;

void Initialize();
int64_t GetCurrentTick();

} // namespace SystemClock
