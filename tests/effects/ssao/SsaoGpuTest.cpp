// SSAO on the Direct3D 12 layer over lavapipe with validation on: every
// target of the hierarchy against a CPU reference of its pass, computed from
// the GPU's own inputs to that pass, on small synthetic depth scenes; the
// constant tables against their formulas; the flat plane, the disabled
// path, the debug view and the compute-queue path.
#include <gtest/gtest.h>

#include <d3d12.h>
#include <d3dx12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <DirectXMath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CompiledShaders/SsaoBlurUpsampleCSLayout.h"
#include "CompiledShaders/SsaoSlicesCSLayout.h"
#include "GpuTestDevice.h"
#include "SmallFloat.h"
#include "effects/SSAO.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ColorBuffer.h"
#include "engine/resources/RenderTargets.h"

using Microsoft::WRL::ComPtr;
namespace RT = RenderTargets;

namespace {

namespace Layout = CompiledShaderLayout;
// Compilation stops if the offset that the compiled shader's layout gives for a named constant
// differs from the matching field's offset in SSAO::OcclusionConstants, so the struct filled on
// the CPU and the shader's view of it stay in step.
static_assert(ShaderLayout::Offset(Layout::SsaoSlicesCS::CB1, "gSampleWeightTable") ==
              offsetof(SSAO::OcclusionConstants, SampleWeightTable));
static_assert(ShaderLayout::Offset(Layout::SsaoSlicesCS::CB1, "gInvSliceDimension") ==
              offsetof(SSAO::OcclusionConstants, InvSliceDimension));
static_assert(ShaderLayout::Offset(Layout::SsaoSlicesCS::CB1, "gRejectFadeoff") ==
              offsetof(SSAO::OcclusionConstants, RejectFadeoff));
static_assert(ShaderLayout::Offset(Layout::SsaoSlicesCS::CB1, "gRcpAccentuation") ==
              offsetof(SSAO::OcclusionConstants, RcpAccentuation));
// The sizes must also be equal, so no field can be missing from, or added after, the checked ones.
static_assert(Layout::SsaoSlicesCS::CB1.size == sizeof(SSAO::OcclusionConstants));
// The same pairing applies to the blur-and-upsample shader's constants and
// SSAO::UpsampleConstants.
static_assert(ShaderLayout::Offset(Layout::SsaoBlurUpsampleCS::CB1, "NoiseFilterStrength") ==
              offsetof(SSAO::UpsampleConstants, NoiseFilterStrength));
static_assert(ShaderLayout::Offset(Layout::SsaoBlurUpsampleCS::CB1, "kUpsampleTolerance") ==
              offsetof(SSAO::UpsampleConstants, UpsampleTolerance));
static_assert(Layout::SsaoBlurUpsampleCS::CB1.size == sizeof(SSAO::UpsampleConstants));

// Every level of the hierarchy divides evenly: 256 / 64 and 128 / 64.
constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 128;
constexpr float kNear = 1.0f;
constexpr float kFar = 1000.0f;
// Linear depth is 1 / (kZMagic * d + 1) for a scene depth d, with kZMagic = 999. UploadDepth
// inverts this, so a linear depth of 0.25 uploads as 3 / 999 and reads back as 1 / (3 + 1).
constexpr float kZMagic = (kFar - kNear) / kNear;
// Run changes only this element of the identity projection; the reference's t is its reciprocal, 2
// / 3.
constexpr float kProjectionX = 1.5f; // element [0][0]
// One 8-bit step, and a little for the float paths' rounding.
constexpr float kUnorm8Slack = 1.5f / 255.0f;

// ---------------------------------------------------------------------------
// Images and their read-back

struct Image {
    // Texels are stored in rows at index y * w + x; the sizing constructor fills all w * h of
    // them.
    uint32_t w = 0, h = 0;
    std::vector<float> v;

