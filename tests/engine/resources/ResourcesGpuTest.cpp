// GPU buffers and the render-target set on the Direct3D 12 layer (lavapipe),
// with the Vulkan validation layer on: any message it sends fails the test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GpuTestDevice.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/LinearAllocator.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace {

// Words no buffer holds by accident.
std::vector<uint32_t> Pattern(size_t count, uint32_t seed)
{
    std::vector<uint32_t> words(count);
    uint32_t state = seed;
    for (uint32_t& word : words) {
        // Each word is the next state of a 32-bit multiply-add sequence started at the seed;
        // unsigned arithmetic wraps, so any seed works, and different seeds give different lists,
        // so a stale earlier pattern fails the memcmp.
        state = state * 1664525u + 1013904223u;
        word = state;
    }
    return words;
}

// Each test starts and shuts down its own device, so no upload state carries over between tests.
class GpuBufferUploadTest : public ::testing::Test {
protected:
    void SetUp() override { gputest::StartDevice(); }
    void TearDown() override { gputest::StopDevice(); }
};

TEST_F(GpuBufferUploadTest, FilledThroughTheUploadPathAndReadBack)
{
    // Two words, a few pages' worth of a small page, and more than one upload page.
    const uint32_t counts[] = {2, 1000, static_cast<uint32_t>(kCpuAllocatorPageSize / 4 + 3)};
    for (uint32_t count : counts) {
        SCOPED_TRACE(count);
        // The count also serves as the seed, so each round of the loop writes different words.
        const std::vector<uint32_t> data = Pattern(count, count);
        ByteAddressBuffer buffer;
        // Element count, a 4-byte element size and the initial data; an assert, because reading
        // back a buffer that failed to create would prove nothing.
        ASSERT_TRUE(buffer.Create(L"uploaded", count, 4, data.data()));
        EXPECT_EQ(buffer.GetUsageState(), D3D12_RESOURCE_STATE_GENERIC_READ);

        const std::vector<uint8_t> bytes = gputest::ReadBack(buffer);
        // Four bytes per word, e.g. 1000 words must read back as 4000 bytes.
        ASSERT_EQ(bytes.size(), data.size() * 4);
        EXPECT_EQ(std::memcmp(bytes.data(), data.data(), bytes.size()), 0);
    }
}

TEST_F(GpuBufferUploadTest, RecreatedBufferHoldsTheNewContents)
{
    StructuredBuffer buffer;
    const std::vector<uint32_t> first = Pattern(64 * 4, 7);
    const std::vector<uint32_t> second = Pattern(96 * 4, 11);
    ASSERT_TRUE(buffer.Create(L"lights", 64, 16, first.data()));
    // Re-creating the same object with 96 elements of 16 bytes (384 words, 1536 bytes) must
    // replace the first 64-element contents completely, which the size check and memcmp below
    // confirm.
    ASSERT_TRUE(buffer.Create(L"lights", 96, 16, second.data()));

    const std::vector<uint8_t> bytes = gputest::ReadBack(buffer);
    ASSERT_EQ(bytes.size(), second.size() * 4);
    EXPECT_EQ(std::memcmp(bytes.data(), second.data(), bytes.size()), 0);
    // A StructuredBuffer also owns a counter buffer, which must exist after re-creation too.
    EXPECT_NE(buffer.GetCounterBuffer().GetResource(), nullptr);
}

class RenderTargetsGpuTest : public ::testing::Test {
protected:
    // One device serves the whole suite, so the rebuilds in each test act on the targets left by
    // earlier ones.
    static void SetUpTestSuite() { gputest::StartDevice(); }
    static void TearDownTestSuite() { gputest::StopDevice(); }
    void TearDown() override
    {
        // ResizeAndShadowPass changes the display size, so it is restored after each test.
        Graphics::DisplayWidth = 1920;
        Graphics::DisplayHeight = 1080;
    }
};

