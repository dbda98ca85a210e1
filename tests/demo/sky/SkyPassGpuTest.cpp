// The sky pass on the Direct3D 12 layer over lavapipe with the Vulkan
// validation layer on (any message fails). The sky is drawn into a small
// "Main Color Buffer" from a cube map whose six faces carry distinct linear
// gradients, read back and compared with a CPU reference: the pixel's ray
// from the inverse view-projection, its point on the icosphere, the cube
// face and bilinear lookup along that point.
#include <d3d12.h>
#include <d3dx12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "DdsBuilder.h"
#include "GpuTestDevice.h"
#include "MathReference.h"
#include "SmallFloat.h"
#include "demo/FrameConstants.h"
#include "demo/SkyPass.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/Camera.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/TextureManager.h"

namespace {

using namespace DirectX;
using Microsoft::WRL::ComPtr;

constexpr uint32_t kWidth = 24;
constexpr uint32_t kHeight = 20;
constexpr uint32_t kFaceSize = 8;
constexpr float kSceneLength = 10.0f; // sphere radius 200
constexpr double kSphereRadius = 200.0;
constexpr wchar_t kCubeName[] = L"sky/gradient_cube.dds";

// ---------------------------------------------------------------------------
// The cube: texel (i, j) of face f is (Rf + 16 i, Gf + 16 j, Bf) / 255, so a
// bilinear sample inside the face is the same linear function of the texel
// coordinates, and blue alone tells the faces apart.

struct FaceBase {
    double r, g, b;
};

FaceBase FaceColor(int face) { return {10.0 * face, 100.0 - 10.0 * face, 40.0 * (face + 1)}; }

std::vector<uint8_t> CubeFileBytes()
{
    dds::File file = dds::Legacy(kFaceSize, kFaceSize, 1, dds::Rgba8(), 6 * kFaceSize * kFaceSize * 4);
    file.header.caps = 0x1000 | 0x8;
    file.header.caps2 = dds::kCaps2Cube | dds::kCaps2AllFaces;
    uint8_t* texel = file.pixels.data();
    for (int face = 0; face < 6; ++face)
        for (uint32_t j = 0; j < kFaceSize; ++j)
            for (uint32_t i = 0; i < kFaceSize; ++i, texel += 4) {
                const FaceBase base = FaceColor(face);
                texel[0] = uint8_t(base.r + 16 * i);
                texel[1] = uint8_t(base.g + 16 * j);
                texel[2] = uint8_t(base.b);
                texel[3] = 255;
            }
    return file.Bytes();
}

// ---------------------------------------------------------------------------
// CPU reference

struct Vec3 {
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalize(Vec3 a) { return a * (1.0 / std::sqrt(Dot(a, a))); }

struct Rgb {
    double c[3];
};

// The cube lookup of Direct3D and Vulkan: the major axis picks the face, the
// other two give (s, t) with t growing down the face. Empty when the sample
// would come within `margin` texels of bilinear's reach across an edge.
std::optional<Rgb> CubeLookup(Vec3 d, double margin = 0.1)
{
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int face;
    double sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = d.x > 0 ? 0 : 1;
        sc = d.x > 0 ? -d.z : d.z;
        tc = -d.y;
        ma = ax;
    } else if (ay >= az) {
        face = d.y > 0 ? 2 : 3;
        sc = d.x;
        tc = d.y > 0 ? d.z : -d.z;
        ma = ay;
    } else {
        face = d.z > 0 ? 4 : 5;
        sc = d.z > 0 ? d.x : -d.x;
        tc = -d.y;
        ma = az;
    }
    const double x = (sc / ma + 1.0) * 0.5 * kFaceSize - 0.5;
    const double y = (tc / ma + 1.0) * 0.5 * kFaceSize - 0.5;
    const double last = kFaceSize - 1.0;
    if (x < margin || y < margin || x > last - margin || y > last - margin)
        return std::nullopt;
    const FaceBase base = FaceColor(face);
    return Rgb{{(base.r + 16.0 * x) / 255.0, (base.g + 16.0 * y) / 255.0, base.b / 255.0}};
}

using mathref::Mat4;

Vec3 Unproject(const Mat4& inverse, double ndcX, double ndcY, double ndcZ)
{
    const mathref::Vec4 q = mathref::Mul(mathref::Vec4{ndcX, ndcY, ndcZ, 1.0}, inverse);
    return {q[0] / q[3], q[1] / q[3], q[2] / q[3]};
}

// The sky's icosphere: the icosahedron with poles on y and two rings
// of five at y = ±1/√5 (the upper starting on +x, the lower turned by 36°),
// each face split at its edge midpoints pushed out to the unit sphere.
std::vector<std::array<Vec3, 3>> Icosphere()
{
    const double pi = std::acos(-1.0);
    const double y = 1.0 / std::sqrt(5.0), r = 2.0 / std::sqrt(5.0);
    Vec3 upper[5], lower[5];
    for (int k = 0; k < 5; ++k) {
        const double a = 2.0 * pi * k / 5.0, b = a + pi / 5.0;
        upper[k] = {r * std::cos(a), y, r * std::sin(a)};
        lower[k] = {r * std::cos(b), -y, r * std::sin(b)};
    }
    const Vec3 top = {0, 1, 0}, bottom = {0, -1, 0};
    std::vector<std::array<Vec3, 3>> faces;
    for (int k = 0; k < 5; ++k) {
        const int n = (k + 1) % 5;
        faces.push_back({top, upper[k], upper[n]});
        faces.push_back({upper[k], upper[n], lower[k]});
        faces.push_back({lower[k], lower[n], upper[n]});
        faces.push_back({bottom, lower[k], lower[n]});
    }
    std::vector<std::array<Vec3, 3>> triangles;
    auto mid = [](Vec3 a, Vec3 b) { return Normalize((a + b) * 0.5); };
    for (const auto& [a, b, c] : faces) {
        const Vec3 ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
        triangles.push_back({a, ab, ca});
        triangles.push_back({ab, b, bc});
        triangles.push_back({ca, bc, c});
        triangles.push_back({ab, bc, ca});
    }
    return triangles;
}

// Where a ray from inside leaves the sphere of the given radius.
Vec3 SpherePoint(Vec3 origin, Vec3 direction, double radius)
{
    static const std::vector<std::array<Vec3, 3>> triangles = Icosphere();
    double nearest = INFINITY;
    for (const auto& tri : triangles) {
        const Vec3 a = tri[0] * radius, e1 = tri[1] * radius - a, e2 = tri[2] * radius - a;
        const Vec3 p = Cross(direction, e2);
        const double det = Dot(e1, p);
        if (std::fabs(det) < 1e-12)
            continue;
        const Vec3 s = origin - a;
        const double u = Dot(s, p) / det;
        const Vec3 q = Cross(s, e1);
        const double v = Dot(direction, q) / det;
        const double t = Dot(e2, q) / det;
        if (u >= -1e-9 && v >= -1e-9 && u + v <= 1.0 + 1e-9 && t > 0.0 && t < nearest)
            nearest = t;
    }
    return origin + direction * nearest;
}

// ---------------------------------------------------------------------------
// Read-back of the R11G11B10 target

Rgb DecodeR11G11B10(uint32_t packed)
{
    return {{DecodeSmallFloat(packed & 0x7FF, 6), DecodeSmallFloat((packed >> 11) & 0x7FF, 6),
             DecodeSmallFloat(packed >> 22, 5)}};
}

std::vector<Rgb> ReadMainColor()
{
    const std::vector<uint8_t> bytes = gputest::ReadBackTexture(RenderTargets::MainColorBuffer, sizeof(uint32_t));
    std::vector<Rgb> pixels;
    for (size_t at = 0; at + sizeof(uint32_t) <= bytes.size(); at += sizeof(uint32_t)) {
        uint32_t packed = 0;
        std::memcpy(&packed, bytes.data() + at, sizeof(packed));
        pixels.push_back(DecodeR11G11B10(packed));
    }
    return pixels;
}

// ---------------------------------------------------------------------------
// Device

std::filesystem::path s_TextureRoot;

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class GpuEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gputest::StartDevice();
        if (Graphics::Device == nullptr)
            return;
        CommonStates::Initialize();
        RenderTargets::MainColorBuffer.Create(L"Main Color Buffer", kWidth, kHeight, 1, RenderTargets::HdrColorFormat);
        RenderTargets::SceneDepthBuffer.Create(L"Scene Depth Buffer", kWidth, kHeight, DXGI_FORMAT_D32_FLOAT);
        SkyPass::Initialize();