    Image() = default;
    Image(uint32_t width, uint32_t height, float fill = 0.0f) : w(width), h(height), v(size_t(width) * height, fill) {}
    float& at(uint32_t x, uint32_t y) { return v[size_t(y) * w + x]; }
    float at(uint32_t x, uint32_t y) const { return v[size_t(y) * w + x]; }
    // Coordinates outside the image repeat the edge texel, as the clamp sampler of the blur does.
    float Clamped(int x, int y) const
    {
        return at(uint32_t(std::clamp(x, 0, int(w) - 1)), uint32_t(std::clamp(y, 0, int(h) - 1)));
    }
    // Outside the image this returns depth 0, which the occlusion reference meets near the edges.
    float Border(int x, int y) const
    {
        return x < 0 || y < 0 || x >= int(w) || y >= int(h) ? 0.0f : at(uint32_t(x), uint32_t(y));
    }
};

// Decodes a half float. Exponent 0 is subnormal, mantissa * 2^-24; otherwise the implicit bit is
// added and the result is scaled by 2^(exponent - 25), so 0x3C00 (exponent 15, mantissa 0) gives
// 1024 * 2^-10 = 1.
float HalfToFloat(uint16_t h)
{
    const uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
    float value = exponent == 0 ? std::ldexp(float(mantissa), -24)
                                : std::ldexp(float(mantissa | 1024), int(exponent) - 25);
    return sign ? -value : value;
}

// The red field of an R11G11B10_FLOAT texel: 5 exponent bits, 6 mantissa bits.
float R11ToFloat(uint32_t packed)
{
    // The low 11 bits hold the red field; DecodeSmallFloat is given its mantissa width, 6.
    return float(DecodeSmallFloat(packed & 0x7FF, 6));
}

// A one-channel target (or one slice of an array) as floats.
Image Read(ColorBuffer& buffer, UINT slice = 0)
{
    Image image(buffer.GetWidth(), buffer.GetHeight());
    const DXGI_FORMAT format = buffer.GetFormat();
    // Bytes per texel for the formats decoded below: 1 for R8_UNORM, 4 for R32_FLOAT and 2 for the
    // 16-bit ones. R11G11B10_FLOAT is read as a whole 4-byte texel, though only its red field is
    // kept.
    const uint32_t texelBytes = format == DXGI_FORMAT_R8_UNORM ? 1 : format == DXGI_FORMAT_R32_FLOAT ? 4 : 2;
    const std::vector<uint8_t> bytes = gputest::ReadBackTexture(buffer, format == DXGI_FORMAT_R11G11B10_FLOAT ? 4 : texelBytes, slice);
    // An empty read-back leaves the image all zeros, which then fails the comparisons instead of
    // being indexed.
    for (size_t i = 0; i < image.v.size() && !bytes.empty(); ++i) {
        switch (format) {
        case DXGI_FORMAT_R8_UNORM: image.v[i] = bytes[i] / 255.0f; break;
        case DXGI_FORMAT_R16_UNORM: {
            uint16_t u;
            std::memcpy(&u, &bytes[2 * i], 2);
            image.v[i] = u / 65535.0f;
            break;
        }
        case DXGI_FORMAT_R16_FLOAT: {
            uint16_t u;
            std::memcpy(&u, &bytes[2 * i], 2);
            image.v[i] = HalfToFloat(u);
            break;
        }
        case DXGI_FORMAT_R32_FLOAT: std::memcpy(&image.v[i], &bytes[4 * i], 4); break;
        case DXGI_FORMAT_R11G11B10_FLOAT: {
            uint32_t u;
            std::memcpy(&u, &bytes[4 * i], 4);
            image.v[i] = R11ToFloat(u);
            break;
        }
        // Any other format records a failure and returns the texels decoded so far, with zeros for
        // the rest.
        default: ADD_FAILURE() << "format " << format; return image;
        }
    }
    return image;
}

// The largest difference, and where.
struct Difference {
    float worst = 0.0f;
    uint32_t x = 0, y = 0;
    float got = 0.0f, want = 0.0f;
};

// After flagging a size mismatch, this scans only the overlapping area. worst starts at 0, so
// identical images report 0 at (0, 0).
Difference Compare(const Image& got, const Image& want)
{
    Difference d;
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
    for (uint32_t y = 0; y < std::min(got.h, want.h); ++y)
        for (uint32_t x = 0; x < std::min(got.w, want.w); ++x) {
            const float e = std::fabs(got.at(x, y) - want.at(x, y));
            // A NaN error fails every comparison, so it is always taken, and it is stored as
            // infinity so that no slack passes it.
            if (!(e <= d.worst)) // NaN counts as worst
                d = {std::isnan(e) ? INFINITY : e, x, y, got.at(x, y), want.at(x, y)};
        }
    return d;
}

// Wraps Compare so that a failure names the pass, the worst texel's position and both values.
#define EXPECT_IMAGE_NEAR(actual, expected, slack, what)                                                           \
    do {                                                                                                            \
        const Difference d_ = Compare(actual, expected);                                                            \
        EXPECT_LE(d_.worst, slack) << what << ": at (" << d_.x << ", " << d_.y << ") " << d_.got << " against "    \
                                   << d_.want;                                                                      \
    } while (0)

// Rounds to the 8-bit grid that a UNORM target stores: 1 / 1.1 = 0.90909 becomes 231.8, then 232 /
// 255 = 0.90980.
float Unorm8(float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f; }

// ---------------------------------------------------------------------------
// The reference

// Sample offsets, sampled indices and how many symmetric samples each has.
const int kOffsets[12][2] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 1}, {1, 2},
                             {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 3}};
// Indices into kOffsets of the offsets the occlusion samples: (2,0), (4,0), (1,1), (1,3), (2,2),
// (2,4) and (3,3). The other five get weight 0.
const int kSampled[7] = {1, 3, 4, 6, 8, 10, 11};

double Thickness(int i)
{
    // This is the height of a unit sphere above the offset's distance scaled by 0.2. Offset (1, 0)
    // gives r = 0.2 and sqrt(0.96) = 0.9797959; (3, 3) gives r² = 0.72 and sqrt(0.28) = 0.5291502,
    // as the listed table holds.
    const double r = 0.2 * std::hypot(double(kOffsets[i][0]), double(kOffsets[i][1]));
    return std::sqrt(1.0 - r * r);
}

// Every symmetric pair of sample i: (x, y) and (-x, -y), from the offset's
// reflections and its transpose.
std::vector<std::pair<int, int>> PairsOf(int i)
{
    const int a = kOffsets[i][0], b = kOffsets[i][1];
    std::vector<std::pair<int, int>> all;
    // Six of the eight reflections are listed; the other two are the negations of (a, b) and (b,
    // a), so they would never be kept.
    for (auto [x, y] : {std::pair{a, b}, {-a, b}, {b, a}, {-b, a}, {a, -b}, {b, -a}}) {
        // A candidate is dropped if it or its negation is already kept. So (4, 0) yields (4, 0)
        // and (0, 4), two pairs, while (1, 3) yields four: (1, 3), (-1, 3), (3, 1) and (-3, 1).
        const bool known = std::any_of(all.begin(), all.end(), [&](auto p) {
            return (p.first == x && p.second == y) || (p.first == -x && p.second == -y);
        });
        if (!known)
            all.push_back({x, y});
    }
    return all;
}

// The log fields are powers of ten: 1e-5 for the blur, 1e-7 for the upsample and 1e-3 for the
// noise filter. These are the values the constants test expects from the SSAO module.
struct Settings {
    float accentuation = 0.1f;
    float falloff = 2.5f;
    float blurLog = -5.0f;
    float upsampleLog = -7.0f;
    float noiseLog = -3.0f;
};

