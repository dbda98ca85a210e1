// The shadow paths of the scene: depth bias of the shadow rasteriser state
// against D3D12's formula, the copy of a D16 shadow map into one slice of the
// R16_UNORM light shadow array, and comparison sampling with the shadow
// sampler, of the D16 sun map against a CPU reference of the filter and of
// the colour array, which Vulkan cannot compare.
#include "DrawTestSupport.h"

#include "CompiledShaders/DepthOnlyVS.h"
#include "CompiledShaders/ScreenTriangleVS.h"
#include "CompiledShaders/ShadowTapsPS.h"
#include "CompiledShaders/ShadowTapsPSLayout.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace {

constexpr UINT kMapSize = 16;

// CommonStates::ShadowSampler, the scene's static sampler s1.
D3D12_STATIC_SAMPLER_DESC ShadowSampler()
{
    return StaticSampler(1, D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                         D3D12_SHADER_VISIBILITY_PIXEL, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
}

// CommonStates::ShadowRaster: depth bias -100, no clamp, slope-scaled -1.5.
constexpr INT kDepthBias = -100;
constexpr float kSlopeScaledBias = -1.5f;
const D3D12_RASTERIZER_DESC kShadowRaster{D3D12_FILL_MODE_SOLID, D3D12_CULL_MODE_BACK, TRUE, kDepthBias, 0.0f,
                                          kSlopeScaledBias, TRUE};

// The left half of the map holds a sloped plane, the right half a flat one;
// every depth lies in [0.5, 1), one float exponent for every primitive.
constexpr double kPlaneCentre = 0.75, kPlaneDx = 0.16, kPlaneDy = 0.08, kFlatDepth = 0.6;

double PlaneDepth(double x, double y) { return kPlaneCentre + kPlaneDx * x + kPlaneDy * y; }

std::vector<std::array<float, 3>> ShadowCasters()
{
    std::vector<std::array<float, 3>> v;
    auto quad = [&](float x0, float x1, bool sloped) {
        auto at = [&](float x, float y) {
            return std::array<float, 3>{x, y, float(sloped ? PlaneDepth(x, y) : kFlatDepth)};
        };
        const std::array<float, 3> a = at(x0, -1), b = at(x1, -1), d = at(x1, 1), e = at(x0, 1);
        v.insert(v.end(), {a, b, d, a, d, e});
    };
    quad(-1, 0, true);
    quad(0, 1, false);
    return v;
}

// D3D12's biased depth at the centre of pixel (x, y) of a kMapSize square
// map: z + DepthBias * r + SlopeScaledDepthBias * MaxDepthSlope, with r the
// smallest step of a UNORM format, or 2^(exponent of the primitive's largest
// z - 23) for float depth.
double ExpectedBiasedDepth(UINT x, UINT y, bool unorm16)
{
    const double nx = (x + 0.5) / (kMapSize / 2.0) - 1.0, ny = 1.0 - (y + 0.5) / (kMapSize / 2.0);
    const bool sloped = nx < 0.0;
    const double z = sloped ? PlaneDepth(nx, ny) : kFlatDepth;
    const double pixelsPerUnit = kMapSize / 2.0;
    const double slope = sloped ? std::max(kPlaneDx, kPlaneDy) / pixelsPerUnit : 0.0;
    const double r = unorm16 ? 1.0 / 65535.0 : std::ldexp(1.0, -1 - 23); // every z in [0.5, 1)
    return std::clamp(z + kDepthBias * r + kSlopeScaledBias * slope, 0.0, 1.0);
}

struct Taps {
    float Origin[2];
    float Step[2];
    float InvSize[2];
    float Reference;
    uint32_t LightSlice;
};
namespace TapsLayout = CompiledShaderLayout::ShadowTapsPS;
CORVADEL_CHECK_SHADER_MEMBER(TapsLayout::Taps, Taps, Origin);
CORVADEL_CHECK_SHADER_MEMBER(TapsLayout::Taps, Taps, Step);
CORVADEL_CHECK_SHADER_MEMBER(TapsLayout::Taps, Taps, InvSize);
CORVADEL_CHECK_SHADER_MEMBER(TapsLayout::Taps, Taps, Reference);
CORVADEL_CHECK_SHADER_MEMBER(TapsLayout::Taps, Taps, LightSlice);
static_assert(TapsLayout::Taps.size == sizeof(Taps));
constexpr uint32_t kNoLight = 0xFFFFFFFFu;

} // namespace

