// Draws through the Direct3D 12 interfaces: input layouts by semantic,
// reversed depth, winding, fractional viewports, split register visibility,
// depth-only passes, base vertex with start instance and indirect draws, and
// the scene's depth pre-pass followed by a depth-equal G-buffer pass into
// three targets, each compared with the coverage and values computed on the
// CPU.
#include "DrawTestSupport.h"

#include "CompiledShaders/DepthOnlyVS.h"
#include "CompiledShaders/ThreeTargetsPS.h"
#include "CompiledShaders/InstancedPS.h"
#include "CompiledShaders/InstancedVS.h"
#include "CompiledShaders/ScenePS.h"
#include "CompiledShaders/SceneDepthVS.h"
#include "CompiledShaders/SceneModelVS.h"
#include "CompiledShaders/SceneVS.h"

#include <array>
#include <cmath>
#include <optional>

namespace {

// 28 bytes: the position at offset 0 and the colour at offset 12, the offsets the input layout
// gives.
struct SceneVertex {
    float position[3];
    float color[4];
};

// Two triangles over [x0,x1] x [y0,y1] in clip space, counter-clockwise as
// seen on the target unless `clockwise`.
void Quad(std::vector<SceneVertex>& v, float x0, float y0, float x1, float y1, float z, std::array<float, 4> c,
          bool clockwise = false)
{
    // a, b, d and e are the corners (x0,y0), (x1,y0), (x1,y1) and (x0,y1). With y up in clip
    // space, a, b, d turns counter-clockwise, and swapping b and d reverses each triangle.
    SceneVertex a{{x0, y0, z}, {c[0], c[1], c[2], c[3]}}, b{{x1, y0, z}, {c[0], c[1], c[2], c[3]}},
        d{{x1, y1, z}, {c[0], c[1], c[2], c[3]}}, e{{x0, y1, z}, {c[0], c[1], c[2], c[3]}};
    if (clockwise)
        v.insert(v.end(), {a, d, b, a, e, d});
    else
        v.insert(v.end(), {a, b, d, a, d, e});
}

// Byte 0 is red, as an R8G8B8A8 texel reads into a little-endian uint32_t: Rgba(0, 0, 255, 255) is
// 0xFFFF0000.
uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// The mesh vertex of the scene's models: 56 bytes.
struct MeshVertex {
    // Fourteen floats with no padding, so D3D12_APPEND_ALIGNED_ELEMENT places the attributes at
    // offsets 0, 12, 20, 32 and 44.
    float position[3];
    float texCoord[2];
    float normal[3];
    float tangent[3];
    float bitangent[3];
};
// The vertex stride is sizeof(MeshVertex), so the input layout depends on this size.
static_assert(sizeof(MeshVertex) == 56);

// One flat-attributed triangle of the G-buffer scene.
struct Surface {
    // Model-space corners. Every vertex of the triangle gets the same texCoord and normal, so the
    // expected G-buffer values are constant across it.
    std::array<std::array<float, 3>, 3> corners;
    std::array<float, 2> texCoord;
    std::array<float, 3> normal;
};

using Matrix = std::array<std::array<double, 4>, 4>;

// out = a x b. With row vectors, p x (a x b) applies a first, so Multiply(translate, perspective)
// translates and then projects.
Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                out[r][c] += a[r][k] * b[k][c];
    return out;
}