// Occlusion of every texel of source, sampled spread texels apart;
// thicknessScale is k / w of the source.
Image ReferenceOcclusion(const Image& source, int spread, float thicknessScale, const Settings& s)
{
    const double t = 1.0 / kProjectionX;
    // Each sampled offset weighs its sample count, two per pair, times its thickness. Dividing by
    // total later makes the weights sum to 1; unsampled entries stay 0.
    double weights[12] = {};
    double total = 0.0;
    for (int i : kSampled) {
        weights[i] = double(PairsOf(i).size() * 2) * Thickness(i);
        total += weights[i];
    }
    // With falloff 2.5, the fade is -0.4.
    const float fade = -1.0f / s.falloff;
    Image out(source.w, source.h);
    for (uint32_t y = 0; y < source.h; ++y)
        for (uint32_t x = 0; x < source.w; ++x) {
            const float zc = source.at(x, y);
            double ao = 0.0;
            for (int i : kSampled) {
                // This is the reciprocal of the offset's sphere thickness at this scale; it turns
                // a relative depth difference into the sample's height in the sphere.
                const float invThickness = float(1.0 / (Thickness(i) * t * thicknessScale));
                const auto pairs = PairsOf(i);
                double mean = 0.0;
                for (auto [dx, dy] : pairs) {
                    auto sample = [&](int sx, int sy) {
                        const float z = source.Border(int(x) + sx * spread, int(y) + sy * spread);
                        // The value is 0.5 for a sample at the centre's depth. It is above 0.5
                        // when the sample is farther and below it, possibly negative, when nearer.
                        // Border depth 0 gives 0.5 - invThickness, a near occluder.
                        return 0.5f + (z / zc - 1.0f) * invThickness;
                    };
                    const float a = sample(dx, dy), b = sample(-dx, -dy);
                    // Only a sample nearer than the centre, with a negative value, gets a positive
                    // fade. That fade reaches 1 once the value falls to -2.5.
                    const float fa = std::clamp(fade * a, 0.0f, 1.0f), fb = std::clamp(fade * b, 0.0f, 1.0f);
                    // On a flat plane a = b = 0.5 and fa = fb = 0, so the pair adds 1. If a lies
                    // far enough in front that fa = 1 while b stays 0.5, the pair adds 0 + 1 - 0 =
                    // 1 again, so a large step in front counts as no occlusion.
                    mean += std::min(std::max(a, fb), 1.0f) + std::min(std::max(b, fa), 1.0f) - fa * fb;
                }
                // Each offset adds its normalised weight times the mean over its pairs. On a flat
                // plane every mean is 1, so ao sums to 1.
                ao += weights[i] / total * mean / double(pairs.size());
            }
            // Unoccluded texels reach beyond 1, which the target holds as 1.
            out.at(x, y) = std::min(float(ao / (1.0 + s.accentuation)), 1.0f);
        }
    return out;
}

// The planar rule and the 5-tap blur, on a run centred at m.
struct Blur {
    // Both fields are constant per level: stepSize = 1920 / width and tolerance = (1 - 10^blurLog
    // * stepSize)².
    float stepSize, tolerance;

    // This treats (before, √stepSize) and (after, √stepSize) as vectors and asks whether their
    // squared cosine exceeds tolerance. Across inverse depths 5 and 1.667 at stepSize 96, before =
    // 0 and after ≈ -3.33, so cos² = 96 / 107.1 ≈ 0.896 < 0.998: not planar.
    bool Planar(float before, float after) const
    {
        const float dot = before * after + stepSize;
        return dot * dot > tolerance * (before * before + stepSize) * (after * after + stepSize);
    }
    // a and z hold texels m - 2 ... m + 2.
    float At(const float a[5], const float z[5]) const
    {
        // There are three tests, one per inner texel, each using the two inverse-depth differences
        // around that texel.
        const bool p1 = Planar(z[1] - z[0], z[2] - z[1]); // texel m - 1
        const bool p2 = Planar(z[2] - z[1], z[3] - z[2]); // texel m
        const bool p3 = Planar(z[3] - z[2], z[4] - z[3]); // texel m + 1
        // A tap beyond a texel that is not planar is replaced by the next one inward, so nothing
        // past a depth break enters. With all three texels planar, the weights 0.5, 1, 1, 1, 0.5
        // over 4 sum to 1.
        const float l1 = (p1 || p2) ? a[1] : a[2];
        const float l2 = p1 ? a[0] : l1;
        const float r1 = (p2 || p3) ? a[3] : a[2];
        const float r2 = p3 ? a[4] : r1;
        return (0.5f * (l2 + r2) + l1 + a[2] + r1) * 0.25f;
    }
};

