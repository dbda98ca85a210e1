// The exposure passes as recorded on the recording device: the fixed
// exposure is one 32-byte write and nothing else; the adaptive path clears,
// counts and adapts with the group counts and constants of both "Luma
// Buffer" sizes; and whether this frame's histogram exists.
#include <gtest/gtest.h>

#include <cstring>

#include "PostChainRecording.h"
#include "PostChainTestSupport.h"

namespace {

using postchain::Only;
using postchain::Record;
using postchain::s_Device;
using Commands = std::vector<fake::Command>;

// Registered during static initialisation so that every test records on the recording device.
[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new postchain::RecordingEnvironment);

// Recorded commands store resources by the fake list's address, so expectations compare against
// the same address.
uint64_t AddressOf(const GpuResource& resource) { return fake::CommandList::Address(resource.GetResource()); }

// The bytes a recorded buffer copy takes from its (upload) source.
std::vector<uint8_t> CopiedBytes(const fake::Command& copy)
{
    // A recorded copy's arguments are: destination, destination offset, source resource, source
    // offset and byte count. The source is read back as the recording device's resource type.
    auto* source = static_cast<fake::Resource*>(reinterpret_cast<ID3D12Resource*>(copy.args[2]));
    const size_t offset = copy.args[3];
    const size_t count = copy.args[4];
    return {source->m_Memory.begin() + offset, source->m_Memory.begin() + offset + count};
}

class ExposureRecordingTest : public ::testing::Test {
protected:
    // Restores adaptive exposure, the fixed exposure of 2 and the 1920 x 1080 targets, which the
    // size test changes.
    void TearDown() override
    {
        PostEffects::HdrAdaptiveExposure = true;
        postchain::SetSetting(PostEffects::HdrExposure, 2.0);
        ++Graphics::FrameCount; // no histogram of this test counts for the next
        RenderTargets::Initialize(1920, 1080);
    }
};

TEST_F(ExposureRecordingTest, FixedExposureWritesExactlyTheEightElementsAndNothingElse)
{
    PostEffects::HdrAdaptiveExposure = false;
    for (double exposure : {0.25, 2.0, 8.0}) {
        SCOPED_TRACE(exposure);
        postchain::SetSetting(PostEffects::HdrExposure, exposure);
        const Commands commands = Record(PostEffects::UpdateExposure);

        const Commands copies = Only(commands, "CopyBufferRegion");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].args[0], AddressOf(PostEffects::ExposureBuffer));
        EXPECT_EQ(copies[0].args[1], 0u) << "destination offset";
        // This is an ASSERT because CopiedBytes below reads 32 bytes from the source.
        ASSERT_EQ(copies[0].args[4], 32u) << "bytes";

        const float e = float(exposure);
        // The same reset state as Window(e, -12, 16).
        const float expected[8] = {e, 1.0f / e, e, 0.0f, -12.0f, 4.0f, 16.0f, 0.0625f};
        const std::vector<uint8_t> bytes = CopiedBytes(copies[0]);
        EXPECT_EQ(std::memcmp(bytes.data(), expected, 32), 0);

        // Fixed exposure must record no dispatch, no histogram clear and no constants.
        EXPECT_TRUE(Only(commands, "Dispatch").empty());
        EXPECT_TRUE(Only(commands, "ClearUnorderedAccessViewUint").empty());
        EXPECT_TRUE(Only(commands, "SetComputeRootConstantBufferView").empty());
        // The exposure buffer is left readable by later non-pixel shaders.
        EXPECT_EQ(PostEffects::ExposureBuffer.GetUsageState(), D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    }
}

struct LumaSize {
    uint32_t renderWidth, renderHeight;
    uint32_t lumaWidth, lumaHeight;
    uint64_t histogramGroupsX, histogramGroupsY;
};