        s_TextureRoot = std::filesystem::temp_directory_path() / ("corvadel-sky-" + std::to_string(::getpid()));
        WriteFile(s_TextureRoot / kCubeName, CubeFileBytes());
        const std::wstring root = (s_TextureRoot / "").wstring();
        TextureManager::Initialize(root);
    }

    void TearDown() override
    {
        // The sky's stand-in cube is its own, not the texture manager's.
        SkyPass::Shutdown();
        gputest::StopDevice();
        std::filesystem::remove_all(s_TextureRoot);
    }
};

[[maybe_unused]] ::testing::Environment* const g_GpuEnvironment =
    ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

struct View {
    XMFLOAT3 eye;
    XMFLOAT3 forward;
    XMFLOAT3 up;
    float verticalFov;
};

XMMATRIX ViewProjection(const View& view)
{
    const XMMATRIX look =
        XMMatrixLookToRH(XMLoadFloat3(&view.eye), XMLoadFloat3(&view.forward), XMLoadFloat3(&view.up));
    // Reversed depth: the far plane maps to 0.
    const XMMATRIX projection = XMMatrixPerspectiveFovRH(view.verticalFov, float(kWidth) / kHeight, 1000.0f, 1.0f);
    return XMMatrixMultiply(look, projection);
}

// What the reference needs of a camera.
struct Shot {
    XMMATRIX viewProjection;
    Vec3 eye;
};