Image ReferenceBlurAndUpsample(const Image& lowDepth, const Image& highDepth, const Image& lowAo,
                               const Image* lowAo2, const Image* highAo, const Settings& s)
{
    // For a low level 480 wide this is 4, the StepSize the constants test expects.
    const float stepSize = 1920.0f / float(lowDepth.w);
    const float tolerance = std::pow(1.0f - std::pow(10.0f, s.blurLog) * stepSize, 2.0f);
    const Blur blur{stepSize, tolerance};
    const float upsampleTolerance = std::pow(10.0f, s.upsampleLog);
    // sum and total both start at noise, which adds a virtual texel of value 1 with weight about
    // 1000. It only dominates where the depth weights are small, e.g. 9 / 0.1 = 90 for a depth gap
    // of 0.1.
    const float noise = 1.0f / (std::pow(10.0f, s.noiseLog) + upsampleTolerance);

    // Outside the image the texels repeat the edge (the clamp sampler).
    auto ao = [&](int x, int y) {
        const float a = lowAo.Clamped(x, y);
        // With a second low-resolution input, the smaller occlusion of the two is taken, texel by
        // texel.
        return lowAo2 ? std::min(a, lowAo2->Clamped(x, y)) : a;
    };
    auto invDepth = [&](int x, int y) { return 1.0f / lowDepth.Clamped(x, y); };
    // The blur is separable: across runs along x, and down runs along y over results of across.
    // Planarity is judged on inverse depth in each direction.
    auto across = [&](int x, int y) {
        float a[5], z[5];
        for (int k = 0; k < 5; ++k) {
            a[k] = ao(x + k - 2, y);
            z[k] = invDepth(x + k - 2, y);
        }
        return blur.At(a, z);
    };
    auto down = [&](int x, int y) {
        float a[5], z[5];
        for (int k = 0; k < 5; ++k) {
            a[k] = across(x, y + k - 2);
            z[k] = invDepth(x, y + k - 2);
        }
        return blur.At(a, z);
    };

    Image out(highDepth.w, highDepth.h);
    for (uint32_t py = 0; py < out.h; ++py)
        for (uint32_t px = 0; px < out.w; ++px) {
            // Texel i of the low resolution covers pixels 2i and 2i + 1: the
            // pixel's own texel and the one nearer to it on each axis.
            const int ox = int(px) / 2, oy = int(py) / 2;
            // For px = 5, ox = 2 and nx = 3; for px = 4, nx = 1. The weights 9, 3, 3, 1 are
            // bilinear weights at the quarter positions, scaled by 16.
            const int nx = (px & 1) ? ox + 1 : ox - 1, ny = (py & 1) ? oy + 1 : oy - 1;
            const float zh = highDepth.at(px, py);
            float sum = noise, total = noise;
            for (auto [tx, ty, c] : {std::tuple{ox, oy, 9.0f}, {nx, oy, 3.0f}, {ox, ny, 3.0f}, {nx, ny, 1.0f}}) {
                // Each weight is divided by the linear-depth gap to that texel plus the tolerance.
                // At equal depth the 9 becomes 9e7; across a gap of 0.4 it becomes 7.5.
                const float w = c / (std::fabs(zh - lowDepth.Clamped(tx, ty)) + upsampleTolerance);
                sum += w * down(tx, ty);
                total += w;
            }
            float result = sum / total;
            // The high-resolution occlusion is blended in by multiplication, and the result is
            // then clamped.
            if (highAo)
                result *= highAo->at(px, py);
            out.at(px, py) = std::clamp(result, 0.0f, 1.0f);
        }
    return out;
}

// Every texel (x, y) of a level at slice (x mod 4) + 4 (y mod 4), (x div 4, y div 4).
Image Slice(const Image& level, uint32_t slice)
{
    // Slice s reads offset (s mod 4, s div 4) inside each 4 by 4 block, so slice 6 takes texels
    // (2, 1), (6, 1) and so on.
    Image out((level.w + 3) / 4, (level.h + 3) / 4);
    for (uint32_t y = 0; y < out.h; ++y)
        for (uint32_t x = 0; x < out.w; ++x)
            out.at(x, y) = level.at(4 * x + slice % 4, 4 * y + slice / 4);
    return out;
}

Image EveryOther(const Image& level)
{
    // This takes the top-left texel of each 2 by 2 block, not an average, which is what the
    // downsized levels are expected to hold.
    Image out(level.w / 2, level.h / 2);
    for (uint32_t y = 0; y < out.h; ++y)
        for (uint32_t x = 0; x < out.w; ++x)
            out.at(x, y) = level.at(2 * x, 2 * y);
    return out;
}

// ---------------------------------------------------------------------------
// Scenes: linear depth fields, uploaded as the scene depth that gives them

using DepthField = float (*)(uint32_t x, uint32_t y);

// A floor receding up the image, a box standing on it and a groove.
float Scene(uint32_t x, uint32_t y)
{
    // Linear depth is 0.32 on the top row and falls to about 0.12 at the bottom. The box is 0.03
    // nearer over x 40–109, y 30–89. The groove is up to 0.02 farther within 20 texels of x = 180,
    // e.g. 0.01 at x = 170.
    float z = 0.12f + 0.2f * (1.0f - float(y) / kHeight);
    if (x >= 40 && x < 110 && y >= 30 && y < 90)
        z -= 0.03f;
    const float groove = 1.0f - std::fabs(float(x) - 180.0f) / 20.0f;
    if (groove > 0.0f)
        z += 0.02f * groove;
    return z;
}

// One depth everywhere, so only the image border can occlude.
float Flat(uint32_t, uint32_t) { return 0.25f; }

// One device for every suite: lavapipe pipelines are slow to build, and each
// test sets the inputs it reads.
class GpuEnvironment : public ::testing::Environment {
public:
    // SSAO::Initialize follows the device and its targets, and both serve every test until
    // TearDown.
    void SetUp() override
    {
        gputest::StartDeviceWithTargets(kWidth, kHeight);
        SSAO::Initialize();
    }
    void TearDown() override { gputest::StopDevice(); }
};
// Registered during static initialisation; gtest owns the environment from then on.
[[maybe_unused]] ::testing::Environment* const g_Environment =
    ::testing::AddGlobalTestEnvironment(new GpuEnvironment);

class SsaoGpuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The SSAO settings are globals shared by every test on the one device, so each test
        // starts from the same values: enabled, no debug view, the direct queue, depth 3, high
        // quality and accentuation 0.1.
        Graphics::FrameCount = 0;
        SSAO::Enable = true;
        SSAO::DebugDraw = false;
        SSAO::AsyncCompute = false;
        SSAO::AlwaysLinearizeZ = true;
        SetDepth(3);
        SSAO::QualityLevel = SSAO::kHigh;
        SetAccentuation(0.1f);
    }

    // The setting can only be stepped, so it is walked toward the value until it is within 1e-4.
    // The constants test's 1 / 1.1 relies on the 0.1 set here.
    static void SetAccentuation(float value)
    {
        while (float(SSAO::Accentuation) > value + 1e-4f)
            SSAO::Accentuation.Decrease();
        while (float(SSAO::Accentuation) < value - 1e-4f)
            SSAO::Accentuation.Increase();
    }
    // The hierarchy depth is stepped the same way, until it matches exactly.
    static void SetDepth(int32_t depth)
    {
        while (SSAO::HierarchyDepth > depth)
            SSAO::HierarchyDepth.Decrease();
        while (SSAO::HierarchyDepth < depth)
            SSAO::HierarchyDepth.Increase();
    }

    // The scene depth whose linear depth is the field.
    static void UploadDepth(DepthField field)
    {
        // This inverts the linearisation: a linear depth of 0.25 gives (4 - 1) / 999.
        std::vector<float> depth(size_t(kWidth) * kHeight);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                depth[size_t(y) * kWidth + x] = (1.0f / field(x, y) - 1.0f) / kZMagic;
        // The row pitch is one row of floats and the slice pitch is the whole image.
        D3D12_SUBRESOURCE_DATA data = {depth.data(), LONG_PTR(kWidth * sizeof(float)),
                                       LONG_PTR(depth.size() * sizeof(float))};
        // A failed upload returns from this helper only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(CommandRecorder::UploadTexture(RT::SceneDepthBuffer, 1, &data));
        // The uploaded floats are kept, so ExpectedLinearDepth works from exactly what the GPU
        // received.
        s_Depth = Image(kWidth, kHeight);
        s_Depth.v = depth;
    }

    static void Run(bool linearDepthRead = false)
    {
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"SSAO Test");
        DirectX::XMMATRIX projection = DirectX::XMMatrixIdentity();
        projection.r[0] = DirectX::XMVectorSet(kProjectionX, 0.0f, 0.0f, 0.0f);
        // linearDepthRead is passed through; the disabled test shows that it makes the linear
        // depth update even with SSAO off.
        SSAO::Render(recorder, projection, kNear, kFar, linearDepthRead);
        recorder.Finish(true);
    }

    static Image ExpectedLinearDepth()
    {
        Image out(kWidth, kHeight);
        for (size_t i = 0; i < out.v.size(); ++i)
            out.v[i] = 1.0f / (kZMagic * s_Depth.v[i] + 1.0f);
        return out;
    }

    static inline Image s_Depth;
};

// ---------------------------------------------------------------------------

TEST_F(SsaoGpuTest, TheThicknessTableAndTheConstantTablesFollowTheirFormulas)
{
    // The values of Thickness for each offset, written out so the table is checked against fixed
    // numbers as well as against the formula.
    const float listed[12] = {0.9797959f, 0.9165151f, 0.8f,      0.6f,       0.9591663f, 0.8944272f,
                              0.7745966f, 0.5656854f, 0.8246211f, 0.6928203f, 0.4472136f, 0.5291502f};
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(SSAO::SampleThicknessTable[i], listed[i], 1e-6f) << i;
        EXPECT_NEAR(SSAO::SampleThicknessTable[i], Thickness(i), 1e-6) << i;
    }

    const float t = 1.0f / kProjectionX;
    struct Case {
        uint32_t w, h;
        bool slices;
        double k;
    };
    // For offset 0 at 480 wide, 0.9798 · (2/3) · 20/480 = 0.027217, so InvThicknessTable[0] ≈
    // 36.74, checked to a relative 1e-4. The 15 by 9 case covers sizes that are not multiples of
    // anything.
    for (const Case c : {Case{480, 270, true, 20.0}, Case{960, 540, false, 40.0}, Case{15, 9, true, 20.0}}) {
        const SSAO::OcclusionConstants oc = SSAO::ComputeOcclusionConstants(c.w, c.h, t, c.slices);
        double sum = 0.0;
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(oc.InvThicknessTable[i], 1.0 / (Thickness(i) * t * c.k / c.w), 1e-4 * oc.InvThicknessTable[i]);
            sum += oc.SampleWeightTable[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
        // The weights of the sampled offsets: their sample counts times their thickness.
        double total = 0.0;
        for (int i : kSampled)
            total += double(PairsOf(i).size() * 2) * Thickness(i);
        // Sampled offsets must carry the normalised weight, and the other five exactly 0.
        for (int i = 0; i < 12; ++i) {
            const bool sampled = std::find(std::begin(kSampled), std::end(kSampled), i) != std::end(kSampled);
            const double want = sampled ? double(PairsOf(i).size() * 2) * Thickness(i) / total : 0.0;
            EXPECT_NEAR(oc.SampleWeightTable[i], want, 1e-6) << i;
        }
        EXPECT_FLOAT_EQ(oc.InvSliceDimension[0], 1.0f / c.w);
        EXPECT_FLOAT_EQ(oc.InvSliceDimension[1], 1.0f / c.h);
        // These match the default falloff of 2.5 and the accentuation of 0.1 set in SetUp.
        EXPECT_FLOAT_EQ(oc.RejectFadeoff, -1.0f / 2.5f);
        EXPECT_FLOAT_EQ(oc.RcpAccentuation, 1.0f / 1.1f);
    }

    // For a low level 480 wide, StepSize is 1920 / 480 = 4. The tolerances and the noise strength,
    // ≈ 999.9, follow from Settings' defaults.
    const SSAO::UpsampleConstants uc = SSAO::ComputeUpsampleConstants(480, 270, 960, 540);
    EXPECT_FLOAT_EQ(uc.InvLowResolution[0], 1.0f / 480);
    EXPECT_FLOAT_EQ(uc.InvLowResolution[1], 1.0f / 270);
    EXPECT_FLOAT_EQ(uc.InvHighResolution[0], 1.0f / 960);
    EXPECT_FLOAT_EQ(uc.InvHighResolution[1], 1.0f / 540);
    EXPECT_FLOAT_EQ(uc.StepSize, 4.0f);
    EXPECT_NEAR(uc.BlurTolerance, std::pow(1.0 - 1e-5 * 4.0, 2.0), 1e-6);
    EXPECT_NEAR(uc.UpsampleTolerance, 1e-7, 1e-12);
    EXPECT_NEAR(uc.NoiseFilterStrength, 1.0 / (1e-3 + 1e-7), 1e-2);
}

