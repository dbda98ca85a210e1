// Dispatches through the Direct3D 12 interfaces: buffer kinds, counters,
// typed loads, sampling (cube maps with mips included), shared memory, byte
// layouts, indirect dispatch and timestamps, each compared with a CPU
// reference.
#include "DrawTestSupport.h"

#include "CompiledShaders/BuffersCS.h"
#include "CompiledShaders/BuffersCSLayout.h"
#include "CompiledShaders/CountersCS.h"
#include "CompiledShaders/CubeSamplingCS.h"
#include "CompiledShaders/GroupSharedCS.h"
#include "CompiledShaders/IndirectCS.h"
#include "CompiledShaders/LayoutCS.h"
#include "CompiledShaders/LayoutCSLayout.h"
#include "CompiledShaders/RootArgumentsCS.h"
#include "CompiledShaders/SamplingCS.h"
#include "CompiledShaders/TypedLoadCS.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace {

// Records shared with the shaders, in D3D12 packing.
struct Record {
    // Records are 32 bytes: id at offset 12, scale at 16 and flags at 24.
    float position[3];
    uint32_t id;
    float scale[2];
    uint32_t flags[2];
};
namespace BuffersLayout = CompiledShaderLayout::BuffersCS;
// These checks compare the stride and member offsets with the compiled shader's layout, so a
// change on either side breaks the build and not the test.
CORVADEL_CHECK_SHADER_STRIDE(BuffersLayout::Records, Record);
CORVADEL_CHECK_SHADER_MEMBER(BuffersLayout::Records, Record, id);
CORVADEL_CHECK_SHADER_MEMBER(BuffersLayout::Records, Record, scale);
CORVADEL_CHECK_SHADER_MEMBER(BuffersLayout::Records, Record, flags);

// In constant-buffer packing, Intensity fills the fourth float of Direction's 16-byte register,
// Color needs pad0, and each Weights row starts a new register. That gives a stride of 16, which
// the static_assert checks, and puts Tail at byte 80.
struct Packing {
    float Direction[3];
    float Intensity;
    float Size[2];
    float Offset[2];
    float Color[3];
    float pad0;
    float Weights[2][4];
    float Tail;
};
// Seven dwords of 28 bytes, passed as root constants, so sizeof(Root) / 4 must equal the shader's
// size.
struct Root {
    uint32_t Extent[2];
    float Scale;
    uint32_t Flags;
    float Axis[3];
};
// Structured buffers pack tightly with no 16-byte rule: b at 12, c at 16, d at 28 and a stride of
// 32.
struct Element {
    float a[3];
    float b;
    float c[3];
    uint32_t d;
};
namespace Layout = CompiledShaderLayout::LayoutCS;
CORVADEL_CHECK_SHADER_MEMBER(Layout::Packing, Packing, Direction);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Packing, Packing, Intensity);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Packing, Packing, Size);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Packing, Packing, Offset);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Packing, Packing, Color);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Packing, Packing, Weights);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Packing, Packing, Tail);
static_assert(ShaderLayout::ArrayStride(Layout::Packing, "Weights") == sizeof(float[4]));
CORVADEL_CHECK_SHADER_MEMBER(Layout::Root, Root, Extent);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Root, Root, Scale);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Root, Root, Flags);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Root, Root, Axis);
static_assert(Layout::Root.size == sizeof(Root));
CORVADEL_CHECK_SHADER_STRIDE(Layout::Elements, Element);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Elements, Element, b);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Elements, Element, c);
CORVADEL_CHECK_SHADER_MEMBER(Layout::Elements, Element, d);

// Small floats of R11G11B10_FLOAT, exactly representable ones only.
uint32_t SmallFloat(float f, uint32_t mantissaBits)
{
    // Zero has no exponent to take, so it is returned as all zero bits.
    if (f == 0.0f)
        return 0;
    int exponent = int(std::floor(std::log2(f)));
    // The fraction is truncated, not rounded, so only values exactly representable with the given
    // mantissa width come out right.
    uint32_t mantissa = uint32_t((f / std::ldexp(1.0f, exponent) - 1.0f) * float(1u << mantissaBits));
    // The exponent bias is 15. For example, 0.75 has exponent -1 and 0.75 / 0.5 - 1 = 0.5, giving
    // a mantissa of 32 at 6 bits, so the result is (14 << 6) | 32 = 928.
    return (uint32_t(exponent + 15) << mantissaBits) | mantissa;
}

uint32_t PackR11G11B10(float r, float g, float b)
{
    // Red and green have 6 mantissa bits and blue has 5, placed at bits 0, 11 and 22.
    return SmallFloat(r, 6) | SmallFloat(g, 6) << 11 | SmallFloat(b, 5) << 22;
}

} // namespace

using ComputeConformance = DrawTest;

