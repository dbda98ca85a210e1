// The render-target set on a recording device: every object at every native
// resolution against a table of its own, rebuilds in the same descriptor
// handles, the display-size targets after a resize, the FXAA counter clear
// and the release of everything at shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ResourceTestDevice.h"
#include "engine/resources/RenderTargets.h"

namespace {

using namespace RenderTargets;

// The HDR colour format shared by most of the set's colour targets.
constexpr DXGI_FORMAT kHdr = DXGI_FORMAT_R11G11B10_FLOAT;

// Integer division rounded up. For example, Ceil(1080, 16) is 68, while plain division gives 67.
uint32_t Ceil(uint32_t value, uint32_t divisor) { return (value + divisor - 1) / divisor; }

// Counts one level, plus one for each halving of the larger side until it reaches 1. 1280 gives 11
// and 3840 gives 12, matching what the mip test expects of ColorBuffer.
uint32_t FullChain(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// What one object of the set must be after a build.
struct Target {
    std::string name;
    ColorBuffer* color = nullptr;
    DepthBuffer* depth = nullptr;
    GpuBuffer* buffer = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    uint32_t levels = 1; // mips of a colour target, slices of an array
    bool array = false;
    // Used only by buffer targets: the expected element count.
    uint32_t elements = 0;

    // Returns the colour or depth buffer as a PixelBuffer. Returns null for buffer targets, so
    // callers must test buffer first.
    PixelBuffer* Pixel() const { return color ? static_cast<PixelBuffer*>(color) : depth; }
    GpuResource& Resource() const
    {
        if (buffer)
            return *buffer;
        return *Pixel();
    }
};

Target Color(std::string name, ColorBuffer& buffer, uint32_t width, uint32_t height, DXGI_FORMAT format,
             uint32_t mips = 1)
{
    Target target;
    target.name = std::move(name);
    target.color = &buffer;
    target.width = width;
    target.height = height;
    target.format = format;
    target.levels = mips;
    return target;
}

// Native size divided by n, rounded up. For example, dividing 1920x1080 by 16 gives 120x68.
Target Reduced(std::string name, ColorBuffer& buffer, uint32_t W, uint32_t H, uint32_t n, DXGI_FORMAT format)
{
    return Color(std::move(name), buffer, Ceil(W, n), Ceil(H, n), format);
}

// Array targets are R16_FLOAT with 16 slices. The slice count is stored in levels, and ExpectBuilt
// reads it as slices, not mips.
Target Array(std::string name, ColorBuffer& buffer, uint32_t W, uint32_t H, uint32_t n)
{
    Target target = Reduced(std::move(name), buffer, W, H, n, DXGI_FORMAT_R16_FLOAT);
    target.array = true;
    target.levels = 16;
    return target;
}

Target Buffer(std::string name, GpuBuffer& buffer, uint32_t elements)
{
    Target target;
    target.name = std::move(name);
    target.buffer = &buffer;
    target.elements = elements;
    return target;
}

// The set at native W x H and display DW x DH, in creation order.
std::vector<Target> ExpectedSet(uint32_t W, uint32_t H, uint32_t DW, uint32_t DH)
{
    // The thresholds are strict. 2560x1440 keeps 640x384, while 3200x1800 gets 1280x768.
    const uint32_t LW = W > 2560 ? 1280 : 640;
    const uint32_t LH = H > 1440 ? 768 : 384;
    // One entry per 16x16 tile. For example, 1920x1080 gives 120 × 68 = 8160.
    const uint32_t tiles = Ceil(W, 16) * Ceil(H, 16);
    // For example, 1920 × 1080 / 4 + 128 = 518528.
    const uint32_t fxaa = W * H / 4 + 128;

    // The order is part of the contract. Indices 64 and 65 are the two display targets, and handle
    // lists are compared by position across builds.
    std::vector<Target> set = {
        Color("Main Color Buffer", MainColorBuffer, W, H, kHdr),
        Color("Motion Vectors", MotionVectorBuffer, W, H, DXGI_FORMAT_R32_UINT),
        Color("Post Effects Buffer", PostEffectsBuffer, W, H, DXGI_FORMAT_R32_UINT),
        Color("Gbuffer_color", GbufferColor, W, H, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB),
        Color("Gbuffer_normal", GbufferNormal, W, H, DXGI_FORMAT_R16G16B16A16_SNORM),
        Color("Gbuffer_material", GbufferMaterial, W, H, DXGI_FORMAT_R16G16_UNORM),
        Color("Linear Depth 0", LinearDepth[0], W, H, DXGI_FORMAT_R16_UNORM),
        Color("Linear Depth 1", LinearDepth[1], W, H, DXGI_FORMAT_R16_UNORM),
        Reduced("MinMaxDepth 8x8", MinMaxDepth8, W, H, 8, DXGI_FORMAT_R32_UINT),
        Reduced("MinMaxDepth 16x16", MinMaxDepth16, W, H, 16, DXGI_FORMAT_R32_UINT),
        Reduced("MinMaxDepth 32x32", MinMaxDepth32, W, H, 32, DXGI_FORMAT_R32_UINT),
    };
    Target depth;
    depth.name = "Scene Depth Buffer";
    depth.depth = &SceneDepthBuffer;
    depth.width = W;
    depth.height = H;
    depth.format = DXGI_FORMAT_D32_FLOAT;
    set.push_back(depth);

    set.push_back(Color("SSAO Full Res", SsaoFullRes, W, H, DXGI_FORMAT_R8_UNORM));
    // Divisors are 2, 4, 8 and 16. The de-interleaved arrays below use 8, 16, 32 and 64, so at
    // 1080p the last one is 30x17.
    for (uint32_t i = 0; i < 4; ++i)
        set.push_back(Reduced("Depth Down-Sized " + std::to_string(i + 1), DepthDownsized[i], W, H, 2u << i,
                              DXGI_FORMAT_R32_FLOAT));
    for (uint32_t i = 0; i < 4; ++i)
        set.push_back(Array("Depth De-Interleaved " + std::to_string(i + 1), DepthDeinterleaved[i], W, H, 8u << i));
    for (uint32_t i = 0; i < 4; ++i)
        set.push_back(Reduced("AO Re-Interleaved " + std::to_string(i + 1), AoReinterleaved[i], W, H, 2u << i,
                              DXGI_FORMAT_R8_UNORM));
    // Only three smoothed AO targets, unlike the four-entry groups around them.
    for (uint32_t i = 0; i < 3; ++i)
        set.push_back(Reduced("AO Smoothed " + std::to_string(i + 1), AoSmoothed[i], W, H, 2u << i,
                              DXGI_FORMAT_R8_UNORM));
    for (uint32_t i = 0; i < 4; ++i)
        set.push_back(Reduced("AO High Quality " + std::to_string(i + 1), AoHighQuality[i], W, H, 2u << i,
                              DXGI_FORMAT_R8_UNORM));

    // The shadow map is always 2048 square, independent of the native size.
    Target shadow;
    shadow.name = "Shadow Map";
    shadow.depth = &ShadowMap;
    shadow.width = 2048;
    shadow.height = 2048;
    shadow.format = DXGI_FORMAT_D16_UNORM;
    set.push_back(shadow);

    set.push_back(Reduced("DoF Tile Classification Buffer 0", DofTileClassification[0], W, H, 16, kHdr));
    set.push_back(Reduced("DoF Tile Classification Buffer 1", DofTileClassification[1], W, H, 16, kHdr));
    set.push_back(Reduced("DoF Presort Buffer", DofPresortBuffer, W, H, 2, kHdr));
    set.push_back(Reduced("DoF PreFilter Buffer", DofPrefilterBuffer, W, H, 2, kHdr));
    set.push_back(Reduced("DoF Blur Color", DofBlurColor[0], W, H, 2, kHdr));
    set.push_back(Reduced("DoF Blur Color", DofBlurColor[1], W, H, 2, kHdr));
    set.push_back(Reduced("DoF FG Alpha", DofForegroundAlpha[0], W, H, 2, DXGI_FORMAT_R8_UNORM));
    set.push_back(Reduced("DoF FG Alpha", DofForegroundAlpha[1], W, H, 2, DXGI_FORMAT_R8_UNORM));
    set.push_back(Buffer("DoF Work Queue", DofWorkQueue, tiles));
    set.push_back(Buffer("DoF Fast Queue", DofFastQueue, tiles));
    set.push_back(Buffer("DoF Fixup Queue", DofFixupQueue, tiles));
    set.push_back(Color("Temporal Color 0", TemporalColor[0], W, H, DXGI_FORMAT_R16G16B16A16_FLOAT));
    set.push_back(Color("Temporal Color 1", TemporalColor[1], W, H, DXGI_FORMAT_R16G16B16A16_FLOAT));
    set.push_back(Reduced("Motion Blur Prep", MotionBlurPrepBuffer, W, H, 2, DXGI_FORMAT_R16G16B16A16_FLOAT));
    set.push_back(Color("Luminance", LuminanceBuffer, W, H, DXGI_FORMAT_R8_UNORM));
    set.push_back(Buffer("Histogram", HistogramBuffer, 256));
    set.push_back(Color("Luma Buffer", LumaBuffer, LW, LH, DXGI_FORMAT_R8_UINT));
    // Each bloom level halves the luma size. For example, 640x384 at level 4 gives 40x24.
    for (uint32_t level = 0; level < 5; ++level) {
        for (uint32_t pair = 0; pair < 2; ++pair) {
            const std::string name = "Bloom Buffer " + std::to_string(level + 1) + (pair ? "b" : "a");
            set.push_back(Color(name, BloomBuffers[level][pair], LW >> level, LH >> level, kHdr));
        }
    }
    set.push_back(Buffer("FXAA Work Queue", FxaaWorkQueue, fxaa));
    set.push_back(Buffer("FXAA Color Queue", FxaaColorQueue, fxaa));
    set.push_back(Buffer("FXAA Work Counters", FxaaWorkCounters, 2));
    // GenMips is the only target with more than one mip, and only ExpectBuilt's full-chain count
    // decides it.
    set.push_back(Color("GenMips", GenMipsBuffer, W, H, kHdr, FullChain(W, H)));
    // Only these last two follow the display size. The overlay uses both display dimensions; the
    // bicubic target uses display width but native height.
    set.push_back(Color("UI Overlay", UiOverlay, DW, DH, DXGI_FORMAT_R8G8B8A8_UNORM));
    set.push_back(Color("Bicubic Intermediate", BicubicIntermediate, DW, H, kHdr));
    return set;
}

// Every descriptor handle an object holds.
std::vector<SIZE_T> HandlesOf(const Target& target)
{
    if (target.buffer) {
        std::vector<SIZE_T> handles = {target.buffer->GetSrv().ptr, target.buffer->GetUav().ptr};
        // Structured buffers also own a counter buffer, whose two descriptors count as handles of
        // the object.
        if (auto* structured = dynamic_cast<StructuredBuffer*>(target.buffer)) {
            handles.push_back(structured->GetCounterBuffer().GetSrv().ptr);
            handles.push_back(structured->GetCounterBuffer().GetUav().ptr);
        }
        return handles;
    }
    // The depth-read-only DSV is listed because it is distinct from the DSV for D32. The aliased
    // stencil views would repeat handles.
    if (target.depth)
        return {target.depth->GetDsv().ptr, target.depth->GetDsvDepthReadOnly().ptr, target.depth->GetDepthSrv().ptr};
    std::vector<SIZE_T> handles = {target.color->GetSrv().ptr, target.color->GetRtv().ptr};
    for (uint32_t mip = 0; mip < target.color->GetMipCount(); ++mip)
        handles.push_back(target.color->GetUav(mip).ptr);
    return handles;
}

struct Resolution {
    uint32_t width;
    uint32_t height;
};

// Run in order. The first, 1280x720, sets the baseline handles that every larger build must keep.
constexpr Resolution kNativeResolutions[] = {{1280, 720},  {1600, 900},  {1920, 1080},
                                             {2560, 1440}, {3200, 1800}, {3840, 2160}};

class RenderTargetsTest : public ::testing::Test {
protected:
    // The set's objects outlive a test, so its handles stay in one device's heaps.
    static void SetUpTestSuite() { s_Device = restest::StartDevice(); }
    static void TearDownTestSuite()
    {
        restest::StopDevice();
        s_Device = nullptr;
    }

    // Puts back the display size the resize test changes. Other tests build their expectations
    // with 1920x1080 as the display size.
    void TearDown() override
    {
        Graphics::DisplayWidth = 1920;
        Graphics::DisplayHeight = 1080;
    }

    // Builds as the device does: with every queue idle.
    static void Build(uint32_t width, uint32_t height)
    {
        Graphics::QueueManager.WaitForAllQueues();
        Initialize(width, height);
    }

    // For each target, checks the resource exists in COMMON state. Buffers must have 4-byte
    // elements and a width of 4 × elements. Pixel targets must keep the typeless storage format,
    // and their views must name the new resource. An ASSERT failure leaves only this helper, not
    // the test.
    void ExpectBuilt(const std::vector<Target>& set)
    {
        for (const Target& target : set) {
            SCOPED_TRACE(target.name);
            GpuResource& resource = target.Resource();
            ASSERT_NE(resource.GetResource(), nullptr);
            const D3D12_RESOURCE_DESC& desc = restest::Fake(resource.GetResource())->m_Desc;
            EXPECT_EQ(resource.GetUsageState(), D3D12_RESOURCE_STATE_COMMON);

            if (target.buffer) {
                EXPECT_EQ(target.buffer->GetElementCount(), target.elements);
                EXPECT_EQ(target.buffer->GetElementSize(), 4u);
                EXPECT_EQ(desc.Width, 4ull * target.elements);
                EXPECT_EQ(desc.Flags, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
                continue;
            }
            const PixelBuffer& pixel = *target.Pixel();
            EXPECT_EQ(pixel.GetWidth(), target.width);
            EXPECT_EQ(pixel.GetHeight(), target.height);
            EXPECT_EQ(pixel.GetFormat(), target.format);
            EXPECT_EQ(desc.Width, target.width);
            EXPECT_EQ(desc.Height, target.height);
            EXPECT_EQ(desc.Format, PixelBuffer::TypelessFormatOf(target.format));
            if (target.depth) {
                EXPECT_EQ(desc.MipLevels, 1);
                EXPECT_EQ(s_Device->ViewAt(target.depth->GetDsv()).resource, resource.GetResource());
                continue;
            }
            const uint32_t mips = target.array ? 1 : target.levels;
            const uint32_t slices = target.array ? target.levels : 1;
            EXPECT_EQ(target.color->GetMipCount(), mips);
            EXPECT_EQ(desc.MipLevels, mips);
            EXPECT_EQ(desc.DepthOrArraySize, slices);
            EXPECT_EQ(pixel.GetArraySize(), slices);
            EXPECT_EQ(desc.Flags,
                      D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
            EXPECT_EQ(s_Device->ViewAt(target.color->GetRtv()).resource, resource.GetResource());
            // Checks the UAV of the last mip, so a chain whose tail kept stale views would fail.
            EXPECT_EQ(s_Device->ViewAt(target.color->GetUav(mips - 1)).resource, resource.GetResource());
        }
    }

    static restest::ViewDevice* s_Device;
};

restest::ViewDevice* RenderTargetsTest::s_Device = nullptr;

// Builds at each native size in turn. The first build must give every handle a distinct, set
// descriptor. Each later rebuild must start with the same handles in the same order.
TEST_F(RenderTargetsTest, CompleteAtEveryNativeResolutionAndRebuiltInTheSameHandles)
{
    std::vector<std::vector<SIZE_T>> firstHandles;
    for (const Resolution& size : kNativeResolutions) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        Build(size.width, size.height);
        const std::vector<Target> set = ExpectedSet(size.width, size.height, 1920, 1080);
        // Guards the table's length before indexing into it.
        ASSERT_EQ(set.size(), 66u);
        ExpectBuilt(set);

        std::set<const GpuResource*> objects;
        for (const Target& target : set)
            objects.insert(&target.Resource());
        // Sixty-six distinct objects means no object appears twice in the table.
        EXPECT_EQ(objects.size(), 66u);

        if (firstHandles.empty()) {
            std::set<SIZE_T> distinct;
            size_t handleCount = 0;
            for (const Target& target : set) {
                firstHandles.push_back(HandlesOf(target));
                for (SIZE_T handle : firstHandles.back())
                    EXPECT_FALSE(IsUnset(D3D12_CPU_DESCRIPTOR_HANDLE{handle})) << target.name;
                distinct.insert(firstHandles.back().begin(), firstHandles.back().end());
                handleCount += firstHandles.back().size();
            }
            EXPECT_EQ(distinct.size(), handleCount) << "two objects share a descriptor";
            continue;
        }
        // A longer GenMips chain adds handles; every earlier one stays.
        for (size_t i = 0; i < set.size(); ++i) {
            const std::vector<SIZE_T> handles = HandlesOf(set[i]);
            // Only GenMips can grow: 11 levels at 1280x720, 12 at 3840x2160. The comparison is
            // therefore a prefix check.
            ASSERT_GE(handles.size(), firstHandles[i].size()) << set[i].name;
            EXPECT_TRUE(std::equal(firstHandles[i].begin(), firstHandles[i].end(), handles.begin())) << set[i].name;
        }
    }
}

// At 1080p: 1920/2 = 960; ceil(1080/16) = 68; 1920/32 = 60; 1920/64 = 30 and ceil(1080/64) = 17;
// 120 × 68 DoF tiles. The 2560x1440 and 3200x1800 builds straddle the luma thresholds.
TEST_F(RenderTargetsTest, EdgeSizesOfTheTable)
{
    Build(1920, 1080);
    EXPECT_EQ(DepthDownsized[0].GetWidth(), 960u);
    EXPECT_EQ(DepthDownsized[3].GetHeight(), 68u);
    EXPECT_EQ(DepthDeinterleaved[2].GetWidth(), 60u);
    EXPECT_EQ(DepthDeinterleaved[3].GetWidth(), 30u);
    EXPECT_EQ(DepthDeinterleaved[3].GetHeight(), 17u);
    EXPECT_EQ(DofWorkQueue.GetElementCount(), 120u * 68u);
    EXPECT_EQ(GenMipsBuffer.GetMipCount(), 11u);
    EXPECT_EQ(LumaBuffer.GetWidth(), 640u);
    EXPECT_EQ(BloomBuffers[4][1].GetWidth(), 40u);
    EXPECT_EQ(BloomBuffers[4][1].GetHeight(), 24u);
    EXPECT_EQ(FxaaWorkQueue.GetElementCount(), 518528u);

    Build(2560, 1440);
    EXPECT_EQ(LumaBuffer.GetWidth(), 640u);
    EXPECT_EQ(LumaBuffer.GetHeight(), 384u);

    Build(3200, 1800);
    EXPECT_EQ(LumaBuffer.GetWidth(), 1280u);
    EXPECT_EQ(LumaBuffer.GetHeight(), 768u);
    EXPECT_EQ(BloomBuffers[4][0].GetWidth(), 80u);
    EXPECT_EQ(BloomBuffers[4][0].GetHeight(), 48u);

    Build(3840, 2160);
    EXPECT_EQ(GenMipsBuffer.GetMipCount(), 12u);
}

// SSAO clears to all ones, while the main colour and scene depth clear to zero. The scissor's
// right edge of 2046 confirms the shadow map was built at 2048.
TEST_F(RenderTargetsTest, ClearValuesOfTheTargets)
{
    Build(1280, 720);
    const D3D12_CLEAR_VALUE& ssao = s_Device->m_ClearValues.at(SsaoFullRes.GetResource());
    for (float channel : ssao.Color)
        EXPECT_EQ(channel, 1.0f);
    const D3D12_CLEAR_VALUE& main = s_Device->m_ClearValues.at(MainColorBuffer.GetResource());
    EXPECT_EQ(main.Format, kHdr);
    for (float channel : main.Color)
        EXPECT_EQ(channel, 0.0f);
    EXPECT_EQ(s_Device->m_ClearValues.at(SceneDepthBuffer.GetResource()).DepthStencil.Depth, 0.0f);
    EXPECT_EQ(ShadowMap.GetScissor().right, 2046);
}

TEST_F(RenderTargetsTest, BuildZeroesTheFxaaCountersOnASubmittedRecorder)
{
    // Pooled lists keep their earlier commands; look only at what this build adds.
    std::map<fake::CommandList*, size_t> recorded;
    for (fake::CommandList* list : s_Device->m_Lists)
        recorded[list] = list->m_Commands.size();
    const size_t executedBefore = s_Device->m_Queues[0]->m_Executed.size();
    Build(1600, 900);

    std::vector<fake::Command> clears;
    fake::CommandList* clearingList = nullptr;
    for (fake::CommandList* list : s_Device->m_Lists) {
        for (size_t i = recorded[list]; i < list->m_Commands.size(); ++i) {
            if (list->m_Commands[i].name != "ClearUnorderedAccessViewUint")
                continue;
            clears.push_back(list->m_Commands[i]);
            clearingList = list;
        }
    }
    // A build records exactly one UAV clear. Its arguments are the counters' CPU handle, the
    // resource address, then four zero values.
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args[1], FxaaWorkCounters.GetUav().ptr);
    EXPECT_EQ(clears[0].args[2], fake::CommandList::Address(FxaaWorkCounters.GetResource()));
    EXPECT_EQ(std::vector<uint64_t>(clears[0].args.begin() + 3, clears[0].args.end()),
              (std::vector<uint64_t>{0, 0, 0, 0}));

    const std::vector<ID3D12CommandList*>& executed = s_Device->m_Queues[0]->m_Executed;
    ASSERT_GT(executed.size(), executedBefore);
    // The clearing list must be the last one executed on queue 0, which shows the build submitted
    // it.
    EXPECT_EQ(executed.back(), static_cast<ID3D12CommandList*>(clearingList));
}

// ResizeDisplayTargets takes the native size and reads the display size from Graphics. Only the
// two display targets get new resources; the overlay keeps its handles, and nothing is submitted.
TEST_F(RenderTargetsTest, ResizeRebuildsOnlyTheDisplayTargets)
{
    Build(1920, 1080);
    std::vector<Target> before = ExpectedSet(1920, 1080, 1920, 1080);
    std::vector<ID3D12Resource*> resources;
    for (const Target& target : before)
        resources.push_back(target.Resource().GetResource());
    const std::vector<SIZE_T> overlayHandles = HandlesOf(before[64]);
    const size_t executedBefore = s_Device->m_Queues[0]->m_Executed.size();

    Graphics::DisplayWidth = 2560;
    Graphics::DisplayHeight = 1440;
    ResizeDisplayTargets(1920, 1080);

    EXPECT_EQ(UiOverlay.GetWidth(), 2560u);
    EXPECT_EQ(UiOverlay.GetHeight(), 1440u);
    EXPECT_EQ(BicubicIntermediate.GetWidth(), 2560u);
    EXPECT_EQ(BicubicIntermediate.GetHeight(), 1080u);
    ExpectBuilt(ExpectedSet(1920, 1080, 2560, 1440));
    EXPECT_EQ(HandlesOf(before[64]), overlayHandles);
    EXPECT_EQ(s_Device->m_Queues[0]->m_Executed.size(), executedBefore) << "nothing recorded";
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(before[i].Resource().GetResource(), resources[i]) << before[i].name;
    EXPECT_NE(UiOverlay.GetResource(), resources[64]);
    EXPECT_NE(BicubicIntermediate.GetResource(), resources[65]);
}

TEST_F(RenderTargetsTest, DestroyReleasesEveryResourceAndKeepsTheHandles)
{
    Build(1280, 720);
    const std::vector<Target> set = ExpectedSet(1280, 720, 1920, 1080);
    std::vector<std::vector<SIZE_T>> handles;
    for (const Target& target : set)
        handles.push_back(HandlesOf(target));
    // Flushes earlier retirements first, so the live-object difference counts only what
    // DestroyRenderTargets frees.
    Graphics::QueueManager.WaitForAllQueues();
    RetiredResources::ReleaseCompleted();
    const int liveBefore = fake::LiveObjects;

    // With every queue idle, each resource is released immediately. Handles stay for the next
    // build.
    DestroyRenderTargets();
    for (size_t i = 0; i < set.size(); ++i) {
        SCOPED_TRACE(set[i].name);
        EXPECT_EQ(set[i].Resource().GetResource(), nullptr);
        EXPECT_EQ(set[i].Resource().GetGpuVirtualAddress(), 0u);
        EXPECT_EQ(HandlesOf(set[i]), handles[i]);
    }
    for (StructuredBuffer* queue : {&DofWorkQueue, &DofFastQueue, &DofFixupQueue})
        EXPECT_EQ(queue->GetCounterBuffer().GetResource(), nullptr);
    // 66 objects and the counters of the three structured buffers.
    EXPECT_EQ(liveBefore - fake::LiveObjects, 69);
}

} // namespace