// (p, 1) x M, divided by w: normalised device coordinates.
std::array<double, 3> Project(const std::array<float, 3>& p, const Matrix& m)
{
    // The fourth input component is an implied 1, so row 3 adds the translation. With the test's
    // perspective, w is the model z, for example 6 for the wall.
    double clip[4] = {};
    for (int c = 0; c < 4; ++c)
        clip[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

// The sRGB encoding curve: linear 0.25 gives about 0.537, which is 137 of 255 after rounding.
double SrgbEncode(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

} // namespace

using GraphicsConformance = DrawTest;

// Depth is cleared to 0 and tested GREATER_EQUAL, so the largest z wins. The back-facing quad at z
// 1.0 would be nearest of all, so only back-face culling keeps its white out.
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
    // Both parameters are 32-bit constants with the same first argument 0, told apart only by
    // visibility: one constant for the vertex stage and four for the pixel stage.
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({Constants(0, 1, D3D12_SHADER_VISIBILITY_VERTEX), Constants(0, 4, D3D12_SHADER_VISIBILITY_PIXEL)},
                      {}, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = PipelineDesc(signature.Get(), Bytecode(g_pSceneVS), Bytecode(g_pScenePS),
                                                           DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_D32_FLOAT);
    // COLOR sits at byte 12 in each vertex whatever order the shader declares its inputs in,
    // because inputs are matched by semantic name.
    desc.InputLayout = {layout, 2};
    // With FrontCounterClockwise from PipelineDesc, the quads built counter-clockwise survive and
    // the fourth is dropped.
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
    ComPtr<ID3D12PipelineState> pipeline = Graphics(desc);
    ASSERT_TRUE(pipeline);

    Run([&](ID3D12GraphicsCommandList* list) {
        const float clear[4] = {0, 0, 0, 0};
        list->ClearRenderTargetView(Cpu(rtvs.Get(), 0), clear, 0, nullptr);
        // Cleared to 0, the farthest value under reversed depth, so the first quad at 0.25 passes.
        list->ClearDepthStencilView(Cpu(dsvs.Get(), 0), D3D12_CLEAR_FLAG_DEPTH, 0.0f, 0, 0, nullptr);
        D3D12_CPU_DESCRIPTOR_HANDLE rtv = Cpu(rtvs.Get(), 0), dsv = Cpu(dsvs.Get(), 0);
        list->OMSetRenderTargets(1, &rtv, FALSE, &dsv);
        list->SetGraphicsRootSignature(signature.Get());
        list->SetPipelineState(pipeline.Get());
        const float depthOffset = 0.0f;
        // The tint halves red only: the yellow quad (1, 1, 0) is expected as 0.5 x 255 = 127.5,
        // which rounds to 128.
        const float tint[4] = {0.5f, 1.0f, 1.0f, 1.0f};
        list->SetGraphicsRoot32BitConstants(0, 1, &depthOffset, 0);
        list->SetGraphicsRoot32BitConstants(1, 4, tint, 0);
        // A viewport with the fractional origin (2.75, 1.25), 8 pixels square. The scissor covers
        // the whole target, so only the viewport limits coverage.
        const D3D12_VIEWPORT viewport{2.75f, 1.25f, 8.0f, 8.0f, 0.0f, 1.0f};
        const D3D12_RECT scissor{0, 0, kSize, kSize};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        D3D12_VERTEX_BUFFER_VIEW vbv = VertexView(vertexBuffer.Get(), sizeof(SceneVertex));
        list->IASetVertexBuffers(0, 1, &vbv);
        // Each quad is 6 vertices starting at 6 x quad. Depth, not draw order, decides which quad
        // wins, except where depths are equal.
        for (UINT quad = 0; quad < 4; ++quad)
            list->DrawInstanced(6, 1, 6 * quad, 0);
    });

    // Pixel centres inside [2.75, 10.75) x [1.25, 9.25); the top half of the
    // viewport ends at y = 5.25.
    std::vector<uint32_t> pixels = ReadTexture<uint32_t>(target.Get());
    // Centres x + 0.5 in [2.75, 10.75) give x from 3 to 10, and y + 0.5 in [1.25, 9.25) gives y
    // from 1 to 8. The top half, y + 0.5 < 5.25, is y up to 4: there yellow at 0.75 beats blue at
    // 0.5, and below it blue beats red at 0.25.
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            uint32_t expected = 0;
            if (x >= 3 && x <= 10 && y >= 1 && y <= 8)
                expected = y <= 4 ? Rgba(128, 255, 0, 255) : Rgba(0, 0, 255, 255);
            EXPECT_EQ(pixels[y * kSize + x], expected) << "pixel " << x << "," << y;
        }
}

// No render target and no pixel shader, so only depth is written.
TEST_F(GraphicsConformance, DepthOnlyDrawWithoutRenderTargets)
{
    constexpr UINT kSize = 16;
    D3D12_CLEAR_VALUE depthClear{DXGI_FORMAT_D32_FLOAT};
    ComPtr<ID3D12Resource> depth =
        Texture(DXGI_FORMAT_D32_FLOAT, kSize, kSize, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, &depthClear);
    device->CreateDepthStencilView(depth.Get(), nullptr, Cpu(dsvs.Get(), 0));
    // Six positions at z 0.6 over x in [-1, 0], the left half of clip space, at 12 bytes each.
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
        // Cleared to 0, so uncovered pixels read back 0.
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

    // Pixels with x < 8 have centres in the left half and are expected at 0.6; the rest keep the
    // cleared 0.
    std::vector<float> depths = ReadTexture<float>(depth.Get());
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x)
            EXPECT_FLOAT_EQ(depths[y * kSize + x], x < kSize / 2 ? 0.6f : 0.0f) << x << "," << y;
}

