/*
 * Tests the kernel layer's timing and synchronisation: the performance counter against Sleep,
 * auto- and manual-reset events built through either CreateEventW or CreateEventExW, timed and
 * cross-thread waits, handle validity after close, and RoInitialize's per-thread counting. The
 * event tests use finite waits wherever a lost wake-up would otherwise hang the run.
 */
#include <roapi.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

TEST(PerformanceCounter, IsMonotonicAndMatchesItsFrequency) {
    LARGE_INTEGER frequency{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_GT(frequency.QuadPart, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Elapsed seconds are ticks divided by ticks per second; at 10000000 per second, 20 ms is
    // 200000 ticks. The 5-second ceiling catches a counter or frequency in the wrong unit.
    const double seconds = double(after.QuadPart - before.QuadPart) / double(frequency.QuadPart);
    EXPECT_GE(seconds, 0.020);
    EXPECT_LT(seconds, 5.0);
}

// One event kind: whether it resets manually, whether it starts set, and whether it is built from
// CreateEventExW flags instead of CreateEventW arguments.
struct EventCase {
    const char* name;
    bool manualReset;
    bool initiallySet;
    bool viaEx;
};

HANDLE MakeEvent(const EventCase& c) {
    if (!c.viaEx)
        return CreateEventW(nullptr, c.manualReset, c.initiallySet, nullptr);
    DWORD flags = (c.manualReset ? CREATE_EVENT_MANUAL_RESET : 0) | (c.initiallySet ? CREATE_EVENT_INITIAL_SET : 0);
    return CreateEventExW(nullptr, nullptr, flags, EVENT_ALL_ACCESS);
}

class EventResetTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventResetTest, ResetRuleHolds) {
    const EventCase& c = GetParam();
    HANDLE event = MakeEvent(c);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.initiallySet ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    // A zero-time wait consumes an initially set auto-reset event but leaves a manual-reset one
    // set. Only the manual-reset event therefore needs clearing, so that the SetEvent below starts
    // from unset.
    if (c.initiallySet && c.manualReset) {
        ASSERT_TRUE(ResetEvent(event));
    }

    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A manual-reset event stays set through any number of waits; an
    // auto-reset one is consumed by the first.
    EXPECT_EQ(WaitForSingleObject(event, 0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventResetTest,
                         ::testing::Values(EventCase{"Auto", false, false, false}, EventCase{"AutoSet", false, true, false},
                                           EventCase{"Manual", true, false, false},
                                           EventCase{"ManualSet", true, true, false},
                                           EventCase{"ExAuto", false, false, true},
                                           EventCase{"ExManualSet", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Event, FiniteWaitTimesOutAfterItsTime) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    // The wait must not return early. Only a lower bound is checked, since the scheduler may run
    // the thread late.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
    CloseHandle(event);
}

TEST(Event, SetFromAnotherThreadReleasesInfiniteWait) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The setter sleeps first, so the main thread is most likely already blocked in its infinite
    // wait when the event is set.
    std::thread setter([&] {
        Sleep(20);
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(event);
}

// A lost wake-up anywhere in the ping-pong would hang; the finite waits turn
// that into a failure.
TEST(Event, PingPongLosesNoWakeUp) {
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    constexpr int kRounds = 2000;
    std::atomic<int> failures{0};
    std::thread partner([&] {
        for (int i = 0; i < kRounds; ++i) {
            // A timeout is counted rather than asserted on this thread. pong is still set, so the
            // main loop is not left waiting.
            if (WaitForSingleObject(ping, 5000) != WAIT_OBJECT_0)
                ++failures;
            SetEvent(pong);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        SetEvent(ping);
        ASSERT_EQ(WaitForSingleObject(pong, 5000), WAIT_OBJECT_0) << "round " << i;
    }
    partner.join();
    EXPECT_EQ(failures.load(), 0);
    CloseHandle(ping);
    CloseHandle(pong);
}

TEST(Event, ManualResetReleasesEveryWaiterAutoResetOnlyOne) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoReset = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    constexpr int kWaiters = 4;
    std::atomic<int> manualReleased{0}, autoReleased{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(manual, 5000) == WAIT_OBJECT_0)
                ++manualReleased;
            if (WaitForSingleObject(autoReset, 5000) == WAIT_OBJECT_0)
                ++autoReleased;
        });
    }
    SetEvent(manual);
    // One deadline covers both phases, so the whole test gives up after about five seconds.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (manualReleased.load() < kWaiters && Clock::now() < deadline)
        Sleep(1);
    EXPECT_EQ(manualReleased.load(), kWaiters);

    // Each SetEvent on the auto-reset event must release exactly one waiter. Once the wait loop
    // sees that release, the trailing Sleep gives a second, wrongly released waiter time to show
    // up before the count is checked.
    for (int released = 1; released <= kWaiters; ++released) {
        // Let every remaining waiter reach its wait before the next set.
        Sleep(20);
        SetEvent(autoReset);
        while (autoReleased.load() < released && Clock::now() < deadline)
            Sleep(1);
        Sleep(20);
        EXPECT_EQ(autoReleased.load(), released);
    }
    for (auto& t : waiters)
        t.join();
    CloseHandle(manual);
    CloseHandle(autoReset);
}

TEST(Handle, ClosedOrForeignHandlesAreRejected) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(event));
    // A second close of the same handle fails and sets the last error that the next line checks.
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_NE(GetProcessHeap(), nullptr);
    // The process heap handle cannot be closed with CloseHandle.
    EXPECT_FALSE(CloseHandle(GetProcessHeap()));
}

TEST(RoInitialize, CountsPerThreadAndRefusesAModeChange) {
    std::thread([] {
        EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_OK);
        // A repeat call in the same mode returns S_FALSE and still raises the count. The mode
        // change on the next line fails and does not raise it.
        EXPECT_EQ(RoInitialize(RO_INIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), static_cast<HRESULT>(0x80010106L));
        // Another thread starts from scratch.
        std::thread([] {
            EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), S_OK);
            RoUninitialize();
        }).join();
        RoUninitialize();
        RoUninitialize();
        // The two RoUninitialize calls matched the two successful RoInitialize calls, so the count
        // is back at zero and a different mode is accepted.
        EXPECT_EQ(RoInitialize(RO_INIT_SINGLETHREADED), S_OK);
        RoUninitialize();
    }).join();
}

} // namespace