TEST_F(ComputeConformance, StructuredByteAddressAndTypedBuffersWithOutOfRangeAccess)
{
    constexpr uint32_t kCount = 8;
    // Every buffer holds twice what its views cover; the second half must
    // stay invisible to reads and untouched by writes.
    std::vector<Record> records(2 * kCount);
    std::vector<uint32_t> raw(2 * kCount);
    std::vector<uint32_t> texels(2 * kCount);
    for (uint32_t i = 0; i < 2 * kCount; ++i) {
        records[i] = Record{{1.5f * i, 2.0f, 0.25f * i}, 100 + i, {3.0f, 0.25f}, {0xF0u + i, 0x0Fu * i}};
        raw[i] = 7 * i + 1;
        // In R8G8B8A8 order, red is i + 1, green is 10i + 3, blue is 0x55 and alpha is 0xFF.
        texels[i] = (i + 1) | (10u * i + 3) << 8 | 0x55u << 16 | 0xFFu << 24;
    }
    ComPtr<ID3D12Resource> recordBuffer = DefaultBuffer(records);
    ComPtr<ID3D12Resource> rawBuffer = DefaultBuffer(raw);
    ComPtr<ID3D12Resource> typedBuffer = DefaultBuffer(texels);
    // 64 words, while the structured UAV covers 8 elements of 16 bytes, or 32 words, so the second
    // half must stay sentinel.
    std::vector<uint32_t> sentinels(8 * kCount, kSentinel);
    ComPtr<ID3D12Resource> out = DefaultBuffer(sentinels);
    ComPtr<ID3D12Resource> rawOut = DefaultBuffer(sentinels);
    ComPtr<ID3D12Resource> typedOut = DefaultBuffer(sentinels);

    BufferSrv(recordBuffer.Get(), 0, 0, kCount, sizeof(Record), DXGI_FORMAT_UNKNOWN);
    BufferSrv(rawBuffer.Get(), 1, 0, kCount, 0, DXGI_FORMAT_UNKNOWN, true);
    BufferSrv(typedBuffer.Get(), 2, 0, kCount, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    BufferUav(out.Get(), 3, 0, kCount, 16, DXGI_FORMAT_UNKNOWN);
    BufferUav(rawOut.Get(), 4, 0, kCount, 0, DXGI_FORMAT_UNKNOWN, true);
    BufferUav(typedOut.Get(), 5, 0, kCount, 0, DXGI_FORMAT_R32_UINT);

    // Descriptors 0-2 serve as t0-t2 and 3-5 as u0-u2, in the same heap order as the views created
    // above.
    D3D12_DESCRIPTOR_RANGE ranges[] = {Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 0),
                                       Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 3, 0)};
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(ranges, 2), Constants(0, 2)});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pBuffersCS));
    ASSERT_TRUE(pipeline);
    Run([&](ID3D12GraphicsCommandList* list) {
        ID3D12DescriptorHeap* heaps[] = {views.Get()};
        list->SetDescriptorHeaps(1, heaps);
        list->SetComputeRootSignature(signature.Get());
        list->SetPipelineState(pipeline.Get());
        list->SetComputeRootDescriptorTable(0, Gpu(views.Get(), 0));
        const uint32_t params[] = {kCount, kCount};
        list->SetComputeRoot32BitConstants(1, 2, params, 0);
        list->Dispatch(1, 1, 1);
    });

    // Reads the 32 words the view covers and the 32 beyond it.
    std::vector<uint32_t> got = Read<uint32_t>(out.Get(), 8 * kCount);
    std::vector<uint32_t> gotRaw = Read<uint32_t>(rawOut.Get(), 2 * kCount);
    std::vector<uint32_t> gotTyped = Read<uint32_t>(typedOut.Get(), 2 * kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        const Record& r = records[i];
        uint32_t green = (texels[i] >> 8) & 0xFF;
        EXPECT_EQ(got[4 * i + 0], BitsOf(r.position[0] + r.position[2])) << i;
        EXPECT_EQ(got[4 * i + 1], r.id + raw[i]) << i;
        EXPECT_EQ(got[4 * i + 2], 63u + green) << i;
        EXPECT_EQ(got[4 * i + 3], r.flags[0] ^ r.flags[1]) << i;
        EXPECT_EQ(gotRaw[i], 1u) << "reads past the views must return 0, element " << i;
        EXPECT_EQ(gotTyped[i], raw[i] * 3) << i;
    }
    // Words 32..63 lie past the 8 elements of 16 bytes.
    for (uint32_t i = 4 * kCount; i < 8 * kCount; ++i)
        EXPECT_EQ(got[i], kSentinel) << "structured write past the view at word " << i;
    for (uint32_t i = kCount; i < 2 * kCount; ++i)
        EXPECT_EQ(gotTyped[i], kSentinel) << "typed write past the view at " << i;
}

