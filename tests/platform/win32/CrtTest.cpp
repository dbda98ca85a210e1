// windows.h first, as the system's code includes it, so the standard headers
// below are compiled under the remapped names.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks that the C runtime reached through windows.h follows Windows rules: rand's per-thread
// sequence and 15-bit range, what each wide printf conversion means, truncation and return values,
// std:: names using the same formatter, wide and narrow stdout sharing one stream, and _time64.
// The format cases all run through one parameterised test, which compares both the buffer text and
// the returned count. Stdout ordering is checked by reading a separate child program's whole
// output through a pipe.
TEST(Rand, FollowsTheWindowsSequenceFromSeedOne) {
    // The first ten values that both runs must reproduce: a thread that was never seeded and a
    // thread reseeded with 1 have to agree on them.
    const std::vector<int> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    // A fresh thread starts from seed 1 without calling srand.
    std::vector<int> fresh;
    std::thread([&] {
        for (size_t i = 0; i < expected.size(); ++i)
            fresh.push_back(rand());
    }).join();
    EXPECT_EQ(fresh, expected);

    // Reseeding on this thread restarts the same sequence. The draws below go through std::rand,
    // which shows that the std name reaches the same generator.
    srand(1);
    std::vector<int> seeded;
    for (size_t i = 0; i < expected.size(); ++i)
        seeded.push_back(std::rand());
    EXPECT_EQ(seeded, expected);
}

TEST(Rand, StaysWithinFifteenBits) {
    EXPECT_EQ(RAND_MAX, 32767);
    srand(12345);
    int highest = 0;
    // Over 100000 draws, a generator that covers the full 0..32767 range is all but certain to
    // produce something above 32667, so a narrower range fails the final check.
    for (int i = 0; i < 100000; ++i) {
        const int v = rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RAND_MAX);
        highest = std::max(highest, v);
    }
    EXPECT_GT(highest, RAND_MAX - 100);
}

// One row of the table. name becomes the gtest parameter name, so it must be a valid identifier.
// format writes into a buffer of the given count and returns swprintf's result.
struct FormatCase {
    const char* name;
    const wchar_t* expected;
    std::function<int(wchar_t*, size_t)> format;
};

class WideFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WideFormatTest, FollowsWindowsConventions) {
    const FormatCase& c = GetParam();
    wchar_t buffer[128];
    const int result = c.format(buffer, 128);
    EXPECT_STREQ(buffer, c.expected);
    // The return value is the number of wide characters written without the terminator, e.g. 6 for
    // [wide].
    EXPECT_EQ(result, static_cast<int>(std::wcslen(c.expected)));
}

// Above INT32_MAX, so %lu has to read it as an unsigned 32-bit value to print 4000000000 rather
// than a negative number.
const DWORD kBigDword = 4000000000u;

