// The scene shaders on the Direct3D 12 layer over lavapipe with the Vulkan
// validation layer on (any message fails). A quad is drawn the way the render
// paths draw the scene: a depth pre-pass, then the Forward+, Forward,
// G-buffer plus deferred lighting, or tile-count pass with depth test equal,
// through a root signature laid out as the application's with its registers
// and samplers. The colour lands in a float target, is read back and is
// compared at every pixel with a CPU reference of the light response, kept
// apart from the shaders: ambient times occlusion, the sun with its nine-tap
// comparison filter, point and cone lights with their attenuation, cone
// factor and shadow, and the walk of a tile's light list.
#include <d3d12.h>
#include <d3dx12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CompiledShaders/CutoutPS.h"
#include "CompiledShaders/DeferredLightingPS.h"
#include "CompiledShaders/DepthVS.h"
#include "CompiledShaders/ForwardPS.h"
#include "CompiledShaders/ForwardPlusPS.h"
#include "CompiledShaders/GBufferPS.h"
#include "CompiledShaders/ModelVS.h"
#include "CompiledShaders/ScreenQuadVS.h"
#include "CompiledShaders/TileCountPS.h"
#include "GpuTestDevice.h"
#include "MathReference.h"
#include "demo/FrameConstants.h"
#include "demo/LightManager.h"
#include "demo/SceneShaders.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/ShadowBuffer.h"
#include "engine/resources/Texture.h"

namespace {

using namespace DirectX;
using Microsoft::WRL::ComPtr;
namespace SS = SceneShaders;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 32;
constexpr uint32_t kTileDim = 16;
constexpr uint32_t kTilesX = kWidth / kTileDim;
constexpr uint32_t kTilesY = kHeight / kTileDim;
// More tiles than the screen has, all holding lights: a walk that ran past
// its own tile would find them.
constexpr uint32_t kGridTiles = 16;
constexpr uint32_t kTileWords = SS::kLightGridTileBytes / 4;
constexpr uint32_t kSunShadowSize = 64;
constexpr uint32_t kLightShadowSize = 16;
constexpr uint32_t kLightSlices = 8;
constexpr DXGI_FORMAT kColorFormat = DXGI_FORMAT_R32G32B32A32_FLOAT;
// Where nothing was drawn.
constexpr float kUndrawn = -1.0f;
// The device's float arithmetic against the reference's doubles.
constexpr double kRelativeTolerance = 1e-3;
// How far a device's filter weights may stray: 8 sub-texel bits, as most
// hardware has (lavapipe weighs exactly).
constexpr double kFilterMargin = 1.0 / 256;

// ---------------------------------------------------------------------------
// Double-precision helpers

struct Vec3 {
    double x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
Vec3 Normalize(Vec3 a) { return a * (1.0 / Length(a)); }
double Saturate(double v) { return std::clamp(v, 0.0, 1.0); }
Vec3 Of(const XMFLOAT3& v) { return {v.x, v.y, v.z}; }
Vec3 Of(const XMFLOAT4& v) { return {v.x, v.y, v.z}; }
XMFLOAT3 Float3(Vec3 v) { return {float(v.x), float(v.y), float(v.z)}; }
XMFLOAT3 Unit(Vec3 v) { return Float3(Normalize(v)); }

using mathref::FromFloat4x4;
using mathref::Inverse;
using mathref::Mat4;
using mathref::ToFloat4x4;

XMFLOAT4X4 Rows(std::array<std::array<float, 4>, 4> rows)
{
    XMFLOAT4X4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = rows[r][c];
    return out;
}

// The row vector (p, w) times m.
std::array<double, 4> Transform(const Mat4& m, Vec3 p, double w = 1.0)
{
    return mathref::Mul(mathref::Vec4{p.x, p.y, p.z, w}, m);
}

Vec3 Xyz(const std::array<double, 4>& v) { return {v[0], v[1], v[2]}; }

// ---------------------------------------------------------------------------
// The test scene: a quad in the plane z = 0 with constant vertex attributes
// and 1x1 material textures, the camera, the frame constants, the shadow
// maps, the light buffer and the light grid.

struct Rect {
    uint32_t x0, y0, x1, y1;
};

// A shadow map as the test fills it: one clear value, then rectangles.
struct ShadowPlan {
    float base = 0.0f;
    std::vector<std::pair<Rect, float>> rects;

    float At(int x, int y) const
    {
        x = std::clamp(x, 0, int(kSunShadowSize) - 1);
        y = std::clamp(y, 0, int(kSunShadowSize) - 1);
        float value = base;
        for (const auto& [r, v] : rects)
            if (uint32_t(x) >= r.x0 && uint32_t(x) < r.x1 && uint32_t(y) >= r.y0 && uint32_t(y) < r.y1)
                value = v;
        return value;
    }
};

struct Scene {
    XMFLOAT4X4 viewProjection;
    XMFLOAT4X4 projectionToCamera;
    XMFLOAT4X4 cameraToWorld;
    Vec3 viewer;
    float quadX = 40.0f, quadY = 40.0f; // half extents

    XMFLOAT3 normal = {0, 0, 1}, tangent = {1, 0, 0}, bitangent = {0, 1, 0};
    std::array<float, 4> diffuse = {0.5f, 0.5f, 0.5f, 1.0f}; // all values exact in half precision
    std::array<float, 4> specular = {0.0f, 0.75f, 0.0f, 1.0f};
    std::array<float, 4> normalTexel = {0.5f, 0.5f, 1.0f, 1.0f};