Shot ShotOf(const View& view) { return {ViewProjection(view), {view.eye.x, view.eye.y, view.eye.z}}; }

// The sphere point seen through pixel (x, y) of a full-target viewport.
Vec3 PixelSpherePoint(const Shot& shot, uint32_t x, uint32_t y)
{
    const Mat4 inverse = mathref::Inverse(mathref::FromXM(shot.viewProjection));
    const double ndcX = (x + 0.5) / kWidth * 2.0 - 1.0;
    const double ndcY = 1.0 - (y + 0.5) / kHeight * 2.0;
    const Vec3 ray = Unproject(inverse, ndcX, ndcY, 0.5) - shot.eye;
    return SpherePoint(shot.eye, ray, kSphereRadius);
}

class SkyPassGpuTest : public gputest::DeviceTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        m_Cube = TextureManager::LoadDdsTexture(kCubeName, false);
        ASSERT_TRUE(m_Cube->IsValid());
    }

    using RenderCall = std::function<void(GraphicsRecorder&, const WorldConstant&)>;

    std::vector<Rgb> Draw(const View& view, const ManagedTexture* sky, const D3D12_RECT* covered = nullptr,
                          const D3D12_RECT* scissor = nullptr, float sceneLength = kSceneLength)
    {
        const RenderCall render = [&](GraphicsRecorder& recorder, const WorldConstant& world) {
            SkyPass::Render(recorder, ViewProjection(view), sky, world);
        };
        return Draw(render, covered, scissor, sceneLength);
    }

    // Clears colour to 0 and depth to 0 (to 0.5 inside `covered`, as scene
    // geometry would), then draws the sky under a full viewport and `scissor`.
    std::vector<Rgb> Draw(const RenderCall& render, const D3D12_RECT* covered, const D3D12_RECT* scissor,
                          float sceneLength = kSceneLength)
    {
        ColorBuffer& color = RenderTargets::MainColorBuffer;
        DepthBuffer& depth = RenderTargets::SceneDepthBuffer;
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Sky Test");
        recorder.Transition(color, D3D12_RESOURCE_STATE_RENDER_TARGET);
        recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_WRITE, true);
        recorder.ClearColor(color);
        recorder.ClearDepth(depth);
        if (covered)
            recorder.GetCommandList()->ClearDepthStencilView(depth.GetDsv(), D3D12_CLEAR_FLAG_DEPTH, 0.5f, 0, 1,
                                                             covered);
        recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_READ, true);
        const D3D12_VIEWPORT viewport = {0.0f, 0.0f, float(kWidth), float(kHeight), 0.0f, 1.0f};
        const D3D12_RECT full = {0, 0, LONG(kWidth), LONG(kHeight)};
        recorder.SetViewportAndScissor(viewport, scissor ? *scissor : full);

        WorldConstant world = {};
        world.g_scene_lengh = sceneLength;
        render(recorder, world);
        recorder.Finish(true);
        return ReadMainColor();
    }

    const Rgb& At(const std::vector<Rgb>& image, uint32_t x, uint32_t y) { return image[size_t(y) * kWidth + x]; }

    // R11G11B10 keeps 6 (red, green) and 5 (blue) mantissa bits.
    static bool Near(const Rgb& actual, const Rgb& expected)
    {
        const double relative[3] = {1.0 / 32, 1.0 / 32, 1.0 / 16};
        for (int c = 0; c < 3; ++c)
            if (std::fabs(actual.c[c] - expected.c[c]) > expected.c[c] * relative[c] + 0.004)
                return false;
        return true;
    }

    // Every pixel is sky (blue never falls below the first face's), and each
    // one the reference can place matches it; returns how many it placed.
    int ExpectSkyMatches(const Shot& shot, const std::vector<Rgb>& image)
    {
        int compared = 0, reported = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const Rgb& actual = At(image, x, y);
                EXPECT_GT(actual.c[2], 0.1) << "no sky at (" << x << ", " << y << ")";
                const std::optional<Rgb> expected = CubeLookup(PixelSpherePoint(shot, x, y));
                if (!expected)
                    continue;
                ++compared;
                if (!Near(actual, *expected) && reported++ < 8)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << actual.c[0] << ", " << actual.c[1] << ", "
                                  << actual.c[2] << " instead of " << expected->c[0] << ", " << expected->c[1]
                                  << ", " << expected->c[2];
            }
        return compared;
    }

    ManagedTexture* m_Cube = nullptr;
};

