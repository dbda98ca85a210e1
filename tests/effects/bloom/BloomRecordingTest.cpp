// The bloom chain as recorded on the recording device, at both "Luma
// Buffer" sizes and on both paths: the level sizes, the group counts of
// every dispatch, the constants each one sees and which passes share a
// pipeline.
#include <gtest/gtest.h>

#include <vector>

#include "PostChainRecording.h"
#include "PostChainTestSupport.h"

namespace {

using postchain::Only;
using Commands = std::vector<fake::Command>;

// Registers the recording environment with gtest, which takes ownership of it and runs its SetUp
// before any test of the program.
[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new postchain::RecordingEnvironment);

// One recorded dispatch: x and y are its group counts and pipeline stays 0 if no pipeline was set
// before it.
struct Dispatch {
    uint64_t x, y;
    std::vector<float> constants; // those bound when it runs
    uint64_t pipeline = 0;
};

// Each dispatch with the root constants and pipeline in force at it.
std::vector<Dispatch> Dispatches(const Commands& commands)
{
    // Walks the commands in order, keeping the last constants and pipeline seen, so each dispatch
    // gets a copy of the state in force when it was recorded.
    std::vector<Dispatch> dispatches;
    std::vector<float> constants;
    uint64_t pipeline = 0;
    for (const fake::Command& command : commands) {
        if (command.name == "SetComputeRoot32BitConstants") {
            // Every constants upload is expected on the root-constants parameter; a mismatch is a
            // non-fatal failure and the values are still taken.
            EXPECT_EQ(command.args[0], uint64_t(PostEffects::kRootConstants));
            constants = postchain::Constants(command);
        } else if (command.name == "SetPipelineState") {
            pipeline = command.args[0];
        } else if (command.name == "Dispatch") {
            // The z group count must be 1; the dispatch is still recorded if it is not, so x and y
            // are checked below anyway.
            EXPECT_EQ(command.args[2], 1u);
            dispatches.push_back({command.args[0], command.args[1], constants, pipeline});
        }
    }
    return dispatches;
}

// One pipeline per dispatch, in dispatch order, so its size always equals that of Dispatches on
// the same commands.
std::vector<uint64_t> Pipelines(const Commands& commands)
{
    std::vector<uint64_t> pipelines;
    for (const Dispatch& dispatch : Dispatches(commands))
        pipelines.push_back(dispatch.pipeline);
    return pipelines;
}

// SetUp picks a threshold of 3 and a scatter of 0.6 so the expected constants below are told apart
// from the defaults that TearDown restores; TearDown also rebuilds the targets at 1920 x 1080
// because the test resizes them.
class BloomRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        postchain::SetSetting(PostEffects::BloomThreshold, 3.0);
        postchain::SetSetting(PostEffects::BloomScatter, 0.6);
    }
    void TearDown() override
    {
        postchain::SetSetting(PostEffects::BloomThreshold, 4.0);
        postchain::SetSetting(PostEffects::BloomScatter, 0.65);
        PostEffects::BloomHighQuality = true;
        PostEffects::HdrEnable = true;
        RenderTargets::Initialize(1920, 1080);
    }
};