    LightConstant constants;
    XMFLOAT4X4 modelToShadow;
    ShadowPlan sunShadow;
    std::vector<LightData> lights;
    std::array<float, kLightSlices> sliceDepth = {1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<uint32_t> grid = std::vector<uint32_t>(kGridTiles * kTileWords, 0u);

    void SetTile(uint32_t tile, uint32_t header, const std::vector<uint32_t>& indices)
    {
        uint32_t* words = &grid[tile * kTileWords];
        words[0] = header;
        std::copy(indices.begin(), indices.end(), words + 1);
    }
};

void SetDefaultConstants(LightConstant& c)
{
    c.SunDirection = {0.3f, 0.4f, 0.866025f, 0.0f};
    c.SunColor = {1.5f, 1.25f, 1.0f, 1.5f};
    c.AmbientColor = {0.2f, 0.25f, 0.3f, 0.2f};
    c.ShadowTexelSize = {1.0f / kSunShadowSize, 0, 0, 0};
    c.InvTileDim = {1.0f / kTileDim, 1.0f / kTileDim, 0, 0};
    c.TileCount = {kTilesX, kTilesY, 0, 0};
}

LightData MakeLight(Vec3 pos, double radius, Vec3 color, uint32_t type)
{
    LightData light = {};
    light.pos = Float3(pos);
    light.radiusSq = float(radius * radius);
    light.color = Float3(color);
    light.type = type;
    light.coneDir = {0, 0, -1};
    light.coneAngles = {2.0f, 0.5f};
    return light;
}

void MakeCone(LightData& light, Vec3 dir, double inner, double outer)
{
    light.coneDir = Unit(dir);
    light.coneAngles = {float(1.0 / (std::cos(inner) - std::cos(outer))), float(std::cos(outer))};
}

// uv = (0.5 + 0.01 x, 0.5 - 0.01 y), depth = zz / 2 after the division by w = 2.
void MakeShadowMatrix(LightData& light, float zz)
{
    light.shadowTextureMatrix = Rows({{{0.02f, 0, 0, 0}, {0, -0.02f, 0, 0}, {0, 0, 0, 0}, {1.0f, 1.0f, zz, 2.0f}}});
}

// A perspective camera looking down at the quad, off its axis, reversed depth.
void SetPerspectiveCamera(Scene& scene)
{
    const XMVECTOR eye = XMVectorSet(1.5f, -1.0f, 10.0f, 1.0f);
    const XMMATRIX view = XMMatrixLookAtRH(eye, XMVectorZero(), XMVectorSet(0, 1, 0, 0));
    const XMMATRIX projection = XMMatrixPerspectiveFovRH(1.0472f, float(kWidth) / kHeight, 100.0f, 1.0f);
    XMFLOAT4X4 v, p;
    XMStoreFloat4x4(&v, view);
    XMStoreFloat4x4(&p, projection);
    XMStoreFloat4x4(&scene.viewProjection, XMMatrixMultiply(view, projection));
    scene.projectionToCamera = ToFloat4x4(Inverse(FromFloat4x4(p)));
    scene.cameraToWorld = ToFloat4x4(Inverse(FromFloat4x4(v)));
    scene.viewer = {1.5, -1.0, 10.0};
}

// The quad fills the target exactly: world (x, y) = pixel (x - 32, 16 - y),
// so every pixel centre and corner has an exact world position.
void SetExactCamera(Scene& scene)
{
    scene.viewProjection = Rows({{{1.0f / 32, 0, 0, 0}, {0, 1.0f / 16, 0, 0}, {0, 0, 0.25f, 0}, {0, 0, 0.5f, 1}}});
    scene.projectionToCamera = ToFloat4x4(Inverse(FromFloat4x4(scene.viewProjection)));
    XMStoreFloat4x4(&scene.cameraToWorld, XMMatrixIdentity());
    scene.quadX = 32.0f;
    scene.quadY = 16.0f;
    scene.viewer = {3.0, -2.0, 40.0};
}

// Eight lights of every kind over the perspective view, with a tile list of
// every sort: empty, each kind, kinds that contradict the lights' own types,
// indices past the buffer, a header of garbage and stray high bits.
Scene PerspectiveScene()
{
    Scene scene;
    SetPerspectiveCamera(scene);
    scene.normal = Unit({0.15, -0.1, 1.0});
    scene.tangent = Unit({1.0, 0.05, -0.15});
    scene.bitangent = Unit({-0.05, 1.0, 0.1});
    scene.diffuse = {0.6875f, 0.484375f, 0.25f, 1.0f};
    scene.specular = {0.0f, 0.625f, 0.0f, 1.0f};
    scene.normalTexel = {0.625f, 0.4375f, 0.875f, 1.0f}; // length 0.79: specular power 101
    SetDefaultConstants(scene.constants);
    scene.constants.FirstLightIndex = {2, 4, 0, 0};

    // The sun's map: a checkerboard of 4x4-texel blocks across the view.
    scene.modelToShadow = Rows({{{0.035f, 0, 0.01f, 0}, {0, -0.035f, 0.004f, 0}, {0.01f, 0.02f, 0.3f, 0},
                                 {0.5f, 0.5f, 0.5f, 1}}});
    scene.sunShadow.base = 1.0f;
    for (uint32_t by = 0; by < kSunShadowSize / 4; ++by)
        for (uint32_t bx = 0; bx < kSunShadowSize / 4; ++bx)
            if ((bx + by) % 2 == 0)
                scene.sunShadow.rects.push_back({{bx * 4, by * 4, bx * 4 + 4, by * 4 + 4}, 0.0f});

    auto& L = scene.lights;
    L.push_back(MakeLight({-4, 2.5, 2}, 9, {0.9, 0.6, 0.3}, LightData::kPoint));
    L.push_back(MakeLight({-1, 3.5, 1.2}, 4, {0.3, 0.8, 0.5}, LightData::kPoint));
    L.push_back(MakeLight({2, 3, 4}, 12, {0.7, 0.7, 0.9}, LightData::kCone));
    MakeCone(L.back(), {-0.1, -0.2, -1}, 0.4, 0.9);
    L.push_back(MakeLight({5, 2, 5}, 14, {0.9, 0.4, 0.6}, LightData::kCone));
    MakeCone(L.back(), {0.3, 0.1, -1}, 0.3, 0.8);
    L.push_back(MakeLight({8, 3, 4}, 12, {0.5, 0.9, 0.9}, LightData::kShadowedCone));
    MakeCone(L.back(), {0, 0, -1}, 0.5, 1.0);
    L.push_back(MakeLight({10, 1.5, 4}, 12, {0.8, 0.8, 0.4}, LightData::kShadowedCone));
    MakeCone(L.back(), {-0.2, 0.1, -1}, 0.4, 0.9);
    L.push_back(MakeLight({6, 3.5, 3}, 10, {0.6, 0.5, 0.9}, LightData::kShadowedCone));
    MakeCone(L.back(), {0.1, -0.1, -1}, 0.5, 1.1);
    L.push_back(MakeLight({-7, -3, 2}, 10, {0.5, 0.5, 0.5}, 7)); // no known type
    const float shadowDepth[8] = {0.8f, 0.8f, 0.8f, 0.8f, 0.9f, 1.2f, 1.0f, 0.8f};
    for (size_t i = 0; i < L.size(); ++i)
        MakeShadowMatrix(L[i], shadowDepth[i]);
    // Light 4 falls short of its slice (0.45 < 0.5), light 5 passes it (0.6),
    // light 6 passes a cleared slice, the others meet slices at the near plane.
    scene.sliceDepth = {1, 1, 0, 1, 0.5f, 0.5f, 0, 1};

    using SS::LightGridHeader;
    scene.SetTile(1, LightGridHeader(2, 0, 0), {0, 1});
    scene.SetTile(2, LightGridHeader(0, 2, 0), {2, 3});
    scene.SetTile(3, LightGridHeader(0, 0, 3), {4, 5, 6});
    scene.SetTile(4, LightGridHeader(2, 1, 1), {7, 1, 4, 6});
    scene.SetTile(5, LightGridHeader(3, 0, 0), {9, 200, 0});
    std::vector<uint32_t> everyLight(SS::kMaxLightsPerTile);
    for (uint32_t i = 0; i < everyLight.size(); ++i)
        everyLight[i] = i % 8;
    scene.SetTile(6, 0xFFFFFFFFu, everyLight);
    scene.SetTile(7, 0xAB000000u | LightGridHeader(1, 1, 0), {3, 2});
    for (uint32_t tile = kTilesX * kTilesY; tile < kGridTiles; ++tile)
        scene.SetTile(tile, 0xFFFFFFFFu, everyLight);
    return scene;
}

// ---------------------------------------------------------------------------
// The CPU reference of the light response.

namespace Reference {

struct Surface {
    Vec3 diffuse;
    double specularMask;
    double power; // specular power n
    double scale; // normalisation k
    Vec3 normal;
    Vec3 view; // unit, from the eye towards the point
    Vec3 position;
};

// E for a unit direction L towards the light and its colour C.
Vec3 Response(const Surface& s, Vec3 L, Vec3 C)
{
    const double nDotL = Saturate(Dot(s.normal, L));
    if (nDotL == 0.0)
        return {0, 0, 0}; // E is a multiple of N.L (and L - V may vanish)
    const Vec3 H = Normalize(L - s.view);
    const double nDotH = Saturate(Dot(H, s.normal));
    const double f = std::pow(1.0 - Saturate(Dot(L, H)), 5.0);
    const Vec3 Dc = s.diffuse + (Vec3{1, 1, 1} - s.diffuse) * f;
    const double S = s.specularMask * std::pow(nDotH, s.power) * s.scale * 0.56 * (1.0 - f);
    return C * (Dc + Vec3{S, S, S}) * nDotL;
}

// A filtered value and how far the device may stray from it.
struct Filtered {
    double value;
    double slack;
};

// One comparison tap through the linear filter: the bilinear blend of the
// comparisons of the four texels around (u, v) (clamped to the map). The
// device weighs them with limited sub-texel precision, `margin` per axis, so
// where those texels disagree the tap may be off by twice that; texels one
// step further that a coordinate within the margin could reach count among
// them. Coordinates exact in binary take margin 0.
Filtered Tap(const ShadowPlan& map, double u, double v, double reference, double margin)
{
    const double x = u * kSunShadowSize - 0.5, y = v * kSunShadowSize - 0.5;
    const int i = int(std::floor(x)), j = int(std::floor(y));
    const double fx = x - i, fy = y - j;
    auto lit = [&](int tx, int ty) { return reference >= map.At(tx, ty) ? 1.0 : 0.0; };
    const double value = (1 - fy) * ((1 - fx) * lit(i, j) + fx * lit(i + 1, j)) +
                         fy * ((1 - fx) * lit(i, j + 1) + fx * lit(i + 1, j + 1));
    auto reach = [margin](int t, double f) {
        std::vector<int> out = {t, t + 1};
        if (f < margin)
            out.push_back(t - 1);
        if (f > 1.0 - margin)
            out.push_back(t + 2);
        return out;
    };
    bool mixed = false;
    for (int ty : reach(j, fy))
        for (int tx : reach(i, fx))
            mixed = mixed || lit(tx, ty) != lit(i, j);
    return {value, mixed ? 2.0 * margin : 0.0};
}

// sum = 2 x the centre tap + the eight offset taps; shadow = (sum / 10)^2.
Filtered SunShadow(const ShadowPlan& map, Vec3 s, double texel, double margin)
{
    static const double kOffsets[8][2] = {{-1.75, 0.25}, {1.75, -0.25}, {-0.25, -1.75}, {-1.25, -0.75},
                                          {0.25, 1.75},  {1.25, 0.75},  {-0.75, 1.25},  {0.75, -1.25}};
    const Filtered centre = Tap(map, s.x, s.y, s.z, margin);
    double sum = 2.0 * centre.value, slack = 2.0 * centre.slack;
    for (const auto& o : kOffsets) {
        const Filtered tap = Tap(map, s.x + texel * o[0], s.y + texel * o[1], s.z, margin);
        sum += tap.value;
        slack += tap.slack;
    }
    const double mean = sum / 10.0, meanSlack = slack / 10.0;
    return {mean * mean, 2.0 * mean * meanSlack + meanSlack * meanSlack};
}

enum class Kind { Point, Cone, ShadowedCone };

// The slices are uniform, so a shadowed cone's comparison is one test.
Vec3 LocalLight(const Surface& s, const LightData& light, Kind kind, double sliceDepth)
{
    const Vec3 d = Of(light.pos) - s.position;
    const double dist = Length(d);
    if (dist == 0.0)
        return {0, 0, 0}; // a light at the point has no direction to light it from
    const double r = 1.0 / dist;
    const Vec3 L = d * r;
    const double q = light.radiusSq * r * r;
    const double A = std::max(q - 1.0 / std::sqrt(q), 0.0);
    double K = 1.0;
    if (kind != Kind::Point)
        K = Saturate(light.coneAngles.x * (Dot(-L, Of(light.coneDir)) - light.coneAngles.y));
    double shadow = 1.0;
    if (kind == Kind::ShadowedCone) {
        const std::array<double, 4> h = Transform(FromFloat4x4(light.shadowTextureMatrix), s.position);
        const double z = h[2] / h[3] >= sliceDepth ? 1.0 : 0.0;
        shadow = z * z;
    }
    return Response(s, L, Of(light.color)) * (A * K * shadow);
}

// D16 stores the slices' clear values.
double D16(float v) { return std::round(double(v) * 65535.0) / 65535.0; }

// The lights listed for the pixel's tile: each count up to the buffer's
// light count, the list position deciding the kind, indices past the buffer
// adding nothing.
Vec3 TileLights(const Surface& s, const Scene& scene, uint32_t px, uint32_t py)
{
    const uint32_t tx = uint32_t(std::floor(px * double(scene.constants.InvTileDim.x)));
    const uint32_t ty = uint32_t(std::floor(py * double(scene.constants.InvTileDim.y)));
    const uint32_t* tile = &scene.grid[(ty * scene.constants.TileCount.x + tx) * kTileWords];
    const uint32_t n = uint32_t(scene.lights.size());
    const uint32_t counts[3] = {std::min(tile[0] & 0xFFu, n), std::min((tile[0] >> 8) & 0xFFu, n),
                                std::min((tile[0] >> 16) & 0xFFu, n)};
    const Kind kinds[3] = {Kind::Point, Kind::Cone, Kind::ShadowedCone};
    Vec3 sum = {0, 0, 0};
    uint32_t at = 1;
    for (int k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < counts[k]; ++i, ++at) {
            const uint32_t index = tile[at];
            if (index < n)
                sum = sum + LocalLight(s, scene.lights[index], kinds[k], D16(scene.sliceDepth[index]));
        }
    return sum;
}

Vec3 EveryLight(const Surface& s, const Scene& scene)
{
    Vec3 sum = {0, 0, 0};
    for (size_t i = 0; i < scene.lights.size(); ++i) {
        const LightData& light = scene.lights[i];
        if (light.type > LightData::kShadowedCone)
            continue;
        sum = sum + LocalLight(s, light, Kind(light.type), D16(scene.sliceDepth[i]));
    }
    return sum;
}

// The quad's point seen through a screen position.
Vec3 ScreenPoint(const Scene& scene, double sx, double sy)
{
    const Mat4 inverse = Inverse(FromFloat4x4(scene.viewProjection));
    const double ndcX = sx / kWidth * 2.0 - 1.0, ndcY = 1.0 - sy / kHeight * 2.0;
    auto unproject = [&](double z) {
        const std::array<double, 4> p = Transform(inverse, {ndcX, ndcY, z});
        return Vec3{p[0] / p[3], p[1] / p[3], p[2] / p[3]};
    };
    const Vec3 a = unproject(0.25), b = unproject(0.75);
    return a + (b - a) * (-a.z / (b.z - a.z));
}

double Occlusion(uint32_t x, uint32_t y) { return double(64 + (x * 37 + y * 91) % 192) / 255.0; }

Vec3 TangentFrame(const Scene& scene, Vec3 t)
{
    return Normalize(Normalize(Of(scene.tangent)) * t.x + Normalize(Of(scene.bitangent)) * t.y +
                     Normalize(Of(scene.normal)) * t.z);
}

Vec3 TexelNormal(const Scene& scene)
{
    return {2.0 * scene.normalTexel[0] - 1.0, 2.0 * scene.normalTexel[1] - 1.0, 2.0 * scene.normalTexel[2] - 1.0};
}

// A texel of length zero has no direction: the mesh normal takes its place.
Vec3 UnitTexelNormal(const Scene& scene)
{
    const Vec3 t = TexelNormal(scene);
    return Length(t) > 0 ? Normalize(t) : Vec3{0, 0, 1};
}

// The mesh surface of the forward shaders at a pixel centre.
Surface ForwardSurface(const Scene& scene, uint32_t px, uint32_t py, Vec3& shadowCoord)
{
    const Vec3 X = ScreenPoint(scene, px + 0.5, py + 0.5);
    const Vec3 t = TexelNormal(scene);
    const double g = Length(t);
    Surface s;
    s.diffuse = {scene.diffuse[0], scene.diffuse[1], scene.diffuse[2]};
    s.specularMask = scene.specular[1];
    s.power = 127.0 * g + 1.0;
    s.scale = (s.power + 2.0) / 8.0;
    s.normal = TangentFrame(scene, UnitTexelNormal(scene));
    s.view = Normalize(X - scene.viewer);
    s.position = X;
    shadowCoord = Xyz(Transform(FromFloat4x4(scene.modelToShadow), X));
    return s;
}

// The G-buffer's colour is sRGB, whose conversions the device approximates
// (lavapipe's are off by up to half a percent); 0 and 1 pass exactly.
double ThroughSrgb8(double l)
{
    EXPECT_TRUE(l == 0.0 || l == 1.0) << "a deferred scene's diffuse channel is 0 or 1";
    return l;
}
double ThroughSnorm16(double v) { return std::round(std::clamp(v, -1.0, 1.0) * 32767.0) / 32767.0; }
double ThroughUnorm16(double v) { return std::round(Saturate(v) * 65535.0) / 65535.0; }

// The G-buffer's normal and back: e = (N.xy / |N.xy|) sqrt(N.z / 2 + 1 / 2),
// stored in 16-bit signed channels, then N.z = 2 e.e - 1 and N.xy along e.
Vec3 GBufferRoundTrip(Vec3 N)
{
    const double xy = std::hypot(N.x, N.y);
    const double scale = std::sqrt(Saturate(N.z * 0.5 + 0.5));
    // Along the axis the direction is free: any unit one decodes to the axis.
    const double ex = ThroughSnorm16(xy > 0 ? N.x / xy * scale : scale);
    const double ey = ThroughSnorm16(xy > 0 ? N.y / xy * scale : 0.0);
    const double e2 = ex * ex + ey * ey;
    const double z = 2.0 * e2 - 1.0;
    const double planar = std::sqrt(Saturate(1.0 - z * z));
    const double le = std::sqrt(e2);
    return le > 0 ? Vec3{ex / le * planar, ey / le * planar, z} : Vec3{0, 0, z};
}

// The deferred shader's surface: the G-buffer's values at the pixel and the
// position rebuilt from the depth at the pixel's centre through its corner.
Surface DeferredSurface(const Scene& scene, uint32_t px, uint32_t py, Vec3& shadowCoord)
{
    const Vec3 centre = ScreenPoint(scene, px + 0.5, py + 0.5);
    const std::array<double, 4> clip = Transform(FromFloat4x4(scene.viewProjection), centre);
    const double depth = float(clip[2] / clip[3]);

    const double cx = px * double(1.0f / kWidth) * 2.0 - 1.0, cy = py * double(1.0f / kHeight) * 2.0 - 1.0;
    const std::array<double, 4> v = Transform(FromFloat4x4(scene.projectionToCamera), {cx, -cy, depth});
    const std::array<double, 4> w =
        Transform(FromFloat4x4(scene.cameraToWorld), {v[0] / v[3], v[1] / v[3], v[2] / v[3]});
    const Vec3 X = {w[0] / w[3], w[1] / w[3], w[2] / w[3]};

    Surface s;
    s.diffuse = {ThroughSrgb8(scene.diffuse[0]), ThroughSrgb8(scene.diffuse[1]), ThroughSrgb8(scene.diffuse[2])};
    s.specularMask = ThroughUnorm16(scene.specular[1]);
    s.power = 128.0;
    s.scale = 16.25;
    s.normal = GBufferRoundTrip(TangentFrame(scene, UnitTexelNormal(scene)));
    s.view = Normalize(X - scene.viewer);
    s.position = X;
    shadowCoord = Xyz(Transform(FromFloat4x4(scene.modelToShadow), X));
    return s;
}

enum class Path { ForwardPlus, Forward, Deferred };

struct Expected {
    Vec3 color;
    Vec3 slack; // from the sun's filter
};

Expected Pixel(const Scene& scene, Path path, uint32_t px, uint32_t py, double shadowMargin)
{
    Vec3 shadowCoord;
    const Surface s = path == Path::Deferred ? DeferredSurface(scene, px, py, shadowCoord)
                                             : ForwardSurface(scene, px, py, shadowCoord);
    const Filtered shadow =
        SunShadow(scene.sunShadow, shadowCoord, scene.constants.ShadowTexelSize.x, shadowMargin);
    const LightConstant& c = scene.constants;
    const Vec3 sun = Response(s, Of(c.SunDirection), Of(c.SunColor));
    Vec3 color = s.diffuse * Occlusion(px, py) * Of(c.AmbientColor) + sun * shadow.value;
    color = color + (path == Path::Forward ? EveryLight(s, scene) : TileLights(s, scene, px, py));
    return {color, sun * shadow.slack};
}

} // namespace Reference

using Reference::Path;

// ---------------------------------------------------------------------------
// The device, the application's root signature and the pipelines

ShaderRootSignature s_RootSignature;
GraphicsPipeline s_DepthPipeline;
GraphicsPipeline s_CutoutDepthPipeline;
GraphicsPipeline s_ForwardPlusPipeline;
GraphicsPipeline s_GBufferPipeline;
GraphicsPipeline s_DeferredLightingPipeline;
GraphicsPipeline s_ForwardPipeline;
GraphicsPipeline s_TileCountPipeline;

ColorBuffer s_Color(kUndrawn, kUndrawn, kUndrawn, kUndrawn);
ShadowBuffer s_SunShadow;
Texture s_Ssao;

// The light shadow maps as a D16 array, so that comparison sampling is valid.
struct LightShadowArray {
    GpuResource resource;
    D3D12_CPU_DESCRIPTOR_HANDLE srv = {};
    D3D12_CPU_DESCRIPTOR_HANDLE dsv[kLightSlices] = {};