// Instance i of a draw covers column band i; the pixel shader writes
// SV_InstanceID and the instance's per-instance datum.
TEST_F(GraphicsConformance, BaseVertexStartInstanceAndExecuteIndirectDraw)
{
    // Each band is kWidth / kBands = 4 pixels wide.
    constexpr UINT kWidth = 16, kHeight = 4, kBands = 4;
    // This optimised clear value matches the clear colour used below. Bands that no instance draws
    // keep (7, 7).
    D3D12_CLEAR_VALUE colorClear{DXGI_FORMAT_R32G32_UINT, {7, 7, 0, 0}};
    ComPtr<ID3D12Resource> target =
        Texture(DXGI_FORMAT_R32G32_UINT, kWidth, kHeight, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, &colorClear);
    device->CreateRenderTargetView(target.Get(), nullptr, Cpu(rtvs.Get(), 0));
    // Four vertices the base vertex skips, then the corners.
    const float corners[] = {9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 1, 0, 1, 1, 0, 1};
    // With base vertex 4, indices 0 to 3 become vertices 4 to 7, the corners (0,0), (1,0), (1,1)
    // and (0,1) in floats 8 to 15.
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    // Instance datum k is 1000 + k, so the value read back shows which element the start instance
    // picked.
    std::vector<uint32_t> instanceData(8);
    for (uint32_t k = 0; k < instanceData.size(); ++k)
        instanceData[k] = 1000 + k;
    ComPtr<ID3D12Resource> cornerBuffer = Upload(corners, sizeof(corners));
    ComPtr<ID3D12Resource> indexBuffer = Upload(indices, sizeof(indices));
    ComPtr<ID3D12Resource> instanceBuffer = Upload(instanceData);
    // Fields: 6 indices, 2 instances, start index 0, base vertex 4 and start instance 0. The
    // indirect draw therefore covers bands 0 and 1 with data 1000 and 1001.
    const D3D12_DRAW_INDEXED_ARGUMENTS indirect{6, 2, 0, 4, 0};
    // The arguments sit in a default-heap buffer filled through an upload buffer.
    ComPtr<ID3D12Resource> argBuffer = DefaultBuffer(std::vector<D3D12_DRAW_INDEXED_ARGUMENTS>{indirect});
    D3D12_INDIRECT_ARGUMENT_DESC argument{D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED};
    // One draw-indexed argument with the argument struct's size as byte stride and node mask 1. No
    // root signature is given because the arguments change no root parameters.
    D3D12_COMMAND_SIGNATURE_DESC signatureDesc{sizeof(D3D12_DRAW_INDEXED_ARGUMENTS), 1, &argument, 1};
    ComPtr<ID3D12CommandSignature> commandSignature;
    ASSERT_HRESULT_SUCCEEDED(device->CreateCommandSignature(&signatureDesc, nullptr, IID_PPV_ARGS(&commandSignature)));

    // Slot 1 advances once per instance (step rate 1); slot 0 advances once per vertex.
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
            // Cleared before every draw, so the indirect pass cannot see the direct pass's output.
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
            // Strides are 8 for two floats per corner and 4 for one uint32_t per instance; both
            // views span their whole buffers.
            D3D12_VERTEX_BUFFER_VIEW vbv[] = {VertexView(cornerBuffer.Get(), 8), VertexView(instanceBuffer.Get(), 4)};
            list->IASetVertexBuffers(0, 2, vbv);
            D3D12_INDEX_BUFFER_VIEW ibv{indexBuffer->GetGPUVirtualAddress(), sizeof(indices), DXGI_FORMAT_R16_UINT};
            list->IASetIndexBuffer(&ibv);
            // The direct path draws 4 instances from start instance 2: SV_InstanceID runs 0 to 3
            // while the per-instance data starts at element 2, that is 1002 to 1005.
            if (indirectDraw)
                list->ExecuteIndirect(commandSignature.Get(), 1, argBuffer.Get(), 0, nullptr, 0);
            else
                list->DrawIndexedInstanced(6, kBands, 0, 4, 2);
        });
    };

    // Every band is drawn: its instance ID equals the band, and its datum is 1002 + band.
    draw(false);
    std::vector<std::array<uint32_t, 2>> pixels = ReadTexture<std::array<uint32_t, 2>>(target.Get());
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) {
            uint32_t band = x / (kWidth / kBands);
            std::array<uint32_t, 2> expected{band, 1000 + 2 + band};
            EXPECT_EQ(pixels[y * kWidth + x], expected) << "direct draw, pixel " << x << "," << y;
        }

    // Only 2 instances from start instance 0: bands 0 and 1 get IDs 0 and 1 with data 1000 and
    // 1001, and bands 2 and 3 keep the clear (7, 7).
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

