// Pixel buffers on a recording device: the format maps, mip chains and their
// bound, the views of colour, depth and shadow targets, re-creation in the
// same handles, swap-chain wrapping and release behind the GPU.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "ResourceTestDevice.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/DepthBuffer.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/PixelBuffer.h"
#include "engine/resources/ShadowBuffer.h"

namespace {

using restest::ViewKind;

// Casts a raw integer to DXGI_FORMAT so the format rows below can list formats by number. There is
// no range check, so any int becomes a format value.
DXGI_FORMAT F(int number) { return static_cast<DXGI_FORMAT>(number); }

// Each test gets a fresh recording device from SetUp, and TearDown stops it. Buffers made in one
// test therefore never see another test's heaps or clear values.
class PixelBufferTest : public ::testing::Test {
protected:
    void SetUp() override { m_Device = restest::StartDevice(); }
    void TearDown() override { restest::StopDevice(); }

    // Returns what the device recorded when a descriptor was written at this CPU handle. Tests use
    // it to check a view's resource, kind and description instead of trusting the buffer's
    // getters.
    const restest::View& ViewAt(D3D12_CPU_DESCRIPTOR_HANDLE handle) const { return m_Device->ViewAt(handle); }

    // This pointer does not own the device. It is valid only between SetUp and TearDown, and the
    // new-device test reassigns it after restarting.
    restest::ViewDevice* m_Device = nullptr;
};

// Each row: the map, the DXGI numbers it is given and the number it must return.
struct FormatRow {
    // Used only in failure messages, so that a mismatch names the map that failed.
    const char* map;
    DXGI_FORMAT (*function)(DXGI_FORMAT);
    // Every input of a row must map to the same expected number.
    std::vector<int> inputs;
    int expected;
};

// Checks each input of each row separately. The streamed message names both the map and the input,
// so one wrong table entry is pinpointed.
TEST(PixelBufferFormats, MapsFollowTheTable)
{
    // Rows are grouped by map. A number that appears in no row of a map is not checked here; the
    // next test checks a sample of such numbers.
    const FormatRow rows[] = {
        {"typeless", PixelBuffer::TypelessFormatOf, {19, 20, 21, 22}, 19},
        {"typeless", PixelBuffer::TypelessFormatOf, {28, 29}, 27},
        {"typeless", PixelBuffer::TypelessFormatOf, {39, 40, 41}, 39},
        {"typeless", PixelBuffer::TypelessFormatOf, {44, 45, 46, 47}, 44},
        {"typeless", PixelBuffer::TypelessFormatOf, {53, 55, 56}, 53},
        {"typeless", PixelBuffer::TypelessFormatOf, {87, 91}, 90},
        {"typeless", PixelBuffer::TypelessFormatOf, {88, 93}, 92},
        {"dsv", PixelBuffer::DsvFormatOf, {19, 20, 21, 22}, 20},
        {"dsv", PixelBuffer::DsvFormatOf, {39, 40, 41}, 40},
        {"dsv", PixelBuffer::DsvFormatOf, {44, 45, 46, 47}, 45},
        {"dsv", PixelBuffer::DsvFormatOf, {53, 55, 56}, 55},
        {"depth srv", PixelBuffer::DepthSrvFormatOf, {19, 20, 21, 22}, 21},
        {"depth srv", PixelBuffer::DepthSrvFormatOf, {39, 40, 41}, 41},
        {"depth srv", PixelBuffer::DepthSrvFormatOf, {44, 45, 46, 47}, 46},
        {"depth srv", PixelBuffer::DepthSrvFormatOf, {53, 55, 56}, 56},
        {"stencil srv", PixelBuffer::StencilSrvFormatOf, {19, 20, 21, 22}, 22},
        {"stencil srv", PixelBuffer::StencilSrvFormatOf, {44, 45, 46, 47}, 47},
        {"uav", PixelBuffer::UavFormatOf, {27, 28, 29}, 28},
        {"uav", PixelBuffer::UavFormatOf, {39, 41}, 41},
        {"uav", PixelBuffer::UavFormatOf, {87, 90, 91}, 87},
        {"uav", PixelBuffer::UavFormatOf, {88, 92, 93}, 88},
    };
    for (const FormatRow& row : rows) {
        for (int input : row.inputs)
            EXPECT_EQ(row.function(F(input)), F(row.expected)) << row.map << " of " << input;
    }
}

// Formats no row lists fall through. The typeless, DSV and UAV maps return their input unchanged.
// The two SRV maps return DXGI_FORMAT_UNKNOWN instead.
TEST(PixelBufferFormats, UnlistedFormatsFallThrough)
{
    // Formats of the system's targets that no row names, and neighbours of the listed ranges.
    for (int input : {2, 10, 13, 23, 26, 30, 35, 38, 42, 48, 54, 57, 61, 62, 86, 89, 94}) {
        EXPECT_EQ(PixelBuffer::TypelessFormatOf(F(input)), F(input)) << input;
        EXPECT_EQ(PixelBuffer::DsvFormatOf(F(input)), F(input)) << input;
        EXPECT_EQ(PixelBuffer::UavFormatOf(F(input)), F(input)) << input;
        EXPECT_EQ(PixelBuffer::DepthSrvFormatOf(F(input)), DXGI_FORMAT_UNKNOWN) << input;
        EXPECT_EQ(PixelBuffer::StencilSrvFormatOf(F(input)), DXGI_FORMAT_UNKNOWN) << input;
    }
    // Depth-only formats have no stencil plane; 40 has no UAV form.
    for (int input : {39, 40, 41, 53, 55, 56})
        EXPECT_EQ(PixelBuffer::StencilSrvFormatOf(F(input)), DXGI_FORMAT_UNKNOWN) << input;
    // 40 appears in the UAV map's neighbours but not in its row, so it falls through to itself
    // rather than to 41.
    EXPECT_EQ(PixelBuffer::UavFormatOf(F(40)), F(40));
}

// A requested value of 0 asks for the full chain. The expected value is the length that both the
// buffer and its resource must report.
struct MipRow {
    uint32_t width;
    uint32_t height;
    uint32_t requested;
    uint32_t expected;
};

TEST_F(PixelBufferTest, MipChainsAndTheirBound)
{
    // Worked example for 1920x1080: halving the larger side gives 1920, 960, …, 3, 1, which is 11
    // levels. For 4095, the halvings 4095…1 give 12 levels. For 4096, the full chain would be 13
    // levels, and the bound cuts it to 12.
    const MipRow rows[] = {
        {1920, 1080, 0, 11}, {3840, 2160, 0, 12}, {1280, 720, 0, 11}, {1, 1, 0, 1}, {2, 1, 0, 2},
        {1024, 1, 0, 11},    {64, 64, 3, 3},      {4095, 16, 0, 12},  // the largest full chain that fits
        {4096, 4096, 0, 12}, {8192, 64, 0, 12},   {64, 64, 40, 12},   // cut at the 12 UAV handles
    };
    for (const MipRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " mips " << row.requested);
        // A new buffer for each row, so these counts come from a first Create and never from
        // re-creation.
        ColorBuffer buffer;
        buffer.Create(L"mips", row.width, row.height, row.requested, DXGI_FORMAT_R11G11B10_FLOAT);
        EXPECT_EQ(buffer.GetMipCount(), row.expected);
        EXPECT_EQ(restest::Fake(buffer.GetResource())->m_Desc.MipLevels, row.expected);

        std::set<SIZE_T> handles;
        // Walks every UAV slot the class has. Slots at or past the chain must stay unset, which
        // shows that handles are only taken for real levels.
        for (uint32_t mip = 0; mip < ColorBuffer::kMaxMipLevels; ++mip) {
            if (mip >= row.expected) {
                EXPECT_TRUE(IsUnset(buffer.GetUav(mip))) << "mip " << mip;
                continue;
            }
            const restest::View& uav = ViewAt(buffer.GetUav(mip));
            EXPECT_EQ(uav.resource, buffer.GetResource());
            EXPECT_EQ(uav.uav.ViewDimension, D3D12_UAV_DIMENSION_TEXTURE2D);
            EXPECT_EQ(uav.uav.Texture2D.MipSlice, mip);
            handles.insert(buffer.GetUav(mip).ptr);
        }
        // The set removes duplicates, so this proves each level got its own descriptor.
        EXPECT_EQ(handles.size(), row.expected);
        // The single SRV must cover the whole chain, not only mip 0.
        EXPECT_EQ(ViewAt(buffer.GetSrv()).srv.Texture2D.MipLevels, row.expected);
    }
}