    void Create()
    {
        const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_DEFAULT);
        const CD3DX12_RESOURCE_DESC desc =
            CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R16_TYPELESS, kLightShadowSize, kLightShadowSize, kLightSlices,
                                         1, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
        D3D12_CLEAR_VALUE clear = {};
        clear.Format = DXGI_FORMAT_D16_UNORM;
        ComPtr<ID3D12Resource> texture;
        ASSERT_TRUE(SUCCEEDED(Graphics::Device->CreateCommittedResource(
            &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_DEPTH_WRITE, &clear, IID_PPV_ARGS(&texture))));
        resource = GpuResource(texture.Get(), D3D12_RESOURCE_STATE_DEPTH_WRITE);

        D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = DXGI_FORMAT_R16_UNORM;
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.Texture2DArray.MipLevels = 1;
        view.Texture2DArray.ArraySize = kLightSlices;
        srv = Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV].Allocate(1);
        Graphics::Device->CreateShaderResourceView(texture.Get(), &view, srv);
        for (uint32_t i = 0; i < kLightSlices; ++i) {
            D3D12_DEPTH_STENCIL_VIEW_DESC target = {};
            target.Format = DXGI_FORMAT_D16_UNORM;
            target.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
            target.Texture2DArray.FirstArraySlice = i;
            target.Texture2DArray.ArraySize = 1;
            dsv[i] = Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_DSV].Allocate(1);
            Graphics::Device->CreateDepthStencilView(texture.Get(), &target, dsv[i]);
        }
    }
};
LightShadowArray s_LightShadows;

