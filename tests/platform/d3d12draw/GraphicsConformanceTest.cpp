// Draws through the Direct3D 12 interfaces: input layouts by semantic,
// reversed depth, winding, fractional viewports, split register visibility,
// depth-only passes, base vertex with start instance and indirect draws,
// each compared with the coverage and values computed on the CPU.
#include "DrawTestSupport.h"

#include "CompiledShaders/DepthOnlyVS.h"
#include "CompiledShaders/InstancedPS.h"
#include "CompiledShaders/InstancedVS.h"
#include "CompiledShaders/ScenePS.h"
#include "CompiledShaders/SceneVS.h"

#include <array>

namespace {

struct SceneVertex {
    float position[3];
    float color[4];
};

// Two triangles over [x0,x1] x [y0,y1] in clip space, counter-clockwise as
// seen on the target unless `clockwise`.
void Quad(std::vector<SceneVertex>& v, float x0, float y0, float x1, float y1, float z, std::array<float, 4> c,
          bool clockwise = false)
{
    SceneVertex a{{x0, y0, z}, {c[0], c[1], c[2], c[3]}}, b{{x1, y0, z}, {c[0], c[1], c[2], c[3]}},
        d{{x1, y1, z}, {c[0], c[1], c[2], c[3]}}, e{{x0, y1, z}, {c[0], c[1], c[2], c[3]}};
    if (clockwise)
        v.insert(v.end(), {a, d, b, a, e, d});
    else
        v.insert(v.end(), {a, b, d, a, d, e});
}

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

} // namespace

using GraphicsConformance = DrawTest;

TEST_F(GraphicsConformance, ReversedDepthWindingFractionalViewportAndSplitVisibility)
{
    constexpr UINT kSize = 16;
    D3D12_CLEAR_VALUE depthClear{DXGI_FORMAT_D32_FLOAT};
    ComPtr<ID3D12Resource> target =
        Texture(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    ComPtr<ID3D12Resource> depth =
        Texture(DXGI_FORMAT_D32_FLOAT, kSize, kSize, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, &depthClear);
    device->CreateRenderTargetView(target.Get(), nullptr, Cpu(rtvs.Get(), 0));
    device->CreateDepthStencilView(depth.Get(), nullptr, Cpu(dsvs.Get(), 0));

    std::vector<SceneVertex> vertices;
    Quad(vertices, -1, -1, 1, 1, 0.25f, {1, 0, 0, 1});        // behind everything
    Quad(vertices, -1, 0, 1, 1, 0.75f, {1, 1, 0, 1});         // top half, nearest
    Quad(vertices, -1, -1, 1, 1, 0.5f, {0, 0, 1, 1});         // wins the bottom half only
    Quad(vertices, -1, -1, 1, 1, 1.0f, {1, 1, 1, 1}, true);   // back-facing: culled
    ComPtr<ID3D12Resource> vertexBuffer = Upload(vertices);

    // The layout lists POSITION before COLOR; the shader declares COLOR first.
    const D3D12_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    };
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({Constants(0, 1, D3D12_SHADER_VISIBILITY_VERTEX), Constants(0, 4, D3D12_SHADER_VISIBILITY_PIXEL)},
                      {}, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = PipelineDesc(signature.Get(), Bytecode(g_pSceneVS), Bytecode(g_pScenePS),
                                                           DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_D32_FLOAT);
    desc.InputLayout = {layout, 2};
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
    ComPtr<ID3D12PipelineState> pipeline = Graphics(desc);
    ASSERT_TRUE(pipeline);

    Run([&](ID3D12GraphicsCommandList* list) {
        const float clear[4] = {0, 0, 0, 0};
        list->ClearRenderTargetView(Cpu(rtvs.Get(), 0), clear, 0, nullptr);
        list->ClearDepthStencilView(Cpu(dsvs.Get(), 0), D3D12_CLEAR_FLAG_DEPTH, 0.0f, 0, 0, nullptr);
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = Cpu(rtvs.Get(), 0), dsv = Cpu(dsvs.Get(), 0);
        list->OMSetRenderTargets(1, &rtv, FALSE, &dsv);
        list->SetGraphicsRootSignature(signature.Get());
        list->SetPipelineState(pipeline.Get());
        const float depthOffset = 0.0f;
        const float tint[4] = {0.5f, 1.0f, 1.0f, 1.0f};
        list->SetGraphicsRoot32BitConstants(0, 1, &depthOffset, 0);
        list->SetGraphicsRoot32BitConstants(1, 4, tint, 0);
        const D3D12_VIEWPORT viewport{2.75f, 1.25f, 8.0f, 8.0f, 0.0f, 1.0f};
        const D3D12_RECT scissor{0, 0, kSize, kSize};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        D3D12_VERTEX_BUFFER_VIEW vbv = VertexView(vertexBuffer.Get(), sizeof(SceneVertex));
        list->IASetVertexBuffers(0, 1, &vbv);
        for (UINT quad = 0; quad < 4; ++quad)
            list->DrawInstanced(6, 1, 6 * quad, 0);
    });

    // Pixel centres inside [2.75, 10.75) x [1.25, 9.25); the top half of the
    // viewport ends at y = 5.25.
    std::vector<uint32_t> pixels = ReadTexture<uint32_t>(target.Get());
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            uint32_t expected = 0;
            if (x >= 3 && x <= 10 && y >= 1 && y <= 8)
                expected = y <= 4 ? Rgba(128, 255, 0, 255) : Rgba(0, 0, 255, 255);
            EXPECT_EQ(pixels[y * kSize + x], expected) << "pixel " << x << "," << y;
        }
}