TEST_F(ComputeConformance, CountersOfAppendConsumeAndIncrementCounter)
{
    constexpr uint32_t kCount = 32;
    constexpr UINT64 kCounterStride = D3D12_UAV_COUNTER_PLACEMENT_ALIGNMENT; // 4096
    std::vector<uint32_t> input(kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        input[i] = 5 * i + 1;
    ComPtr<ID3D12Resource> inputBuffer = DefaultBuffer(input);
    ComPtr<ID3D12Resource> output = Buffer(kCount * 4);
    ComPtr<ID3D12Resource> slots = Buffer(kCount * 4);
    // Three counters, each on its own 4096-byte boundary: 3 x 4096 / 4 = 3072 words.
    std::vector<uint32_t> counterInit(3 * kCounterStride / 4, 0);
    // The consume buffer's counter starts at 32, so all 32 inputs can be taken. The other two
    // counters start at 0.
    counterInit[0] = kCount;
    ComPtr<ID3D12Resource> counters = DefaultBuffer(counterInit);
    BufferUav(inputBuffer.Get(), 0, 0, kCount, 4, DXGI_FORMAT_UNKNOWN, false, counters.Get(), 0);
    BufferUav(output.Get(), 1, 0, kCount, 4, DXGI_FORMAT_UNKNOWN, false, counters.Get(), kCounterStride);
    BufferUav(slots.Get(), 2, 0, kCount, 4, DXGI_FORMAT_UNKNOWN, false, counters.Get(), 2 * kCounterStride);

    D3D12_DESCRIPTOR_RANGE range = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 3, 0);
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(&range, 1)});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pCountersCS));
    ASSERT_TRUE(pipeline);
    // 32 / 16 gives 2 groups.
    DispatchWithTable(signature.Get(), pipeline.Get(), kCount / 16);

    // Consuming brings the first counter from 32 to 0, while appending and incrementing raise the
    // other two from 0 to 32.
    EXPECT_EQ(Read<uint32_t>(counters.Get(), 1, 0)[0], 0u);
    EXPECT_EQ(Read<uint32_t>(counters.Get(), 1, kCounterStride)[0], kCount);
    EXPECT_EQ(Read<uint32_t>(counters.Get(), 1, 2 * kCounterStride)[0], kCount);
    std::vector<uint32_t> appended = Read<uint32_t>(output.Get(), kCount);
    std::vector<uint32_t> expected(kCount);
    std::transform(input.begin(), input.end(), expected.begin(), [](uint32_t v) { return 3 * v; });
    // Sorted, because threads append in no fixed order.
    std::sort(appended.begin(), appended.end());
    EXPECT_EQ(appended, expected);
    std::vector<uint32_t> taken = Read<uint32_t>(slots.Get(), kCount);
    std::sort(taken.begin(), taken.end());
    std::vector<uint32_t> ids(kCount);
    std::iota(ids.begin(), ids.end(), 0u);
    // Each counter increment must hand out a distinct slot, so sorted they run 0..31.
    EXPECT_EQ(taken, ids);
}

TEST_F(ComputeConformance, TypedUavLoadsIncludingR11G11B10)
{
    constexpr UINT kSize = 4;
    std::vector<uint32_t> packed(kSize * kSize), counts(kSize * kSize);
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            // Every value is exact in these formats: red is 0.5..2, green is 0.25..1 and blue is
            // 1.
            packed[y * kSize + x] = PackR11G11B10(0.5f * (x + 1), 0.25f * (y + 1), 1.0f);
            counts[y * kSize + x] = 100 + y * kSize + x;
        }
    ComPtr<ID3D12Resource> packedTexture =
        Texture(DXGI_FORMAT_R11G11B10_FLOAT, kSize, kSize, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    ComPtr<ID3D12Resource> countTexture =
        Texture(DXGI_FORMAT_R32_UINT, kSize, kSize, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    FillTexture(packedTexture.Get(), packed.data(), 4);
    FillTexture(countTexture.Get(), counts.data(), 4);
    device->CreateUnorderedAccessView(packedTexture.Get(), nullptr, nullptr, Cpu(views.Get(), 0));
    device->CreateUnorderedAccessView(countTexture.Get(), nullptr, nullptr, Cpu(views.Get(), 1));

    D3D12_DESCRIPTOR_RANGE range = Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 0);
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(&range, 1)});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pTypedLoadCS));
    ASSERT_TRUE(pipeline);
    DispatchWithTable(signature.Get(), pipeline.Get());

    std::vector<uint32_t> gotPacked = ReadTexture<uint32_t>(packedTexture.Get());
    std::vector<uint32_t> gotCounts = ReadTexture<uint32_t>(countTexture.Get());
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            EXPECT_EQ(gotPacked[y * kSize + x], PackR11G11B10(1.0f * (x + 1), 0.5f * (y + 1), 2.0f)) << x << "," << y;
            // The original count plus x plus 10y, so every texel gets a different increment.
            EXPECT_EQ(gotCounts[y * kSize + x], 100 + y * kSize + x + x + 10 * y) << x << "," << y;
        }
}