void BuildRootSignature()
{
    s_RootSignature.Reset(SS::kRootParameterCount, SS::kStaticSamplerCount);
    s_RootSignature[SS::kCameraConstants].MakeConstantBuffer(SS::kCameraRegister, D3D12_SHADER_VISIBILITY_VERTEX);
    s_RootSignature[SS::kLightConstants].MakeConstantBuffer(SS::kLightRegister, D3D12_SHADER_VISIBILITY_PIXEL);
    s_RootSignature[SS::kMaterialTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, SS::kMaterialRegister,
                                                       SS::kMaterialTableSize, D3D12_SHADER_VISIBILITY_PIXEL);
    s_RootSignature[SS::kLightingTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, SS::kLightingRegister,
                                                       SS::kLightingTableSize, D3D12_SHADER_VISIBILITY_PIXEL);
    s_RootSignature[SS::kMeshConstants].MakeConstants(SS::kMeshConstantsRegister, SS::kMeshConstantCount,
                                                      D3D12_SHADER_VISIBILITY_VERTEX);
    s_RootSignature[SS::kGBufferTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, SS::kGBufferRegister,
                                                      SS::kGBufferTableSize, D3D12_SHADER_VISIBILITY_PIXEL);
    s_RootSignature[SS::kWorldConstants].MakeConstantBuffer(SS::kWorldRegister, D3D12_SHADER_VISIBILITY_ALL);

    SamplerState material;
    material.Filter = D3D12_FILTER_ANISOTROPIC;
    material.MaxAnisotropy = 8;
    s_RootSignature.AddStaticSampler(SS::kMaterialSampler, material, D3D12_SHADER_VISIBILITY_PIXEL);
    s_RootSignature.AddStaticSampler(SS::kShadowSampler, CommonStates::ShadowSampler, D3D12_SHADER_VISIBILITY_PIXEL);
    ASSERT_TRUE(s_RootSignature.Finalize(L"Corvadel", D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT));
}