TEST_F(SkyPassGpuTest, RootSignatureAndPipeline)
{
    const ShaderRootSignature& signature = SkyPass::SkyRootSignature;
    ASSERT_NE(signature.GetSignature(), nullptr);
    ASSERT_EQ(signature.GetParameterCount(), 3u);
    ASSERT_EQ(signature.GetStaticSamplersAdded(), 2u);
    for (int i : {0, 1}) {
        const D3D12_ROOT_PARAMETER& p = signature[i].Parameter();
        EXPECT_EQ(p.ParameterType, D3D12_ROOT_PARAMETER_TYPE_CBV) << i;
        EXPECT_EQ(p.Descriptor.ShaderRegister, i == 0 ? 0u : 2u);
        EXPECT_EQ(p.ShaderVisibility, D3D12_SHADER_VISIBILITY_VERTEX);
    }
    EXPECT_EQ(signature.GetDescriptorTableBitmap(), 0b100u);
    EXPECT_EQ(signature.GetDescriptorTableSizes()[2], 1u);
    const D3D12_ROOT_PARAMETER& table = signature[2].Parameter();
    EXPECT_EQ(table.ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
    EXPECT_EQ(table.DescriptorTable.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(table.DescriptorTable.pDescriptorRanges[0].BaseShaderRegister, 0u);
    const D3D12_STATIC_SAMPLER_DESC* samplers = signature.GetStaticSamplers();
    EXPECT_EQ(samplers[0].ShaderRegister, 0u);
    EXPECT_EQ(samplers[0].Filter, CommonStates::LinearClampSampler.Filter);
    EXPECT_EQ(samplers[0].AddressU, CommonStates::LinearClampSampler.AddressU);
    EXPECT_EQ(samplers[1].ShaderRegister, 1u);
    EXPECT_EQ(samplers[1].AddressU, CommonStates::LinearBorderSampler.AddressU);
    EXPECT_EQ(samplers[1].ShaderVisibility, D3D12_SHADER_VISIBILITY_ALL);

    const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc = SkyPass::SkyPipeline.GetDesc();
    EXPECT_NE(SkyPass::SkyPipeline.GetPipelineStateObject(), nullptr);
    EXPECT_EQ(desc.pRootSignature, signature.GetSignature());
    EXPECT_EQ(std::memcmp(&desc.RasterizerState, &CommonStates::DefaultRaster, sizeof(desc.RasterizerState)), 0);
    EXPECT_EQ(std::memcmp(&desc.BlendState, &CommonStates::OpaqueBlend, sizeof(desc.BlendState)), 0);
    EXPECT_EQ(std::memcmp(&desc.DepthStencilState, &CommonStates::DepthReadWrite, sizeof(desc.DepthStencilState)),
              0);
    EXPECT_EQ(desc.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
    EXPECT_EQ(desc.InputLayout.NumElements, 0u);
    EXPECT_EQ(desc.NumRenderTargets, 1u);
    EXPECT_EQ(desc.RTVFormats[0], RenderTargets::HdrColorFormat);
    EXPECT_EQ(desc.DSVFormat, DXGI_FORMAT_D32_FLOAT);
    EXPECT_EQ(desc.SampleDesc.Count, 1u);
}

// From the origin the sphere point lies on the view ray, whatever the facets
// and the radius: a sphere beyond the far plane still lands on it. The six
// axis views cover every direction, so a missing or inward-culled triangle
// leaves an unfilled pixel; the oblique views cross face edges.
TEST_F(SkyPassGpuTest, FromTheOriginTheSkyIsTheCubeAlongTheViewRay)
{
    const float quarter = XM_PIDIV2;
    const View views[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, quarter},      {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, quarter},
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, quarter},      {{0, 0, 0}, {0, -1, 0}, {0, 0, 1}, quarter},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, quarter},      {{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, quarter},
        {{0, 0, 0}, {0.6f, 0.5f, -0.62f}, {0, 1, 0}, 1.2f}, {{0, 0, 0}, {-0.3f, -0.8f, 0.5f}, {1, 0, 0}, 0.9f},
    };
    for (const View& view : views) {
        SCOPED_TRACE(testing::Message() << "forward " << view.forward.x << ", " << view.forward.y << ", "
                                        << view.forward.z);
        EXPECT_GT(ExpectSkyMatches(ShotOf(view), Draw(view, m_Cube)), int(kWidth * kHeight / 3));
        // Radius 2000, twice the far clip.
        const std::vector<Rgb> wide = Draw(view, m_Cube, nullptr, nullptr, 100.0f);
        EXPECT_GT(ExpectSkyMatches(ShotOf(view), wide), int(kWidth * kHeight / 3));
    }
}

// Directions are measured from the world origin, not from the eye: an eye
// away from the centre sees the point where its ray meets the icosphere.
TEST_F(SkyPassGpuTest, AwayFromTheOriginTheDirectionIsTheSpherePoint)
{
    const View views[] = {
        {{60, -20, 45}, {1, 0.1f, 0.2f}, {0, 1, 0}, 1.0f},
        {{-90, 50, -30}, {-0.2f, 0.3f, -1}, {0, 1, 0}, 1.4f},
    };
    for (const View& view : views) {
        SCOPED_TRACE(testing::Message() << "eye " << view.eye.x << ", " << view.eye.y << ", " << view.eye.z);
        const std::vector<Rgb> image = Draw(view, m_Cube);
        EXPECT_GT(ExpectSkyMatches(ShotOf(view), image), int(kWidth * kHeight / 3));

        // The eye's own ray would give other colours: the test can tell.
        int differing = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const Vec3 point = PixelSpherePoint(ShotOf(view), x, y);
                const std::optional<Rgb> fromEye = CubeLookup(point - Vec3{view.eye.x, view.eye.y, view.eye.z});
                differing += fromEye && !Near(At(image, x, y), *fromEye);
            }
        EXPECT_GT(differing, int(kWidth * kHeight / 4));
    }
}