TEST_F(ComputeConformance, GatherAndComparisonSamplingOfDepth)
{
    constexpr UINT kSize = 4;
    std::vector<uint32_t> colors(kSize * kSize);
    std::vector<float> depths(kSize * kSize);
    // With x and y below 4, 16x + y is different for every texel, so each gathered texel can be
    // identified.
    auto red = [](UINT x, UINT y) { return 16 * x + y; };
    auto green = [](UINT x, UINT y) { return 200 - x - 4 * y; };
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            colors[y * kSize + x] = red(x, y) | green(x, y) << 8 | 0xFF000000u;
            // Depth is the texel's index over 16, from 0 to 15/16.
            depths[y * kSize + x] = float(x + kSize * y) / 16.0f;
        }
    ComPtr<ID3D12Resource> color = Texture(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, D3D12_RESOURCE_FLAG_NONE);
    ComPtr<ID3D12Resource> depth = Texture(DXGI_FORMAT_R32_TYPELESS, kSize, kSize,
                                           D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    FillTexture(color.Get(), colors.data(), 4);
    FillTexture(depth.Get(), depths.data(), 4);
    // Six 16-byte elements: two gathers, then one element for each texel of depth row 1.
    ComPtr<ID3D12Resource> out = Buffer(6 * 16);

    device->CreateShaderResourceView(color.Get(), nullptr, Cpu(views.Get(), 0));
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = DXGI_FORMAT_R32_FLOAT;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D.MipLevels = 1;
    device->CreateShaderResourceView(depth.Get(), &srv, Cpu(views.Get(), 1));
    device->CreateShaderResourceView(depth.Get(), &srv, Cpu(views.Get(), 2));
    BufferUav(out.Get(), 3, 0, 6, 16, DXGI_FORMAT_UNKNOWN);
    D3D12_SAMPLER_DESC point{D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                             D3D12_TEXTURE_ADDRESS_MODE_CLAMP, D3D12_TEXTURE_ADDRESS_MODE_CLAMP};
    point.MaxLOD = FLT_MAX;
    D3D12_SAMPLER_DESC linear = point;
    linear.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    device->CreateSampler(&point, Cpu(samplers.Get(), 0));
    device->CreateSampler(&linear, Cpu(samplers.Get(), 1));
    // The comparison sampler is static at register s2, while the point and linear samplers come
    // from the table.
    const D3D12_STATIC_SAMPLER_DESC shadow =
        StaticSampler(2, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);

    D3D12_DESCRIPTOR_RANGE ranges[] = {Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 3, 0),
                                       Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0)};
    D3D12_DESCRIPTOR_RANGE samplerRange = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 2, 0);
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({Table(ranges, 2), Table(&samplerRange, 1), Constants(0, 3)}, {shadow});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pSamplingCS));
    ASSERT_TRUE(pipeline);
    constexpr float kReference = 0.3f;
    Run([&](ID3D12GraphicsCommandList* list) {
        ID3D12DescriptorHeap* heaps[] = {views.Get(), samplers.Get()};
        list->SetDescriptorHeaps(2, heaps);
        list->SetComputeRootSignature(signature.Get());
        list->SetPipelineState(pipeline.Get());
        list->SetComputeRootDescriptorTable(0, Gpu(views.Get(), 0));
        list->SetComputeRootDescriptorTable(1, Gpu(samplers.Get(), 0));
        // UV (0.5, 0.5) on a 4x4 texture falls on the corner shared by texels 1 and 2, and 0.3 is
        // the reference for the comparison.
        const float params[] = {0.5f, 0.5f, kReference};
        list->SetComputeRoot32BitConstants(2, 3, params, 0);
        list->Dispatch(1, 1, 1);
    });

    std::vector<float> got = Read<float>(out.Get(), 6 * 4);
    // The 2x2 footprint around the centre: texels (1,1)-(2,2), in Gather's
    // order (-u+v, +u+v, +u-v, -u-v).
    const UINT fx[] = {1, 2, 2, 1}, fy[] = {2, 2, 1, 1};
    for (int c = 0; c < 4; ++c) {
        // Divided by 255 because the colour texture is UNORM.
        EXPECT_FLOAT_EQ(got[c], red(fx[c], fy[c]) / 255.0f) << "GatherRed " << c;
        EXPECT_FLOAT_EQ(got[4 + c], green(fx[c], fy[c]) / 255.0f) << "GatherGreen " << c;
    }
    for (UINT x = 0; x < kSize; ++x) {
        // Row 1 holds 0.25, 0.3125, 0.375 and 0.4375, so with a reference of 0.3 the comparison
        // gives 0 for texel 0 and 1 for the other three.
        float d = depths[1 * kSize + x];
        EXPECT_NEAR(got[(2 + x) * 4 + 0], kReference <= d ? 1.0f : 0.0f, 1e-3f) << "comparison at texel " << x;
        EXPECT_NEAR(got[(2 + x) * 4 + 1], d, 1e-6f) << "depth sample at texel " << x;
    }
}

TEST_F(ComputeConformance, GroupSharedReductionAndAtomics)
{
    constexpr uint32_t kGroups = 4, kThreads = 64;
    std::vector<uint32_t> input(kGroups * kThreads);
    // Values run from 0 to 100 and are spread unevenly, so each group's sum and the overall
    // maximum are distinct.
    for (uint32_t i = 0; i < input.size(); ++i)
        input[i] = (i * 37) % 101;
    ComPtr<ID3D12Resource> inputBuffer = DefaultBuffer(input);
    ComPtr<ID3D12Resource> sums = Buffer(kGroups * 4);
    ComPtr<ID3D12Resource> totals = Buffer(16);
    BufferSrv(inputBuffer.Get(), 0, 0, UINT(input.size()), 4, DXGI_FORMAT_UNKNOWN);
    BufferUav(sums.Get(), 1, 0, kGroups, 4, DXGI_FORMAT_UNKNOWN);
    BufferUav(totals.Get(), 2, 0, 4, 0, DXGI_FORMAT_UNKNOWN, true);

    D3D12_DESCRIPTOR_RANGE ranges[] = {Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0),
                                       Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 0)};
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(ranges, 2)});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pGroupSharedCS));
    ASSERT_TRUE(pipeline);
    DispatchWithTable(signature.Get(), pipeline.Get(), kGroups);

    std::vector<uint32_t> gotSums = Read<uint32_t>(sums.Get(), kGroups);
    for (uint32_t g = 0; g < kGroups; ++g)
        EXPECT_EQ(gotSums[g], std::accumulate(input.begin() + g * kThreads, input.begin() + (g + 1) * kThreads, 0u));
    std::vector<uint32_t> gotTotals = Read<uint32_t>(totals.Get(), 3);
    EXPECT_EQ(gotTotals[0], std::accumulate(input.begin(), input.end(), 0u));
    EXPECT_EQ(gotTotals[1], *std::max_element(input.begin(), input.end()));
    // The third total must equal the number of groups, one count per group.
    EXPECT_EQ(gotTotals[2], kGroups);
}