TEST_F(GraphicsConformance, DepthOnlyDrawWithoutRenderTargets)
{
    constexpr UINT kSize = 16;
    D3D12_CLEAR_VALUE depthClear{DXGI_FORMAT_D32_FLOAT};
    ComPtr<ID3D12Resource> depth =
        Texture(DXGI_FORMAT_D32_FLOAT, kSize, kSize, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, &depthClear);
    device->CreateDepthStencilView(depth.Get(), nullptr, Cpu(dsvs.Get(), 0));
    const float quad[] = {-1, -1, 0.6f, 0, -1, 0.6f, 0, 1, 0.6f, -1, -1, 0.6f, 0, 1, 0.6f, -1, 1, 0.6f};
    ComPtr<ID3D12Resource> vertexBuffer = Upload(quad, sizeof(quad));
    const D3D12_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({}, {}, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc =
        PipelineDesc(signature.Get(), Bytecode(g_pDepthOnlyVS), {}, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_D32_FLOAT);
    desc.InputLayout = {layout, 1};
    ComPtr<ID3D12PipelineState> pipeline = Graphics(desc);
    ASSERT_TRUE(pipeline);

    Run([&](ID3D12GraphicsCommandList* list) {
        list->ClearDepthStencilView(Cpu(dsvs.Get(), 0), D3D12_CLEAR_FLAG_DEPTH, 0.0f, 0, 0, nullptr);
        D3D12_CPU_DESCRIPTOR_HANDLE dsv = Cpu(dsvs.Get(), 0);
        list->OMSetRenderTargets(0, nullptr, FALSE, &dsv);
        list->SetGraphicsRootSignature(signature.Get());
        list->SetPipelineState(pipeline.Get());
        const D3D12_VIEWPORT viewport{0, 0, kSize, kSize, 0, 1};
        const D3D12_RECT scissor{0, 0, kSize, kSize};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        D3D12_VERTEX_BUFFER_VIEW vbv = VertexView(vertexBuffer.Get(), 12);
        list->IASetVertexBuffers(0, 1, &vbv);
        list->DrawInstanced(6, 1, 0, 0);
    });

    std::vector<float> depths = ReadTexture<float>(depth.Get());
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x)
            EXPECT_FLOAT_EQ(depths[y * kSize + x], x < kSize / 2 ? 0.6f : 0.0f) << x << "," << y;
}