TEST_F(BloomRecordingTest, ChainAtBothLumaSizes)
{
    struct Size {
        uint32_t renderWidth, renderHeight, lumaWidth, lumaHeight;
    };
    // 1920 x 1080 gives a 640 x 384 "Luma Buffer" and 3840 x 2160 gives 1280 x 768, as the asserts
    // that follow require.
    const Size sizes[] = {{1920, 1080, 640, 384}, {3840, 2160, 1280, 768}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.lumaWidth);
        RenderTargets::Initialize(size.renderWidth, size.renderHeight);
        const uint32_t W = size.lumaWidth, H = size.lumaHeight;
        ASSERT_EQ(RenderTargets::LumaBuffer.GetWidth(), W);
        ASSERT_EQ(RenderTargets::LumaBuffer.GetHeight(), H);
        // Level L is the luma size halved L - 1 times: 640 x 384 down to 40 x 24.
        for (uint32_t level = 0; level < RenderTargets::kBloomLevels; ++level)
            for (const ColorBuffer& buffer : RenderTargets::BloomBuffers[level]) {
                EXPECT_EQ(buffer.GetWidth(), W >> level);
                EXPECT_EQ(buffer.GetHeight(), H >> level);
            }

        // A blur or upsample dispatch of one group per 8 x 8 texels; at W = 640, step(W / 16, H /
        // 16, 1) is 5 x 3 groups with constants 1/40, 1/24 and 1.
        const auto step = [](uint32_t w, uint32_t h, float blend) {
            return Dispatch{w / 8, h / 8, {1.0f / w, 1.0f / h, blend}};
        };
        // The third constant of the extraction is the threshold set in SetUp.
        const Dispatch extract = {W / 8, H / 8, {1.0f / W, 1.0f / H, 3.0f}};
        // The downsample reads level 1 with the extraction's constants, one
        // thread per texel of level 2.
        const Dispatch downsample = {W / 16, H / 16, extract.constants};
        const float s = 0.6f;
        // The reduced path skips every other level, so its blend is the scatter scaled in single
        // precision: 0.6 * 2 * 0.33333334 is about 0.4.
        const float reduced = s * 2.0f * 0.33333334f;

        struct Path {
            bool highQuality;
            std::vector<Dispatch> expected;
        };
        // High quality walks up through all five levels, giving seven dispatches; the reduced path
        // skips the W / 8 and W / 2 levels and gives five.
        const Path paths[] = {
            {true,
             {extract, downsample, step(W / 16, H / 16, 1.0f), step(W / 8, H / 8, s), step(W / 4, H / 4, s),
              step(W / 2, H / 2, s), step(W, H, s)}},
            {false, {extract, downsample, step(W / 16, H / 16, 1.0f), step(W / 4, H / 4, reduced), step(W, H, reduced)}},
        };
        for (const Path& path : paths) {
            SCOPED_TRACE(path.highQuality ? "high quality" : "reduced");
            PostEffects::BloomHighQuality = path.highQuality;
            const Commands commands = postchain::Record(PostEffects::GenerateBloom);
            const std::vector<Dispatch> dispatches = Dispatches(commands);
            // Fatal here so that the indexing into path.expected below stays in range.
            ASSERT_EQ(dispatches.size(), path.expected.size());
            for (size_t i = 0; i < dispatches.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(dispatches[i].x, path.expected[i].x);
                EXPECT_EQ(dispatches[i].y, path.expected[i].y);
                ASSERT_GE(dispatches[i].constants.size(), 3u);
                for (size_t c = 0; c < 3; ++c)
                    EXPECT_FLOAT_EQ(dispatches[i].constants[c], path.expected[i].constants[c]) << "constant " << c;
            }

            // Extraction, downsample and blur apart; every step after the
            // smallest level's blur on the upsample pipeline.
            const std::vector<uint64_t> pipelines = Pipelines(commands);
            ASSERT_EQ(pipelines.size(), dispatches.size());
            EXPECT_NE(pipelines[0], pipelines[1]);
            EXPECT_NE(pipelines[1], pipelines[2]);
            EXPECT_NE(pipelines[2], pipelines[3]);
            for (size_t i = 4; i < pipelines.size(); ++i)
                EXPECT_EQ(pipelines[i], pipelines[3]);

            // After the chain, the level-1 "b" buffer, the walk up's last output, must be left
            // readable by compute shaders.
            EXPECT_EQ(RenderTargets::BloomBuffers[0][1].GetUsageState(),
                      D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
        }
    }
}

TEST_F(BloomRecordingTest, HdrChoosesTheExtractionThatAlsoWritesLuma)
{
    PostEffects::HdrEnable = true;
    const std::vector<uint64_t> hdr = Pipelines(postchain::Record(PostEffects::GenerateBloom));
    PostEffects::HdrEnable = false;
    const std::vector<uint64_t> sdr = Pipelines(postchain::Record(PostEffects::GenerateBloom));
    // Fatal on a length mismatch, since std::equal would otherwise read past the end of sdr; only
    // the first pipeline, the extraction, may differ.
    ASSERT_EQ(hdr.size(), sdr.size());
    EXPECT_NE(hdr[0], sdr[0]);
    EXPECT_TRUE(std::equal(hdr.begin() + 1, hdr.end(), sdr.begin() + 1));
}

} // namespace