TEST_F(SsaoGpuTest, LinearDepthAndTheHierarchyTakeEverySecondTexelAndDeinterleaveFourByFour)
{
    UploadDepth(Scene);
    SetDepth(4);
    Run();

    const Image linear = ExpectedLinearDepth();
    // The slack is up to 0.6 of a 16-bit unorm step: rounding to the nearest step, plus a little
    // for float arithmetic.
    EXPECT_IMAGE_NEAR(Read(RT::LinearDepth[0]), linear, 0.6f / 65535.0f + 1e-6f, "Linear Depth 0");

    // Each downsized level is compared with every other texel of the one before. Each
    // deinterleaved slice is compared with the GPU's own level, so an error in one pass is not
    // charged to the next.
    Image level = linear;
    for (int n = 0; n < 4; ++n) {
        level = EveryOther(level);
        const Image got = Read(RT::DepthDownsized[n]);
        EXPECT_IMAGE_NEAR(got, level, 1e-6f, "Depth Down-Sized " << n + 1);
        for (uint32_t s = 0; s < RT::kDeinterleavedSlices; ++s) {
            // Within one step of 16-bit float below 1, whichever way the
            // device rounds.
            EXPECT_IMAGE_NEAR(Read(RT::DepthDeinterleaved[n], s), Slice(got, s), 1.0f / 2048.0f,
                              "Depth De-Interleaved " << n + 1 << " slice " << s);
        }
    }
}

struct ChainCase {
    int32_t depth;
    int32_t quality;
};

class SsaoChainTest : public SsaoGpuTest, public ::testing::WithParamInterface<ChainCase> {};

// Each pass against the reference from the GPU's inputs to that pass.
TEST_P(SsaoChainTest, EveryLevelsOcclusionBlurAndUpsampleMatchTheReference)
{
    const ChainCase c = GetParam();
    UploadDepth(Scene);
    SetDepth(c.depth);
    SSAO::QualityLevel = c.quality;
    Run();
    const Settings settings;

    // Levels past c.depth are read as well, but only the computed ones are compared.
    Image depth[4], reinterleaved[4], highQuality[4];
    for (int n = 0; n < 4; ++n)
        depth[n] = Read(RT::DepthDownsized[n]);

    for (int n = 0; n < c.depth; ++n) {
        // From the slices: each slice alone, the result re-interleaved.
        Image want(depth[n].w, depth[n].h);
        const ColorBuffer& slices = RT::DepthDeinterleaved[n];
        for (uint32_t s = 0; s < RT::kDeinterleavedSlices; ++s) {
            const Image slice = Read(RT::DepthDeinterleaved[n], s);
            // Within a slice, neighbours are 4 level texels apart, hence spread 1 and a thickness
            // scale of 20 over the slice's width.
            const Image ao = ReferenceOcclusion(slice, 1, 20.0f / float(slices.GetWidth()), settings);
            for (uint32_t y = 0; y < ao.h; ++y)
                for (uint32_t x = 0; x < ao.w; ++x)
                    want.at(4 * x + s % 4, 4 * y + s / 4) = ao.at(x, y);
        }
        reinterleaved[n] = Read(RT::AoReinterleaved[n]);
        EXPECT_IMAGE_NEAR(reinterleaved[n], want, kUnorm8Slack, "AO Re-Interleaved " << n + 1);

        // The high-quality pass at level n runs when the quality is at least 4 - n: level 3 from
        // quality 1 upward, level 0 only from 4.
        if (c.quality >= 4 - n) {
            // This runs on the whole level, with samples two texels apart and a thickness scale of
            // 40 over the width.
            const Image hq = ReferenceOcclusion(depth[n], 2, 40.0f / float(depth[n].w), settings);
            highQuality[n] = Read(RT::AoHighQuality[n]);
            EXPECT_IMAGE_NEAR(highQuality[n], hq, kUnorm8Slack, "AO High Quality " << n + 1);
        }
    }

    // Up the hierarchy: each level from the GPU's result of the one below.
    Image passed;
    for (int n = 2; n >= 0; --n) {
        // When level n + 1 was not computed, level n's occlusion is passed upward unsmoothed. With
        // depth 3, level 2 passes as it is, level 1 is upsampled from it, and level 0 is upsampled
        // from level 1's GPU result.
        if (c.depth <= n + 1) {
            passed = reinterleaved[n];
            continue;
        }
        // This is level n + 1's high-quality result, which exists under the earlier condition with
        // n + 1 in place of n.
        const Image* second = c.quality >= 3 - n ? &highQuality[n + 1] : nullptr;
        // Level 3 has nothing below it, so its re-interleaved result is the low input.
        const Image low = n == 2 ? reinterleaved[3] : passed;
        const Image want = ReferenceBlurAndUpsample(depth[n + 1], depth[n], low, second, &reinterleaved[n], settings);
        passed = Read(RT::AoSmoothed[n]);
        EXPECT_IMAGE_NEAR(passed, want, kUnorm8Slack, "AO Smoothed " << n + 1);
    }
    // The last step upsamples level 0 to the full-resolution linear depth, with no high-resolution
    // occlusion to blend.
    const Image want = ReferenceBlurAndUpsample(depth[0], Read(RT::LinearDepth[0]), passed,
                                                c.quality >= SSAO::kVeryHigh ? &highQuality[0] : nullptr, nullptr,
                                                settings);
    const Image full = Read(RT::SsaoFullRes);
    EXPECT_IMAGE_NEAR(full, want, kUnorm8Slack, "SSAO Full Res");

    // The scene is occluded somewhere, and not everywhere.
    const auto [lo, hi] = std::minmax_element(full.v.begin(), full.v.end());
    EXPECT_LT(*hi - *lo, 1.0f);
    EXPECT_GT(*hi - *lo, 0.1f);
}

