// An emulated 60 Hz vertical blank: presents with a sync interval of n wait
// for the n-th blank after the previous flip.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform::dxgi {

class VBlankClock {
public:
    static constexpr double kRefreshHz = 60.0;

    static VBlankClock& Shared();

    // CORVADEL_FAST_PRESENT=1: presents flip at once whatever their sync
    // interval, so a headless run goes as fast as the device renders. Read
    // by each swap chain when it is created.
    static bool FastPresentRequested();

    // Blocks until the blank at which a present with this interval flips;
    // `lastFlip` is the blank of the previous flip and becomes this one.
    void WaitForFlip(uint32_t syncInterval, int64_t* lastFlip);
    void WaitForNext();

    // Flips so far that waited for a blank (a sync interval above 0).
    uint64_t PacedFlipCount() const { return m_pacedFlips.load(std::memory_order_relaxed); }

private:
    using Clock = std::chrono::steady_clock;
    int64_t BlankIndex(Clock::time_point t) const;
    Clock::time_point BlankTime(int64_t index) const;

    Clock::time_point m_epoch = Clock::now();
    std::atomic<uint64_t> m_pacedFlips{0};
};

} // namespace platform::dxgi
