/*
 * Models vertical blanks as a grid of 1/60 s periods counted from when the shared clock is first
 * built; presents sleep until a chosen grid index.
 */
#include "dxgi/VBlankClock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform::dxgi {
namespace {

const auto kPeriod = std::chrono::duration<double>(1.0 / VBlankClock::kRefreshHz);

} // namespace

VBlankClock& VBlankClock::Shared()
{
    static VBlankClock clock;
    return clock;
}

bool VBlankClock::FastPresentRequested()
{
    const char* value = std::getenv("CORVADEL_FAST_PRESENT");
    return value && std::strcmp(value, "1") == 0;
}

int64_t VBlankClock::BlankIndex(Clock::time_point t) const
{
    // The index is truncated: 25 ms after the epoch is blank 1, since 0.025 / (1/60) = 1.5.
    return int64_t(std::chrono::duration<double>(t - m_epoch) / kPeriod);
}

VBlankClock::Clock::time_point VBlankClock::BlankTime(int64_t index) const
{
    return m_epoch + std::chrono::duration_cast<Clock::duration>(kPeriod * double(index));
}

void VBlankClock::WaitForFlip(uint32_t syncInterval, int64_t* lastFlip)
{
    int64_t now = BlankIndex(Clock::now());
    if (syncInterval == 0) {
        *lastFlip = now;
        return;
    }
    m_pacedFlips.fetch_add(1, std::memory_order_relaxed);
    // The flip comes at least one blank after now and at least interval blanks after the previous
    // flip. With the last flip at 10, now at 11 and an interval of 2, the flip is at 12; with now
    // at 20, it is at 21.
    int64_t target = std::max(now + 1, *lastFlip + int64_t(syncInterval));
    std::this_thread::sleep_until(BlankTime(target));
    *lastFlip = target;
}

void VBlankClock::WaitForNext()
{
    std::this_thread::sleep_until(BlankTime(BlankIndex(Clock::now()) + 1));
}

} // namespace platform::dxgi