// The resource is stored typeless, so its views can use different typed forms. The RTV and SRV use
// sRGB; the UAV uses UNORM, because D3D12 UAVs cannot use sRGB formats.
TEST_F(PixelBufferTest, SrgbColourBufferIsStoredTypelessWithUnormUavs)
{
    // The constructor's four floats become the optimized clear colour handed to the device when
    // the resource is created.
    ColorBuffer buffer(0.25f, 0.5f, 0.75f, 1.0f);
    buffer.Create(L"Gbuffer_color", 640, 360, 1, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);

    const fake::Resource& texture = *restest::Fake(buffer.GetResource());
    EXPECT_EQ(texture.m_Desc.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
    EXPECT_EQ(texture.m_Desc.Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
    EXPECT_EQ(texture.m_Desc.Width, 640u);
    EXPECT_EQ(texture.m_Desc.Height, 360u);
    EXPECT_EQ(texture.m_Desc.DepthOrArraySize, 1);
    EXPECT_EQ(texture.m_Desc.SampleDesc.Count, 1u);
    EXPECT_EQ(texture.m_Desc.Flags,
              D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    EXPECT_EQ(texture.m_Heap.Type, D3D12_HEAP_TYPE_DEFAULT);
    EXPECT_EQ(texture.m_InitialState, D3D12_RESOURCE_STATE_COMMON);

    // The clear value carries the typed sRGB format, not the typeless storage format of the
    // resource.
    const D3D12_CLEAR_VALUE& clear = m_Device->m_ClearValues.at(buffer.GetResource());
    EXPECT_EQ(clear.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(clear.Color[0], 0.25f);
    EXPECT_EQ(clear.Color[2], 0.75f);
    EXPECT_EQ(clear.Color[3], 1.0f);

    EXPECT_EQ(buffer.GetFormat(), DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    // The tracked state must match the state the resource was created in. Otherwise, the first
    // transition would name a wrong "before" state.
    EXPECT_EQ(buffer.GetUsageState(), D3D12_RESOURCE_STATE_COMMON);
    EXPECT_EQ(ViewAt(buffer.GetRtv()).kind, ViewKind::Rtv);
    EXPECT_EQ(ViewAt(buffer.GetRtv()).rtv.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(ViewAt(buffer.GetRtv()).rtv.ViewDimension, D3D12_RTV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(ViewAt(buffer.GetSrv()).srv.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(ViewAt(buffer.GetSrv()).srv.Shader4ComponentMapping, D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING);
    EXPECT_EQ(ViewAt(buffer.GetUav(0)).uav.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
}

// CreateArray gives 16 slices with one mip. Every view is an array view spanning all slices.
TEST_F(PixelBufferTest, ArrayColourBufferHasArrayViews)
{
    ColorBuffer buffer;
    buffer.CreateArray(L"Depth De-Interleaved 1", 240, 135, 16, DXGI_FORMAT_R16_FLOAT);

    EXPECT_EQ(restest::Fake(buffer.GetResource())->m_Desc.DepthOrArraySize, 16);
    EXPECT_EQ(restest::Fake(buffer.GetResource())->m_Desc.MipLevels, 1);
    EXPECT_EQ(buffer.GetArraySize(), 16u);
    const restest::View& rtv = ViewAt(buffer.GetRtv());
    EXPECT_EQ(rtv.rtv.ViewDimension, D3D12_RTV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(rtv.rtv.Texture2DArray.ArraySize, 16u);
    const restest::View& srv = ViewAt(buffer.GetSrv());
    EXPECT_EQ(srv.srv.ViewDimension, D3D12_SRV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(srv.srv.Texture2DArray.ArraySize, 16u);
    EXPECT_EQ(srv.srv.Texture2DArray.MipLevels, 1u);
    const restest::View& uav = ViewAt(buffer.GetUav(0));
    EXPECT_EQ(uav.uav.ViewDimension, D3D12_UAV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(uav.uav.Texture2DArray.ArraySize, 16u);
    EXPECT_EQ(uav.uav.Format, DXGI_FORMAT_R16_FLOAT);
    // An array buffer has one mip, so only UAV slot 0 is filled.
    EXPECT_TRUE(IsUnset(buffer.GetUav(1)));
}

// D32 has no stencil plane. The stencil-read-only DSV therefore aliases the plain DSV, and the
// fully read-only DSV aliases the depth-read-only one. This leaves two distinct DSV handles and no
// stencil SRV.
TEST_F(PixelBufferTest, DepthOnlyBufferSharesItsStencilViews)
{
    DepthBuffer depth;
    depth.Create(L"Scene Depth Buffer", 1920, 1080, DXGI_FORMAT_D32_FLOAT);

    const fake::Resource& texture = *restest::Fake(depth.GetResource());
    EXPECT_EQ(texture.m_Desc.Format, DXGI_FORMAT_R32_TYPELESS);
    EXPECT_EQ(texture.m_Desc.Flags, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    const D3D12_CLEAR_VALUE& clear = m_Device->m_ClearValues.at(depth.GetResource());
    EXPECT_EQ(clear.Format, DXGI_FORMAT_D32_FLOAT);
    // Depth clears to 0.0 with stencil 0. These are the values the device received at creation.
    EXPECT_EQ(clear.DepthStencil.Depth, 0.0f);
    EXPECT_EQ(clear.DepthStencil.Stencil, 0);

    EXPECT_EQ(ViewAt(depth.GetDsv()).dsv.Format, DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(ViewAt(depth.GetDsv()).dsv.Flags, D3D12_DSV_FLAG_NONE);
    EXPECT_EQ(ViewAt(depth.GetDsvDepthReadOnly()).dsv.Flags, D3D12_DSV_FLAG_READ_ONLY_DEPTH);
    EXPECT_NE(depth.GetDsv().ptr, depth.GetDsvDepthReadOnly().ptr);
    EXPECT_EQ(depth.GetDsvStencilReadOnly().ptr, depth.GetDsv().ptr);
    EXPECT_EQ(depth.GetDsvReadOnly().ptr, depth.GetDsvDepthReadOnly().ptr);
    EXPECT_EQ(ViewAt(depth.GetDepthSrv()).srv.Format, DXGI_FORMAT_R32_FLOAT);
    EXPECT_EQ(ViewAt(depth.GetDepthSrv()).srv.Texture2D.MipLevels, 1u);
    EXPECT_TRUE(IsUnset(depth.GetStencilSrv()));
}

TEST_F(PixelBufferTest, DepthStencilBufferHasFourViewsAndAStencilPlaneView)
{
    // Created depth-only first, so that [2] and [3] start out sharing [0] and [1].
    DepthBuffer depth;
    depth.Create(L"depth stencil", 256, 256, DXGI_FORMAT_D32_FLOAT);
    depth.Create(L"depth stencil", 256, 256, DXGI_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(ViewAt(depth.GetDsv()).dsv.Flags, D3D12_DSV_FLAG_NONE);
    EXPECT_EQ(ViewAt(depth.GetDsv()).dsv.Format, DXGI_FORMAT_D24_UNORM_S8_UINT);

    // Four distinct pointers show that re-creating with a stencil format broke the two aliases
    // left by the depth-only Create.
    const std::set<SIZE_T> dsvs = {depth.GetDsv().ptr, depth.GetDsvDepthReadOnly().ptr,
                                   depth.GetDsvStencilReadOnly().ptr, depth.GetDsvReadOnly().ptr};
    EXPECT_EQ(dsvs.size(), 4u);
    EXPECT_EQ(ViewAt(depth.GetDsvStencilReadOnly()).dsv.Flags, D3D12_DSV_FLAG_READ_ONLY_STENCIL);
    EXPECT_EQ(ViewAt(depth.GetDsvReadOnly()).dsv.Flags,
              D3D12_DSV_FLAG_READ_ONLY_DEPTH | D3D12_DSV_FLAG_READ_ONLY_STENCIL);
    EXPECT_EQ(ViewAt(depth.GetDepthSrv()).srv.Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    EXPECT_EQ(ViewAt(depth.GetStencilSrv()).srv.Format, DXGI_FORMAT_X24_TYPELESS_G8_UINT);
    // The stencil SRV reads plane slice 1, which is the stencil plane of a depth-stencil resource.
    EXPECT_EQ(ViewAt(depth.GetStencilSrv()).srv.Texture2D.PlaneSlice, 1u);
}

struct ShadowRow {
    uint32_t width;
    uint32_t height;
    D3D12_RECT scissor;
};

// The viewport covers the whole map. The scissor is inset one texel on every side: left and top
// are 1, right is width − 2 and bottom is height − 2. For example, 1024x512 gives {1, 1, 1022,
// 510}, and 4x4 gives {1, 1, 2, 2}.
TEST_F(PixelBufferTest, ShadowBufferViewportAndScissor)
{
    const ShadowRow rows[] = {
        {2048, 2048, {1, 1, 2046, 2046}},
        {1024, 512, {1, 1, 1022, 510}},
        {4, 4, {1, 1, 2, 2}},
    };
    for (const ShadowRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        ShadowBuffer shadow;
        shadow.Create(L"Shadow Map", row.width, row.height);
        // The shadow buffer always uses D16, whatever size is asked for, so Create takes no format
        // argument.
        EXPECT_EQ(shadow.GetFormat(), DXGI_FORMAT_D16_UNORM);
        EXPECT_EQ(restest::Fake(shadow.GetResource())->m_Desc.Format, DXGI_FORMAT_R16_TYPELESS);
        EXPECT_EQ(ViewAt(shadow.GetDepthSrv()).srv.Format, DXGI_FORMAT_R16_UNORM);

        const D3D12_VIEWPORT& viewport = shadow.GetViewport();
        EXPECT_EQ(viewport.TopLeftX, 0.0f);
        EXPECT_EQ(viewport.TopLeftY, 0.0f);
        EXPECT_EQ(viewport.Width, static_cast<float>(row.width));
        EXPECT_EQ(viewport.Height, static_cast<float>(row.height));
        EXPECT_EQ(viewport.MinDepth, 0.0f);
        EXPECT_EQ(viewport.MaxDepth, 1.0f);
        const D3D12_RECT& scissor = shadow.GetScissor();
        EXPECT_EQ(scissor.left, row.scissor.left);
        EXPECT_EQ(scissor.top, row.scissor.top);
        EXPECT_EQ(scissor.right, row.scissor.right);
        EXPECT_EQ(scissor.bottom, row.scissor.bottom);
    }
}

// BeginShadowPass must record, in this order: a barrier to DEPTH_WRITE, a depth clear to 0, a bind
// of no colour targets with the DSV, the viewport, and the scissor.
TEST_F(PixelBufferTest, ShadowPassBindsClearsAndReleasesTheMap)
{
    ShadowBuffer shadow;
    shadow.Create(L"Shadow Map", 2048, 2048);

    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Shadow");
    auto* list = static_cast<restest::RecordingList*>(recorder.GetCommandList());
    // The recorder's list may be a pooled one that already holds commands. Only commands recorded
    // after this index belong to the pass.
    const size_t start = list->m_Commands.size();
    shadow.BeginShadowPass(recorder);

    std::vector<std::string> names;
    for (size_t i = start; i < list->m_Commands.size(); ++i)
        names.push_back(list->m_Commands[i].name);
    const std::vector<std::string> expected = {"ResourceBarrier", "ClearDepthStencilView", "OMSetRenderTargets",
                                               "RSSetViewports", "RSSetScissorRects"};
    EXPECT_EQ(names, expected);

    const D3D12_RESOURCE_BARRIER& barrier = list->m_BarrierBatches.back().at(0);
    EXPECT_EQ(barrier.Transition.pResource, shadow.GetResource());
    EXPECT_EQ(barrier.Transition.StateBefore, D3D12_RESOURCE_STATE_COMMON);
    EXPECT_EQ(barrier.Transition.StateAfter, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    const fake::Command clear = list->Find("ClearDepthStencilView").at(0);
    EXPECT_EQ(clear.args[0], shadow.GetDsv().ptr);
    EXPECT_EQ(clear.args[1], static_cast<uint64_t>(D3D12_CLEAR_FLAG_DEPTH));
    // Arguments are stored as 64-bit integers. Zero is the bit pattern of the 0.0f depth clear
    // value.
    EXPECT_EQ(clear.args[2], 0u); // 0.0f
    const fake::Command targets = list->Find("OMSetRenderTargets").at(0);
    // Zero render targets: the pass writes depth only.
    EXPECT_EQ(targets.args[0], 0u);
    EXPECT_EQ(targets.args[1], shadow.GetDsv().ptr);
    ASSERT_EQ(list->m_Scissors.size(), 1u);
    EXPECT_EQ(list->m_Scissors[0].right, 2046);
    EXPECT_EQ(list->m_Viewports[0].Width, 2048.0f);

    // EndShadowPass moves the tracked state to PIXEL_SHADER_RESOURCE at once. Its barrier stays
    // queued on the recorder, shown by a pending count of 1, until the recorder flushes it.
    shadow.EndShadowPass(recorder);
    EXPECT_EQ(shadow.GetUsageState(), D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    EXPECT_EQ(recorder.PendingBarrierCount(), 1u);
    recorder.Finish();
}

// Re-creation at 3840x2160 must reuse every handle from the 1920x1080 build and point each view at
// the new resource. The longer chain, 12 levels instead of 11, adds one UAV handle at mip 11.
TEST_F(PixelBufferTest, RecreationKeepsEveryHandleAndRewritesItsViews)
{
    ColorBuffer color;
    color.Create(L"Main Color Buffer", 1920, 1080, 0, DXGI_FORMAT_R11G11B10_FLOAT);
    const D3D12_CPU_DESCRIPTOR_HANDLE srv = color.GetSrv();
    const D3D12_CPU_DESCRIPTOR_HANDLE rtv = color.GetRtv();
    std::vector<SIZE_T> uavs;
    for (uint32_t mip = 0; mip < 11; ++mip)
        uavs.push_back(color.GetUav(mip).ptr);

    DepthBuffer depth;
    depth.Create(L"Scene Depth Buffer", 1920, 1080, DXGI_FORMAT_D32_FLOAT);
    const SIZE_T dsv = depth.GetDsv().ptr;
    const SIZE_T depthSrv = depth.GetDepthSrv().ptr;

    color.Create(L"Main Color Buffer", 3840, 2160, 0, DXGI_FORMAT_R11G11B10_FLOAT);
    depth.Create(L"Scene Depth Buffer", 3840, 2160, DXGI_FORMAT_D32_FLOAT);

    EXPECT_EQ(color.GetSrv().ptr, srv.ptr);
    EXPECT_EQ(color.GetRtv().ptr, rtv.ptr);
    for (uint32_t mip = 0; mip < 11; ++mip)
        EXPECT_EQ(color.GetUav(mip).ptr, uavs[mip]) << mip;
    EXPECT_FALSE(IsUnset(color.GetUav(11))); // the 12th level of the larger chain
    EXPECT_EQ(color.GetWidth(), 3840u);
    // The kept handles must now hold views of the new resource. A stale view would still name the
    // freed texture.
    EXPECT_EQ(ViewAt(srv).resource, color.GetResource());
    EXPECT_EQ(ViewAt(rtv).resource, color.GetResource());
    EXPECT_EQ(ViewAt(color.GetUav(11)).uav.Texture2D.MipSlice, 11u);

    EXPECT_EQ(depth.GetDsv().ptr, dsv);
    EXPECT_EQ(depth.GetDepthSrv().ptr, depthSrv);
    EXPECT_EQ(ViewAt(depth.GetDsv()).resource, depth.GetResource());
}

// A resource that submitted work still uses must be retired, not released, when it is replaced or
// destroyed. The extra AddRef lets the test read the reference count without owning the last
// reference.
TEST_F(PixelBufferTest, RecreatedTextureOutlivesTheGpuWorkThatReadsIt)
{
    ColorBuffer color;
    color.Create(L"Temporal Color 0", 64, 64, 1, DXGI_FORMAT_R16G16B16A16_FLOAT);
    ID3D12Resource* old = color.GetResource();
    old->AddRef(); // observe it

    // Work that reads the texture is submitted and still running.
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"reads");
    recorder.Transition(color, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // Finish submits the transition. The recording queue does not complete it until
    // CompleteDirectQueue is called, so the old texture counts as in use.
    recorder.Finish();

    color.Create(L"Temporal Color 0", 128, 128, 1, DXGI_FORMAT_R16G16B16A16_FLOAT);
    EXPECT_NE(color.GetResource(), old);
    // 2 references mean the test's own plus the one held by retirement.
    EXPECT_EQ(restest::Fake(old)->m_RefCount, 2u) << "freed under the GPU";

    color.Destroy();
    EXPECT_EQ(color.GetResource(), nullptr);
    // Two are pending: the 64x64 texture replaced by re-creation, and the 128x128 texture Destroy
    // retired while the queue was still busy.
    EXPECT_EQ(RetiredResources::PendingCount(), 2u);

    restest::CompleteDirectQueue(m_Device);
    RetiredResources::ReleaseCompleted();
    // After the queue completes, ReleaseCompleted drops retirement's reference, leaving only the
    // test's.
    EXPECT_EQ(restest::Fake(old)->m_RefCount, 1u);
    EXPECT_EQ(RetiredResources::PendingCount(), 0u);
    old->Release();
}

// With no submitted work outstanding, Destroy releases immediately instead of retiring. It still
// keeps the descriptor handles and the recorded size for a later Create.
TEST_F(PixelBufferTest, DestroyWithIdleQueuesReleasesAtOnce)
{
    DepthBuffer depth;
    depth.Create(L"Scene Depth Buffer", 32, 32, DXGI_FORMAT_D32_FLOAT);
    ID3D12Resource* texture = depth.GetResource();
    texture->AddRef();
    const SIZE_T dsv = depth.GetDsv().ptr;

    depth.Destroy();
    EXPECT_EQ(restest::Fake(texture)->m_RefCount, 1u);
    EXPECT_EQ(RetiredResources::PendingCount(), 0u);
    EXPECT_EQ(depth.GetDsv().ptr, dsv);
    EXPECT_EQ(depth.GetWidth(), 32u);
    texture->Release();
}

// Wrapping adopts the caller's reference without adding one, which is why the count stays 1.
// Width, height, format and usage state come from the resource itself.
TEST_F(PixelBufferTest, WrappingASwapChainBufferTakesItsReferenceAndAFreshView)
{
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = 2560;
    desc.Height = 1440;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_R10G10B10A2_UNORM;
    desc.SampleDesc.Count = 1;
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    auto* first = new fake::Resource(desc, heap, D3D12_RESOURCE_STATE_PRESENT, 0);
    auto* second = new fake::Resource(desc, heap, D3D12_RESOURCE_STATE_PRESENT, 0);
    // The extra reference keeps the second resource alive after Destroy, so its count can be read.
    second->AddRef(); // observe it past the wrapper

    ColorBuffer backBuffer;
    backBuffer.WrapSwapChainBuffer(L"Primary SwapChain Buffer", first);
    const D3D12_CPU_DESCRIPTOR_HANDLE firstView = backBuffer.GetRtv();
    EXPECT_EQ(backBuffer.GetResource(), first);
    EXPECT_EQ(first->m_RefCount, 1u);
    EXPECT_EQ(backBuffer.GetUsageState(), D3D12_RESOURCE_STATE_PRESENT);
    EXPECT_EQ(backBuffer.GetWidth(), 2560u);
    EXPECT_EQ(backBuffer.GetHeight(), 1440u);
    EXPECT_EQ(backBuffer.GetArraySize(), 1u);
    EXPECT_EQ(backBuffer.GetFormat(), DXGI_FORMAT_R10G10B10A2_UNORM);
    EXPECT_EQ(ViewAt(firstView).resource, first);
    // The RTV is written without a view description, so the device derives it from the resource.
    EXPECT_FALSE(ViewAt(firstView).hasDesc);

    // Wrapping again takes a new RTV handle rather than rewriting the old one. The old handle
    // still names the first resource.
    backBuffer.WrapSwapChainBuffer(L"Primary SwapChain Buffer", second);
    EXPECT_NE(backBuffer.GetRtv().ptr, firstView.ptr);
    EXPECT_EQ(ViewAt(backBuffer.GetRtv()).resource, second);
    EXPECT_EQ(ViewAt(firstView).resource, first) << "the old view was overwritten";

    backBuffer.Destroy();
    // Destroy releases the wrapper's reference, leaving only the test's.
    EXPECT_EQ(second->m_RefCount, 1u);
    second->Release();
}

// Buffers that live for the process (the render targets, the modules' own)
// are made again on the next device: their views must move into that
// device's heaps. The second device opens a sampler heap first, so a kept
// handle would land in a heap of the wrong type.
TEST_F(PixelBufferTest, BuffersMadeAgainOnANewDeviceTakeHandlesInItsHeaps)
{
    ColorBuffer color;
    DepthBuffer depth;
    ByteAddressBuffer raw;
    // The same three creations run on both devices. This compares where their handles land after
    // the restart.
    auto make = [&] {
        color.Create(L"Color", 16, 16, 1, DXGI_FORMAT_R8G8B8A8_UNORM);
        depth.Create(L"Depth", 16, 16, DXGI_FORMAT_D32_FLOAT);
        raw.Create(L"Raw", 4, 4);
    };
    make();
    // Everything is destroyed before StopDevice, so nothing from the old device is released after
    // that device is gone.
    color.Destroy();
    depth.Destroy();
    raw.Destroy();
    restest::StopDevice();

    m_Device = restest::StartDevice();
    Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER].Allocate(1);
    make();
    // Finds the heap whose CPU range holds the handle and returns its type. Each range is
    // NumDescriptors × that type's increment long. Returns −1 when no heap of the current device
    // holds the handle.
    auto heapTypeOf = [&](D3D12_CPU_DESCRIPTOR_HANDLE handle) {
        for (const fake::DescriptorHeap* heap : m_Device->m_Heaps) {
            const SIZE_T size = SIZE_T(heap->m_Desc.NumDescriptors) * fake::Device::kIncrements[heap->m_Desc.Type];
            if (handle.ptr >= heap->m_CpuStart && handle.ptr < heap->m_CpuStart + size)
                return int(heap->m_Desc.Type);
        }
        return -1;
    };
    constexpr int kViews = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
    const struct {
        const char* name;
        D3D12_CPU_DESCRIPTOR_HANDLE handle;
        int type;
        ID3D12Resource* resource;
    } views[] = {
        {"colour srv", color.GetSrv(), kViews, color.GetResource()},
        {"colour uav", color.GetUav(), kViews, color.GetResource()},
        {"colour rtv", color.GetRtv(), D3D12_DESCRIPTOR_HEAP_TYPE_RTV, color.GetResource()},
        {"depth dsv", depth.GetDsv(), D3D12_DESCRIPTOR_HEAP_TYPE_DSV, depth.GetResource()},
        {"depth srv", depth.GetDepthSrv(), kViews, depth.GetResource()},
        {"raw srv", raw.GetSrv(), kViews, raw.GetResource()},
        {"raw uav", raw.GetUav(), kViews, raw.GetResource()},
    };
    for (const auto& view : views) {
        // Both checks matter: the handle must sit in a heap of the right type, and the view
        // written there must name this build's resource.
        EXPECT_EQ(heapTypeOf(view.handle), view.type) << view.name;
        EXPECT_EQ(ViewAt(view.handle).resource, view.resource) << view.name;
    }
    color.Destroy();
    depth.Destroy();
    raw.Destroy();
}

// When the device refuses to create the texture, the resource becomes null. The kept handles are
// still rewritten, as views of a null resource, rather than left pointing at the old texture.
TEST_F(PixelBufferTest, RefusedTextureLeavesNullViewsInTheKeptHandles)
{
    ColorBuffer color;
    color.Create(L"Luminance", 64, 64, 1, DXGI_FORMAT_R8_UNORM);
    const SIZE_T srv = color.GetSrv().ptr;

    m_Device->m_RefuseResources = true;
    color.Create(L"Luminance", 128, 128, 1, DXGI_FORMAT_R8_UNORM);
    EXPECT_EQ(color.GetResource(), nullptr);
    EXPECT_EQ(color.GetSrv().ptr, srv);
    EXPECT_EQ(ViewAt(color.GetSrv()).resource, nullptr);
    EXPECT_EQ(ViewAt(color.GetRtv()).resource, nullptr);
    EXPECT_EQ(ViewAt(color.GetUav(0)).resource, nullptr);
}

} // namespace