// Root CBV, root constants, and root SRV and UAV at addresses that are only
// 4-byte aligned, which D3D12 allows.
TEST_F(ComputeConformance, ConstantAndStructuredLayoutsMatchD3D12PackingThroughRootArguments)
{
    // pad0 is -1 and does not appear in the expected words, so reading it in place of Color or
    // Weights would show.
    Packing packing{{1, 2, 3}, 4, {5, 6}, {7, 8}, {9, 10, 11}, -1, {{12, 13, 14, 15}, {16, 17, 18, 19}}, 20};
    const Root root{{640, 480}, 0.5f, 0xC0FFEEu, {21, 22, 23}};
    const Element elements[] = {{{24, 25, 26}, 27, {28, 29, 30}, 31}, {{32, 33, 34}, 35, {36, 37, 38}, 39}};
    constexpr UINT64 kCbvOffset = D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT; // 256
    constexpr UINT64 kUnaligned = 4;
    // Bytes outside the struct are 0xEE, so a read at the wrong offset returns garbage instead of
    // plausible values.
    std::vector<uint8_t> cbvBytes(kCbvOffset + 256, 0xEE);
    std::memcpy(cbvBytes.data() + kCbvOffset, &packing, sizeof(packing));
    std::vector<uint8_t> srvBytes(kUnaligned + sizeof(elements), 0xEE);
    // The element data starts 4 bytes into the buffer, matching the 4-byte offset the root SRV is
    // given.
    std::memcpy(srvBytes.data() + kUnaligned, elements, sizeof(elements));
    ComPtr<ID3D12Resource> cbv = Upload(cbvBytes);
    ComPtr<ID3D12Resource> srv = DefaultBuffer(srvBytes);
    std::vector<uint32_t> sentinels(64, kSentinel);
    ComPtr<ID3D12Resource> out = DefaultBuffer(sentinels);

    ComPtr<ID3D12RootSignature> signature =
        RootSignature({RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0), Constants(1, sizeof(Root) / 4),
                       RootView(D3D12_ROOT_PARAMETER_TYPE_SRV, 0), RootView(D3D12_ROOT_PARAMETER_TYPE_UAV, 0)});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pLayoutCS));
    ASSERT_TRUE(pipeline);
    Run([&](ID3D12GraphicsCommandList* list) {
        list->SetComputeRootSignature(signature.Get());
        list->SetPipelineState(pipeline.Get());
        list->SetComputeRootConstantBufferView(0, cbv->GetGPUVirtualAddress() + kCbvOffset);
        list->SetComputeRoot32BitConstants(1, sizeof(Root) / 4, &root, 0);
        list->SetComputeRootShaderResourceView(2, srv->GetGPUVirtualAddress() + kUnaligned);
        // The UAV starts one word into out, so word 0 must keep its sentinel.
        list->SetComputeRootUnorderedAccessView(3, out->GetGPUVirtualAddress() + kUnaligned);
        list->Dispatch(1, 1, 1);
    });

    // Weights contributes only the first and last value of each row: 12, 15, 16 and 19.
    std::vector<uint32_t> expected = {
        BitsOf(1), BitsOf(2), BitsOf(3), BitsOf(4), BitsOf(5), BitsOf(6), BitsOf(7), BitsOf(8), BitsOf(9),
        BitsOf(10), BitsOf(11), BitsOf(12), BitsOf(15), BitsOf(16), BitsOf(19), BitsOf(20), 640, 480,
        BitsOf(0.5f), 0xC0FFEEu, BitsOf(21), BitsOf(22), BitsOf(23)};
    for (const Element& e : elements)
        for (uint32_t v : {BitsOf(e.a[0]), BitsOf(e.a[2]), BitsOf(e.b), BitsOf(e.c[0]), BitsOf(e.c[2]), e.d})
            expected.push_back(v);
    // 23 constant words plus 6 per element make 35, read with one sentinel word on each side: 37
    // words of the 64.
    std::vector<uint32_t> got = Read<uint32_t>(out.Get(), 1 + expected.size() + 1);
    EXPECT_EQ(got.front(), kSentinel) << "the word before the root UAV's address was written";
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 1, got.end() - 1), expected);
    EXPECT_EQ(got.back(), kSentinel);
}