// The test names come out as "depth3_quality" followed by the quality's value, and so on.
INSTANTIATE_TEST_SUITE_P(Settings, SsaoChainTest,
                         ::testing::Values(ChainCase{3, SSAO::kHigh}, ChainCase{4, SSAO::kVeryLow},
                                           ChainCase{4, SSAO::kVeryHigh}, ChainCase{1, SSAO::kVeryHigh},
                                           ChainCase{2, SSAO::kLow}),
                         [](const auto& info) {
                             return "depth" + std::to_string(info.param.depth) + "_quality" +
                                    std::to_string(info.param.quality);
                         });

// Away from the border, where the samples meet depth 0 outside the image, a
// flat plane occludes nothing and the occlusion is 1 / (1 + accentuation).
TEST_F(SsaoGpuTest, AFlatPlaneGivesTheReciprocalOfOnePlusTheAccentuation)
{
    // Depth 1 computes level 0 only. A slice texel there spans 8 pixels, so the farthest offset,
    // 4, reaches 32 pixels; the checked window stays 40 pixels from every edge.
    UploadDepth(Flat);
    SetDepth(1);
    SSAO::QualityLevel = SSAO::kVeryHigh;
    for (float accentuation : {0.1f, 0.0f, 0.5f, 1.0f}) {
        SetAccentuation(accentuation);
        Run();
        const Image full = Read(RT::SsaoFullRes);
        // A flat plane gives ao = 1 in the reference, which is stored as 1 / (1 + accentuation) on
        // the 8-bit grid. Accentuation 0 expects exactly 1.
        const float want = Unorm8(1.0f / (1.0f + accentuation));
        for (uint32_t y = 40; y < 88; ++y)
            for (uint32_t x = 40; x < 216; ++x)
                ASSERT_NEAR(full.at(x, y), want, 0.5f / 255.0f) << "accentuation " << accentuation << " at " << x
                                                                 << ", " << y;
    }
}

TEST_F(SsaoGpuTest, DisabledGivesOneEverywhereAndLinearisesWhenAskedOrWhenAReaderRuns)
{
    // This first run sets up the state that the first case needs: it expects the scene's linear
    // depth to survive.
    UploadDepth(Scene);
    Run(); // occlusion below 1 somewhere, and the scene's linear depth
    const Image sceneLinear = ExpectedLinearDepth();

    SSAO::Enable = false;
    // This upload only sets s_Depth for flatLinear; the loop uploads again.
    UploadDepth(Flat);
    const Image flatLinear = ExpectedLinearDepth();
    struct Case {
        bool always, reader;
        const Image* want;
    };
    // Each case starts from the scene's linear depth.
    for (const Case c : {Case{false, false, &sceneLinear}, Case{true, false, &flatLinear},
                         Case{false, true, &flatLinear}}) {
        // Rendering the scene with SSAO on puts its linear depth back in the target, so a case
        // that does not re-linearise is seen to leave it there.
        SSAO::Enable = true;
        UploadDepth(Scene);
        Run();
        SSAO::Enable = false;
        UploadDepth(Flat);
        SSAO::AlwaysLinearizeZ = c.always;
        Run(c.reader);
        const Image full = Read(RT::SsaoFullRes);
        // When disabled, the full-resolution result must be exactly 1 in every texel, whatever the
        // flags.
        EXPECT_TRUE(std::all_of(full.v.begin(), full.v.end(), [](float v) { return v == 1.0f; }))
            << "always " << c.always << ", reader " << c.reader;
        EXPECT_IMAGE_NEAR(Read(RT::LinearDepth[0]), *c.want, 0.6f / 65535.0f + 1e-6f,
                          "always " << c.always << ", reader " << c.reader);
    }
}

// The debug view copies the occlusion (or, disabled, the linear depth) into
// every channel of "Main Color Buffer".
TEST_F(SsaoGpuTest, TheDebugViewShowsTheOcclusionOrTheLinearDepthInGrey)
{
    UploadDepth(Scene);
    SSAO::DebugDraw = true;
    for (bool enabled : {true, false}) {
        SSAO::Enable = enabled;
        Run();
        const Image shown = Read(enabled ? RT::SsaoFullRes : RT::LinearDepth[0]);
        // The colour target's texels are read as packed R11G11B10_FLOAT values, 4 bytes each.
        const std::vector<uint8_t> color = gputest::ReadBackTexture(RT::MainColorBuffer, 4);
        ASSERT_EQ(color.size(), size_t(kWidth) * kHeight * 4);
        float worst = 0.0f;
        for (size_t i = 0; i < shown.v.size(); ++i) {
            uint32_t texel;
            std::memcpy(&texel, &color[4 * i], 4);
            // Red is bits 0 to 10 and green is bits 11 to 21, both with 6 mantissa bits.
            const float r = R11ToFloat(texel), g = R11ToFloat(texel >> 11);
            const uint32_t b10 = texel >> 22;
            // Blue's 10 bits hold 5 exponent bits and 5 mantissa bits, giving (32 + m) · 2^(e -
            // 20), or m · 2^-19 when e is 0.
            const float b = (b10 >> 5) == 0 ? std::ldexp(float(b10 & 31), -19)
                                            : std::ldexp(float((b10 & 31) | 32), int(b10 >> 5) - 20);
            // 6 and 5 mantissa bits.
            worst = std::max({worst, std::fabs(r - shown.v[i]) / shown.v[i], std::fabs(g - shown.v[i]) / shown.v[i],
                              std::fabs(b - shown.v[i]) / shown.v[i] * 0.5f});
        }
        // Blue's relative error was halved because its step is twice as coarse, so one bound of
        // 1/64 covers all three channels.
        EXPECT_LE(worst, 1.0f / 64.0f) << (enabled ? "occlusion" : "linear depth");
    }
}

