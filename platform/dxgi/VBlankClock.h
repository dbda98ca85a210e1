// An emulated 60 Hz vertical blank: presents with a sync interval of n wait
// for the n-th blank after the previous flip.
#pragma once
#include <chrono>
#include <cstdint>

namespace platform::dxgi {

class VBlankClock {
public:
    static constexpr double kRefreshHz = 60.0;

    static VBlankClock& Shared();

    // Blocks until the blank at which a present with this interval flips;
    // `lastFlip` is the blank of the previous flip and becomes this one.
    void WaitForFlip(uint32_t syncInterval, int64_t* lastFlip);
    void WaitForNext();

private:
    using Clock = std::chrono::steady_clock;
    int64_t BlankIndex(Clock::time_point t) const;
    Clock::time_point BlankTime(int64_t index) const;

    Clock::time_point m_epoch = Clock::now();
};

} // namespace platform::dxgi