// Instance i of a draw covers column band i; the pixel shader writes
// SV_InstanceID and the instance's per-instance datum.
TEST_F(GraphicsConformance, BaseVertexStartInstanceAndExecuteIndirectDraw)
{
    constexpr UINT kWidth = 16, kHeight = 4, kBands = 4;
    D3D12_CLEAR_VALUE colorClear{DXGI_FORMAT_R32G32_UINT, {7, 7, 0, 0}};
    ComPtr<ID3D12Resource> target =
        Texture(DXGI_FORMAT_R32G32_UINT, kWidth, kHeight, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, &colorClear);
    device->CreateRenderTargetView(target.Get(), nullptr, Cpu(rtvs.Get(), 0));
    // Four vertices the base vertex skips, then the corners.
    const float corners[] = {9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 1, 0, 1, 1, 0, 1};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    std::vector<uint32_t> instanceData(8);
    for (uint32_t k = 0; k < instanceData.size(); ++k)
        instanceData[k] = 1000 + k;
    ComPtr<ID3D12Resource> cornerBuffer = Upload(corners, sizeof(corners));
    ComPtr<ID3D12Resource> indexBuffer = Upload(indices, sizeof(indices));
    ComPtr<ID3D12Resource> instanceBuffer = Upload(instanceData);
    const D3D12_DRAW_INDEXED_ARGUMENTS indirect{6, 2, 0, 4, 0};
    ComPtr<ID3D12Resource> argBuffer = DefaultBuffer(std::vector<D3D12_DRAW_INDEXED_ARGUMENTS>{indirect});
    D3D12_INDIRECT_ARGUMENT_DESC argument{D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED};
    D3D12_COMMAND_SIGNATURE_DESC signatureDesc{sizeof(D3D12_DRAW_INDEXED_ARGUMENTS), 1, &argument, 1};
    ComPtr<ID3D12CommandSignature> commandSignature;
    ASSERT_HRESULT_SUCCEEDED(device->CreateCommandSignature(&signatureDesc, nullptr, IID_PPV_ARGS(&commandSignature)));

    const D3D12_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"INSTANCEDATA", 0, DXGI_FORMAT_R32_UINT, 1, 0, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA, 1},
    };
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({}, {}, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = PipelineDesc(signature.Get(), Bytecode(g_pInstancedVS),
                                                           Bytecode(g_pInstancedPS), DXGI_FORMAT_R32G32_UINT,
                                                           DXGI_FORMAT_UNKNOWN);
    desc.InputLayout = {layout, 2};
    ComPtr<ID3D12PipelineState> pipeline = Graphics(desc);
    ASSERT_TRUE(pipeline);

    auto draw = [&](bool indirectDraw) {
        Run([&](ID3D12GraphicsCommandList* list) {
            const float clear[4] = {7, 7, 0, 0};
            list->ClearRenderTargetView(Cpu(rtvs.Get(), 0), clear, 0, nullptr);
            D3D12_CPU_DESCRIPTOR_HANDLE rtv = Cpu(rtvs.Get(), 0);
            list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
            list->SetGraphicsRootSignature(signature.Get());
            list->SetPipelineState(pipeline.Get());
            const D3D12_VIEWPORT viewport{0, 0, kWidth, kHeight, 0, 1};
            const D3D12_RECT scissor{0, 0, kWidth, kHeight};
            list->RSSetViewports(1, &viewport);
            list->RSSetScissorRects(1, &scissor);
            list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            D3D12_VERTEX_BUFFER_VIEW vbv[] = {VertexView(cornerBuffer.Get(), 8), VertexView(instanceBuffer.Get(), 4)};
            list->IASetVertexBuffers(0, 2, vbv);
            D3D12_INDEX_BUFFER_VIEW ibv{indexBuffer->GetGPUVirtualAddress(), sizeof(indices), DXGI_FORMAT_R16_UINT};
            list->IASetIndexBuffer(&ibv);
            if (indirectDraw)
                list->ExecuteIndirect(commandSignature.Get(), 1, argBuffer.Get(), 0, nullptr, 0);
            else
                list->DrawIndexedInstanced(6, kBands, 0, 4, 2);
        });
    };

    draw(false);
    std::vector<std::array<uint32_t, 2>> pixels = ReadTexture<std::array<uint32_t, 2>>(target.Get());
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) {
            uint32_t band = x / (kWidth / kBands);
            std::array<uint32_t, 2> expected{band, 1000 + 2 + band};
            EXPECT_EQ(pixels[y * kWidth + x], expected) << "direct draw, pixel " << x << "," << y;
        }

    draw(true);
    pixels = ReadTexture<std::array<uint32_t, 2>>(target.Get());
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) {
            uint32_t band = x / (kWidth / kBands);
            std::array<uint32_t, 2> expected = band < 2 ? std::array<uint32_t, 2>{band, 1000 + band}
                                                        : std::array<uint32_t, 2>{7, 7};
            EXPECT_EQ(pixels[y * kWidth + x], expected) << "indirect draw, pixel " << x << "," << y;
        }
}