// Many dispatches of one list that differ in their root CBV, root constants
// and table, the tables alternating as materials do from mesh to mesh: each
// sees its own. Then the allocator is reset, a table's descriptor is written
// anew and the list recorded again: the new contents are seen, not those of
// the sets written before the reset.
TEST_F(ComputeConformance, EachDispatchSeesItsOwnRootArgumentsAndTablesAcrossAllocatorResets)
{
    constexpr uint32_t kDispatches = 40;
    constexpr UINT64 kCbvStride = D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT;
    // 80 blocks of 256 bytes, one for each dispatch of both rounds, with only the first word of
    // each block set, to 1000 + block.
    std::vector<uint32_t> cbvWords(kDispatches * kCbvStride / 4 * 2);
    for (uint32_t i = 0; i < 2 * kDispatches; ++i)
        cbvWords[i * kCbvStride / 4] = 1000 + i;
    ComPtr<ID3D12Resource> cbv = DefaultBuffer(cbvWords);
    // Each buffer's first word (7, 8 or 9) says which one a table points at.
    ComPtr<ID3D12Resource> first = DefaultBuffer(std::vector<uint32_t>{7, 0, 0, 0});
    ComPtr<ID3D12Resource> second = DefaultBuffer(std::vector<uint32_t>{8, 0, 0, 0});
    ComPtr<ID3D12Resource> third = DefaultBuffer(std::vector<uint32_t>{9, 0, 0, 0});
    ComPtr<ID3D12Resource> out = DefaultBuffer(std::vector<uint32_t>(kDispatches * 3, kSentinel));
    BufferSrv(first.Get(), 0, 0, 4, 4, DXGI_FORMAT_UNKNOWN);
    BufferSrv(second.Get(), 1, 0, 4, 4, DXGI_FORMAT_UNKNOWN);

    const D3D12_DESCRIPTOR_RANGE srv = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0);
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0), Constants(1, 2), Table(&srv, 1),
                       RootView(D3D12_ROOT_PARAMETER_TYPE_UAV, 0)});
    ASSERT_TRUE(signature);
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pRootArgumentsCS));
    ASSERT_TRUE(pipeline);

    // One list and allocator of their own for both rounds, as a frame loop
    // keeps them (the fixture's allocator serves the read-backs).
    ComPtr<ID3D12CommandAllocator> own;
    ASSERT_HRESULT_SUCCEEDED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&own)));
    ComPtr<ID3D12GraphicsCommandList> list;
    ASSERT_HRESULT_SUCCEEDED(device->CreateCommandList(1, D3D12_COMMAND_LIST_TYPE_DIRECT, own.Get(), nullptr,
                                                       IID_PPV_ARGS(&list)));
    auto record = [&](uint32_t round) {
        ID3D12DescriptorHeap* heaps[] = {views.Get()};
        list->SetDescriptorHeaps(1, heaps);
        list->SetComputeRootSignature(signature.Get());
        list->SetPipelineState(pipeline.Get());
        // Both rounds write the same 120 words, so the check after round 1 also proves that round
        // 0's output was overwritten.
        list->SetComputeRootUnorderedAccessView(3, out->GetGPUVirtualAddress());
        for (uint32_t i = 0; i < kDispatches; ++i) {
            const uint32_t block = round * kDispatches + i;
            list->SetComputeRootConstantBufferView(0, cbv->GetGPUVirtualAddress() + block * kCbvStride);
            const uint32_t constants[2] = {round * 100 + i % 3, i};
            list->SetComputeRoot32BitConstants(1, 2, constants, 0);
            // The table alternates between slot 0 and slot 1, as materials alternate from mesh to
            // mesh.
            list->SetComputeRootDescriptorTable(2, Gpu(views.Get(), i % 2));
            list->Dispatch(1, 1, 1);
        }
        ASSERT_HRESULT_SUCCEEDED(list->Close());
        ID3D12CommandList* lists[] = {list.Get()};
        queue->ExecuteCommandLists(1, lists);
        // The list must finish before its allocator is reset, because D3D12 forbids resetting an
        // allocator whose commands are still in flight.
        WaitIdle();
        ASSERT_HRESULT_SUCCEEDED(own->Reset());
        // Leaves the list recording for the next round. This is why it is closed once more at the
        // end.
        ASSERT_HRESULT_SUCCEEDED(list->Reset(own.Get(), nullptr));
    };
    auto expected = [&](uint32_t round, uint32_t oddTable) {
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < kDispatches; ++i)
            for (uint32_t v : {1000 + round * kDispatches + i, round * 100 + i % 3, i % 2 ? oddTable : 7u})
                words.push_back(v);
        return words;
    };

    record(0);
    EXPECT_EQ(Read<uint32_t>(out.Get(), kDispatches * 3), expected(0, 8));
    // Overwrites slot 1 between rounds, so round 1's odd dispatches must read 9 and not the 8 seen
    // before.
    BufferSrv(third.Get(), 1, 0, 4, 4, DXGI_FORMAT_UNKNOWN);
    record(1);
    EXPECT_EQ(Read<uint32_t>(out.Get(), kDispatches * 3), expected(1, 9));
    ASSERT_HRESULT_SUCCEEDED(list->Close());
}

