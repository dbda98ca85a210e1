// Frame-time rules of the present, the native-resolution mapping, and the
// present's sync interval and a window resize over a fake device and swap
// chain.
#include <gtest/gtest.h>

#include <vector>

#include "FakeDxgi.h"
#include "engine/framework/SystemClock.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

// Exact steps, compared with EXPECT_EQ, so the frame time must match these float values bit for
// bit.
constexpr float kStep60 = 1.0f / 60.0f;
constexpr float kStep30 = 1.0f / 30.0f;

// The C runtime generator of Windows, written out independently.
class WindowsRand {
public:
    explicit WindowsRand(unsigned seed) : m_State(seed) {}
    int Next()
    {
        // One linear congruential step on the 32-bit state, with unsigned wraparound doing the
        // modulo 2^32. Bits 16 to 30 are returned, so results lie in 0 to 32767.
        m_State = m_State * 214013u + 2531011u;
        return static_cast<int>((m_State >> 16) & 0x7fff);
    }

private:
    unsigned m_State;
};

class FrameTimeTest : public ::testing::Test {
protected:
    // The frame settings are Graphics globals shared by every test. Each test starts with VSync
    // on, no 30 Hz limit, no random drops, and 1e-7 seconds (100 ns) per tick.
    void SetUp() override
    {
        Graphics::VSyncSetting = true;
        Graphics::LimitTo30HzSetting = false;
        Graphics::DropRandomFramesSetting = false;
        Graphics::FrameTime = 0.0f;
        Graphics::FrameCount = 0;
        Graphics::LastPresentTick = 0;
        SystemClock::SecondsPerTick = 1e-7;
    }
};

TEST_F(FrameTimeTest, VSyncStepsByAFixedSixtiethWhateverTheTicks)
{
    // Ticks one apart and ticks seconds apart alike give 1/60, because with VSync the step ignores
    // the tick difference. LastPresentTick still records each tick.
    const int64_t ticks[] = {5, 10'000'000, 10'000'001, 90'000'000};
    for (int64_t t : ticks) {
        Graphics::AdvanceFrameTime(t);
        EXPECT_EQ(Graphics::GetFrameTime(), kStep60);
        EXPECT_EQ(Graphics::LastPresentTick, t);
    }
    EXPECT_EQ(Graphics::GetFrameCount(), 4u);
}

TEST_F(FrameTimeTest, LimitTo30HzStepsByAThirtieth)
{
    Graphics::LimitTo30HzSetting = true;
    Graphics::AdvanceFrameTime(123);
    EXPECT_EQ(Graphics::GetFrameTime(), kStep30);
    Graphics::AdvanceFrameTime(124);
    EXPECT_EQ(Graphics::GetFrameTime(), kStep30);
}