TEST_F(RenderTargetsGpuTest, BuiltAtEveryNativeResolutionAndRebuilt)
{
    // The last entry repeats 1920x1080, so rebuilding back to a size used earlier is covered as
    // well.
    const uint32_t sizes[][2] = {{1280, 720},  {1600, 900},  {1920, 1080}, {2560, 1440},
                                 {3200, 1800}, {3840, 2160}, {1920, 1080}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
        // Queues are drained on both sides of Initialize, so the earlier round's GPU work is
        // finished before its targets are rebuilt and this round's is finished before the
        // readback.
        Graphics::QueueManager.WaitForAllQueues();
        RenderTargets::Initialize(size[0], size[1]);
        Graphics::QueueManager.WaitForAllQueues();

        using namespace RenderTargets;
        const GpuResource* every[] = {&MainColorBuffer,   &MotionVectorBuffer,  &PostEffectsBuffer,
                                      &GbufferColor,      &GbufferNormal,       &GbufferMaterial,
                                      &LinearDepth[0],    &LinearDepth[1],      &MinMaxDepth8,
                                      &MinMaxDepth16,     &MinMaxDepth32,       &SceneDepthBuffer,
                                      &SsaoFullRes,       &DepthDownsized[0],   &DepthDownsized[1],
                                      &DepthDownsized[2], &DepthDownsized[3],   &DepthDeinterleaved[0],
                                      &DepthDeinterleaved[1], &DepthDeinterleaved[2], &DepthDeinterleaved[3],
                                      &AoReinterleaved[0], &AoReinterleaved[1], &AoReinterleaved[2],
                                      &AoReinterleaved[3], &AoSmoothed[0],      &AoSmoothed[1],
                                      &AoSmoothed[2],     &AoHighQuality[0],    &AoHighQuality[1],
                                      &AoHighQuality[2],  &AoHighQuality[3],    &ShadowMap,
                                      &DofTileClassification[0], &DofTileClassification[1], &DofPresortBuffer,
                                      &DofPrefilterBuffer, &DofBlurColor[0],    &DofBlurColor[1],
                                      &DofForegroundAlpha[0], &DofForegroundAlpha[1], &DofWorkQueue,
                                      &DofFastQueue,      &DofFixupQueue,       &TemporalColor[0],
                                      &TemporalColor[1],  &MotionBlurPrepBuffer, &LuminanceBuffer,
                                      &HistogramBuffer,   &LumaBuffer,          &BloomBuffers[0][0],
                                      &BloomBuffers[0][1], &BloomBuffers[1][0], &BloomBuffers[1][1],
                                      &BloomBuffers[2][0], &BloomBuffers[2][1], &BloomBuffers[3][0],
                                      &BloomBuffers[3][1], &BloomBuffers[4][0], &BloomBuffers[4][1],
                                      &FxaaWorkQueue,     &FxaaColorQueue,      &FxaaWorkCounters,
                                      &GenMipsBuffer,     &UiOverlay,           &BicubicIntermediate};
        // Keeps the list length and the loop bound of 66 in step; adding a target means updating
        // both.
        static_assert(sizeof(every) / sizeof(every[0]) == 66);
        for (size_t i = 0; i < 66; ++i)
            EXPECT_NE(every[i]->GetResource(), nullptr) << "object " << i + 1;

        const std::vector<uint8_t> counters = gputest::ReadBack(FxaaWorkCounters);
        // The FXAA work counters must read as 8 zero bytes after every Initialize, including each
        // rebuild.
        EXPECT_EQ(counters, std::vector<uint8_t>(8, 0));
    }
}

TEST_F(RenderTargetsGpuTest, ResizeAndShadowPass)
{
    Graphics::QueueManager.WaitForAllQueues();
    RenderTargets::Initialize(1920, 1080);

    Graphics::QueueManager.WaitForAllQueues();
    Graphics::DisplayWidth = 2560;
    Graphics::DisplayHeight = 1440;
    // The display size is changed between Initialize and the resize; the bicubic intermediate is
    // then expected to take the display width with the height passed here, i.e. 2560x1080.
    RenderTargets::ResizeDisplayTargets(1920, 1080);
    EXPECT_NE(RenderTargets::UiOverlay.GetResource(), nullptr);
    EXPECT_EQ(RenderTargets::BicubicIntermediate.GetResource()->GetDesc().Width, 2560u);
    EXPECT_EQ(RenderTargets::BicubicIntermediate.GetResource()->GetDesc().Height, 1080u);

    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Shadow");
    // Nothing is drawn between BeginShadowPass and EndShadowPass, so this checks only that the
    // commands those two calls record on one recorder can be finished.
    RenderTargets::ShadowMap.BeginShadowPass(recorder);
    RenderTargets::ShadowMap.EndShadowPass(recorder);
    recorder.Finish(true);
}

} // namespace