// The application's pipelines, each a copy of the one it is set up from.
void BuildPipelines()
{
    s_DepthPipeline.SetRootSignature(s_RootSignature);
    s_DepthPipeline.SetRasterizerState(CommonStates::DefaultRaster);
    s_DepthPipeline.SetBlendState(CommonStates::NoColorWriteBlend);
    s_DepthPipeline.SetDepthStencilState(CommonStates::DepthReadWrite);
    s_DepthPipeline.SetSampleMask(0xFFFFFFFFu);
    s_DepthPipeline.SetInputLayout(SS::kInputElementCount, SS::kInputLayout);
    s_DepthPipeline.SetPrimitiveTopologyType(D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE);
    s_DepthPipeline.SetRenderTargetFormats(0, nullptr, RenderTargets::SceneDepthBuffer.GetFormat());
    s_DepthPipeline.SetVertexShader(g_pDepthVS, sizeof(g_pDepthVS));
    ASSERT_TRUE(s_DepthPipeline.Finalize());

    s_CutoutDepthPipeline = s_DepthPipeline;
    s_CutoutDepthPipeline.SetPixelShader(g_pCutoutPS, sizeof(g_pCutoutPS));
    s_CutoutDepthPipeline.SetRasterizerState(CommonStates::TwoSidedRaster);
    ASSERT_TRUE(s_CutoutDepthPipeline.Finalize());

    s_ForwardPlusPipeline = s_DepthPipeline;
    s_ForwardPlusPipeline.SetBlendState(CommonStates::OpaqueBlend);
    s_ForwardPlusPipeline.SetDepthStencilState(CommonStates::DepthEqual);
    s_ForwardPlusPipeline.SetRenderTargetFormats(1, &kColorFormat, RenderTargets::SceneDepthBuffer.GetFormat());
    s_ForwardPlusPipeline.SetVertexShader(g_pModelVS, sizeof(g_pModelVS));
    s_ForwardPlusPipeline.SetPixelShader(g_pForwardPlusPS, sizeof(g_pForwardPlusPS));
    ASSERT_TRUE(s_ForwardPlusPipeline.Finalize());

    s_GBufferPipeline = s_ForwardPlusPipeline;
    const DXGI_FORMAT gbuffer[3] = {RenderTargets::GbufferColor.GetFormat(), RenderTargets::GbufferNormal.GetFormat(),
                                    RenderTargets::GbufferMaterial.GetFormat()};
    s_GBufferPipeline.SetRenderTargetFormats(3, gbuffer, RenderTargets::SceneDepthBuffer.GetFormat());
    s_GBufferPipeline.SetPixelShader(g_pGBufferPS, sizeof(g_pGBufferPS));
    ASSERT_TRUE(s_GBufferPipeline.Finalize());

    // Without a depth target the pass cannot test depth.
    s_DeferredLightingPipeline = s_ForwardPlusPipeline;
    s_DeferredLightingPipeline.SetDepthStencilState(CommonStates::DepthDisabled);
    s_DeferredLightingPipeline.SetRenderTargetFormats(1, &kColorFormat, DXGI_FORMAT_UNKNOWN);
    s_DeferredLightingPipeline.SetVertexShader(g_pScreenQuadVS, sizeof(g_pScreenQuadVS));
    s_DeferredLightingPipeline.SetPixelShader(g_pDeferredLightingPS, sizeof(g_pDeferredLightingPS));
    ASSERT_TRUE(s_DeferredLightingPipeline.Finalize());

    s_ForwardPipeline = s_ForwardPlusPipeline;
    s_ForwardPipeline.SetPixelShader(g_pForwardPS, sizeof(g_pForwardPS));
    ASSERT_TRUE(s_ForwardPipeline.Finalize());

    s_TileCountPipeline = s_ForwardPlusPipeline;
    s_TileCountPipeline.SetPixelShader(g_pTileCountPS, sizeof(g_pTileCountPS));
    ASSERT_TRUE(s_TileCountPipeline.Finalize());
}

class GpuEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gputest::StartDeviceWithTargets(kWidth, kHeight);
        if (Graphics::Device == nullptr)
            return;
        s_Color.Create(L"Scene Shader Test Color", kWidth, kHeight, 1, kColorFormat);
        s_SunShadow.Create(L"Scene Shader Test Sun Shadow", kSunShadowSize, kSunShadowSize);
        s_LightShadows.Create();

        std::vector<uint8_t> ssao(kWidth * kHeight);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ssao[y * kWidth + x] = uint8_t(std::lround(Reference::Occlusion(x, y) * 255.0));
        s_Ssao.Create(kWidth, kWidth, kHeight, DXGI_FORMAT_R8_UNORM, ssao.data());

        BuildRootSignature();
        BuildPipelines();
    }

    void TearDown() override
    {
        // The suite's own targets go while the device is there.
        s_Ssao.Destroy();
        s_LightShadows.resource.Destroy();
        s_SunShadow.Destroy();
        s_Color.Destroy();
        gputest::StopDevice();
    }
};

[[maybe_unused]] ::testing::Environment* const g_GpuEnvironment =
    ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

// ---------------------------------------------------------------------------
// Drawing and reading back

struct Vertex {
    XMFLOAT3 position;
    XMFLOAT2 texcoord;
    XMFLOAT3 normal, tangent, bitangent;
};
static_assert(sizeof(Vertex) == SS::kVertexStride);

uint16_t Half(float value)
{
    // The test's texel values are exact in half precision.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if ((bits & 0x7FFFFFFFu) == 0)
        return uint16_t(sign);
    EXPECT_TRUE(exponent > 0 && exponent < 31 && (mantissa & 0x1FFFu) == 0) << value << " is not a half";
    return uint16_t(sign | uint32_t(exponent) << 10 | mantissa >> 13);
}

void CreateTexel(Texture& texture, const std::array<float, 4>& rgba)
{
    const uint16_t texel[4] = {Half(rgba[0]), Half(rgba[1]), Half(rgba[2]), Half(rgba[3])};
    texture.Create(1, 1, 1, DXGI_FORMAT_R16G16B16A16_FLOAT, texel);
}

struct Rgba {
    float c[4];
};

std::vector<Rgba> ReadColor()
{
    const std::vector<uint8_t> bytes = gputest::ReadBackTexture(s_Color, sizeof(Rgba));
    std::vector<Rgba> pixels(bytes.size() / sizeof(Rgba));
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * sizeof(Rgba));
    return pixels;
}

enum class Pass { ForwardPlus, Forward, Deferred, TileCount };

// The scene's textures and buffers, alive for one draw.
struct SceneResources {
    Texture diffuse, specular, normal;
    StructuredBuffer lights;
    ByteAddressBuffer grid;

