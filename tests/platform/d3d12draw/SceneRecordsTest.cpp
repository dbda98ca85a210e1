// Records the scene shaders share with C++: structured elements laid out as
// D3D12 packs them (the 116-byte light record), and matrices stored row by
// row in constant buffers read through each HLSL packing, against CPU
// products in the row-vector convention.
#include "DrawTestSupport.h"

#include "CompiledShaders/LightRecordsCS.h"
#include "CompiledShaders/LightRecordsCSLayout.h"
#include "CompiledShaders/MatrixConventionCS.h"
#include "CompiledShaders/MatrixConventionCSLayout.h"
#include "CompiledShaders/MatrixPragmaCS.h"
#include "CompiledShaders/MatrixPragmaCSLayout.h"

#include <array>
#include <cstddef>

namespace {

// The light record of the scene shaders, in D3D12's structured packing.
struct LightData {
    float pos[3];
    float radiusSq;
    float color[3];
    uint32_t type;
    float coneDir[3];
    float coneAngles[2];
    float shadowTextureMatrix[16];
};
// The 116 bytes are 29 four-byte words (3 + 1 + 3 + 1 + 3 + 2 + 16) with no padding, since
// structured elements are packed tightly rather than to 16-byte rows.
static_assert(sizeof(LightData) == 116);

namespace Records = CompiledShaderLayout::LightRecordsCS;
CORVADEL_CHECK_SHADER_STRIDE(Records::Lights, LightData);
CORVADEL_CHECK_SHADER_MEMBER(Records::Lights, LightData, pos);
CORVADEL_CHECK_SHADER_MEMBER(Records::Lights, LightData, radiusSq);
CORVADEL_CHECK_SHADER_MEMBER(Records::Lights, LightData, color);
CORVADEL_CHECK_SHADER_MEMBER(Records::Lights, LightData, type);
CORVADEL_CHECK_SHADER_MEMBER(Records::Lights, LightData, coneDir);
CORVADEL_CHECK_SHADER_MEMBER(Records::Lights, LightData, coneAngles);
CORVADEL_CHECK_SHADER_MEMBER(Records::Lights, LightData, shadowTextureMatrix);
// Seven members match the seven fields above, so a field added on the shader side alone fails the
// build here.
static_assert(ShaderLayout::MemberCount(Records::Lights) == 7);
// The Copies view shares the stride, and its last two members are checked, so whole records
// written through it can be compared byte for byte.
CORVADEL_CHECK_SHADER_STRIDE(Records::Copies, LightData);
CORVADEL_CHECK_SHADER_MEMBER(Records::Copies, LightData, coneAngles);
CORVADEL_CHECK_SHADER_MEMBER(Records::Copies, LightData, shadowTextureMatrix);
// Points elements are bare 12-byte float3s, the stride given to its view below.
static_assert(Records::Points.elementStride == sizeof(float[3]));

// Three 64-byte matrices at offsets 0, 64 and 128, then a float3 at 192, for 204 bytes; the size
// check below means the shader's buffer is not padded past the point.
struct Transforms {
    float Plain[16];
    float Rows[16];
    float Columns[16];
    float Point[3];
};
namespace Convention = CompiledShaderLayout::MatrixConventionCS;
CORVADEL_CHECK_SHADER_MEMBER(Convention::Transforms, Transforms, Plain);
CORVADEL_CHECK_SHADER_MEMBER(Convention::Transforms, Transforms, Rows);
CORVADEL_CHECK_SHADER_MEMBER(Convention::Transforms, Transforms, Columns);
CORVADEL_CHECK_SHADER_MEMBER(Convention::Transforms, Transforms, Point);
static_assert(Convention::Transforms.size == sizeof(Transforms));

struct PackedTransforms {
    float Packed[16];
    float Point[3];
};
namespace Pragma = CompiledShaderLayout::MatrixPragmaCS;
CORVADEL_CHECK_SHADER_MEMBER(Pragma::Transforms, PackedTransforms, Packed);
CORVADEL_CHECK_SHADER_MEMBER(Pragma::Transforms, PackedTransforms, Point);

using Vec4 = std::array<double, 4>;

// Row vector times matrix: p' = p x M, M given row by row.
Vec4 RowTimes(const Vec4& p, const float m[16])
{
    // Computes out[c] as the sum over r of p[r] * m[4r + c], in double so the reference adds no
    // float rounding; with p = (0, 0, 0, 1) it returns row 3, m[12..15].
    Vec4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c] += p[r] * m[4 * r + c];
    return out;
}

// Matrix times column vector: M p.
Vec4 TimesColumn(const float m[16], const Vec4& p)
{
    // Each output is stored row r dotted with p, which equals RowTimes with the transposed matrix;
    // p = (0, 0, 0, 1) gives column 3, m[3], m[7], m[11], m[15].
    Vec4 out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r] += m[4 * r + c] * p[c];
    return out;
}