TEST_F(ExposureRecordingTest, AdaptivePathAtBothLumaSizes)
{
    // Render size, the luma size it yields, and the histogram groups. One group is used per 16
    // luma columns and per 384 rows: 640 / 16 = 40 and 1 band; 1280 / 16 = 80 and 768 / 384 = 2
    // bands.
    const LumaSize sizes[] = {{1920, 1080, 640, 384, 40, 1}, {3840, 2160, 1280, 768, 80, 2}};
    // Values that differ from the defaults, so each constant can be recognised in the recorded
    // bytes.
    postchain::SetSetting(PostEffects::HdrKey, 0.25);
    postchain::SetSetting(PostEffects::HdrAdaptationRate, 0.5);
    postchain::SetSetting(PostEffects::HdrMinExposure, 0.125);
    postchain::SetSetting(PostEffects::HdrMaxExposure, 16.0);
    for (const LumaSize& size : sizes) {
        SCOPED_TRACE(size.lumaWidth);
        RenderTargets::Initialize(size.renderWidth, size.renderHeight);
        ASSERT_EQ(RenderTargets::LumaBuffer.GetWidth(), size.lumaWidth);
        ASSERT_EQ(RenderTargets::LumaBuffer.GetHeight(), size.lumaHeight);

        const Commands luma = Only(Record(PostEffects::ExtractLuma), "Dispatch");
        ASSERT_EQ(luma.size(), 1u);
        // Luma extraction uses 8 x 8 groups: for example, 640 / 8 = 80 by 384 / 8 = 48.
        EXPECT_EQ(luma[0].args, (std::vector<uint64_t>{size.lumaWidth / 8, size.lumaHeight / 8, 1}));

        const Commands commands = Record(PostEffects::UpdateExposure);
        const Commands dispatches = Only(commands, "Dispatch");
        ASSERT_EQ(dispatches.size(), 2u);
        EXPECT_EQ(dispatches[0].args, (std::vector<uint64_t>{size.histogramGroupsX, size.histogramGroupsY, 1}));
        // The adaptation runs as a single group after counting.
        EXPECT_EQ(dispatches[1].args, (std::vector<uint64_t>{1, 1, 1}));

        // The histogram is cleared before it is counted.
        const Commands clears = Only(commands, "ClearUnorderedAccessViewUint");
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_EQ(clears[0].args[2], AddressOf(RenderTargets::HistogramBuffer));
        // clearAt ends at the last clear and countAt at the first dispatch. A countAt of 0 is safe
        // as a "not yet" marker because the clear comes before it.
        size_t clearAt = 0, countAt = 0;
        for (size_t i = 0; i < commands.size(); ++i) {
            if (commands[i].name == "ClearUnorderedAccessViewUint")
                clearAt = i;
            if (commands[i].name == "Dispatch" && countAt == 0)
                countAt = i;
        }
        EXPECT_LT(clearAt, countAt);

        // The adaptation's constants at b1.
        const Commands views = Only(commands, "SetComputeRootConstantBufferView");
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0].args[0], uint64_t(PostEffects::kConstantBuffer));
        // 20 bytes: key, rate, minimum and maximum as floats, then the pixel count as a uint32.
        const std::vector<uint8_t> bytes = s_Device->BytesAt(views[0].args[1], 20);
        ASSERT_EQ(bytes.size(), 20u);
        float values[4];
        uint32_t pixelCount = 0;
        std::memcpy(values, bytes.data(), 16);
        std::memcpy(&pixelCount, bytes.data() + 16, 4);
        EXPECT_FLOAT_EQ(values[0], 0.25f);
        EXPECT_FLOAT_EQ(values[1], 0.5f);
        EXPECT_FLOAT_EQ(values[2], 0.125f);
        EXPECT_FLOAT_EQ(values[3], 16.0f);
        // The pixel count is the luma size, and it is the divisor from which the mean's black
        // pixels are removed.
        EXPECT_EQ(pixelCount, size.lumaWidth * size.lumaHeight);

        EXPECT_EQ(PostEffects::ExposureBuffer.GetUsageState(), D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    }
    // Resets the four adaptation settings to the defaults other tests assume.
    postchain::SetSetting(PostEffects::HdrKey, 0.08);
    postchain::SetSetting(PostEffects::HdrAdaptationRate, 0.05);
    postchain::SetSetting(PostEffects::HdrMinExposure, 1.0 / 64);
    postchain::SetSetting(PostEffects::HdrMaxExposure, 64.0);
}

} // namespace