class ShadowMaps : public DrawTest {
protected:
    // A shadow buffer as the engine makes one: typeless storage, a depth view.
    ComPtr<ID3D12Resource> ShadowBuffer(DXGI_FORMAT storage, DXGI_FORMAT dsvFormat)
    {
        D3D12_CLEAR_VALUE clear{dsvFormat};
        clear.DepthStencil.Depth = 0.0f;
        ComPtr<ID3D12Resource> map =
            Texture(storage, kMapSize, kMapSize, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, &clear);
        D3D12_DEPTH_STENCIL_VIEW_DESC dsv{dsvFormat, D3D12_DSV_DIMENSION_TEXTURE2D};
        device->CreateDepthStencilView(map.Get(), &dsv, Cpu(dsvs.Get(), 0));
        return map;
    }

    // The shadow pass: clear to the far plane (0), draw the casters with the
    // shadow rasteriser state, depth test greater-or-equal.
    void DrawCasters(ID3D12Resource* map, DXGI_FORMAT dsvFormat,
                     const std::function<void(ID3D12GraphicsCommandList*)>& before = {})
    {
        const std::vector<std::array<float, 3>> casters = ShadowCasters();
        ComPtr<ID3D12Resource> vertices = Upload(casters);
        const D3D12_INPUT_ELEMENT_DESC layout[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
        ComPtr<ID3D12RootSignature> signature =
            RootSignature({}, {}, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc =
            PipelineDesc(signature.Get(), Bytecode(g_pDepthOnlyVS), {}, DXGI_FORMAT_UNKNOWN, dsvFormat);
        desc.InputLayout = {layout, 1};
        desc.RasterizerState = kShadowRaster;
        desc.BlendState.RenderTarget[0].RenderTargetWriteMask = 0;
        ComPtr<ID3D12PipelineState> pipeline = Graphics(desc);
        ASSERT_TRUE(pipeline);
        Run([&](ID3D12GraphicsCommandList* list) {
            D3D12_CPU_DESCRIPTOR_HANDLE dsv = Cpu(dsvs.Get(), 0);
            list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 0.0f, 0, 0, nullptr);
            if (before)
                before(list);
            list->OMSetRenderTargets(0, nullptr, FALSE, &dsv);
            list->SetGraphicsRootSignature(signature.Get());
            list->SetPipelineState(pipeline.Get());
            SetTargetArea(list, kMapSize, kMapSize);
            list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            D3D12_VERTEX_BUFFER_VIEW vbv = VertexView(vertices.Get(), 12);
            list->IASetVertexBuffers(0, 1, &vbv);
            list->DrawInstanced(UINT(casters.size()), 1, 0, 0);
        });
        (void)map;
    }
};

TEST_F(ShadowMaps, ShadowRasterBiasFollowsD3D12sFormula)
{
    struct Case {
        const char* name;
        DXGI_FORMAT storage, dsv;
        bool unorm16;
    };
    const Case cases[] = {
        {"D16 shadow map", DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, true},
        {"D32 depth", DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_D32_FLOAT, false},
    };
    for (const Case& c : cases) {
        ComPtr<ID3D12Resource> map = ShadowBuffer(c.storage, c.dsv);
        DrawCasters(map.Get(), c.dsv);
        if (c.unorm16) {
            std::vector<uint16_t> got = ReadTexture<uint16_t>(map.Get());
            for (UINT y = 0; y < kMapSize; ++y)
                for (UINT x = 0; x < kMapSize; ++x) {
                    const double expected = ExpectedBiasedDepth(x, y, true) * 65535.0;
                    EXPECT_NEAR(got[y * kMapSize + x], expected, 1.0) << c.name << " at " << x << "," << y;
                }
        } else {
            std::vector<float> got = ReadTexture<float>(map.Get());
            for (UINT y = 0; y < kMapSize; ++y)
                for (UINT x = 0; x < kMapSize; ++x)
                    EXPECT_NEAR(got[y * kMapSize + x], ExpectedBiasedDepth(x, y, false), 1.5e-6)
                        << c.name << " at " << x << "," << y;
        }
    }
}

TEST_F(ShadowMaps, D16MapCopiesIntoOneSliceOfAnR16Array)
{
    constexpr UINT kSlices = 8, kSlice = 5;
    ComPtr<ID3D12Resource> map = ShadowBuffer(DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM);
    // A cleared corner the draw leaves alone (the bias pushes the casters
    // below it), then the casters.
    const D3D12_RECT corner{0, 0, 4, 4};
    DrawCasters(map.Get(), DXGI_FORMAT_D16_UNORM, [&](ID3D12GraphicsCommandList* list) {
        list->ClearDepthStencilView(Cpu(dsvs.Get(), 0), D3D12_CLEAR_FLAG_DEPTH, 0.96875f, 0, 1, &corner);
    });

    ComPtr<ID3D12Resource> lightShadows =
        Texture(DXGI_FORMAT_R16_UNORM, kMapSize, kMapSize,
                D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, nullptr, kSlices);
    for (UINT s = 0; s < kSlices; ++s) {
        std::vector<uint16_t> fill(kMapSize * kMapSize, uint16_t(0x1000 + s));
        FillTexture(lightShadows.Get(), fill.data(), 2, s);
    }
    Run([&](ID3D12GraphicsCommandList* list) {
        D3D12_RESOURCE_BARRIER barriers[2] = {};
        barriers[0].Transition = {map.Get(), 0, D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_STATE_GENERIC_READ};
        barriers[1].Transition = {lightShadows.Get(), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                  D3D12_RESOURCE_STATE_COMMON, D3D12_RESOURCE_STATE_COPY_DEST};
        list->ResourceBarrier(2, barriers);
        D3D12_TEXTURE_COPY_LOCATION dst{lightShadows.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX};
        dst.SubresourceIndex = kSlice;
        D3D12_TEXTURE_COPY_LOCATION src{map.Get(), D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX};
        src.SubresourceIndex = 0;
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    });

    const std::vector<uint16_t> depths = ReadTexture<uint16_t>(map.Get());
    const std::vector<uint16_t> copied = ReadTexture<uint16_t>(lightShadows.Get(), kSlice);
    EXPECT_EQ(copied, depths) << "the slice holds the depth map bit for bit";
    for (UINT y = 0; y < kMapSize; ++y)
        for (UINT x = 0; x < kMapSize; ++x) {
            const bool cleared = x < 4 && y < 4;
            const double expected = cleared ? 0.96875 * 65535.0 : ExpectedBiasedDepth(x, y, true) * 65535.0;
            ASSERT_NEAR(copied[y * kMapSize + x], expected, cleared ? 0.5 : 1.0) << x << "," << y;
        }
    for (UINT s = 0; s < kSlices; ++s) {
        if (s == kSlice)
            continue;
        std::vector<uint16_t> slice = ReadTexture<uint16_t>(lightShadows.Get(), s);
        EXPECT_EQ(slice, std::vector<uint16_t>(kMapSize * kMapSize, uint16_t(0x1000 + s))) << "slice " << s;
    }
}

// The sun map is D16, which lavapipe compares but does not filter linearly;
// the light array is R16_UNORM colour, which Vulkan does not compare at all.
TEST_F(ShadowMaps, ShadowSamplerComparesTheSunMapAndNeverTheColourArray)
{
    constexpr UINT kSun = 8, kWidth = 16, kHeight = 4, kSlices = 8;
    constexpr float kReference = 0.5f;
    auto texel = [](UINT x, UINT y) { return uint16_t(32768 + (int((x * 5 + y * 3) % 7) - 3) * 2000); };
    std::vector<uint16_t> sunTexels(kSun * kSun);
    for (UINT y = 0; y < kSun; ++y)
        for (UINT x = 0; x < kSun; ++x)
            sunTexels[y * kSun + x] = texel(x, y);
    ComPtr<ID3D12Resource> sun =
        Texture(DXGI_FORMAT_R16_TYPELESS, kSun, kSun, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    FillTexture(sun.Get(), sunTexels.data(), 2);
    // Light shadow maps that would pass every comparison, if one were made.
    ComPtr<ID3D12Resource> lights =
        Texture(DXGI_FORMAT_R16_UNORM, kSun, kSun,
                D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, nullptr, kSlices);
    ComPtr<ID3D12Resource> target =
        Texture(DXGI_FORMAT_R32G32B32A32_FLOAT, kWidth, kHeight, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);

    // t64-t69 as the scene binds them: [1] the sun map's depth view, [3] the array.
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = DXGI_FORMAT_R16_UNORM;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D.MipLevels = 1;
    device->CreateShaderResourceView(sun.Get(), &srv, Cpu(views.Get(), 1));
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
    srv.Texture2DArray = {0, 1, 0, kSlices, 0, 0.0f};
    device->CreateShaderResourceView(lights.Get(), &srv, Cpu(views.Get(), 3));
    device->CreateRenderTargetView(target.Get(), nullptr, Cpu(rtvs.Get(), 0));

    const D3D12_DESCRIPTOR_RANGE lighting = Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 6, 64);
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({Table(&lighting, 1, D3D12_SHADER_VISIBILITY_PIXEL),
                       Constants(0, sizeof(Taps) / 4, D3D12_SHADER_VISIBILITY_PIXEL)},
                      {ShadowSampler()});
    ComPtr<ID3D12PipelineState> pipeline =
        Graphics(PipelineDesc(signature.Get(), Bytecode(g_pScreenTriangleVS), Bytecode(g_pShadowTapsPS),
                              DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN));
    ASSERT_TRUE(pipeline);

    // Positions walk across texel boundaries and past the map's edges.
    Taps taps{{-0.6f, -0.4f}, {0.57f, 2.3f}, {1.0f / kSun, 1.0f / kSun}, kReference, kNoLight};
    auto draw = [&](uint32_t lightSlice) {
        taps.LightSlice = lightSlice;
        Run([&](ID3D12GraphicsCommandList* list) {
            ID3D12DescriptorHeap* heaps[] = {views.Get()};
            list->SetDescriptorHeaps(1, heaps);
            D3D12_CPU_DESCRIPTOR_HANDLE rtv = Cpu(rtvs.Get(), 0);
            list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
            list->SetGraphicsRootSignature(signature.Get());
            list->SetPipelineState(pipeline.Get());
            list->SetGraphicsRootDescriptorTable(0, Gpu(views.Get(), 0));
            list->SetGraphicsRoot32BitConstants(1, sizeof(Taps) / 4, &taps, 0);
            SetTargetArea(list, kWidth, kHeight);
            list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            list->DrawInstanced(3, 1, 0, 0);
        });
        return ReadTexture<std::array<float, 4>>(target.Get());
    };

    // D3D12's linear comparison filter: each of the four nearest texels
    // compared (reference >= texel), the results weighted bilinearly.
    auto pcf = [&](double u, double v) {
        const double x = u * kSun - 0.5, y = v * kSun - 0.5;
        const double x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
        auto lit = [&](double tx, double ty) {
            const UINT cx = UINT(std::clamp(tx, 0.0, kSun - 1.0)), cy = UINT(std::clamp(ty, 0.0, kSun - 1.0));
            return kReference >= texel(cx, cy) / 65535.0f ? 1.0 : 0.0;
        };
        return (lit(x0, y0) * (1 - fx) + lit(x0 + 1, y0) * fx) * (1 - fy) +
               (lit(x0, y0 + 1) * (1 - fx) + lit(x0 + 1, y0 + 1) * fx) * fy;
    };
    auto checkSun = [&](const std::vector<std::array<float, 4>>& pixels, const char* pass) {
        int partial = 0;
        for (UINT py = 0; py < kHeight; ++py)
            for (UINT px = 0; px < kWidth; ++px) {
                const double u = (taps.Origin[0] + px * taps.Step[0]) / kSun;
                const double v = (taps.Origin[1] + py * taps.Step[1]) / kSun;
                const double expected = pcf(u, v);
                partial += expected > 0.01 && expected < 0.99;
                EXPECT_NEAR(pixels[py * kWidth + px][0], expected, 2.0 / 256) << pass << " sun at pixel " << px << "," << py;
            }
        EXPECT_GT(partial, int(kWidth * kHeight / 4)) << "the positions must fall between lit and shadowed texels";
    };

    // No light samples the array: the draw that carries the code raises no
    // validation message (the fixture checks), and the sun is filtered.
    std::vector<std::array<float, 4>> pixels = draw(kNoLight);
    checkSun(pixels, "no light");
    for (const auto& p : pixels)
        ASSERT_EQ(p[1], -1.0f);

    // A light that did sample it would find every comparison failed: the
    // colour array is bound as a null view, which compares as 0.
    pixels = draw(3);
    checkSun(pixels, "light 3");
    for (const auto& p : pixels)
        ASSERT_EQ(p[1], 0.0f);
}
