// The frame composition drawn on the Direct3D 12 layer over lavapipe with the
// Vulkan validation layer on (any message fails the test). Small images are
// composed, read back and compared with the CPU references of each filter.
#include <d3d12.h>
#include <d3dx12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "CpuReference.h"
#include "GpuTestDevice.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/FrameComposition.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/RenderTargets.h"

namespace {

using Microsoft::WRL::ComPtr;
using reference::Image;
using reference::Rgba;

// One step of a 10-bit UNORM channel, and the tolerance that lets a result
// lie one step off the reference (a rounding boundary between them).
constexpr double kUnorm10Step = 1.0 / 1023.0;
// A tolerance of 1.5 steps lets a channel be one step off but fails it at two.
constexpr double kOneStep = 1.5 * kUnorm10Step;
// Blending into a UNORM target may round its factors and terms on the way
// (lavapipe is up to two steps off an exact blend).
constexpr double kBlendTolerance = 2.5 * kUnorm10Step;

// ---------------------------------------------------------------------------
// Device and read-back

void StartGpu()
{
    // Without a device, nothing is built, and each DeviceTest-based test is left to deal with the
    // null device.
    gputest::StartDevice();
    if (Graphics::Device == nullptr)
        return;
    CommonStates::Initialize();
    // The common states come first, because the display pipelines are compared against their
    // samplers and blend descriptions.
    Graphics::CreateDisplayPipelines();
}

template <class Decode>
Image ReadPacked32(ColorBuffer& texture, Decode decode)
{
    // Each texel is read as one 4-byte word and decoded into floats; on a size mismatch a default
    // Image is returned instead of reading past the data.
    const std::vector<uint8_t> bytes = gputest::ReadBackTexture(texture, 4);
    Image image(texture.GetWidth(), texture.GetHeight());
    if (bytes.size() != image.texels.size() * 4)
        return {};
    for (size_t i = 0; i < image.texels.size(); ++i) {
        uint32_t packed = 0;
        std::memcpy(&packed, bytes.data() + i * 4, 4);
        image.texels[i] = decode(packed);
    }
    return image;
}

// The display targets are 10:10:10:2 UNORM words and the bicubic intermediate is an 11:11:10 float
// word, matching the formats CreateTargets gives them.
Image ReadDisplayTarget(ColorBuffer& target) { return ReadPacked32(target, reference::DecodeR10G10B10A2); }
Image ReadIntermediate(ColorBuffer& target) { return ReadPacked32(target, reference::DecodeR11G11B10); }

// ---------------------------------------------------------------------------
// Source images

// Values in [lo, hi] that no filter produces by accident; every 16th of the
// range so they are exact in every format the tests use.
Image PatternImage(uint32_t width, uint32_t height, uint32_t seed, float lo = 0.0f, float hi = 1.0f)
{
    Image image(width, height);
    // A 4-bit value n in 0..15 comes from the LCG and is mapped to lo + (hi − lo)·n/15, then
    // rounded to a multiple of 1/16. With lo 0 and hi 1, n = 5 gives 1/3, which becomes 5/16; with
    // hi 1.25, n = 15 gives 20/16.
    uint32_t state = seed * 2654435761u + 1u;
    for (Rgba& texel : image.texels) {
        for (int c = 0; c < 3; ++c) {
            state = state * 1664525u + 1013904223u;
            texel[c] = lo + (hi - lo) * float((state >> 24) & 15u) / 15.0f;
            texel[c] = std::round(texel[c] * 16.0f) / 16.0f;
        }
        texel[3] = 1.0f;
    }
    return image;
}

// A premultiplied 8-bit overlay: alpha in 0..1 and colour at most alpha.
Image OverlayImage(uint32_t width, uint32_t height, uint32_t seed)
{
    Image image(width, height);
    uint32_t state = seed + 17u;
    for (Rgba& texel : image.texels) {
        state = state * 1664525u + 1013904223u;
        // Alpha is 0..255, and each colour channel is taken modulo alpha + 1, so it never exceeds
        // alpha. Every value is k/255, which UploadRgba8 stores exactly.
        const uint32_t alpha = (state >> 24) & 255u;
        for (int c = 0; c < 3; ++c) {
            state = state * 1664525u + 1013904223u;
            texel[c] = float(((state >> 24) % (alpha + 1)) / 255.0);
        }
        texel[3] = float(alpha / 255.0);
    }
    return image;
}

void UploadFloat(ColorBuffer& buffer, const Image& image)
{
    D3D12_SUBRESOURCE_DATA data = {};
    data.pData = image.texels.data();
    // The row pitch is one Rgba per texel, so the target's format must have that layout, as the
    // default R32G32B32A32_FLOAT scene does.
    data.RowPitch = LONG_PTR(image.width) * sizeof(Rgba);
    data.SlicePitch = data.RowPitch * image.height;
    ASSERT_TRUE(CommandRecorder::UploadTexture(buffer, 1, &data));
}

void UploadR11G11B10(ColorBuffer& buffer, const Image& image)
{
    std::vector<uint32_t> packed(image.texels.size());
    // Each texel is packed into one 32-bit word, so the pitch is four bytes per texel.
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = reference::EncodeR11G11B10(image.texels[i]);
    D3D12_SUBRESOURCE_DATA data = {};
    data.pData = packed.data();
    data.RowPitch = LONG_PTR(image.width) * 4;
    data.SlicePitch = data.RowPitch * image.height;
    ASSERT_TRUE(CommandRecorder::UploadTexture(buffer, 1, &data));
}

void UploadRgba8(ColorBuffer& buffer, const Image& image)
{
    std::vector<uint8_t> bytes(image.texels.size() * 4);
    for (size_t i = 0; i < image.texels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            bytes[i * 4 + c] = uint8_t(std::lround(image.texels[i][c] * 255.0f));
    D3D12_SUBRESOURCE_DATA data = {};
    data.pData = bytes.data();
    data.RowPitch = LONG_PTR(image.width) * 4;
    data.SlicePitch = data.RowPitch * image.height;
    ASSERT_TRUE(CommandRecorder::UploadTexture(buffer, 1, &data));
}

// ---------------------------------------------------------------------------
// Comparison

// Worst difference of the RGB channels; reports the first few pixels beyond
// the tolerance.
void ExpectRgbNear(const Image& actual, const Image& expected, double tolerance, const char* what)
{
    ASSERT_EQ(actual.width, expected.width) << what;
    ASSERT_EQ(actual.height, expected.height) << what;
    int reported = 0;
    for (uint32_t y = 0; y < actual.height; ++y) {
        for (uint32_t x = 0; x < actual.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double difference = std::fabs(double(actual.at(x, y)[c]) - expected.at(x, y)[c]);
                if (difference <= tolerance || reported >= 8)
                    continue;
                ++reported;
                ADD_FAILURE() << what << " at (" << x << ", " << y << ") channel " << c << ": " << actual.at(x, y)[c]
                              << " instead of " << expected.at(x, y)[c];
            }
        }
    }
}

// The top-left width × height region of an image.
Image Crop(const Image& image, uint32_t width, uint32_t height)
{
    // width and height must not exceed the source's size, since texels are read straight from its
    // top-left corner.
    Image out(width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            out.at(x, y) = image.at(x, y);
    return out;
}

// ---------------------------------------------------------------------------
// Fixture: the targets of one composition at a chosen native and display size

// One device for the whole process: the shared states and the caches are
// built once.
class GpuEnvironment : public ::testing::Environment {
public:
    // The device and the display pipelines are built once for the whole process, not once per
    // test.
    void SetUp() override { StartGpu(); }
    void TearDown() override { gputest::StopDevice(); }
};

// Registering at static initialisation runs it before any test; GoogleTest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const g_GpuEnvironment =
    ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

class CompositionGpuTest : public gputest::DeviceTest {
protected:
    // The buffers go once the GPU is done with them, and before the check.
    void TearDown() override
    {
        // Waiting first keeps any buffer from being destroyed while a submitted command list may
        // still reference it.
        Graphics::QueueManager.WaitForAllQueues();
        for (ColorBuffer* buffer : {&m_Scene, &m_Overlay, &m_Intermediate, &m_PreDisplay, &m_BackBuffer})
            buffer->Destroy();
        DeviceTest::TearDown();
    }

    // The scene in a float format (exact texels), the others in the formats
    // of the program's targets.
    void CreateTargets(uint32_t nativeWidth, uint32_t nativeHeight, uint32_t displayWidth, uint32_t displayHeight,
                       DXGI_FORMAT sceneFormat = DXGI_FORMAT_R32G32B32A32_FLOAT)
    {
        m_Scene.Create(L"Main Color Buffer", nativeWidth, nativeHeight, 1, sceneFormat);
        m_Overlay.Create(L"UI Overlay", displayWidth, displayHeight, 1, DXGI_FORMAT_R8G8B8A8_UNORM);
        // The bicubic intermediate is as wide as the display and as tall as the native image: rows
        // are scaled first, then columns. At 4×4 to 12×8 it is 12×4.
        m_Intermediate.Create(L"Bicubic Intermediate", displayWidth, nativeHeight, 1, DXGI_FORMAT_R11G11B10_FLOAT);
        m_PreDisplay.Create(L"PreDisplay Buffer", displayWidth, displayHeight, 1, Graphics::SwapChainFormat);
        m_BackBuffer.Create(L"Primary SwapChain Buffer", displayWidth, displayHeight, 1, Graphics::SwapChainFormat);

        m_Targets.sceneColor = &m_Scene;
        m_Targets.uiOverlay = &m_Overlay;
        m_Targets.bicubicIntermediate = &m_Intermediate;
        m_Targets.preDisplay = &m_PreDisplay;
        m_Targets.backBuffer = &m_BackBuffer;
        m_Targets.nativeWidth = nativeWidth;
        m_Targets.nativeHeight = nativeHeight;
        m_Targets.displayWidth = displayWidth;
        m_Targets.displayHeight = displayHeight;

        // A clear overlay unless a test draws one.
        UploadRgba8(m_Overlay, Image(displayWidth, displayHeight));
    }

    void UploadScene(const Image& scene)
    {
        // The upload's packing must follow the scene's format, so the R11G11B10 scene is packed
        // here and every other format is uploaded as raw Rgba texels.
        if (m_Scene.GetFormat() == DXGI_FORMAT_R11G11B10_FLOAT)
            UploadR11G11B10(m_Scene, scene);
        else
            UploadFloat(m_Scene, scene);
    }

    // Fills the back buffer with a colour no pass writes.
    void FillBackBuffer(const float color[4])
    {
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Fill");
        recorder.Transition(m_BackBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
        recorder.ClearColor(m_BackBuffer.GetRtv(), color);
        // The back buffer is left in PRESENT, the state the compositions are expected to find it
        // in and to leave it in.
        recorder.Transition(m_BackBuffer, D3D12_RESOURCE_STATE_PRESENT);
        recorder.Finish(true);
    }

    Image ComposeSdr(const Image& scene, const FrameComposition::SdrSettings& settings)
    {
        UploadScene(scene);
        FrameComposition::ComposeSdr(m_Targets, settings);
        // The queues are drained before the read-back so it sees the finished frame. The back
        // buffer's tracked state must end in PRESENT.
        Graphics::QueueManager.WaitForAllQueues();
        EXPECT_EQ(m_BackBuffer.GetUsageState(), D3D12_RESOURCE_STATE_PRESENT);
        return ReadDisplayTarget(m_BackBuffer);
    }

    ColorBuffer m_Scene;
    ColorBuffer m_Overlay;
    ColorBuffer m_Intermediate;
    ColorBuffer m_PreDisplay;
    ColorBuffer m_BackBuffer;
    FrameComposition::Targets m_Targets;
};

FrameComposition::SdrSettings WithFilter(int32_t filter)
{
    // Every other field keeps the SdrSettings defaults.
    FrameComposition::SdrSettings settings;
    settings.upsampleFilter = filter;
    return settings;
}

// The reference sRGB-encodes the linear image, then rounds it to the 10 bits of the back buffer.
Image ExpectedSdr(const Image& linear) { return reference::QuantizeUnorm(reference::EncodeSrgb(linear), 10); }

// ---------------------------------------------------------------------------
// Creation (no draws)

TEST_F(CompositionGpuTest, RootSignatureAndEightPipelinesAreCreated)
{
    const ShaderRootSignature& signature = Graphics::DisplayRootSignature;
    ASSERT_NE(signature.GetSignature(), nullptr);
    EXPECT_EQ(signature.GetParameterCount(), 4u);
    EXPECT_EQ(signature.GetStaticSamplersAdded(), 2u);
    // Parameter 0 is the only table of views, two of them.
    EXPECT_EQ(signature.GetDescriptorTableBitmap(), 0b1001u);
    // Bit 3 of the bitmap is set as well, so parameter 3 is also a table, with one descriptor.
    EXPECT_EQ(signature.GetDescriptorTableSizes()[0], 2u);
    EXPECT_EQ(signature.GetDescriptorTableSizes()[3], 1u);
    // Parameter 1 holds six 32-bit root constants, and parameter 2 is a root SRV at register t2,
    // seen only by the pixel shader.
    EXPECT_EQ(signature[1].Parameter().ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    EXPECT_EQ(signature[1].Parameter().Constants.Num32BitValues, 6u);
    EXPECT_EQ(signature[2].Parameter().ParameterType, D3D12_ROOT_PARAMETER_TYPE_SRV);
    EXPECT_EQ(signature[2].Parameter().Descriptor.ShaderRegister, 2u);
    EXPECT_EQ(signature[2].Parameter().ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
    // Static sampler s0 is linear clamp and s1 is point clamp, with filters taken from the common
    // states.
    EXPECT_EQ(signature.GetStaticSamplers()[0].ShaderRegister, 0u);
    EXPECT_EQ(signature.GetStaticSamplers()[0].Filter, CommonStates::LinearClampSampler.Filter);
    EXPECT_EQ(signature.GetStaticSamplers()[1].ShaderRegister, 1u);
    EXPECT_EQ(signature.GetStaticSamplers()[1].Filter, CommonStates::PointClampSampler.Filter);

    using namespace Graphics;
    const GraphicsPipeline* pipelines[] = {&OverlayBlendPipeline,  &DisplayCopyPipeline,   &MagnifierPipeline,
                                           &BilinearScalePipeline, &BicubicRowsPipeline,   &BicubicColumnsPipeline,
                                           &SharpenScalePipeline,  &Hdr10OutputPipeline};
    for (const GraphicsPipeline* pipeline : pipelines) {
        const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = pipeline->GetDesc();
        EXPECT_NE(pipeline->GetPipelineStateObject(), nullptr);
        EXPECT_EQ(desc.pRootSignature, signature.GetSignature());
        // Only the HDR10 pipeline writes two targets, and only the bicubic rows pass writes the
        // R11G11B10 intermediate. Only the overlay pipeline blends premultiplied; every other
        // pipeline is opaque, and none has a depth target or an input layout.
        EXPECT_EQ(desc.NumRenderTargets, pipeline == &Hdr10OutputPipeline ? 2u : 1u);
        const DXGI_FORMAT expected = pipeline == &BicubicRowsPipeline ? DXGI_FORMAT_R11G11B10_FLOAT : SwapChainFormat;
        EXPECT_EQ(desc.RTVFormats[0], expected);
        const D3D12_BLEND_DESC& blend =
            pipeline == &OverlayBlendPipeline ? CommonStates::PremultipliedBlend : CommonStates::OpaqueBlend;
        EXPECT_EQ(std::memcmp(&desc.BlendState, &blend, sizeof(blend)), 0);
        EXPECT_EQ(desc.DSVFormat, DXGI_FORMAT_UNKNOWN);
        EXPECT_EQ(desc.InputLayout.NumElements, 0u);
    }
    EXPECT_EQ(Hdr10OutputPipeline.GetDesc().RTVFormats[1], SwapChainFormat);
}

// ---------------------------------------------------------------------------
// SDR

TEST_F(CompositionGpuTest, EqualSizesCopyWithSrgbEncodingWhateverTheFilter)
{
    CreateTargets(8, 6, 8, 6);
    // Values up to 1.25 go past 1.0, so the copy and the reference must treat over-range input the
    // same way.
    const Image scene = PatternImage(8, 6, 1, 0.0f, 1.25f);
    for (int32_t filter : {FrameComposition::kBilinear, FrameComposition::kBicubic, FrameComposition::kSharpening}) {
        SCOPED_TRACE(filter);
        ExpectRgbNear(ComposeSdr(scene, WithFilter(filter)), ExpectedSdr(scene), kOneStep, "copy");
    }
}

// The scene in the program's R11G11B10 format (texels chosen to be exact in
// it) through every scaling pass.
TEST_F(CompositionGpuTest, SceneInTheProgramsFormatThroughEveryPass)
{
    CreateTargets(4, 4, 12, 8, DXGI_FORMAT_R11G11B10_FLOAT);
    const Image scene = PatternImage(4, 4, 12, 0.0f, 1.25f);
    // The pattern must survive encoding unchanged, so that the GPU and the reference start from
    // the same texels.
    for (const Rgba& texel : scene.texels)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(reference::DecodeR11G11B10(reference::EncodeR11G11B10(texel))[c], texel[c]);

    ExpectRgbNear(ComposeSdr(scene, WithFilter(FrameComposition::kBilinear)),
                  ExpectedSdr(reference::BilinearScale(scene, 12, 8)), kOneStep, "bilinear");
    FrameComposition::SdrSettings sharpen = WithFilter(FrameComposition::kSharpening);
    // At 0° the taps land on whole texels. The reference is given the same rotation, a spread of 1
    // and the settings' strength.
    sharpen.sharpenRotationDegrees = 0.0f;
    ExpectRgbNear(ComposeSdr(scene, sharpen),
                  ExpectedSdr(reference::SharpenScale(scene, 12, 8, 0.0, 1.0, sharpen.sharpenStrength)), kOneStep,
                  "sharpen");
    const Image bicubic = ComposeSdr(scene, WithFilter(FrameComposition::kBicubic));
    const Image rows = ReadIntermediate(m_Intermediate);
    // The column reference is fed the intermediate the GPU actually wrote, so only the column pass
    // is checked here; the rows pass is tested on its own in BicubicGpuTest.
    ExpectRgbNear(bicubic, ExpectedSdr(reference::BicubicColumns(rows, 8, -0.75)), kOneStep, "bicubic");
}

TEST_F(CompositionGpuTest, BilinearScaleMatchesTheReference)
{
    // Twice the size: every sample falls a quarter texel from a centre.
    CreateTargets(4, 4, 8, 8);
    const Image scene = PatternImage(4, 4, 2);
    const Image expected = ExpectedSdr(reference::BilinearScale(scene, 8, 8));
    ExpectRgbNear(ComposeSdr(scene, WithFilter(FrameComposition::kBilinear)), expected, kOneStep, "bilinear");
}

struct BicubicCase {
    uint32_t nativeWidth, nativeHeight, displayWidth, displayHeight;
    float weight;
    // A bright first column and row shows taps read outside the image as 0.
    bool brightEdge;
};

void PrintTo(const BicubicCase& c, std::ostream* out)
{
    *out << c.nativeWidth << "x" << c.nativeHeight << " to " << c.displayWidth << "x" << c.displayHeight
         << ", A = " << c.weight << (c.brightEdge ? ", bright edges" : "");
}

class BicubicGpuTest : public CompositionGpuTest, public ::testing::WithParamInterface<BicubicCase> {};

// Rows: tolerance of one unit in the last place of the intermediate's
// 6-bit (5 for blue) mantissa. Columns: read from the intermediate as it
// was stored, so one 10-bit step.
TEST_P(BicubicGpuTest, BothPassesMatchTheReference)
{
    const BicubicCase c = GetParam();
    CreateTargets(c.nativeWidth, c.nativeHeight, c.displayWidth, c.displayHeight);
    // The seed comes from the sizes. Values top out at 0.75, leaving room above them for the
    // bicubic overshoot.
    Image scene = PatternImage(c.nativeWidth, c.nativeHeight, c.nativeWidth * 7 + c.displayWidth, 0.0f, 0.75f);
    if (c.brightEdge) {
        for (uint32_t y = 0; y < scene.height; ++y)
            scene.at(0, y) = {1.0f, 0.5f, 0.25f, 1.0f};
        for (uint32_t x = 0; x < scene.width; ++x)
            scene.at(x, 0) = {1.0f, 0.75f, 0.5f, 1.0f};
    }
    FrameComposition::SdrSettings settings = WithFilter(FrameComposition::kBicubic);
    settings.bicubicWeight = c.weight;
    const Image output = ComposeSdr(scene, settings);

    const Image rows = ReadIntermediate(m_Intermediate);
    Image expectedRows = reference::BicubicRows(scene, c.displayWidth, c.weight);
    ASSERT_EQ(rows.width, expectedRows.width);
    int reported = 0;
    for (size_t i = 0; i < rows.texels.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            // The unsigned intermediate keeps no negative lobe.
            const double expected = std::max(0.0f, expectedRows.texels[i][k]);
            // The tolerance is relative: one mantissa ulp of 2^−6, or 2^−5 for blue, times the
            // expected value, with a floor of 1/64. For an expected 0.5 in green that is 0.5/64 ≈
            // 0.0078; for 0.01 it is (1/64)² ≈ 0.00024.
            const double ulp = std::ldexp(1.0, -(k == 2 ? 5 : 6));
            const double tolerance = std::max(expected, 1.0 / 64.0) * ulp;
            if (std::fabs(rows.texels[i][k] - expected) <= tolerance || reported >= 8)
                continue;
            ++reported;
            ADD_FAILURE() << "rows at (" << i % rows.width << ", " << i / rows.width << ") channel " << k << ": "
                          << rows.texels[i][k] << " instead of " << expected;
        }
    }

    // The columns are checked against the read-back rows, so rounding in the intermediate does not
    // count against the columns.
    const Image expected = ExpectedSdr(reference::BicubicColumns(rows, c.displayHeight, c.weight));
    ExpectRgbNear(output, expected, kOneStep, "columns");
}

// Each case sets the sub-texel fractions f the filter samples at, with A running from −1 to −0.25.
INSTANTIATE_TEST_SUITE_P(Sizes, BicubicGpuTest,
                         ::testing::Values(
                             // Thirds across (f = 0, 1/3, 2/3), quarters down (f = 1/4, 3/4).
                             BicubicCase{4, 4, 12, 8, -0.75f, false},
                             // Eighths (f = 1/8 ... 7/8) both ways.
                             BicubicCase{4, 4, 16, 16, -0.5f, true},
                             // Halves (f = 1/2) and sixths, at the extreme weights.
                             BicubicCase{2, 4, 3, 6, -1.0f, true}, BicubicCase{4, 2, 6, 3, -0.25f, false}));

// At a source texel's centre (f = 0) the filter copies that texel, whatever
// the weight: with 3× across, every third intermediate texel is the source.
TEST_F(CompositionGpuTest, BicubicAtTexelCentresCopiesTheTexel)
{
    // Going 4 to 12 across, pixel 3k + 1 maps to (3k + 1.5)/3 = k + 0.5, which is the centre of
    // texel k.
    CreateTargets(4, 2, 12, 6);
    const Image scene = PatternImage(4, 2, 9);
    for (float weight : {-1.0f, -0.75f, -0.5f, -0.25f}) {
        SCOPED_TRACE(weight);
        FrameComposition::SdrSettings settings = WithFilter(FrameComposition::kBicubic);
        settings.bicubicWeight = weight;
        ComposeSdr(scene, settings);
        const Image rows = ReadIntermediate(m_Intermediate);
        ASSERT_EQ(rows.width, 12u);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(rows.at(3 * k + 1, y)[c], scene.at(k, y)[c]) << "texel " << k << ", " << y;
    }
}

struct SharpenCase {
    float rotation, spread, strength;
    // Each case carries its own tolerance, because turned taps sample between texels.
    double tolerance;
};

void PrintTo(const SharpenCase& c, std::ostream* out)
{
    *out << "rotation " << c.rotation << ", spread " << c.spread << ", strength " << c.strength;
}

class SharpenGpuTest : public CompositionGpuTest, public ::testing::WithParamInterface<SharpenCase> {};

TEST_P(SharpenGpuTest, MatchesTheReference)
{
    const SharpenCase c = GetParam();
    CreateTargets(4, 4, 8, 8);
    const Image scene = PatternImage(4, 4, 3);
    FrameComposition::SdrSettings settings = WithFilter(FrameComposition::kSharpening);
    settings.sharpenRotationDegrees = c.rotation;
    settings.sharpenSpread = c.spread;
    settings.sharpenStrength = c.strength;
    const Image expected =
        ExpectedSdr(reference::SharpenScale(scene, 8, 8, c.rotation, c.spread, c.strength));
    ExpectRgbNear(ComposeSdr(scene, settings), expected, c.tolerance, "sharpen");
}

INSTANTIATE_TEST_SUITE_P(Settings, SharpenGpuTest,
                         ::testing::Values(
                             // Taps on whole texels keep the bilinear fractions exact.
                             SharpenCase{0.0f, 1.0f, 0.25f, kOneStep}, SharpenCase{0.0f, 2.0f, 1.0f, kOneStep},
                             SharpenCase{90.0f, 1.0f, 0.5f, kOneStep},
                             // Turned taps: the sampler's sub-texel precision shows.
                             SharpenCase{45.0f, 1.0f, 0.1f, 3 * kUnorm10Step},
                             SharpenCase{30.0f, 1.3f, 0.6f, 4 * kUnorm10Step}));

TEST_F(CompositionGpuTest, SharpeningAtStrengthZeroIsTheBilinearScale)
{
    CreateTargets(4, 4, 8, 8);
    const Image scene = PatternImage(4, 4, 4);
    FrameComposition::SdrSettings settings = WithFilter(FrameComposition::kSharpening);
    settings.sharpenStrength = 0.0f;
    const Image sharpened = ComposeSdr(scene, settings);
    ExpectRgbNear(sharpened, ExpectedSdr(reference::BilinearScale(scene, 8, 8)), kOneStep, "strength 0");
    // A zero tolerance means the sharpening pass at strength 0 must give bit-for-bit the same
    // output as the bilinear pass.
    ExpectRgbNear(sharpened, ComposeSdr(scene, WithFilter(FrameComposition::kBilinear)), 0.0, "against bilinear");
}

TEST_F(CompositionGpuTest, MagnifierEnlargesTheCentreOfThePreDisplayImage)
{
    CreateTargets(16, 16, 16, 16);
    const Image scene = PatternImage(16, 16, 5);
    const Image copied = ExpectedSdr(scene);
    // magnify from 1 to 4 enlarges by magnify + 1, matching the scale factors the constants test
    // expects.
    for (int32_t magnify = 1; magnify <= 4; ++magnify) {
        SCOPED_TRACE(magnify);
        FrameComposition::SdrSettings settings = WithFilter(FrameComposition::kBilinear);
        settings.magnify = magnify;
        const Image output = ComposeSdr(scene, settings);

        // The copy goes to the pre-display buffer; only the enlarged image
        // reaches the back buffer.
        ExpectRgbNear(ReadDisplayTarget(m_PreDisplay), copied, kOneStep, "pre-display");
        ExpectRgbNear(output, reference::Magnify(copied, 1.0 / (magnify + 1)), kOneStep, "magnified");
    }
}

TEST_F(CompositionGpuTest, TwoTimesZoomShowsTheCentreHalf)
{
    CreateTargets(8, 8, 8, 8);
    const Image scene = PatternImage(8, 8, 6);
    FrameComposition::SdrSettings settings = WithFilter(FrameComposition::kBilinear);
    settings.magnify = 1;
    const Image output = ComposeSdr(scene, settings);
    const Image copied = ExpectedSdr(scene);
    // Each of texels 2..5 of both directions fills two pixels.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(output.at(x, y)[c], copied.at(2 + x / 2, 2 + y / 2)[c], kOneStep);
}

TEST_F(CompositionGpuTest, OverlayIsBlendedPremultipliedOnTheScaledScene)
{
    CreateTargets(4, 4, 8, 8);
    const Image scene = PatternImage(4, 4, 7);
    const Image overlay = OverlayImage(8, 8, 7);
    UploadRgba8(m_Overlay, overlay);
    // The overlay is blended after scaling, at display size, onto the SDR-encoded scene, and the
    // result is then rounded to 10 bits.
    const Image scaled = ExpectedSdr(reference::BilinearScale(scene, 8, 8));
    const Image expected = reference::QuantizeUnorm(reference::BlendPremultiplied(overlay, scaled), 10);
    ExpectRgbNear(ComposeSdr(scene, WithFilter(FrameComposition::kBilinear)), expected, kBlendTolerance, "overlay");
}

TEST_F(CompositionGpuTest, OverlayLandsOnTheMagnifiedImage)
{
    CreateTargets(8, 8, 8, 8);
    const Image scene = PatternImage(8, 8, 8);
    const Image overlay = OverlayImage(8, 8, 8);
    UploadRgba8(m_Overlay, overlay);
    FrameComposition::SdrSettings settings = WithFilter(FrameComposition::kSharpening);
    settings.magnify = 2;
    // magnify 2 gives a scale of 1/3. The overlay is blended onto the magnified image, so it is
    // not itself enlarged.
    const Image magnified = reference::Magnify(ExpectedSdr(scene), 1.0 / 3.0);
    const Image expected = reference::QuantizeUnorm(reference::BlendPremultiplied(overlay, magnified), 10);
    ExpectRgbNear(ComposeSdr(scene, settings), expected, kBlendTolerance, "overlay on magnified");
}

// The targets of the render-target set, as the program composes them.
TEST_F(CompositionGpuTest, ComposesTheRenderTargetSet)
{
    struct RestoreSizes {
        // The destructor resets the globals to 1920×1080 and a native size of 0, even when an
        // assertion ends the test early.
        ~RestoreSizes()
        {
            Graphics::DisplayWidth = 1920;
            Graphics::DisplayHeight = 1080;
            Graphics::NativeWidth = 0;
            Graphics::NativeHeight = 0;
        }
    } restore;
    Graphics::DisplayWidth = 24;
    Graphics::DisplayHeight = 16;
    Graphics::NativeWidth = 8;
    Graphics::NativeHeight = 8;
    RenderTargets::Initialize(8, 8);
    RenderTargets::ResizeDisplayTargets(8, 8);
    m_BackBuffer.Create(L"Primary SwapChain Buffer", 24, 16, 1, Graphics::SwapChainFormat);
    m_PreDisplay.Create(L"PreDisplay Buffer", 24, 16, 1, Graphics::SwapChainFormat);

    const Image scene = PatternImage(8, 8, 14, 0.0f, 1.25f);
    const Image overlay = OverlayImage(24, 16, 14);
    UploadR11G11B10(RenderTargets::MainColorBuffer, scene);
    UploadRgba8(RenderTargets::UiOverlay, overlay);

    FrameComposition::SdrSettings settings = WithFilter(FrameComposition::kBicubic);
    // ProgramTargets takes its sizes from the globals set above: 8×8 native and 24×16 display.
    FrameComposition::ComposeSdr(FrameComposition::ProgramTargets(m_BackBuffer, m_PreDisplay), settings);
    Graphics::QueueManager.WaitForAllQueues();
    // The expected output is built from the GPU's own rows pass and is then blended with the
    // overlay.
    const Image rows = ReadIntermediate(RenderTargets::BicubicIntermediate);
    const Image scaled = ExpectedSdr(reference::BicubicColumns(rows, 16, settings.bicubicWeight));
    const Image expected = reference::QuantizeUnorm(reference::BlendPremultiplied(overlay, scaled), 10);
    ExpectRgbNear(ReadDisplayTarget(m_BackBuffer), expected, kBlendTolerance, "render-target set");
}

// ---------------------------------------------------------------------------
// HDR10

struct HdrCase {
    uint32_t debugMode;
    float paperWhite, peakBrightness;
};

void PrintTo(const HdrCase& c, std::ostream* out)
{
    *out << "mode " << c.debugMode << ", paper white " << c.paperWhite << ", peak " << c.peakBrightness;
}

class HdrGpuTest : public CompositionGpuTest, public ::testing::WithParamInterface<HdrCase> {
protected:
    // As in ComposeSdr, the queues are drained and the back buffer must be back in PRESENT before
    // it is read.
    Image ComposeHdr(const Image& scene, const FrameComposition::HdrSettings& settings)
    {
        UploadScene(scene);
        FrameComposition::ComposeHdr(m_Targets, settings);
        Graphics::QueueManager.WaitForAllQueues();
        EXPECT_EQ(m_BackBuffer.GetUsageState(), D3D12_RESOURCE_STATE_PRESENT);
        return ReadDisplayTarget(m_BackBuffer);
    }
};

// The native region is smaller than the display; the overlay (display size)
// is resampled into it.
TEST_P(HdrGpuTest, NativeRegionMatchesTheReference)
{
    const HdrCase c = GetParam();
    CreateTargets(8, 4, 12, 6);
    const Image scene = PatternImage(8, 4, 10, 0.0f, 4.0f);
    const Image overlay = OverlayImage(12, 6, 10);
    UploadRgba8(m_Overlay, overlay);

    // Any colour no pass writes shows afterwards which pixels the HDR pass did not touch.
    const float untouched[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    FillBackBuffer(untouched);

    FrameComposition::HdrSettings settings;
    settings.debugMode = int32_t(c.debugMode);
    settings.paperWhite = c.paperWhite;
    settings.peakBrightness = c.peakBrightness;
    const Image output = ComposeHdr(scene, settings);

    const Image expected = reference::QuantizeUnorm(
        reference::Hdr10Output(scene, overlay, 8, 4, {c.paperWhite, c.peakBrightness, c.debugMode}), 10);
    ExpectRgbNear(Crop(output, 8, 4), expected, kOneStep, "HDR10");
    // Nothing is drawn outside the native region.
    for (uint32_t y = 0; y < output.height; ++y) {
        for (uint32_t x = 0; x < output.width; ++x) {
            if (x < 8 && y < 4)
                continue;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(output.at(x, y)[k], untouched[k], kOneStep) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HdrGpuTest,
                         ::testing::Values(HdrCase{0, 200.0f, 1000.0f}, HdrCase{1, 200.0f, 1000.0f},
                                           HdrCase{2, 200.0f, 1000.0f}, HdrCase{2, 350.0f, 4000.0f},
                                           HdrCase{0, 100.0f, 10000.0f}));

// A display smaller than the native size cuts the scene off.
TEST_F(HdrGpuTest, NativeRegionLargerThanTheDisplayIsCutOff)
{
    // The display is 6×3 against an 8×4 native image, so the reference is computed in full and
    // then cropped to the display.
    CreateTargets(8, 4, 6, 3, DXGI_FORMAT_R11G11B10_FLOAT);
    const Image scene = PatternImage(8, 4, 13, 0.0f, 2.0f);
    const Image overlay = OverlayImage(6, 3, 13);
    UploadRgba8(m_Overlay, overlay);
    // The initialiser order is paper white, peak brightness, then debug mode.
    const Image output = ComposeHdr(scene, {200.0f, 1000.0f, FrameComposition::kSideBySide});
    const Image expected = reference::QuantizeUnorm(
        reference::Hdr10Output(scene, overlay, 8, 4, {200.0, 1000.0, FrameComposition::kSideBySide}), 10);
    ExpectRgbNear(output, Crop(expected, 6, 3), kOneStep, "cut off");
}

TEST_F(HdrGpuTest, SideBySideSplitsAtHalfTheNativeWidth)
{
    CreateTargets(8, 2, 8, 2);
    // Bright enough that the tone curves differ well beyond a step.
    Image scene(8, 2);
    for (Rgba& texel : scene.texels)
        texel = {3.0f, 1.5f, 0.5f, 1.0f};
    const FrameComposition::HdrSettings hdrOnly{200.0f, 1000.0f, FrameComposition::kHdrOnly};
    const FrameComposition::HdrSettings sdrOnly{200.0f, 1000.0f, FrameComposition::kSdrOnly};
    const FrameComposition::HdrSettings split{200.0f, 1000.0f, FrameComposition::kSideBySide};
    const Image hdr = ComposeHdr(scene, hdrOnly);
    const Image sdr = ComposeHdr(scene, sdrOnly);
    const Image both = ComposeHdr(scene, split);
    // This guard makes sure the HDR and SDR curves differ by more than ten steps here; without it,
    // the split check below could pass with the modes swapped.
    ASSERT_GT(std::fabs(hdr.at(0, 0)[0] - sdr.at(0, 0)[0]), 10 * kUnorm10Step);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Native width 8 splits at x = 4: HDR on the left and SDR on the right, each equal bit
            // for bit to its single-mode output.
            const Image& side = x < 4 ? hdr : sdr;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(both.at(x, y)[c], side.at(x, y)[c]) << "pixel " << x << ", " << y;
        }
    }
}

// SDR white (E = 1, an opaque white overlay) at paper white P nits is PQ(P / 10000)
// in every mode.
TEST_F(HdrGpuTest, OpaqueWhiteOverlayEncodesPaperWhite)
{
    CreateTargets(4, 4, 4, 4);
    Image white(4, 4);
    for (Rgba& texel : white.texels)
        texel = {1.0f, 1.0f, 1.0f, 1.0f};
    UploadRgba8(m_Overlay, white);
    const Image scene = PatternImage(4, 4, 11, 0.0f, 8.0f);
    for (float paperWhite : {100.0f, 200.0f, 500.0f}) {
        for (int32_t mode : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << paperWhite << " nits, mode " << mode);
            const Image output = ComposeHdr(scene, {paperWhite, 1000.0f, mode});
            // The expected code is the PQ encoding of paper white rounded to 10 bits, the same for
            // every mode and every scene texel beneath the overlay.
            const double expected = std::round(reference::PqEncode(paperWhite) * 1023.0) / 1023.0;
            for (const Rgba& texel : output.texels)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(texel[c], expected, kOneStep);
        }
    }
    // Published points of the curve anchor the reference itself.
    EXPECT_NEAR(reference::PqEncode(100.0), 0.5081, 0.0001);
    // A peak of 10000 nits must encode to exactly 1.
    EXPECT_NEAR(reference::PqEncode(1000.0), 0.7518, 0.0001);
    EXPECT_NEAR(reference::PqEncode(10000.0), 1.0, 1e-9);
}

} // namespace