TEST_F(ComputeConformance, ExecuteIndirectDispatchAndTimestampPair)
{
    // The argument offset of three words skips the first three values, so the dispatch is 3 x 2 x
    // 1 groups.
    const uint32_t args[] = {0xDEAD, 0xBEEF, 0xF00D, 3, 2, 1};
    ComPtr<ID3D12Resource> argBuffer = DefaultBuffer(std::vector<uint32_t>(std::begin(args), std::end(args)));
    ComPtr<ID3D12Resource> out = Buffer(64 * 4);
    D3D12_INDIRECT_ARGUMENT_DESC argument{D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH};
    // A stride of 12 bytes with one dispatch argument and node mask 1.
    D3D12_COMMAND_SIGNATURE_DESC desc{sizeof(D3D12_DISPATCH_ARGUMENTS), 1, &argument, 1};
    ComPtr<ID3D12CommandSignature> commandSignature;
    ASSERT_HRESULT_SUCCEEDED(device->CreateCommandSignature(&desc, nullptr, IID_PPV_ARGS(&commandSignature)));
    D3D12_QUERY_HEAP_DESC queryDesc{D3D12_QUERY_HEAP_TYPE_TIMESTAMP, 2, 1};
    ComPtr<ID3D12QueryHeap> queries;
    ASSERT_HRESULT_SUCCEEDED(device->CreateQueryHeap(&queryDesc, IID_PPV_ARGS(&queries)));
    // Room for two UINT64 ticks.
    ComPtr<ID3D12Resource> stamps = Buffer(16, D3D12_HEAP_TYPE_READBACK);

    ComPtr<ID3D12RootSignature> signature = RootSignature({RootView(D3D12_ROOT_PARAMETER_TYPE_UAV, 0)});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pIndirectCS));
    ASSERT_TRUE(pipeline);
    Run([&](ID3D12GraphicsCommandList* list) {
        list->EndQuery(queries.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0);
        list->SetComputeRootSignature(signature.Get());
        list->SetPipelineState(pipeline.Get());
        list->SetComputeRootUnorderedAccessView(0, out->GetGPUVirtualAddress());
        list->ExecuteIndirect(commandSignature.Get(), 1, argBuffer.Get(), 3 * sizeof(uint32_t), nullptr, 0);
        list->EndQuery(queries.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 1);
        list->ResolveQueryData(queries.Get(), D3D12_QUERY_TYPE_TIMESTAMP, 0, 2, stamps.Get(), 0);
    });

    std::vector<uint32_t> got = Read<uint32_t>(out.Get(), 64);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            // Only 12 x 2 threads run, so each group covers 4 columns of one row. For example,
            // (9,1) lies in group (2,1) and gets 2 + 100 + 1 = 103.
            uint32_t expected = x < 12 && y < 2 ? x / 4 + 100 * y + 1 : 0;
            EXPECT_EQ(got[x + 16 * y], expected) << x << "," << y;
        }
    UINT64* ticks = nullptr;
    ASSERT_HRESULT_SUCCEEDED(stamps->Map(0, nullptr, reinterpret_cast<void**>(&ticks)));
    EXPECT_GT(ticks[0], 0u);
    // The second timestamp is taken after the dispatch and must not be earlier than the first.
    EXPECT_GE(ticks[1], ticks[0]);
    stamps->Unmap(0, nullptr);
    UINT64 frequency = 0;
    ASSERT_HRESULT_SUCCEEDED(queue->GetTimestampFrequency(&frequency));
    EXPECT_GT(frequency, 0u);
}

TEST_F(ComputeConformance, ClearUnorderedAccessViewUintOfBufferRangeTextureAndTextureRect)
{
    std::vector<uint32_t> initial(16, kSentinel);
    ComPtr<ID3D12Resource> buffer = DefaultBuffer(initial);
    ComPtr<ID3D12Resource> texture = Texture(DXGI_FORMAT_R32_UINT, 4, 4, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    // The view covers buffer elements 4..11, so its element 2 is buffer word 6.
    BufferUav(buffer.Get(), 0, 4, 8, 0, DXGI_FORMAT_R32_UINT);
    device->CreateUnorderedAccessView(texture.Get(), nullptr, nullptr, Cpu(views.Get(), 1));
    Run([&](ID3D12GraphicsCommandList* list) {
        const UINT value[4] = {0x12345678u, 0, 0, 0};
        const D3D12_RECT rect{2, 0, 5, 1}; // elements 2..4 of the view
        list->ClearUnorderedAccessViewUint(Gpu(views.Get(), 0), Cpu(views.Get(), 0), buffer.Get(), value, 1, &rect);
        const UINT whole[4] = {77, 0, 0, 0};
        list->ClearUnorderedAccessViewUint(Gpu(views.Get(), 1), Cpu(views.Get(), 1), texture.Get(), whole, 0, nullptr);
        // Orders the whole-texture clear before the partial clear that overwrites part of it.
        D3D12_RESOURCE_BARRIER barrier{D3D12_RESOURCE_BARRIER_TYPE_UAV};
        barrier.UAV.pResource = texture.Get();
        list->ResourceBarrier(1, &barrier);
        const UINT part[4] = {5, 0, 0, 0};
        const D3D12_RECT texels{1, 1, 3, 9}; // clipped to the 4x4 texture
        list->ClearUnorderedAccessViewUint(Gpu(views.Get(), 1), Cpu(views.Get(), 1), texture.Get(), part, 1, &texels);
    });
    std::vector<uint32_t> got = Read<uint32_t>(buffer.Get(), 16);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], i >= 6 && i < 9 ? 0x12345678u : kSentinel) << i;
    std::vector<uint32_t> texels = ReadTexture<uint32_t>(texture.Get());
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(texels[y * 4 + x], x >= 1 && x < 3 && y >= 1 ? 5u : 77u) << x << "," << y;
}