    explicit SceneResources(const Scene& scene)
    {
        CreateTexel(diffuse, scene.diffuse);
        CreateTexel(specular, scene.specular);
        CreateTexel(normal, scene.normalTexel);
        lights.Create(L"Test Lights", uint32_t(scene.lights.size()), sizeof(LightData), scene.lights.data());
        grid.Create(L"Test Light Grid", uint32_t(scene.grid.size()), 4, scene.grid.data());
    }
    ~SceneResources()
    {
        Graphics::QueueManager.WaitForAllQueues();
        diffuse.Destroy();
        specular.Destroy();
        normal.Destroy();
        lights.Destroy();
        grid.Destroy();
    }
};

void FillShadowMaps(GraphicsRecorder& recorder, const Scene& scene)
{
    recorder.Transition(s_SunShadow, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    recorder.Transition(s_LightShadows.resource, D3D12_RESOURCE_STATE_DEPTH_WRITE, true);
    ID3D12GraphicsCommandList* list = recorder.GetCommandList();
    list->ClearDepthStencilView(s_SunShadow.GetDsv(), D3D12_CLEAR_FLAG_DEPTH, scene.sunShadow.base, 0, 0, nullptr);
    for (const auto& [r, value] : scene.sunShadow.rects) {
        const D3D12_RECT rect = {LONG(r.x0), LONG(r.y0), LONG(r.x1), LONG(r.y1)};
        list->ClearDepthStencilView(s_SunShadow.GetDsv(), D3D12_CLEAR_FLAG_DEPTH, value, 0, 1, &rect);
    }
    for (uint32_t i = 0; i < kLightSlices; ++i)
        list->ClearDepthStencilView(s_LightShadows.dsv[i], D3D12_CLEAR_FLAG_DEPTH, scene.sliceDepth[i], 0, 0,
                                    nullptr);
    recorder.Transition(s_SunShadow, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    recorder.Transition(s_LightShadows.resource, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
}

// The depth pre-pass, then the pass: every colour pass but the deferred one
// tests depth equal against the pre-pass; the deferred one reads the
// G-buffer that a G-buffer pass wrote the same way.
std::vector<Rgba> Render(const Scene& scene, Pass pass, bool cutoutDepth = false)
{
    SceneResources resources(scene);
    const Vertex corner[4] = {
        {{-scene.quadX, -scene.quadY, 0}, {0, 1}, scene.normal, scene.tangent, scene.bitangent},
        {{scene.quadX, -scene.quadY, 0}, {1, 1}, scene.normal, scene.tangent, scene.bitangent},
        {{scene.quadX, scene.quadY, 0}, {1, 0}, scene.normal, scene.tangent, scene.bitangent},
        {{-scene.quadX, scene.quadY, 0}, {0, 0}, scene.normal, scene.tangent, scene.bitangent},
    };
    // Counter-clockwise as seen from +z, the camera's side.
    const Vertex quad[6] = {corner[0], corner[1], corner[2], corner[0], corner[2], corner[3]};

    CameraConstant camera;
    camera.modelToProjection = scene.viewProjection;
    WorldConstant world = {};
    world.g_projection_to_camera = scene.projectionToCamera;
    world.g_camera_to_world = scene.cameraToWorld;
    XMStoreFloat4x4(&world.g_projection_to_world, XMMatrixInverse(nullptr, XMLoadFloat4x4(&scene.viewProjection)));
    world.g_model_to_shadow = scene.modelToShadow;
    world.g_inv_viewport = {1.0f / kWidth, 1.0f / kHeight, 0, 0};
    world.g_viewer_pos = Float3(scene.viewer);
    world.g_scene_lengh = 100.0f;

    const D3D12_CPU_DESCRIPTOR_HANDLE material[SS::kMaterialTableSize] = {
        resources.diffuse.GetSRV(), resources.specular.GetSRV(), resources.diffuse.GetSRV(),
        resources.normal.GetSRV(),  resources.diffuse.GetSRV(),  resources.diffuse.GetSRV()};
    D3D12_CPU_DESCRIPTOR_HANDLE lighting[SS::kLightingTableSize];
    lighting[SS::kSsaoSlot] = s_Ssao.GetSRV();
    lighting[SS::kSunShadowSlot] = s_SunShadow.GetDepthSrv();
    lighting[SS::kLightBufferSlot] = resources.lights.GetSrv();
    lighting[SS::kLightShadowArraySlot] = s_LightShadows.srv;
    lighting[SS::kLightGridSlot] = resources.grid.GetSrv();
    lighting[SS::kLightGridBitMaskSlot] = resources.grid.GetSrv();

    DepthBuffer& depth = RenderTargets::SceneDepthBuffer;
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Scene Shader Test");
    FillShadowMaps(recorder, scene);
    constexpr D3D12_RESOURCE_STATES kShaderRead =
        D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    recorder.Transition(resources.lights, kShaderRead);
    recorder.Transition(resources.grid, kShaderRead);
    recorder.Transition(s_Color, D3D12_RESOURCE_STATE_RENDER_TARGET);
    recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_WRITE, true);
    recorder.ClearColor(s_Color);
    recorder.ClearDepth(depth);

    recorder.SetRootSignature(s_RootSignature);
    recorder.SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    recorder.SetViewportAndScissor(0, 0, kWidth, kHeight);
    recorder.SetConstantBuffer(SS::kCameraConstants, &camera, sizeof(camera));
    recorder.SetConstantBuffer(SS::kWorldConstants, &world, sizeof(world));
    recorder.SetConstantBuffer(SS::kLightConstants, &scene.constants, sizeof(scene.constants));
    const uint32_t meshConstants[SS::kMeshConstantCount] = {0, 0};
    recorder.SetRootConstants(SS::kMeshConstants, SS::kMeshConstantCount, meshConstants);
    recorder.StageDescriptors(SS::kMaterialTable, 0, SS::kMaterialTableSize, material);
    recorder.StageDescriptors(SS::kLightingTable, 0, SS::kLightingTableSize, lighting);
    recorder.SetDynamicVertexBuffer(0, 6, sizeof(Vertex), quad);

    recorder.SetPipelineState(cutoutDepth ? s_CutoutDepthPipeline : s_DepthPipeline);
    recorder.SetRenderTargets(0, nullptr, depth.GetDsv());
    recorder.Draw(6);

    const D3D12_CPU_DESCRIPTOR_HANDLE color = s_Color.GetRtv();
    if (pass == Pass::Deferred) {
        ColorBuffer* gbuffer[3] = {&RenderTargets::GbufferColor, &RenderTargets::GbufferNormal,
                                   &RenderTargets::GbufferMaterial};
        for (ColorBuffer* target : gbuffer)
            recorder.Transition(*target, D3D12_RESOURCE_STATE_RENDER_TARGET);
        recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_READ, true);
        const D3D12_CPU_DESCRIPTOR_HANDLE views[3] = {gbuffer[0]->GetRtv(), gbuffer[1]->GetRtv(),
                                                      gbuffer[2]->GetRtv()};
        for (ColorBuffer* target : gbuffer)
            recorder.ClearColor(*target);
        recorder.SetPipelineState(s_GBufferPipeline);
        recorder.SetRenderTargets(3, views, depth.GetDsvDepthReadOnly());
        recorder.Draw(6);

        for (ColorBuffer* target : gbuffer)
            recorder.Transition(*target, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        recorder.Transition(depth, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, true);
        const D3D12_CPU_DESCRIPTOR_HANDLE surface[SS::kGBufferTableSize] = {
            gbuffer[0]->GetSrv(), gbuffer[1]->GetSrv(), gbuffer[2]->GetSrv(), depth.GetDepthSrv()};
        recorder.StageDescriptors(SS::kGBufferTable, 0, SS::kGBufferTableSize, surface);
        recorder.SetPipelineState(s_DeferredLightingPipeline);
        recorder.SetRenderTargets(1, &color);
        recorder.Draw(SS::kFullScreenVertexCount);
    } else {
        const GraphicsPipeline& pipeline = pass == Pass::ForwardPlus ? s_ForwardPlusPipeline
                                           : pass == Pass::Forward   ? s_ForwardPipeline
                                                                     : s_TileCountPipeline;
        recorder.Transition(depth, D3D12_RESOURCE_STATE_DEPTH_READ, true);
        recorder.SetPipelineState(pipeline);
        recorder.SetRenderTargets(1, &color, depth.GetDsvDepthReadOnly());
        recorder.Draw(6);
    }
    recorder.Finish(true);
    return ReadColor();
}

// ---------------------------------------------------------------------------

class SceneShadersGpuTest : public gputest::DeviceTest {
protected:
    static const Rgba& At(const std::vector<Rgba>& image, uint32_t x, uint32_t y)
    {
        return image[size_t(y) * kWidth + x];
    }

    static bool Near(const Rgba& actual, Vec3 expected, double relative, Vec3 slack = {0, 0, 0})
    {
        const double e[3] = {expected.x, expected.y, expected.z}, extra[3] = {slack.x, slack.y, slack.z};
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(actual.c[c] - e[c]) <= std::fabs(e[c]) * relative + 1e-4 + extra[c]))
                return false;
        return true;
    }

    // Compares every pixel with the reference; `shadowMargin` as Reference::Tap takes it.
    void ExpectMatches(const Scene& scene, Path path, const std::vector<Rgba>& image, double shadowMargin)
    {
        ASSERT_EQ(image.size(), size_t(kWidth) * kHeight);
        int reported = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const Reference::Expected expected = Reference::Pixel(scene, path, x, y, shadowMargin);
                const Rgba& actual = At(image, x, y);
                if (!Near(actual, expected.color, kRelativeTolerance, expected.slack) && reported++ < 8)
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << actual.c[0] << ", " << actual.c[1] << ", "
                                  << actual.c[2] << " instead of " << expected.color.x << ", " << expected.color.y
                                  << ", " << expected.color.z;
            }
        EXPECT_EQ(reported, 0) << "pixels differ";
    }
};