// The scene camera's view-projection and sky texture are what the pass draws
// with: its own reversed-depth projection, set up as the scene sets it.
TEST_F(SkyPassGpuTest, TheCameraGivesTheMatrixAndTheSky)
{
    const Vec3 eye = {-40.0, 25.0, 70.0};
    PerspectiveCamera camera;
    camera.SetFOV(1.1f);
    camera.SetAspectRatio(float(kHeight) / kWidth);
    camera.SetZRange(1.0f, 1000.0f);
    camera.UpdateProjection();
    camera.SetPosition(XMVectorSet(float(eye.x), float(eye.y), float(eye.z), 1.0f));
    camera.LookAlong(XMVectorSet(0.5f, -0.3f, -0.8f, 0.0f), XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f));
    camera.Update();
    camera.SkyTexture = m_Cube;

    const RenderCall render = [&](GraphicsRecorder& recorder, const WorldConstant& world) {
        SkyPass::Render(recorder, camera, world);
    };
    const std::vector<Rgb> image = Draw(render, nullptr, nullptr);
    EXPECT_GT(ExpectSkyMatches({camera.GetViewProjMatrix(), eye}, image), int(kWidth * kHeight / 3));

    camera.SkyTexture = nullptr;
    const std::vector<Rgb> fallback = Draw(render, nullptr, nullptr);
    EXPECT_TRUE(Near(At(fallback, kWidth / 2, kHeight / 2), Rgb{{1.0, 0.0, 1.0}}));
}