// The expected strings spell out the Windows rule. In a wide format, %s, %ws and %ls take wide
// strings, while %hs and %S take narrow ones and convert them to wide. Likewise %c is wide, and
// %hc and %C are narrow.
INSTANTIATE_TEST_SUITE_P(
    Conversions, WideFormatTest,
    ::testing::Values(
        FormatCase{"PlainSIsWide", L"[wide]", [](wchar_t* b, size_t n) { return swprintf(b, n, L"[%s]", L"wide"); }},
        FormatCase{"WsIsWide", L"[wide]", [](wchar_t* b, size_t n) { return swprintf(b, n, L"[%ws]", L"wide"); }},
        FormatCase{"LsIsWide", L"[wide]", [](wchar_t* b, size_t n) { return swprintf(b, n, L"[%ls]", L"wide"); }},
        FormatCase{"HsIsNarrow", L"[narrow]", [](wchar_t* b, size_t n) { return swprintf(b, n, L"[%hs]", "narrow"); }},
        FormatCase{"BigSIsNarrow", L"[narrow]", [](wchar_t* b, size_t n) { return swprintf(b, n, L"[%S]", "narrow"); }},
        FormatCase{"NarrowUtf8", L"caf\u00e9", [](wchar_t* b, size_t n) { return swprintf(b, n, L"%hs", "caf\xc3\xa9"); }},
        FormatCase{"NullString", L"(null)", [](wchar_t* b, size_t n) { return swprintf(b, n, L"%s", (wchar_t*)nullptr); }},
        FormatCase{"Chars", L"x y z", [](wchar_t* b, size_t n) { return swprintf(b, n, L"%c %hc %C", L'x', 'y', 'z'); }},
        FormatCase{"StringWidthPrecision", L"[   ab|ab   |ab]",
                   [](wchar_t* b, size_t n) { return swprintf(b, n, L"[%5s|%-5hs|%.2s]", L"ab", "ab", L"abcdef"); }},
        FormatCase{"Integers", L"-5 7 ff FF 17 +3 007",
                   [](wchar_t* b, size_t n) { return swprintf(b, n, L"%d %u %x %X %o %+d %03d", -5, 7u, 255, 255, 15, 3, 7); }},
        // Windows' long is 32 bits, and DWORD values come through %lu.
        FormatCase{"LongIs32Bit", L"-1 4000000000",
                   [](wchar_t* b, size_t n) { return swprintf(b, n, L"%ld %lu", -1L, kBigDword); }},
        FormatCase{"SixtyFourBit", L"-9000000000 9000000000 12",
                   [](wchar_t* b, size_t n) {
                       return swprintf(b, n, L"%lld %I64u %zu", -9000000000LL, 9000000000ULL, size_t(12));
                   }},
        FormatCase{"Floats", L"  3.1 2.500000e+00 0.25",
                   [](wchar_t* b, size_t n) { return swprintf(b, n, L"%5.1f %e %g", 3.14159, 2.5, 0.25); }},
        FormatCase{"StarWidthAndPercent", L"   7 100%",
                   [](wchar_t* b, size_t n) { return swprintf(b, n, L"%*d %d%%", 4, 7, 100); }},
        FormatCase{"PointerIsBareUpperHex", L"00000000DEADBEEF",
                   [](wchar_t* b, size_t n) { return swprintf(b, n, L"%p", (void*)0xDEADBEEFull); }},
        FormatCase{"AdapterLine", L"D3D12-capable hardware found:  Test GPU (512 MB)\n",
                   [](wchar_t* b, size_t n) {
                       return swprintf(b, n, L"D3D12-capable hardware found:  %s (%u MB)\n", L"Test GPU",
                                       uint32_t((512ull << 20) >> 20));
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row gives the count passed, the expected return and the resulting text. A count of 11 fits
// ten digits plus the terminator and returns 10. A count of 10 keeps nine digits and returns -1. A
// count of 1 leaves only the terminator.
TEST(WideFormat, CutsToTheBufferAndAlwaysTerminates) {
    struct Case {
        size_t count;
        int result;
        const wchar_t* text;
    };
    for (const Case& c : {Case{11, 10, L"0123456789"}, Case{10, -1, L"012345678"}, Case{8, -1, L"0123456"},
                          Case{1, -1, L""}}) {
        wchar_t buffer[16];
        std::wmemset(buffer, L'#', 16);
        EXPECT_EQ(swprintf(buffer, c.count, L"%s", L"0123456789"), c.result) << c.count;
        EXPECT_STREQ(buffer, c.text) << c.count;
        // Slot count is one past the last slot swprintf may touch, so it must still hold the #
        // fill.
        EXPECT_EQ(buffer[c.count], L'#') << "wrote past the buffer of " << c.count;
    }
    wchar_t untouched[2] = {L'#', 0};
    // A count of 0 writes nothing at all, not even a terminator.
    EXPECT_EQ(swprintf(untouched, 0, L"x"), -1);
    EXPECT_EQ(untouched[0], L'#');
}

// The console print routine formats into 256 wide characters: a longer
// message comes out cut to 255 and terminated.
TEST(WideFormat, LongMessageFitsAConsoleBuffer) {
    const std::wstring longText(300, L'w');
    wchar_t buffer[256];
    EXPECT_EQ(swprintf(buffer, 256, L"%s", longText.c_str()), -1);
    EXPECT_EQ(std::wstring(buffer), std::wstring(255, L'w'));
}

TEST(WideFormat, StdNamesReachTheWindowsFormatter) {
    wchar_t buffer[32];
    // In standard C, %s in a wide format expects a narrow string, so passing a wide one here only
    // works if std::swprintf follows the Windows conventions.
    std::swprintf(buffer, 32, L"%s", L"std");
    EXPECT_STREQ(buffer, L"std");
    EXPECT_EQ(std::to_wstring(42), L"42");
}

TEST(WideOutput, InterleavesWithNarrowOutputOnStdout) {
    FILE* child = popen(STDOUT_CHILD_PATH, "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char chunk[256];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, child)) > 0)
        output.append(chunk, n);
    ASSERT_EQ(pclose(child), 0);
    // Wide text lands between the narrow lines in call order, encoded as UTF-8. count 7 is
    // wprintf's return for "wide 2" plus its newline.
    EXPECT_EQ(output, "narrow 1\nwide 2\nnarrow 3\nfputs 4\nwide 5 \xc3\xa9\xe2\x82\xac\ncount 7\n");
}

TEST(Time64, MatchesTheSystemClock) {
    __time64_t stored = 0;
    const __time64_t now = _time64(&stored);
    EXPECT_EQ(now, stored);
    // A one-second tolerance covers a second boundary that falls between the two calls.
    EXPECT_LE(std::abs(now - static_cast<__time64_t>(std::time(nullptr))), 1);
}

} // namespace