TEST_F(SsaoGpuTest, TheComputeQueuePathGivesTheDirectPathsResults)
{
    UploadDepth(Scene);
    SSAO::DebugDraw = true;
    Run();
    // Byte-exact snapshots of the direct path's occlusion, linear depth and debug colour.
    const std::vector<uint8_t> direct = gputest::ReadBackTexture(RT::SsaoFullRes, 1);
    const std::vector<uint8_t> directLinear = gputest::ReadBackTexture(RT::LinearDepth[0], 2);
    const std::vector<uint8_t> directColor = gputest::ReadBackTexture(RT::MainColorBuffer, 4);

    // Something else in the targets first, so that nothing passes by being left over.
    SSAO::DebugDraw = false;
    UploadDepth(Flat);
    Run();
    UploadDepth(Scene);

    SSAO::AsyncCompute = true;
    SSAO::DebugDraw = true;
    Run();
    // The compute-queue results must match byte for byte, not just within a tolerance.
    EXPECT_EQ(gputest::ReadBackTexture(RT::SsaoFullRes, 1), direct);
    EXPECT_EQ(gputest::ReadBackTexture(RT::LinearDepth[0], 2), directLinear);
    EXPECT_EQ(gputest::ReadBackTexture(RT::MainColorBuffer, 4), directColor);
}

// ---------------------------------------------------------------------------
// One blur-and-upsample on its own

struct Texture {
    // The GPU buffer, together with the values the reference should use.
    ColorBuffer buffer;
    Image image;

    void Create(const wchar_t* name, const Image& values, DXGI_FORMAT format)
    {
        buffer.Create(name, values.w, values.h, 1, format);
        image = values;
        std::vector<uint8_t> bytes;
        uint32_t texelBytes = 4;
        // R8 values are rounded to the 8-bit grid first, and the image keeps the rounded values,
        // so the reference sees what the GPU reads.
        if (format == DXGI_FORMAT_R8_UNORM) {
            texelBytes = 1;
            for (float& v : image.v) {
                v = Unorm8(v);
                bytes.push_back(uint8_t(std::lround(v * 255.0f)));
            }
        } else {
            // Any other format is uploaded as raw 32-bit floats.
            bytes.resize(values.v.size() * 4);
            std::memcpy(bytes.data(), values.v.data(), bytes.size());
        }
        D3D12_SUBRESOURCE_DATA data = {bytes.data(), LONG_PTR(values.w * texelBytes), LONG_PTR(bytes.size())};
        ASSERT_TRUE(CommandRecorder::UploadTexture(buffer, 1, &data));
    }
};

TEST_F(SsaoGpuTest, TheUpsampleWeighsTheFourNearestTexelsBySpanAndDepth)
{
    // 20 by 20 low-resolution texels and 40 by 40 pixels: two pixels per texel on each axis.
    constexpr uint32_t kLow = 20, kHigh = 40;
    // A: one depth throughout, so only the span weighs (9, 3, 3, 1) and the
    // blur runs everywhere. B: a depth step down the middle with different
    // occlusion on its two sides, which neither blurs nor upsamples across.
    struct Case {
        const char* name;
        float (*depth)(float x, float y); // of the low-resolution texel
    };
    const Case cases[] = {
        {"one depth", [](float, float) { return 0.4f; }},
        {"depth step", [](float x, float) { return x < 10.0f ? 0.2f : 0.6f; }},
        {"slope", [](float x, float y) { return 0.2f + 0.01f * x + 0.004f * y; }},
    };
    for (const Case& c : cases) {
        Image lowDepth(kLow, kLow), lowAo(kLow, kLow), highDepth(kHigh, kHigh), highAo(kHigh, kHigh);
        for (uint32_t y = 0; y < kLow; ++y)
            for (uint32_t x = 0; x < kLow; ++x) {
                lowDepth.at(x, y) = c.depth(float(x), float(y));
                // Occlusion runs from 0 to 1 in tenths and varies between neighbours, so the blur
                // and the weights visibly change the result.
                lowAo.at(x, y) = ((x * 7 + y * 13) % 11) / 10.0f;
            }
        for (uint32_t y = 0; y < kHigh; ++y)
            for (uint32_t x = 0; x < kHigh; ++x) {
                // The pixel's centre in low-resolution texels.
                highDepth.at(x, y) = c.depth(float(x / 2), float(y / 2));
                // Values from 0.5 to 0.9, multiplied in only when blending.
                highAo.at(x, y) = 0.5f + ((x + y) % 5) / 10.0f;
            }
        for (bool blend : {false, true}) {
            Texture ld, la, hd, ha;
            ld.Create(L"SSAO Test Low Depth", lowDepth, DXGI_FORMAT_R32_FLOAT);
            la.Create(L"SSAO Test Low AO", lowAo, DXGI_FORMAT_R8_UNORM);
            hd.Create(L"SSAO Test High Depth", highDepth, DXGI_FORMAT_R32_FLOAT);
            ha.Create(L"SSAO Test High AO", highAo, DXGI_FORMAT_R8_UNORM);
            ColorBuffer out;
            out.Create(L"SSAO Test Result", kHigh, kHigh, 1, DXGI_FORMAT_R8_UNORM);

            ComputeRecorder& recorder = ComputeRecorder::Begin(L"SSAO Test Upsample");
            // No second low-resolution occlusion is given; the high-resolution one is given only
            // when blending.
            SSAO::BlurAndUpsample(recorder, out, hd.buffer, ld.buffer, la.buffer, nullptr, blend ? &ha.buffer : nullptr);
            recorder.Finish(true);

            // The reference uses the stored images, the R8 ones already quantised, and the default
            // Settings.
            const Image want = ReferenceBlurAndUpsample(ld.image, hd.image, la.image, nullptr,
                                                        blend ? &ha.image : nullptr, Settings{});
            EXPECT_IMAGE_NEAR(Read(out), want, kUnorm8Slack, c.name << (blend ? ", blended" : ""));
            // All queues are drained before the buffers are destroyed, so no queued work is left
            // using them.
            Graphics::QueueManager.WaitForAllQueues();
            for (Texture* t : {&ld, &la, &hd, &ha})
                t->buffer.Destroy();
            out.Destroy();
        }
    }
}

} // namespace
