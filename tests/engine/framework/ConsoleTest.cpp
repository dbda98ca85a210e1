// Console output and the performance-counter clock.
#include <gtest/gtest.h>

#include <string>

#include "engine/framework/Console.h"
#include "engine/framework/SystemClock.h"

namespace {

// Runs print with stdout captured; the fflush moves C-buffered output into the capture before it
// is read back.
std::string Printed(void (*print)())
{
    testing::internal::CaptureStdout();
    print();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(ConsolePrintf, FormatsWideStringsAndNumbers)
{
    const std::string out = Printed([] {
        ConsolePrintf(L"D3D12-capable hardware found:  %s (%u MB)\n", L"Gr\u00e4fikkarte", 8192u);
    });
    // The literal is split so that the f of fikkarte is not read as part of the \xa4 hex escape.
    EXPECT_EQ(out, "D3D12-capable hardware found:  Gr\xc3\xa4" "fikkarte (8192 MB)\n");
}

TEST(ConsolePrintf, CutsOutputToTheBuffer)
{
    const std::string out = Printed([] {
        const std::wstring longText(300, L'x');
        ConsolePrintf(L"%s", longText.c_str());
    });
    // Of the 300 characters, only the first 255 are printed.
    EXPECT_EQ(out, std::string(255, 'x'));
}

TEST(ConsolePrintf, PercentInAnArgumentIsNotReinterpreted)
{
    const std::string out = Printed([] { ConsolePrintf(L"%s\n", L"100%s %d"); });
    // The percent signs inside the argument are copied as text and are not parsed as further
    // conversions.
    EXPECT_EQ(out, "100%s %d\n");
}

TEST(ExitOnFatalError, EndsWithFailureAndOneLineOnStandardError)
{
    EXPECT_EXIT(ExitOnFatalError("the swap chain could not be created"), ::testing::ExitedWithCode(EXIT_FAILURE),
                "^Fatal: the swap chain could not be created\n$");
}

TEST(SystemClock, TicksAdvanceAndConvertToSeconds)
{
    SystemClock::Initialize();
    ASSERT_GT(SystemClock::SecondsPerTick, 0.0);
    EXPECT_LE(SystemClock::SecondsPerTick, 1e-3) << "a counter finer than a millisecond";

    const int64_t first = SystemClock::GetCurrentTick();
    int64_t later = first;
    // Spins until the counter moves, so the difference checked below is at least one tick.
    while (later == first)
        later = SystemClock::GetCurrentTick();
    EXPECT_GT(later, first);
    // One observed step, converted through SecondsPerTick, must come to well under a second.
    EXPECT_LT(static_cast<double>(later - first) * SystemClock::SecondsPerTick, 1.0);
}

} // namespace