TEST_F(FrameTimeTest, WithoutVSyncFollowsTheTicksBetweenPresents)
{
    Graphics::VSyncSetting = false;
    Graphics::LimitTo30HzSetting = true; // ignored without VSync
    Graphics::LastPresentTick = 1'000'000;
    // 250000 ticks at 1e-7 s give 0.025 s, and the expectation rounds the product to float the
    // same way.
    Graphics::AdvanceFrameTime(1'250'000);
    EXPECT_EQ(Graphics::GetFrameTime(), static_cast<float>(250'000 * 1e-7));
    Graphics::AdvanceFrameTime(1'250'000 + 333'333);
    EXPECT_EQ(Graphics::GetFrameTime(), static_cast<float>(333'333 * 1e-7));
    // LastPresentTick follows the latest tick: 1250000 + 333333 = 1583333.
    EXPECT_EQ(Graphics::LastPresentTick, 1'583'333);
    EXPECT_EQ(Graphics::GetFrameCount(), 2u);
}

TEST_F(FrameTimeTest, DropRandomFramesAddsASixtiethWhenTheDrawIsAMultipleOf50)
{
    constexpr unsigned kSeed = 20261215;
    constexpr int kFrames = 2000;
    Graphics::DropRandomFramesSetting = true;
    // rand is seeded so the reference generator replays the same draws and the test knows in
    // advance which frames drop.
    srand(kSeed);
    WindowsRand reference(kSeed);

    int dropped = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        // A draw divisible by 50 means a dropped frame, which doubles the step to 2/60.
        const bool drop = reference.Next() % 50 == 0;
        dropped += drop;
        Graphics::AdvanceFrameTime(frame);
        ASSERT_EQ(Graphics::GetFrameTime(), drop ? kStep60 + kStep60 : kStep60) << "frame " << frame;
    }
    // About one in 50, and never every frame.
    EXPECT_GT(dropped, kFrames / 100);
    // 2000 frames at one in 50 gives about 40 drops; the bounds are 20 and 80.
    EXPECT_LT(dropped, kFrames / 25);
}

TEST_F(FrameTimeTest, RandomDrawsOnlyWhenDroppingWithVSync)
{
    constexpr unsigned kSeed = 7;
    srand(kSeed);
    // Neither call may draw: the first runs with dropping off and the second with VSync off. The
    // next rand() must therefore equal the reference's first value.
    Graphics::AdvanceFrameTime(1); // dropping off
    Graphics::VSyncSetting = false;
    Graphics::DropRandomFramesSetting = true;
    Graphics::AdvanceFrameTime(2); // no VSync
    WindowsRand reference(kSeed);
    EXPECT_EQ(rand(), reference.Next()) << "the generator must not have been drawn";
}

TEST(NativeResolution, IndexMapsToSizeAndUnknownIndicesToTheSmallest)
{
    struct Row {
        int32_t index;
        uint32_t width;
        uint32_t height;
    };
    // Indices 0 to 5 map to sizes from 1280x720 up to 3840x2160. Index 6, negative indices and
    // large indices all fall back to 1280x720.
    const Row rows[] = {{0, 1280, 720},  {1, 1600, 900},  {2, 1920, 1080}, {3, 2560, 1440}, {4, 3200, 1800},
                        {5, 3840, 2160}, {6, 1280, 720},  {-1, 1280, 720}, {1000, 1280, 720}};
    for (const Row& row : rows) {
        const Graphics::Resolution size = Graphics::NativeResolutionOf(row.index);
        EXPECT_EQ(size.width, row.width) << "index " << row.index;
        EXPECT_EQ(size.height, row.height) << "index " << row.index;
    }
}

TEST(NativeResolution, SettingDefaultsToFullHd)
{
    // Index 2 is 1920x1080 in the table above.
    EXPECT_EQ(static_cast<int32_t>(Graphics::NativeResolutionSetting), 2);
}

// The display code over a fake device and swap chain.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Device = new fake::Device();
        m_SwapChain = new fake::SwapChain();
        // The display code reaches the device, queues and swap chain through Graphics globals, so
        // SetUp installs the fakes there.
        Graphics::Device = m_Device;
        Graphics::QueueManager.Create(m_Device);
        Graphics::SwapChain.Attach(m_SwapChain);
        Graphics::DisplayWidth = 1920;
        Graphics::DisplayHeight = 1080;
        // A nonzero back buffer index, so a real resize can be seen to reset it to 0.
        Graphics::CurrentBackBuffer = 2;
        // As after start-up; applying it again does nothing.
        Graphics::NativeWidth = 1920;
        Graphics::NativeHeight = 1080;
        Graphics::NativeResolutionSetting = 2;
    }
    void TearDown() override
    {
        // Shutdown must release every fake and clear Graphics::Device. The sizes and setting are
        // globals, so they are put back for the next test.
        Graphics::Shutdown();
        EXPECT_EQ(Graphics::Device, nullptr);
        EXPECT_EQ(fake::LiveObjects, 0);
        Graphics::NativeResolutionSetting = 2;
        Graphics::DisplayWidth = 1920;
        Graphics::DisplayHeight = 1080;
    }

    // Signals so far on the direct queue; every idle adds one per queue.
    size_t DirectSignals() const { return m_Device->m_Queues[0]->m_Signals.size(); }
    size_t CopySignals() const { return m_Device->m_Queues[2]->m_Signals.size(); }
    // True when a render target view of this resource was created at exactly this descriptor
    // address.
    bool HasRenderTargetView(ID3D12Resource* resource, D3D12_CPU_DESCRIPTOR_HANDLE handle) const
    {
        for (const fake::View& view : m_Device->m_Views)
            if (view.kind == fake::ViewKind::Rtv && view.resource == resource && view.handle == handle.ptr)
                return true;
        return false;
    }

    fake::Device* m_Device = nullptr;
    fake::SwapChain* m_SwapChain = nullptr;
};

TEST_F(DisplayTest, ResizeIgnoresZeroAndUnchangedSizes)
{
    // A size with either dimension zero, or the current size, must leave the size, the swap chain
    // and the back buffer index untouched.
    const uint32_t sizes[][2] = {{0, 1080}, {1280, 0}, {0, 0}, {1920, 1080}};
    for (const auto& size : sizes) {
        Graphics::Resize(size[0], size[1]);
        EXPECT_EQ(Graphics::DisplayWidth, 1920u);
        EXPECT_EQ(Graphics::DisplayHeight, 1080u);
    }
    EXPECT_TRUE(m_SwapChain->m_Resizes.empty());
    EXPECT_EQ(Graphics::CurrentBackBuffer, 2u);
    EXPECT_EQ(DirectSignals(), 0u) << "an ignored resize must not idle the GPU";
}

TEST_F(DisplayTest, NewSizeRebuildsTheBackBuffersAndRestartsAtBufferZero)
{
    Graphics::Resize(1280, 720);

    ASSERT_EQ(m_SwapChain->m_Resizes.size(), 1u);
    const fake::ResizeCall& call = m_SwapChain->m_Resizes[0];
    // Three buffers in R10G10B10A2 with no flags. liveBuffers counts references to the old back
    // buffers at the moment ResizeBuffers is called.
    EXPECT_EQ(call.bufferCount, 3u);
    EXPECT_EQ(call.width, 1280u);
    EXPECT_EQ(call.height, 720u);
    EXPECT_EQ(call.format, DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(call.flags, 0u);
    EXPECT_EQ(call.liveBuffers, 0) << "back buffers must be released before ResizeBuffers";

    EXPECT_EQ(Graphics::DisplayWidth, 1280u);
    EXPECT_EQ(Graphics::DisplayHeight, 720u);
    EXPECT_EQ(Graphics::CurrentBackBuffer, 0u);
    for (uint32_t i = 0; i < Graphics::SwapChainBufferCount; ++i) {
        const ColorBuffer& buffer = Graphics::SwapChainBuffers[i];
        EXPECT_EQ(buffer.GetResource(), m_SwapChain->m_Buffers[i]);
        EXPECT_EQ(buffer.GetUsageState(), D3D12_RESOURCE_STATE_PRESENT);
        EXPECT_TRUE(HasRenderTargetView(buffer.GetResource(), buffer.GetRtv())) << "back buffer " << i;
    }
    // The GPU is idled twice, once before the buffers are released and once after they are
    // rebuilt, with one signal per queue each time.
    EXPECT_EQ(DirectSignals(), 2u) << "idle before and after";
    EXPECT_EQ(CopySignals(), 2u);

    // The display-size targets follow the window; the intermediate keeps the native height.
    const ColorBuffer* displayTargets[] = {&Graphics::PreDisplayBuffer, &RenderTargets::UiOverlay};
    for (const ColorBuffer* target : displayTargets) {
        EXPECT_EQ(target->GetWidth(), 1280u);
        EXPECT_EQ(target->GetHeight(), 720u);
    }
    EXPECT_EQ(Graphics::PreDisplayBuffer.GetFormat(), DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(Graphics::PreDisplayBuffer.GetMipCount(), 1u);
    // The intermediate takes the new display width but keeps the native height.
    EXPECT_EQ(RenderTargets::BicubicIntermediate.GetWidth(), 1280u);
    EXPECT_EQ(RenderTargets::BicubicIntermediate.GetHeight(), Graphics::NativeHeight);

    // Back to the old size is a new size again.
    Graphics::Resize(1920, 1080);
    EXPECT_EQ(m_SwapChain->m_Resizes.size(), 2u);
}

// This suite is built with an interval that no program has (see its
// CMakeLists.txt), so a constant in place of the build's value fails here.
constexpr UINT kBuildInterval = CORVADEL_TEST_PRESENT_INTERVAL;
// The assert rules out 0, 1 and 2, so a present using a hard-coded common interval cannot match
// the build's value.
static_assert(kBuildInterval > 2 && kBuildInterval <= 4, "a valid sync interval of no program");

TEST_F(DisplayTest, EveryPresentHandsTheSwapChainTheBuildsIntervalAndNoFlags)
{
    // The render targets are set up at native size before the first present.
    RenderTargets::Initialize(Graphics::NativeWidth, Graphics::NativeHeight);
    Graphics::Present();
    Graphics::Present();
    // The fake swap chain records one (interval, flags) pair per Present call, in call order.
    const std::vector<std::pair<UINT, UINT>> presents = {{kBuildInterval, 0}, {kBuildInterval, 0}};
    EXPECT_EQ(m_SwapChain->m_Presents, presents);
}

TEST_F(DisplayTest, PrepareShutdownIdlesAndLeavesFullScreen)
{
    Graphics::PrepareShutdown();
    // A single direct-queue signal shows the GPU was idled. The swap chain gets exactly one
    // full-screen request, and it is FALSE.
    EXPECT_EQ(DirectSignals(), 1u);
    EXPECT_EQ(m_SwapChain->m_FullscreenRequests, std::vector<BOOL>{FALSE});
}

} // namespace