// The sky's lookup beyond what its own test covers: a cube with two mips
// uploaded subresource by subresource (index = mip + face x mips), sampled
// between mips and exactly on face edges, where D3D12 and Vulkan both filter
// across into the neighbouring face.
TEST_F(ComputeConformance, CubeMapMipsAndSeamlessEdges)
{
    constexpr UINT kFaces = 6, kMips = 2;
    // Faces +X, -X, +Y, -Y, +Z, -Z; mip 0 is 2 x 2, mip 1 a single texel.
    auto texel = [](UINT face, UINT mip, UINT row, UINT col) -> std::array<uint32_t, 4> {
        if (mip == 1)
            return {200 - 30 * face, 250, 40 * face, 255};
        // Each channel varies with face, column or row, so texels from another face or position
        // give a different colour.
        return {20 + 35 * face + 20 * col + 10 * row, 10 + 60 * col + 120 * row, 40 * face + 7, 255};
    };
    ComPtr<ID3D12Resource> cube =
        Texture(DXGI_FORMAT_R8G8B8A8_UNORM, 2, 2, D3D12_RESOURCE_FLAG_NONE, nullptr, kFaces, kMips);
    for (UINT face = 0; face < kFaces; ++face)
        for (UINT mip = 0; mip < kMips; ++mip) {
            // Mip 0 is 2 x 2 and mip 1 is 1 x 1.
            const UINT size = 2 >> mip;
            std::vector<uint32_t> texels;
            for (UINT row = 0; row < size; ++row)
                for (UINT col = 0; col < size; ++col) {
                    const std::array<uint32_t, 4> t = texel(face, mip, row, col);
                    // Packed little-endian, so byte 0 is red.
                    texels.push_back(t[0] | t[1] << 8 | t[2] << 16 | t[3] << 24);
                }
            FillTexture(cube.Get(), texels.data(), 4, mip + face * kMips);
        }

    using Rgba = std::array<double, 4>;
    auto at = [&](UINT face, UINT mip, UINT row, UINT col) {
        const std::array<uint32_t, 4> t = texel(face, mip, row, col);
        return Rgba{t[0] / 255.0, t[1] / 255.0, t[2] / 255.0, t[3] / 255.0};
    };
    auto mix = [](const Rgba& a, const Rgba& b, double w) {
        Rgba out;
        for (int c = 0; c < 4; ++c)
            out[c] = a[c] * (1 - w) + b[c] * w;
        return out;
    };
    // The linear sample at the exact centre weights all four mip-0 texels equally.
    auto centre = [&](UINT face) { // the four mip-0 texels meet there
        return mix(mix(at(face, 0, 0, 0), at(face, 0, 0, 1), 0.5), mix(at(face, 0, 1, 0), at(face, 0, 1, 1), 0.5), 0.5);
    };
    struct Case {
        const char* name;
        std::array<float, 4> directionAndLod;
        Rgba expected;
    };
    // In D3D12 face order, so axes[face] points at the centre of that face.
    const float axes[kFaces][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<Case> cases;
    for (UINT face = 0; face < kFaces; ++face) {
        const float* a = axes[face];
        // LOD 1 selects the single-texel mip.
        cases.push_back({"face centre, mip 1", {a[0], a[1], a[2], 1.0f}, at(face, 1, 0, 0)});
        cases.push_back({"face centre, mip 0", {a[0], a[1], a[2], 0.0f}, centre(face)});
    }
    // LOD 0.5 blends the centre of mip 0 and mip 1 equally.
    cases.push_back({"+X centre halfway between mips", {1, 0, 0, 0.5f}, mix(centre(0), at(0, 1, 0, 0), 0.5)});
    // On an edge, at a texel row of both faces: half of each face's edge texel.
    cases.push_back({"+X / +Z edge", {1, 0.5f, 1, 0}, mix(at(0, 0, 0, 0), at(4, 0, 0, 1), 0.5)});
    // On an edge at a texel row of both faces, the linear sample takes half of each face's edge
    // texel.
    cases.push_back({"+Y / +Z edge", {-0.5f, 1, 1, 0}, mix(at(2, 0, 1, 0), at(4, 0, 0, 0), 0.5)});
    cases.push_back({"-X / -Z edge", {-1, -0.5f, -1, 0}, mix(at(1, 0, 1, 0), at(5, 0, 1, 1), 0.5)});
    // 6 x 2 + 1 + 3 = 16 cases fill the 16 slots of the direction and output buffers exactly.
    ASSERT_LE(cases.size(), 16u);

    // Slots without a case keep +X at LOD 0, so every thread has a valid direction.
    std::vector<std::array<float, 4>> directions(16, {1, 0, 0, 0});
    for (size_t i = 0; i < cases.size(); ++i)
        directions[i] = cases[i].directionAndLod;
    ComPtr<ID3D12Resource> directionBuffer = DefaultBuffer(directions);
    ComPtr<ID3D12Resource> out = Buffer(16 * 16);
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // Most detailed mip 0, mip count of -1 for all mips, and no LOD clamp.
    srv.TextureCube = {0, UINT(-1), 0.0f};
    device->CreateShaderResourceView(cube.Get(), &srv, Cpu(views.Get(), 0));
    // A stride of 16 bytes is one float4: a direction and an LOD.
    BufferSrv(directionBuffer.Get(), 1, 0, 16, 16, DXGI_FORMAT_UNKNOWN);
    BufferUav(out.Get(), 2, 0, 16, 16, DXGI_FORMAT_UNKNOWN);
    // CommonStates::LinearClampSampler, which the sky pass uses.
    const D3D12_STATIC_SAMPLER_DESC linearClamp =
        StaticSampler(0, D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    D3D12_DESCRIPTOR_RANGE ranges[] = {Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0),
                                       Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1, 0)};
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(ranges, 2)}, {linearClamp});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pCubeSamplingCS));
    ASSERT_TRUE(pipeline);
    DispatchWithTable(signature.Get(), pipeline.Get());

    std::vector<std::array<float, 4>> got = Read<std::array<float, 4>>(out.Get(), 16);
    for (size_t i = 0; i < cases.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[i][c], cases[i].expected[c], 1.5 / 255) << cases[i].name << " (case " << i << "), channel " << c;
}
