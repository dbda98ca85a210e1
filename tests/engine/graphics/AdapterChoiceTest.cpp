// Which adapter's device the program takes, and what it prints on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeDxgi.h"
#include "engine/graphics/Graphics.h"

namespace {

// Bytes per mebibyte, typed SIZE_T so that every product in the table, such as 24576 * MiB, is
// computed in SIZE_T and not in int.
constexpr SIZE_T MiB = SIZE_T(1) << 20;
// The whole expected output when no hardware adapter yields a device; the case where WARP refuses
// as well prints this same line and nothing more.
const std::string kWarpLine = "Failed to find a hardware adapter.  Falling back to WARP.\n";

// The line expected for each adapter that is taken, with the megabyte count in decimal; for
// example Found("Big", 8192) ends in "(8192 MB)" and a newline.
std::string Found(const std::string& name, unsigned megabytes)
{
    return "D3D12-capable hardware found:  " + name + " (" + std::to_string(megabytes) + " MB)\n";
}

// One fake adapter: its name, its dedicated memory in bytes, its DXGI flags, and whether creating
// a device on it succeeds.
struct AdapterSpec {
    const wchar_t* name;
    SIZE_T memory;
    UINT flags;
    bool acceptsDevice;
};

// One row of the table: the adapters in enumeration order, the adapter name the returned device
// must report ("WARP" when the fallback is taken), and the complete captured stdout.
struct AdapterCase {
    const char* label;
    std::vector<AdapterSpec> adapters;
    std::wstring chosen;
    std::string output;
};

// Makes gtest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const AdapterCase& c, std::ostream* os)
{
    *os << c.label;
}

class AdapterChoiceTest : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterChoiceTest, ChoosesDeviceAndPrints)
{
    const AdapterCase& c = GetParam();
    // The test releases the factory itself. Adapters handed to Add must go away with it, because
    // the LiveObjects check at the end requires every fake to be gone.
    auto* factory = new fake::Factory();
    for (const AdapterSpec& a : c.adapters)
        factory->Add(new fake::Adapter(a.name, a.memory, a.flags, a.acceptsDevice));

    testing::internal::CaptureStdout();
    ID3D12Device* device = Graphics::CreateDevice(factory, &fake::CreateDevice);
    // Pushes buffered stdout into the capture before it is read, so text printed by CreateDevice
    // is not lost.
    std::fflush(stdout);
    const std::string output = testing::internal::GetCapturedStdout();

    ASSERT_NE(device, nullptr);
    // Reads which adapter the returned device was made on. The cast relies on the device having
    // been created through fake::CreateDevice.
    EXPECT_EQ(static_cast<fake::Device*>(device)->m_AdapterName, c.chosen);
    EXPECT_EQ(output, c.output);
    // WARP is requested exactly once when it is chosen, and never when a hardware adapter wins.
    EXPECT_EQ(factory->m_WarpRequests, c.chosen == L"WARP" ? 1 : 0);

    device->Release();
    factory->Release();
    // A nonzero count means a reference was kept to an adapter, or to a device that was dropped
    // for a later adapter with more memory.
    EXPECT_EQ(fake::LiveObjects, 0) << "adapters and replaced devices must be released";
}

TEST(AdapterChoice, NoDeviceAtAllGivesNull)
{
    auto* factory = new fake::Factory();
    // Both WARP and the only hardware adapter refuse, so CreateDevice is expected to return null
    // after printing only the WARP line.
    factory->m_Warp->m_AcceptsDevice = false;
    factory->Add(new fake::Adapter(L"Refuses", 1024 * MiB, 0, false));

    testing::internal::CaptureStdout();
    EXPECT_EQ(Graphics::CreateDevice(factory, &fake::CreateDevice), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kWarpLine);

    factory->Release();
    EXPECT_EQ(fake::LiveObjects, 0);
}

// Adapters carrying this flag are expected to be skipped, however much memory they report.
const UINT kSoftware = DXGI_ADAPTER_FLAG_SOFTWARE;

// Read together, the rows require the following: software-flagged and zero-memory adapters are
// skipped; an adapter counts only if a device can be created on it; a later adapter replaces the
// current one only with strictly more memory, and each replacement prints another Found line. The
// lambda names each case after its label.
INSTANTIATE_TEST_SUITE_P(
    Table, AdapterChoiceTest,
    ::testing::Values(
        AdapterCase{"NoAdapters", {}, L"WARP", kWarpLine},
        AdapterCase{"SoftwareOnly", {{L"Soft", 512 * MiB, kSoftware, true}}, L"WARP", kWarpLine},
        AdapterCase{"ZeroMemorySkipped", {{L"Zero", 0, 0, true}}, L"WARP", kWarpLine},
        AdapterCase{"ZeroMemoryThenReal", {{L"Zero", 0, 0, true}, {L"Real", 256 * MiB, 0, true}}, L"Real",
                    Found("Real", 256)},
        AdapterCase{"LargerRefusesDevice",
                    {{L"First", 1024 * MiB, 0, true}, {L"Larger", 4096 * MiB, 0, false}},
                    L"First",
                    Found("First", 1024)},
        AdapterCase{"AllRefuse", {{L"Refuses", 2048 * MiB, 0, false}}, L"WARP", kWarpLine},
        AdapterCase{"LargerReplacesSmaller",
                    {{L"Small", 512 * MiB, 0, true}, {L"Big", 8192 * MiB, 0, true}},
                    L"Big",
                    Found("Small", 512) + Found("Big", 8192)},
        AdapterCase{"EqualOrSmallerIgnored",
                    {{L"Big", 2048 * MiB, 0, true}, {L"Same", 2048 * MiB, 0, true}, {L"Less", 1024 * MiB, 0, true}},
                    L"Big",
                    Found("Big", 2048)},
        AdapterCase{"SoftwareWithMoreMemoryIgnored",
                    {{L"Card", 1024 * MiB, 0, true}, {L"Soft", 65536 * MiB, kSoftware, true}},
                    L"Card",
                    Found("Card", 1024)},
        // More than 4 GiB of bytes: the megabyte count is printed in full.
        AdapterCase{"LargeMemoryPrintedAsMegabytes", {{L"Huge", 24576 * MiB, 0, true}}, L"Huge",
                    Found("Huge", 24576)}),
    [](const ::testing::TestParamInfo<AdapterCase>& info) { return std::string(info.param.label); });

} // namespace