// The scene's G-buffer path: a depth pre-pass with one vertex shader, then
// the G-buffer pass with another, testing depth for equality, so only
// positions computed alike pass; three targets in the G-buffer formats under
// OpaqueBlend, whose description fills render target 0 only.
TEST_F(GraphicsConformance, DepthPrePassThenEqualDepthGBufferIntoThreeTargets)
{
    // 768 pixels in all.
    constexpr UINT kWidth = 32, kHeight = 24;
    // A wall far away and a tilted triangle in front of part of it.
    const std::vector<Surface> surfaces = {
        {{{{-3, -2.5f, 6}, {3, -2.5f, 6}, {3, 2.5f, 6}}}, {0.2f, 0.4f}, {0.6f, 0.0f, 0.8f}},
        {{{{-3, -2.5f, 6}, {3, 2.5f, 6}, {-3, 2.5f, 6}}}, {0.2f, 0.4f}, {0.6f, 0.0f, 0.8f}},
        {{{{-1, -1, 3}, {1.5f, -0.5f, 3.5f}, {0, 1.5f, 4}}}, {0.9f, 0.1f}, {0.0f, -0.6f, 0.8f}},
    };
    // Translation first, then a reversed-depth perspective (near 1 -> 1,
    // far 10 -> 0): row-vector order, w taken from z.
    const double n = 1, f = 10;
    // The translation row moves x by 0.3 and y by -0.2 and leaves z alone, so w stays the model z.
    const Matrix translate = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.3, -0.2, 0, 1}}};
    // Depth comes out as (10 - z) / (9 z): z = 1 gives 1 and z = 10 gives 0. The wall at z = 6
    // gives about 0.074, and the triangle's corner at z = 3 gives about 0.259, so the triangle is
    // nearer.
    const Matrix perspective = {{{1.2, 0, 0, 0}, {0, 1.6, 0, 0}, {0, 0, n / (n - f), 1}, {0, 0, -f * n / (n - f), 0}}};
    const Matrix m = Multiply(translate, perspective);
    // m is copied row by row into 16 floats, the layout uploaded as the constant buffer.
    float constants[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            constants[4 * r + c] = float(m[r][c]);

    // Window-space triangles, wound counter-clockwise as seen (front faces).
    struct Screen {
        std::array<std::array<double, 3>, 3> v;
    };
    std::vector<Screen> screen;
    std::vector<MeshVertex> vertices;
    for (const Surface& s : surfaces) {
        Screen t;
        for (int i = 0; i < 3; ++i) {
            const std::array<double, 3> ndc = Project(s.corners[i], m);
            // Viewport transform with y flipped, giving the window coordinates the rasterizer
            // uses. The wall corner (-3, -2.5, 6) lands at about x 7.36, y 20.64 on the 32 x 24
            // target.
            t.v[i] = {(ndc[0] + 1) * kWidth / 2, (1 - ndc[1]) * kHeight / 2, ndc[2]};
        }
        std::array<int, 3> order{0, 1, 2};
        // Twice the signed area in window space, with x to the right and y down.
        const double area = (t.v[1][0] - t.v[0][0]) * (t.v[2][1] - t.v[0][1]) -
                            (t.v[2][0] - t.v[0][0]) * (t.v[1][1] - t.v[0][1]);
        if (area > 0) // clockwise on a y-down target
            std::swap(order[1], order[2]);
        // Only the uploaded vertex order changes. screen keeps the unswapped corners, and the
        // coverage check below works with either winding.
        for (int i : order) {
            MeshVertex v{};
            std::copy(s.corners[i].begin(), s.corners[i].end(), v.position);
            std::copy(s.texCoord.begin(), s.texCoord.end(), v.texCoord);
            std::copy(s.normal.begin(), s.normal.end(), v.normal);
            // A fixed unit tangent and bitangent for every vertex.
            v.tangent[0] = 1;
            v.bitangent[1] = 1;
            vertices.push_back(v);
        }
        screen.push_back(t);
    }
    ComPtr<ID3D12Resource> vertexBuffer = Upload(vertices);
    // The constant buffer stays in the upload heap and is bound by its GPU address.
    ComPtr<ID3D12Resource> cameraConstant = Upload(constants, sizeof(constants));

    // The first target is written through an sRGB view, so the shader's linear colour is encoded
    // on write. Its storage is TYPELESS so that such a view can be created.
    const DXGI_FORMAT formats[3] = {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R16G16B16A16_SNORM,
                                    DXGI_FORMAT_R16G16_UNORM};
    const DXGI_FORMAT storage[3] = {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R16G16B16A16_SNORM,
                                    DXGI_FORMAT_R16G16_UNORM};
    ComPtr<ID3D12Resource> targets[3];
    for (int i = 0; i < 3; ++i) {
        targets[i] = Texture(storage[i], kWidth, kHeight, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        D3D12_RENDER_TARGET_VIEW_DESC rtv{formats[i], D3D12_RTV_DIMENSION_TEXTURE2D};
        device->CreateRenderTargetView(targets[i].Get(), &rtv, Cpu(rtvs.Get(), i));
    }
    D3D12_CLEAR_VALUE depthClear{DXGI_FORMAT_D32_FLOAT};
    // R32_TYPELESS storage behind a D32_FLOAT depth view; the clear value uses the view format.
    ComPtr<ID3D12Resource> depth =
        Texture(DXGI_FORMAT_R32_TYPELESS, kWidth, kHeight, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, &depthClear);
    D3D12_DEPTH_STENCIL_VIEW_DESC dsvDesc{DXGI_FORMAT_D32_FLOAT, D3D12_DSV_DIMENSION_TEXTURE2D};
    device->CreateDepthStencilView(depth.Get(), &dsvDesc, Cpu(dsvs.Get(), 0));

    const D3D12_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"TANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
        {"BITANGENT", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
         D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
    };
    ComPtr<ID3D12RootSignature> signature =
        RootSignature({RootView(D3D12_ROOT_PARAMETER_TYPE_CBV, 0, D3D12_SHADER_VISIBILITY_VERTEX)}, {},
                      D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    // Pre-pass: the depth vertex shader, no pixel shader and no targets, with depth written under
    // GREATER_EQUAL and back faces culled.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc =
        PipelineDesc(signature.Get(), Bytecode(g_pSceneDepthVS), {}, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_D32_FLOAT);
    desc.InputLayout = {layout, UINT(std::size(layout))};
    desc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
    ComPtr<ID3D12PipelineState> depthPass = Graphics(desc);
    // The G-buffer pass reuses the same description with another vertex shader, three targets, no
    // depth writes and an EQUAL test. Only pixels whose depth matches the pre-pass exactly get
    // shaded.
    desc.VS = Bytecode(g_pSceneModelVS);
    desc.PS = Bytecode(g_pThreeTargetsPS);
    desc.NumRenderTargets = 3;
    std::copy(std::begin(formats), std::end(formats), desc.RTVFormats);
    desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ZERO;
    desc.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_EQUAL;
    // A zeroed blend state leaves IndependentBlendEnable FALSE, so RenderTarget[0] applies to all
    // three targets. With BlendEnable FALSE its factors go unused, and the write mask passes every
    // channel.
    desc.BlendState = D3D12_BLEND_DESC{};
    desc.BlendState.RenderTarget[0] = {FALSE,
                                       FALSE,
                                       D3D12_BLEND_SRC_ALPHA,
                                       D3D12_BLEND_INV_SRC_ALPHA,
                                       D3D12_BLEND_OP_ADD,
                                       D3D12_BLEND_ONE,
                                       D3D12_BLEND_INV_SRC_ALPHA,
                                       D3D12_BLEND_OP_ADD,
                                       D3D12_LOGIC_OP_NOOP,
                                       D3D12_COLOR_WRITE_ENABLE_ALL};
    ComPtr<ID3D12PipelineState> gbufferPass = Graphics(desc);
    ASSERT_TRUE(depthPass && gbufferPass);

    Run([&](ID3D12GraphicsCommandList* list) {
        const float clear[4] = {0, 0, 0, 0};
        D3D12_CPU_DESCRIPTOR_HANDLE rtv[3] = {Cpu(rtvs.Get(), 0), Cpu(rtvs.Get(), 1), Cpu(rtvs.Get(), 2)};
        D3D12_CPU_DESCRIPTOR_HANDLE dsv = Cpu(dsvs.Get(), 0);
        for (const D3D12_CPU_DESCRIPTOR_HANDLE& h : rtv)
            list->ClearRenderTargetView(h, clear, 0, nullptr);
        // Cleared to 0, so any front face passes the pre-pass.
        list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 0.0f, 0, 0, nullptr);
        list->SetGraphicsRootSignature(signature.Get());
        list->SetGraphicsRootConstantBufferView(0, cameraConstant->GetGPUVirtualAddress());
        SetTargetArea(list, kWidth, kHeight);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        D3D12_VERTEX_BUFFER_VIEW vbv = VertexView(vertexBuffer.Get(), sizeof(MeshVertex));
        list->IASetVertexBuffers(0, 1, &vbv);
        // The pre-pass binds no render targets, matching its pipeline's zero target count; the
        // G-buffer pass then binds all three with the same depth buffer.
        list->OMSetRenderTargets(0, nullptr, FALSE, &dsv);
        list->SetPipelineState(depthPass.Get());
        list->DrawInstanced(UINT(vertices.size()), 1, 0, 0);
        list->OMSetRenderTargets(3, rtv, FALSE, &dsv);
        list->SetPipelineState(gbufferPass.Get());
        list->DrawInstanced(UINT(vertices.size()), 1, 0, 0);
    });

    const std::vector<uint32_t> color = ReadTexture<uint32_t>(targets[0].Get());
    const std::vector<std::array<int16_t, 4>> normal = ReadTexture<std::array<int16_t, 4>>(targets[1].Get());
    const std::vector<std::array<uint16_t, 2>> material = ReadTexture<std::array<uint16_t, 2>>(targets[2].Get());
    int covered[2] = {0, 0};
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) {
            // The nearest surface (greatest depth) whose triangle holds the
            // pixel centre; pixels within a hair of an edge are left out.
            std::optional<size_t> nearest;
            double nearestDepth = -1;
            bool ambiguous = false;
            for (size_t t = 0; t < screen.size(); ++t) {
                const auto& v = screen[t].v;
                // Sample at the pixel centre.
                const double px = x + 0.5, py = y + 0.5;
                double w[3];
                const double area = (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[2][0] - v[0][0]) * (v[1][1] - v[0][1]);
                for (int i = 0; i < 3; ++i) {
                    const auto& a = v[(i + 1) % 3];
                    const auto& b = v[(i + 2) % 3];
                    // w[i] is the barycentric weight of vertex i: the edge function of the
                    // opposite edge divided by the full area. The sign of the winding cancels, so
                    // a pixel is inside when all three weights are non-negative.
                    w[i] = ((b[0] - a[0]) * (py - a[1]) - (px - a[0]) * (b[1] - a[1])) / area;
                    const double edge = std::hypot(b[0] - a[0], b[1] - a[1]);
                    // w[i] x area / edge is the distance in pixels from the pixel centre to the
                    // line through that edge. The check runs on the whole line and for every
                    // triangle, even one that does not hold the pixel, so any pixel within 0.02 of
                    // such a line is skipped altogether.
                    ambiguous = ambiguous || std::abs(w[i] * area / edge) < 0.02;
                }
                if (w[0] < 0 || w[1] < 0 || w[2] < 0)
                    continue;
                // Window-space depth is interpolated linearly, as the rasterizer does. Under
                // reversed depth the greatest z is the nearest surface.
                const double z = w[0] * v[0][2] + w[1] * v[1][2] + w[2] * v[2][2];
                if (z > nearestDepth) {
                    nearestDepth = z;
                    nearest = t;
                }
            }
            if (ambiguous)
                continue;
            const size_t i = y * kWidth + x;
            // Uncovered pixels keep the clear colour 0; only the first target is checked there.
            if (!nearest) {
                ASSERT_EQ(color[i], 0u) << x << "," << y;
                continue;
            }
            const Surface& s = surfaces[*nearest];
            // Index 0 counts both wall triangles, and index 1 counts the tilted triangle.
            ++covered[*nearest == 2];
            // Red and green are expected to be the texture coordinate and blue linear 0.25, each
            // sRGB-encoded by the target view. The wall's (0.2, 0.4) gives 124 and 170, and blue
            // gives 137; each channel may be off by 1.
            const uint32_t expected = Rgba(uint32_t(std::lround(255 * SrgbEncode(s.texCoord[0]))),
                                           uint32_t(std::lround(255 * SrgbEncode(s.texCoord[1]))),
                                           uint32_t(std::lround(255 * SrgbEncode(0.25))), 255);
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(int((color[i] >> (8 * c)) & 0xFF), int((expected >> (8 * c)) & 0xFF), 1)
                    << "colour channel " << c << " at " << x << "," << y;
            // The normal target is SNORM16, so x and y scale by 32767: the wall's 0.6 gives about
            // 19660.
            ASSERT_NEAR(normal[i][0], s.normal[0] * 32767.0, 1.0) << "normal x at " << x << "," << y;
            ASSERT_NEAR(normal[i][1], s.normal[1] * 32767.0, 1.0) << "normal y at " << x << "," << y;
            // The third target is UNORM16 and holds normal z at 65535 scale, so 0.8 gives 52428,
            // with 0 in its second channel.
            ASSERT_NEAR(material[i][0], s.normal[2] * 65535.0, 1.0) << "material at " << x << "," << y;
            ASSERT_EQ(material[i][1], 0) << "material at " << x << "," << y;
        }
    // The wall's projection spans about x 7.4 to 26.6 and y 4.6 to 20.6, some 307 pixels with part
    // of it behind the triangle. The bound is a quarter of the target, 192 pixels.
    EXPECT_GT(covered[0], int(kWidth * kHeight / 4)) << "the wall";
    EXPECT_GT(covered[1], 40) << "the triangle in front of it";
}