// The tolerance is absolute near zero and relative for large values: an expected 50 allows 0.0051.
void ExpectNear(const float* got, const Vec4& expected, const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-4 * (1.0 + std::abs(expected[i]))) << what << " component " << i;
}

// No symmetry, so a transposed read shows; the last column is not (0, 0, 0, 1),
// so a dropped w shows too.
void FillMatrix(float m[16], float seed)
{
    // With seed 1, m[3] = 1 + 1.5 - 0.125 * 2 = 2.25 but m[12] = 1 + 6 - 0.125 * 4 = 6.5, and
    // m[15] = 8.375, not 1.
    for (int i = 0; i < 16; ++i)
        m[i] = seed + 0.5f * float(i) - 0.125f * float(i * i % 7);
}

} // namespace

using SceneRecords = DrawTest;

TEST_F(SceneRecords, LightRecordsKeepD3D12PackingThroughStructuredViews)
{
    // f runs 1, 2, 3, so every field differs between records, and type takes 0, 1 and 2.
    std::vector<LightData> lights(3);
    for (uint32_t i = 0; i < lights.size(); ++i) {
        LightData& l = lights[i];
        const float f = float(i + 1);
        l = LightData{{10 * f, -2 * f, 0.5f * f}, 90000.0f * f, {0.1f * f, 0.2f * f, 0.3f * f}, i % 3,
                      {0.0f, -0.6f, 0.8f}, {3.5f + f, 0.25f * f}, {}};
        FillMatrix(l.shadowTextureMatrix, f);
    }
    // Element 0 is a decoy, like lights[0]: the views start at element 1, so a view that ignores
    // its first element reads (9, 9, 9) and fails.
    const std::vector<std::array<float, 3>> points = {{9, 9, 9}, {1.5f, -2, 4}, {-3, 0.25f, 7}};
    ComPtr<ID3D12Resource> lightBuffer = DefaultBuffer(lights);
    ComPtr<ID3D12Resource> pointBuffer = DefaultBuffer(points);
    // Three records of 0xAA behind a view of only two, so the third shows any write past the view.
    std::vector<uint8_t> fill(3 * sizeof(LightData), 0xAA);
    ComPtr<ID3D12Resource> copies = DefaultBuffer(fill);
    // The shader output is 20 words per record for the two records the view exposes.
    std::vector<uint32_t> sentinels(40, kSentinel);
    ComPtr<ID3D12Resource> out = DefaultBuffer(sentinels);

    // Element 1 on: byte offsets 116 and 12, which Vulkan cannot bind as they are.
    BufferSrv(lightBuffer.Get(), 0, 1, 2, sizeof(LightData), DXGI_FORMAT_UNKNOWN);
    // This view also starts at element 1, here byte offset 12 with the 12-byte stride.
    BufferSrv(pointBuffer.Get(), 1, 1, 2, sizeof(float[3]), DXGI_FORMAT_UNKNOWN);
    BufferUav(copies.Get(), 2, 0, 2, sizeof(LightData), DXGI_FORMAT_UNKNOWN);
    BufferUav(out.Get(), 3, 0, 40, 0, DXGI_FORMAT_UNKNOWN, true);
    D3D12_DESCRIPTOR_RANGE ranges[] = {Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 2, 0),
                                       Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 2, 0)};
    ComPtr<ID3D12RootSignature> signature = RootSignature({Table(ranges, 2)});
    ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), Bytecode(g_pLightRecordsCS));
    ASSERT_TRUE(pipeline);
    DispatchWithTable(signature.Get(), pipeline.Get());

    std::vector<uint32_t> got = Read<uint32_t>(out.Get(), 40);
    for (uint32_t t = 0; t < 2; ++t) {
        // Thread t reads element t of a view that begins at element 1, hence lights[t + 1].
        const LightData& l = lights[t + 1];
        const uint32_t* w = got.data() + 20 * t;
        // The first 13 words are compared as bits, so a shifted field cannot pass by a near value;
        // type is compared as the integer itself.
        const std::vector<uint32_t> fields = {BitsOf(l.pos[0]),     BitsOf(l.pos[1]),     BitsOf(l.pos[2]),
                                              BitsOf(l.radiusSq),   BitsOf(l.color[0]),   BitsOf(l.color[1]),
                                              BitsOf(l.color[2]),   l.type,               BitsOf(l.coneDir[0]),
                                              BitsOf(l.coneDir[1]), BitsOf(l.coneDir[2]), BitsOf(l.coneAngles[0]),
                                              BitsOf(l.coneAngles[1])};
        EXPECT_EQ(std::vector<uint32_t>(w, w + fields.size()), fields) << "record " << t + 1;
        const std::array<float, 3>& p = points[t + 1];
        // Words 13 to 16 hold (p, 1) times the matrix; for t = 0 that is p = (1.5, -2, 4).
        float h[4];
        for (int i = 0; i < 4; ++i)
            h[i] = FloatOfBits(w[13 + i]);
        ExpectNear(h, RowTimes({p[0], p[1], p[2], 1.0}, l.shadowTextureMatrix), "(p, 1) x shadowTextureMatrix");
        // Row 1, column 2 of a row-by-row array is index 4 * 1 + 2 = 6, and row 3 starts at index
        // 12.
        EXPECT_EQ(w[17], BitsOf(l.shadowTextureMatrix[4 * 1 + 2])) << "_m12 is row 1, column 2";
        EXPECT_EQ(w[18], BitsOf(l.shadowTextureMatrix[4 * 3 + 0])) << "[3] is row 3";
    }

    // The first 232 bytes must equal lights[1] and lights[2]; bytes 232 to 347 must keep the 0xAA
    // fill.
    std::vector<uint8_t> written = Read<uint8_t>(copies.Get(), 3 * sizeof(LightData));
    EXPECT_EQ(std::memcmp(written.data(), &lights[1], 2 * sizeof(LightData)), 0)
        << "records written back whole come out byte for byte";
    for (size_t i = 2 * sizeof(LightData); i < written.size(); ++i)
        ASSERT_EQ(written[i], 0xAA) << "write past the view at byte " << i;
}