// The exact scene: the sun on the side of the normal `normal`, a normal-map
// texel of length 1 (specular power 128, as the deferred model uses), and
// three point lights: one at the centre of pixel (10, 5), where the forward
// shaders meet it at the surface point, one at the corner of pixel (40, 20),
// where the deferred shader does, and one whose radius ends inside tile 1.
Scene ExactScene(Vec3 normal = {0, 0, 1})
{
    Scene scene;
    SetExactCamera(scene);
    SetDefaultConstants(scene.constants);
    const double side = normal.z < 0 ? -1.0 : 1.0;
    scene.constants.SunDirection = {0.3f, 0.4f, float(0.866025 * side), 0.0f};
    scene.viewer = {3.0, -2.0, 40.0 * side};
    scene.normal = Float3(normal);
    scene.diffuse = {1.0f, 0.0f, 1.0f, 1.0f};
    scene.specular = {0.0f, 0.75f, 0.0f, 1.0f};
    // Every pixel's shadow coordinate is the centre of texel (20, 20).
    scene.modelToShadow = Rows({{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {20.5f / 64, 20.5f / 64, 0.5f, 1}}});
    scene.lights.push_back(MakeLight({10.5 - 32, 16 - 5.5, 0}, 6, {0.8, 0.7, 0.6}, LightData::kPoint));
    scene.lights.push_back(MakeLight({40 - 32, 16 - 20, 0}, 5, {0.5, 0.9, 0.4}, LightData::kPoint));
    scene.lights.push_back(MakeLight({-5, 3, 1}, 3, {0.9, 0.9, 0.9}, LightData::kPoint));
    scene.SetTile(0, SS::LightGridHeader(1, 0, 0), {0});
    scene.SetTile(1, SS::LightGridHeader(1, 0, 0), {2});
    scene.SetTile(6, SS::LightGridHeader(1, 0, 0), {1});
    return scene;
}

bool IsFinite(const Rgba& p) { return std::isfinite(p.c[0]) && std::isfinite(p.c[1]) && std::isfinite(p.c[2]); }

// The perspective scene through Forward+: every tile's list, and the sun's
// map swept across the view so that the nine taps fall on both sides of the
// edges of its checkerboard of lit and shadowed blocks.
TEST_F(SceneShadersGpuTest, ForwardPlusWalksTheListOfThePixelsTile)
{
    const Scene scene = PerspectiveScene();
    ExpectMatches(scene, Path::ForwardPlus, Render(scene, Pass::ForwardPlus), kFilterMargin);

    // The scene can tell: the sun's filter takes many values, every listed tile
    // gets light from its list, and a walk of the garbage header's full counts
    // would give another picture.
    int partlyShadowed = 0;
    double tileLight[kTilesX * kTilesY] = {};
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            Vec3 coord;
            const Reference::Surface s = Reference::ForwardSurface(scene, x, y, coord);
            const double shadow = Reference::SunShadow(scene.sunShadow, coord, 1.0 / kSunShadowSize, 0.0).value;
            partlyShadowed += shadow > 0.01 && shadow < 0.99;
            const Vec3 lit = Reference::TileLights(s, scene, x, y);
            tileLight[(y / kTileDim) * kTilesX + x / kTileDim] += lit.x + lit.y + lit.z;
        }
    EXPECT_GT(partlyShadowed, int(kWidth * kHeight / 4));
    EXPECT_EQ(tileLight[0], 0.0);
    for (uint32_t tile = 1; tile < kTilesX * kTilesY; ++tile)
        EXPECT_GT(tileLight[tile], 1.0) << "tile " << tile;
}

// Forward visits the buffer's lights by their own types (a type it does not
// know adds nothing), a shadowed cone with its own slice, and no more lights
// than the buffer holds.
TEST_F(SceneShadersGpuTest, ForwardVisitsEveryLightOfTheBufferByItsType)
{
    Scene scene = PerspectiveScene();
    ExpectMatches(scene, Path::Forward, Render(scene, Pass::Forward), kFilterMargin);
    scene.lights.resize(3);
    ExpectMatches(scene, Path::Forward, Render(scene, Pass::Forward), kFilterMargin);
}

// The deferred model on the same scene: the surface from the G-buffer and the
// position rebuilt from depth, with specular power 128.
TEST_F(SceneShadersGpuTest, DeferredLightsTheSurfaceReadBackFromTheGBuffer)
{
    Scene scene = PerspectiveScene();
    scene.diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    ExpectMatches(scene, Path::Deferred, Render(scene, Pass::Deferred), kFilterMargin);
}