// Pixels where geometry set depth keep their colour, and so do pixels
// outside the scissor the caller set; the others take the sky.
TEST_F(SkyPassGpuTest, CoveredPixelsAndPixelsOutsideTheScissorKeepTheirColour)
{
    const View view = {{0, 0, 0}, {0.2f, 0.1f, -1}, {0, 1, 0}, 1.0f};
    const D3D12_RECT covered = {3, 2, 11, 9};
    const D3D12_RECT scissor = {0, 0, LONG(kWidth) - 5, LONG(kHeight) - 4};
    const std::vector<Rgb> image = Draw(view, m_Cube, &covered, &scissor);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const bool inCovered = LONG(x) >= covered.left && LONG(x) < covered.right && LONG(y) >= covered.top &&
                                   LONG(y) < covered.bottom;
            const bool inScissor = LONG(x) < scissor.right && LONG(y) < scissor.bottom;
            const Rgb& actual = At(image, x, y);
            if (inCovered || !inScissor) {
                EXPECT_EQ(actual.c[0] + actual.c[1] + actual.c[2], 0.0) << "(" << x << ", " << y << ")";
                continue;
            }
            EXPECT_GT(actual.c[2], 0.1) << "(" << x << ", " << y << ")";
            const std::optional<Rgb> expected = CubeLookup(PixelSpherePoint(ShotOf(view), x, y));
            if (expected) {
                EXPECT_TRUE(Near(actual, *expected)) << "(" << x << ", " << y << ")";
            }
        }
}

// A sky that is missing, failed to load (the manager's 2-D magenta) or is
// not a cube shows a magenta cube, with nothing for the validation layer to
// report.
TEST_F(SkyPassGpuTest, AMissingOrNonCubeSkyShowsMagenta)
{
    ManagedTexture* failed = TextureManager::LoadDdsTexture(L"sky/no_such_sky.dds", false);
    ASSERT_FALSE(failed->IsValid());
    ManagedTexture* flat = TextureManager::GetDefaultBlackTexture();
    ASSERT_TRUE(flat->IsValid());
    EXPECT_TRUE(SkyPass::IsUsableCube(m_Cube));
    const struct {
        const char* what;
        const ManagedTexture* sky;
    } cases[] = {{"none", nullptr}, {"failed load", failed}, {"2-D texture", flat}};
    const View view = {{0, 0, 0}, {0.3f, -0.2f, 1}, {0, 1, 0}, 1.2f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(SkyPass::IsUsableCube(c.sky));
        const std::vector<Rgb> image = Draw(view, c.sky);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const Rgb& actual = At(image, x, y);
                ASSERT_TRUE(Near(actual, Rgb{{1.0, 0.0, 1.0}}))
                    << "(" << x << ", " << y << "): " << actual.c[0] << ", " << actual.c[1] << ", " << actual.c[2];
            }
    }
}

} // namespace