TEST_F(SceneRecords, ConstantMatricesStoredRowByRowFollowHlslPacking)
{
    // One matrix is copied into all three slots, so only the packing each declaration uses
    // separates the results.
    Transforms t{};
    FillMatrix(t.Plain, 1.0f);
    std::memcpy(t.Rows, t.Plain, sizeof(t.Plain));
    std::memcpy(t.Columns, t.Plain, sizeof(t.Plain));
    const float point[3] = {2.0f, -1.5f, 0.75f};
    std::memcpy(t.Point, point, sizeof(point));
    PackedTransforms packed{};
    std::memcpy(packed.Packed, t.Plain, sizeof(t.Plain));
    std::memcpy(packed.Point, point, sizeof(point));
    const float* m = t.Plain;
    const Vec4 p{point[0], point[1], point[2], 1.0};

    ComPtr<ID3D12Resource> constants = Upload(&t, sizeof(t));
    ComPtr<ID3D12Resource> packedConstants = Upload(&packed, sizeof(packed));
    // Parameter 0 is a root CBV and parameter 1 a root UAV, bound directly by address in run.
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0), RootView(D3D12_ROOT_PARAMETER_TYPE_UAV, 0)});
    // Each call builds its pipeline against the shared signature, dispatches one group into a
    // zeroed buffer of outputs float4s, and returns 4 * outputs floats.
    auto run = [&](D3D12_SHADER_BYTECODE cs, ID3D12Resource* cbv, size_t outputs) {
        std::vector<float> zeros(4 * outputs, 0.0f);
        ComPtr<ID3D12Resource> out = DefaultBuffer(zeros);
        ComPtr<ID3D12PipelineState> pipeline = Compute(signature.Get(), cs);
        EXPECT_TRUE(pipeline);
        Run([&](ID3D12GraphicsCommandList* list) {
            list->SetComputeRootSignature(signature.Get());
            list->SetPipelineState(pipeline.Get());
            list->SetComputeRootConstantBufferView(0, cbv->GetGPUVirtualAddress());
            list->SetComputeRootUnorderedAccessView(1, out->GetGPUVirtualAddress());
            list->Dispatch(1, 1, 1);
        });
        return Read<float>(out.Get(), 4 * outputs);
    };

    // Eight float4 results, read back as got[0] through got[31].
    std::vector<float> got = run(Bytecode(g_pMatrixConventionCS), constants.Get(), 8);
    // row_major reads the rows as stored: mul(p, M) is the row-vector product.
    ExpectNear(&got[8], RowTimes(p, m), "mul(p, row_major M)");
    ExpectNear(&got[12], TimesColumn(m, p), "mul(row_major M, p)");
    // Plain float4x4 is column_major, as in D3D12: the stored rows become
    // columns, so the shader's matrix is the transpose and the two sides swap.
    ExpectNear(&got[0], TimesColumn(m, p), "mul(p, float4x4 M)");
    ExpectNear(&got[4], RowTimes(p, m), "mul(float4x4 M, p)");
    // An explicit column_major reads like the plain declaration.
    ExpectNear(&got[16], TimesColumn(m, p), "mul(p, column_major M)");
    // Indexing a row_major matrix gives stored row 1, m[4..7]; under the default packing M[1]
    // gives stored column 1.
    ExpectNear(&got[20], {m[4], m[5], m[6], m[7]}, "row_major M[1]");
    ExpectNear(&got[24], {m[1], m[5], m[9], m[13]}, "float4x4 M[1]");
    // One pair reads m[1], m[4] and the other the reverse, so the same element names land on
    // transposed elements under the two packings.
    ExpectNear(&got[28], {m[1], m[4], m[4], m[1]}, "_m01 and _m10");

    got = run(Bytecode(g_pMatrixPragmaCS), packedConstants.Get(), 1);
    ExpectNear(&got[0], RowTimes(p, m), "mul(p, M) under pack_matrix(row_major)");
}