// Normals along +z and -z survive the G-buffer's encoding. A light at the
// surface point adds nothing there and leaves the pixel the rest of its
// light, while it shines next to it. A point beyond a light's radius gets
// nothing from it.
TEST_F(SceneShadersGpuTest, EdgeCasesOfTheNormalAndTheLightDistance)
{
    for (const Vec3 normal : {Vec3{0, 0, 1}, Vec3{0, 0, -1}, Vec3{0.6, 0, 0.8}}) {
        SCOPED_TRACE(testing::Message() << "normal " << normal.x << ", " << normal.y << ", " << normal.z);
        const Scene scene = ExactScene(normal);
        const std::vector<Rgba> forward = Render(scene, Pass::ForwardPlus);
        const std::vector<Rgba> deferred = Render(scene, Pass::Deferred);
        ExpectMatches(scene, Path::ForwardPlus, forward, 0.0);
        ExpectMatches(scene, Path::Deferred, deferred, 0.0);
        for (const std::vector<Rgba>* image : {&forward, &deferred})
            for (const Rgba& p : *image)
                ASSERT_TRUE(IsFinite(p));

        // Where the lights cannot reach, the picture is the lights-free one.
        Scene dark = scene;
        std::fill(dark.grid.begin(), dark.grid.end(), 0u);
        for (const auto& [path, image, x, y] : {std::tuple{Path::ForwardPlus, &forward, 10u, 5u},
                                                std::tuple{Path::Deferred, &deferred, 40u, 20u},
                                                std::tuple{Path::ForwardPlus, &forward, 17u, 1u}}) {
            const Vec3 unlit = Reference::Pixel(dark, path, x, y, 0.0).color;
            EXPECT_TRUE(Near(At(*image, x, y), unlit, kRelativeTolerance)) << "(" << x << ", " << y << ")";
            EXPECT_GT(unlit.x + unlit.y + unlit.z, 0.5);
        }
        // A normal turned towards the light lets it shine on the next pixel.
        if (normal.x > 0) {
            const Vec3 unlit = Reference::Pixel(dark, Path::ForwardPlus, 9, 5, 0.0).color;
            EXPECT_GT(At(forward, 9, 5).c[0], unlit.x + 1.0);
        }
    }
}

// A normal-map texel of length zero points nowhere: the mesh normal stands in
// for it, with specular power 1 in the forward models.
TEST_F(SceneShadersGpuTest, ANormalTexelOfLengthZeroLeavesTheMeshNormal)
{
    Scene scene = ExactScene(Vec3{0.6, 0, 0.8});
    scene.normalTexel = {0.5f, 0.5f, 0.5f, 1.0f};
    for (const auto& [pass, path] : {std::pair{Pass::ForwardPlus, Path::ForwardPlus},
                                     std::pair{Pass::Forward, Path::Forward}, std::pair{Pass::Deferred, Path::Deferred}}) {
        const std::vector<Rgba> image = Render(scene, pass);
        ExpectMatches(scene, path, image, 0.0);
        for (const Rgba& p : image)
            ASSERT_TRUE(IsFinite(p));
    }
}

// The nine taps: all lit gives 1, only the centre lit (2 / 10)^2, only the
// centre shadowed (8 / 10)^2, none lit 0, in the forward and deferred models.
TEST_F(SceneShadersGpuTest, TheSunsFilterWeighsTheCentreTwiceAndSquaresTheMean)
{
    const Rect centre = {20, 20, 21, 21};
    const struct {
        const char* what;
        float base;
        float centreValue;
        double shadow;
    } cases[] = {
        {"all lit", 0.0f, 0.0f, 1.0},
        {"centre lit", 1.0f, 0.0f, 0.04},
        {"centre shadowed", 0.0f, 1.0f, 0.64},
        {"none lit", 1.0f, 1.0f, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = ExactScene();
        scene.lights.clear();
        std::fill(scene.grid.begin(), scene.grid.end(), 0u);
        scene.constants.AmbientColor = {0, 0, 0, 0};
        scene.sunShadow = {c.base, {{centre, c.centreValue}}};
        const Vec3 coord = {20.5 / 64, 20.5 / 64, 0.5};
        const Reference::Filtered shadow = Reference::SunShadow(scene.sunShadow, coord, 1.0 / 64, 0.0);
        ASSERT_NEAR(shadow.value, c.shadow, 1e-12);
        ASSERT_EQ(shadow.slack, 0.0);
        const std::vector<Rgba> forward = Render(scene, Pass::ForwardPlus);
        ExpectMatches(scene, Path::ForwardPlus, forward, 0.0);
        ExpectMatches(scene, Path::Deferred, Render(scene, Pass::Deferred), 0.0);
        if (c.shadow == 0.0) {
            for (const Rgba& p : forward)
                ASSERT_EQ(p.c[0] + p.c[1] + p.c[2], 0.0f);
        }
    }
}

// With the sun behind the surface it adds nothing, whatever the shadow; even
// straight along one pixel's view ray, where L - V has no direction.
TEST_F(SceneShadersGpuTest, TheSunBehindTheSurfaceAddsNothing)
{
    for (const XMFLOAT4 sun : {XMFLOAT4{0, 0, -1, 0}, XMFLOAT4{0.6f, 0, -0.8f, 0}}) {
        Scene scene = ExactScene();
        scene.constants.SunDirection = sun;
        scene.viewer = {40.5 - 32, 16 - 20.5, 5}; // above pixel (40, 20)
        const std::vector<Rgba> image = Render(scene, Pass::ForwardPlus);
        ExpectMatches(scene, Path::ForwardPlus, image, 0.0);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                Vec3 coord;
                const Reference::Surface s = Reference::ForwardSurface(scene, x, y, coord);
                const Vec3 ambient = s.diffuse * Reference::Occlusion(x, y) * Of(scene.constants.AmbientColor);
                const Vec3 expected = ambient + Reference::TileLights(s, scene, x, y);
                ASSERT_TRUE(Near(At(image, x, y), expected, kRelativeTolerance)) << "(" << x << ", " << y << ")";
            }
    }
}

// The cut-out depth pass keeps the texels whose alpha is one half or more;
// the colour pass after it, testing depth equal, draws only where it did.
TEST_F(SceneShadersGpuTest, TheCutoutPassDiscardsAlphaBelowOneHalf)
{
    // 0.49 to half precision.
    for (const auto& [alpha, kept] :
         {std::pair{0.489990234375f, false}, std::pair{0.5f, true}, std::pair{0.75f, true}}) {
        SCOPED_TRACE(alpha);
        Scene scene = ExactScene();
        scene.diffuse[3] = alpha;
        const std::vector<Rgba> image = Render(scene, Pass::ForwardPlus, true);
        ASSERT_EQ(image.size(), size_t(kWidth) * kHeight);
        for (const Rgba& p : image)
            ASSERT_EQ(p.c[0] != kUndrawn, kept);
    }
}

// The tile-count view paints each tile from its header's three counts c:
// (c / 32, 1 - c / 32, 0), the bits above them ignored.
TEST_F(SceneShadersGpuTest, TheTileCountViewPaintsTheHeadersCounts)
{
    using SS::LightGridHeader;
    Scene scene = ExactScene();
    const uint32_t headers[kTilesX * kTilesY] = {
        0, LightGridHeader(32, 0, 0), LightGridHeader(8, 0, 0), LightGridHeader(3, 4, 5),
        0xFF000000u | LightGridHeader(1, 1, 1), LightGridHeader(16, 16, 0), LightGridHeader(40, 0, 0),
        LightGridHeader(0, 0, 255)};
    const uint32_t counts[kTilesX * kTilesY] = {0, 32, 8, 12, 3, 32, 40, 255};
    for (uint32_t tile = 0; tile < kTilesX * kTilesY; ++tile)
        scene.SetTile(tile, headers[tile], {});
    const std::vector<Rgba> image = Render(scene, Pass::TileCount);
    ASSERT_EQ(image.size(), size_t(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const float c = float(counts[(y / kTileDim) * kTilesX + x / kTileDim]);
            const Rgba& p = At(image, x, y);
            ASSERT_EQ(p.c[0], c / 32.0f) << "(" << x << ", " << y << ")";
            ASSERT_EQ(p.c[1], 1.0f - c / 32.0f) << "(" << x << ", " << y << ")";
            ASSERT_EQ(p.c[2], 0.0f) << "(" << x << ", " << y << ")";
        }
    EXPECT_EQ(At(image, 0, 0).c[1], 1.0f);  // empty: green
    EXPECT_EQ(At(image, 16, 0).c[0], 1.0f); // 32 lights: red
}

} // namespace
