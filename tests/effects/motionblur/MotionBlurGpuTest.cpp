// Camera velocity and motion blur on lavapipe with the validation layer on.
// The velocity pass is checked against the packed layout decoded from its
// bit table and against the motion a moving camera gives a known depth
// image, worked out in world space; the prep pass and the final blur against
// CPU references of their weights and gathers, in both forms of the blur.
#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EffectImages.h"
#include "effects/MotionBlur.h"
#include "engine/resources/Camera.h"

namespace {

using namespace DirectX;
using namespace effecttest;

constexpr uint32_t kWidth = 48;
constexpr uint32_t kHeight = 24;
constexpr uint32_t kPrepWidth = kWidth / 2;
constexpr uint32_t kPrepHeight = kHeight / 2;
constexpr uint32_t kPixels = kWidth * kHeight;
constexpr float kNear = 1.0f;
constexpr float kFar = 100.0f;
// One step of the smallest (subnormal) codes: 16 and 4 half units.
const double kFinestScreenMotion = std::ldexp(16.0, -24) * 32768.0;
// The finest depth code is 4 half units, 4 × 2^-24 × 128 = 2^-15 of the depth range; the screen
// code above it is 16 × 2^-24 × 32768 = 1/32 pixel.
const double kFinestDepthMotion = std::ldexp(4.0, -24) * 128.0;

// Registered once for the whole test binary, so the device and both blur forms are set up before
// any test and torn down after the last.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gputest::StartDeviceWithTargets(kWidth, kHeight);
        // Both forms of the final blur exist; each test picks one through
        // the flag, as the device would.
        Graphics::TypedUavLoadR11G11B10 = false;
        MotionBlur::Initialize();
        // Setting the flag back to true leaves it as BlurWith restores it after each run.
        Graphics::TypedUavLoadR11G11B10 = true;
        MotionBlur::Initialize();
    }
    void TearDown() override { gputest::StopDevice(); }
};
// gtest takes ownership of the environment, and this static initializer registers it before main
// runs the tests.
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

// Rounds to the nearest 16-bit unorm code; 0.5 gives lround(32767.5) = 32768, so a stored depth of
// 0.5 reads back as 32768/65535.
uint16_t Unorm16(double value) { return uint16_t(std::lround(value * 65535.0)); }

void UploadLinearDepth(const std::vector<double>& depth)
{
    std::vector<uint16_t> texels(depth.size());
    std::transform(depth.begin(), depth.end(), texels.begin(), Unorm16);
    // Two bytes per texel, to the depth buffer picked by the parity of the frame count.
    Upload(RenderTargets::LinearDepth[Graphics::GetFrameCount() & 1], texels.data(), 2);
}

// Runs the velocity pass with the given reprojection and the test's near and far planes, then
// reads one packed 32-bit vector per pixel.
std::vector<uint32_t> VelocityOf(FXMMATRIX reprojection)
{
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Velocity Test");
    MotionBlur::GenerateCameraVelocity(recorder, reprojection, kNear, kFar, true);
    recorder.Finish(true);
    return Download<uint32_t>(RenderTargets::MotionVectorBuffer);
}

// Moves every pixel by (dx, dy) on screen and scales its depth by `scale`.
XMMATRIX ScreenShift(double dx, double dy, float scale)
{
    XMMATRIX shift = XMMatrixIdentity();
    // Row 3 carries the translation in DirectXMath's row-vector layout; a shift of dx pixels is
    // 2·dx/48 in NDC, and y is negated because NDC y points up while pixel rows go down.
    shift.r[3] = XMVectorSet(float(2.0 * dx / kWidth), float(-2.0 * dy / kHeight), 0.0f, 1.0f);
    // The scalar multiplies all sixteen elements, the translation row and its w of 1 included.
    return shift * scale;
}

TEST(CameraVelocity, PacksTheFastestMotionAsTheLargestCodeAndKeepsSlowMotion)
{
    const double depth = 0.5;
    UploadLinearDepth(std::vector<double>(kPixels, depth));
    // The reference depth is the unorm value read back, not 0.5, so the 1.02 case expects 0.02 of
    // what the pass actually read.
    const double storedDepth = Unorm16(depth) / 65535.0;

    struct Case {
        double dx, dy;
        float depthScale;
        Motion expected;
        double tolerance;
    };
    // 254 pixels is the largest speed the codes hold; faster motion and a
    // depth change near 1 clamp to the largest codes instead of wrapping
    // into the sign bit and reading as no motion.
    const double largestDz = HalfToDouble(2047 << 2) * 128.0;
    // A 9-bit screen code shifted left 4 keeps 6 mantissa bits, so 511 << 4 decodes to 1.984375 ×
    // 2^-8 × 32768 = 254; the depth code 2047 << 2 gives 0.998046875. Scales of 3 and -1 change
    // the depth by +1 and -1, beyond that.
    const Case cases[] = {
        {254.0, -254.0, 1.0f, {254.0, -254.0, 0.0}, 0.0},
        {255.0, 0.0, 1.0f, {254.0, 0.0, 0.0}, 0.0},
        {300.0, -300.0, 1.0f, {254.0, -254.0, 0.0}, 0.0},
        {-1000.0, 1000.0, 1.0f, {-254.0, 254.0, 0.0}, 0.0},
        {3.0, -2.0, 1.02f, {3.0, -2.0, 0.02 * storedDepth}, 0.02 * storedDepth / 256},
        {0.0, 0.0, 3.0f, {0.0, 0.0, largestDz}, 0.0},
        {0.0, 0.0, -1.0f, {0.0, 0.0, -largestDz}, 0.0},
    };
    for (const Case& c : cases) {
        const std::vector<uint32_t> velocity = VelocityOf(ScreenShift(c.dx, c.dy, c.depthScale));
        ASSERT_EQ(velocity.size(), kPixels);
        for (uint32_t i = 0; i < kPixels; ++i) {
            const Motion m = DecodeMotion(velocity[i]);
            // Six mantissa bits make one code step 1/64 of the value, hence the relative margin;
            // the 1e-3 covers zero expectations.
            ASSERT_NEAR(m.dx, c.expected.dx, std::fabs(c.expected.dx) / 64 + 1e-3) << c.dx << " at " << i;
            ASSERT_NEAR(m.dy, c.expected.dy, std::fabs(c.expected.dy) / 64 + 1e-3) << c.dy << " at " << i;
            // Depth codes keep 8 mantissa bits, a step of 1/256 of the value.
            ASSERT_NEAR(m.dz, c.expected.dz, c.tolerance + 1e-6) << c.depthScale << " at " << i;
        }
    }
}

TEST(CameraVelocity, AStillCameraGivesZeroAndAMovingOneTheMotionOfItsWorldPoints)
{
    PerspectiveCamera camera;
    camera.SetZRange(kNear, kFar);
    camera.SetAspectRatio(float(kHeight) / kWidth);
    camera.UpdateProjection();
    camera.LookAlong(XMVectorSet(0.0f, 0.0f, -1.0f, 0.0f), XMVectorSet(0.0f, 1.0f, 0.0f, 0.0f));
    const XMFLOAT3 start = {1.0f, 2.0f, 3.0f};
    camera.SetPosition(XMLoadFloat3(&start));
    camera.Update();
    // Two updates at one position, so that the reprojection checked next is that of an unmoved
    // pose.
    camera.Update();

    // A slanted surface from 5 to 45 units away.
    std::vector<double> depth(kPixels);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            depth[y * kWidth + x] = Unorm16((5.0 + 30.0 * x / kWidth + 10.0 * y / kHeight) / kFar) / 65535.0;
    UploadLinearDepth(depth);

    // The identity gives no motion (rounding may leave a sign on a zero
    // code); the camera's own reprojection of an unmoved pose less than the
    // finest codes.
    for (uint32_t packed : VelocityOf(XMMatrixIdentity())) {
        const Motion m = DecodeMotion(packed);
        // A zero code with its sign bit set decodes to -0.0, which compares equal to 0.0.
        ASSERT_EQ(m.dx, 0.0);
        ASSERT_EQ(m.dy, 0.0);
        ASSERT_EQ(m.dz, 0.0);
    }
    {
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Velocity Test");
        MotionBlur::GenerateCameraVelocity(recorder, camera, true);
        recorder.Finish(true);
    }
    for (uint32_t packed : Download<uint32_t>(RenderTargets::MotionVectorBuffer)) {
        const Motion m = DecodeMotion(packed);
        // Allows at most one finest code: 1/32 pixel on screen, 2^-15 in depth.
        ASSERT_LE(std::hypot(m.dx, m.dy), kFinestScreenMotion);
        ASSERT_LE(std::fabs(m.dz), kFinestDepthMotion);
    }

    const XMFLOAT3 moved = {1.4f, 1.8f, 2.0f};
    camera.SetPosition(XMLoadFloat3(&moved));
    camera.Update();
    // One update after moving, so the reprojection maps the moved pose back to the start pose.
    const std::vector<uint32_t> velocity = VelocityOf(camera.GetReprojectionMatrix());

    // The camera looks down -z unrotated: view = world - position.
    XMFLOAT4X4 projection;
    XMStoreFloat4x4(&projection, camera.GetProjMatrix());
    // The projection's x and y scales, used to unproject at the moved pose and reproject at the
    // start pose.
    const double sx = projection.m[0][0], sy = projection.m[1][1];
    uint32_t moving = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t i = y * kWidth + x;
            const double px = x + 0.5, py = y + 0.5;
            const double distance = depth[i] * kFar;
            const double ndcX = 2.0 * px / kWidth - 1.0, ndcY = 1.0 - 2.0 * py / kHeight;
            // Pixel centres are unprojected at their stored distance along -z from the moved
            // camera.
            const double wx = moved.x + ndcX * distance / sx, wy = moved.y + ndcY * distance / sy;
            const double wz = moved.z - distance;
            // Since previousDistance = distance + (start.z - moved.z), the expected dz is 1/100
            // for every pixel, the camera having moved one unit forward with kFar = 100.
            const double vx = wx - start.x, vy = wy - start.y, previousDistance = start.z - wz;
            const double prevX = (vx * sx / previousDistance + 1.0) * kWidth / 2;
            const double prevY = (1.0 - vy * sy / previousDistance) * kHeight / 2;
            const Motion expected = {prevX - px, prevY - py, previousDistance / kFar - depth[i]};
            const Motion m = DecodeMotion(velocity[i]);
            ASSERT_NEAR(m.dx, expected.dx, std::fabs(expected.dx) / 64 + kFinestScreenMotion) << x << "," << y;
            ASSERT_NEAR(m.dy, expected.dy, std::fabs(expected.dy) / 64 + kFinestScreenMotion) << x << "," << y;
            ASSERT_NEAR(m.dz, expected.dz, std::fabs(expected.dz) / 256 + kFinestDepthMotion) << x << "," << y;
            // Counts pixels whose expected motion exceeds a quarter pixel.
            moving += std::hypot(expected.dx, expected.dy) > 0.25;
        }
    // More than 864 of 1152 pixels must move, so the check above is not passed on near-zero motion
    // alone.
    EXPECT_GT(moving, kPixels * 3 / 4);
}

// --- Prep and final blur ----------------------------------------------------

struct Scene {
    std::vector<uint32_t> color;  // R11G11B10
    std::vector<uint32_t> motion; // packed
};

// Colours exact in R11G11B10, different in every pixel.
uint32_t PatternColor(uint32_t x, uint32_t y)
{
    // Channels step by 1/8, 1/16 and 1/8, exact in 6 and 5 mantissa bits; (0,0) gives (0.25, 0.5,
    // 0.75).
    return PackR11G11B10(0.25 + 0.125 * (x % 6), 0.5 + 0.0625 * ((x + 2 * y) % 8), 0.75 + 0.125 * (y % 5));
}

void Load(const Scene& scene)
{
    // Both images are 4 bytes per texel: packed R11G11B10 colour and packed motion.
    Upload(RenderTargets::MainColorBuffer, scene.color.data(), 4);
    Upload(RenderTargets::MotionVectorBuffer, scene.motion.data(), 4);
}

void RunBlur()
{
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Motion Blur Test");
    // Whether this changes anything depends on MotionBlur::Enable, which callers set around it.
    MotionBlur::Render(recorder, RenderTargets::MotionVectorBuffer);
    recorder.Finish(true);
}

// Prep texel reference: the four pixels weighted by min(8 |motion|, 1).
std::vector<std::array<double, 4>> ReferencePrep(const Scene& scene)
{
    std::vector<std::array<double, 4>> prep(kPrepWidth * kPrepHeight);
    for (uint32_t j = 0; j < kPrepHeight; ++j)
        for (uint32_t i = 0; i < kPrepWidth; ++i) {
            double weight = 0.0, r = 0.0, g = 0.0, b = 0.0;
            for (uint32_t k = 0; k < 4; ++k) {
                // k runs over the 2 × 2 block in row order: k / 2 picks the row, k % 2 the column.
                const uint32_t p = (2 * j + k / 2) * kWidth + 2 * i + k % 2;
                const Motion m = DecodeMotion(scene.motion[p]);
                // A speed of 1/8 pixel or more weighs 1; 1/16 weighs 1/2.
                const double w = std::min(8.0 * std::hypot(m.dx, m.dy), 1.0);
                const Rgb c = UnpackR11G11B10(scene.color[p]);
                weight += w;
                r += w * c.r;
                g += w * c.g;
                b += w * c.b;
            }
            // The 0.0001 keeps an all-still block from dividing by zero and lies well below the
            // steps of the floor.
            const double total = weight + 0.0001;
            // Coverage comes in thirds: four full weights give floor(3.0001) = 3 and alpha 1,
            // three give floor(2.25) = 2 and 2/3, four halves give floor(1.5) = 1 and 1/3, and one
            // gives 0.
            const double alpha = std::floor(0.75 * total) / 3.0;
            // Colours are the weighted mean premultiplied by alpha.
            prep[j * kPrepWidth + i] = {r / total * alpha, g / total * alpha, b / total * alpha, alpha};
        }
    return prep;
}

TEST(MotionBlurPrep, WeighsEachPixelByItsSpeedAndCoversByThirds)
{
    // Per 2 x 2 block: all still (coverage 0), all at 1/8 pixel or more
    // (coverage 1), all at 1/16 (weights 1/2: coverage 1/3), three moving
    // (2/3), one moving (0), and mixtures.
    const double blockSpeeds[][4] = {{0, 0, 0, 0},         {0.125, 0.125, 0.125, 0.125}, {5, 1, 0.2, 40},
                                     {1.0 / 16, 1.0 / 16, 1.0 / 16, 1.0 / 16},
                                     {1, 1, 1, 0},         {0, 0, 2, 0},                 {1.0 / 32, 3, 0, 0.5}};
    // Seven kinds of block.
    constexpr size_t kKinds = sizeof(blockSpeeds) / sizeof(blockSpeeds[0]);
    Scene scene;
    scene.color.resize(kPixels);
    scene.motion.resize(kPixels);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Kinds are chosen per 2 × 2 block, shifting by 3 from one block row to the next, so
            // all seven occur across the image.
            const size_t kind = (x / 2 + 3 * (y / 2)) % kKinds;
            // Indexed in the same row order as k in ReferencePrep.
            const double speed = blockSpeeds[kind][(y % 2) * 2 + x % 2];
            // The angle changes per pixel, so directions differ while speeds follow the table up
            // to the rounding of EncodeMotion; the reference decodes the stored codes.
            const double angle = 0.7 * x + 1.3 * y;
            scene.color[y * kWidth + x] = PatternColor(x, y);
            scene.motion[y * kWidth + x] = EncodeMotion(speed * std::cos(angle), speed * std::sin(angle), 0.0);
        }
    Load(scene);
    MotionBlur::Enable = true;
    RunBlur();
    // Switched off again so that no other test inherits it.
    MotionBlur::Enable = false;

    const std::vector<Half4> prep = Download<Half4>(RenderTargets::MotionBlurPrepBuffer);
    const std::vector<std::array<double, 4>> expected = ReferencePrep(scene);
    ASSERT_EQ(prep.size(), expected.size());
    int coverages[4] = {};
    for (size_t t = 0; t < prep.size(); ++t) {
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(prep[t][c], expected[t][c], std::fabs(expected[t][c]) / 1024 + 1e-4) << t << " channel " << c;
        ++coverages[std::lround(expected[t][3] * 3)];
    }
    // Every coverage from 0 to 3 thirds must occur, or the fixture does not exercise the floor.
    for (int n = 0; n < 4; ++n)
        EXPECT_GT(coverages[n], 0) << "no prep texel of coverage " << n << "/3";
}

double BilinearBorder(const std::vector<Half4>& prep, double u, double v, int channel)
{
    // Texel centres sit at (i + 0.5) / size, hence the half-texel offset.
    const double x = u * kPrepWidth - 0.5, y = v * kPrepHeight - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py) {
        // Texels outside the prep buffer read as zero, so u = 0 mixes half of texel 0 with half of
        // zero.
        if (px < 0 || py < 0 || px >= int(kPrepWidth) || py >= int(kPrepHeight))
            return 0.0;
        return prep[py * kPrepWidth + px][channel];
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

// The blurred colour of one pixel from the prep buffer the device made.
Rgb ReferenceBlur(const Scene& scene, const std::vector<Half4>& prep, uint32_t x, uint32_t y)
{
    const uint32_t p = y * kWidth + x;
    const Rgb c = UnpackR11G11B10(scene.color[p]);
    const Motion m = DecodeMotion(scene.motion[p]);
    const double speed = std::hypot(m.dx, m.dy);
    // Below 4 pixels the colour is returned unchanged.
    if (speed < 4.0)
        return c;
    const double u = (x + 0.5) / kWidth, v = (y + 0.5) / kHeight;
    // Samples step 3 pixels along the unit direction; t counts them up to five, and blend reaches
    // 1 at 32 pixels.
    const double t = std::min(speed / 6, 5.0);
    const double blend = std::min(speed / 32, 1.0);
    const double su = 3 * m.dx / speed / kWidth, sv = 3 * m.dy / speed / kHeight;
    double acc[4] = {c.r, c.g, c.b, 1.0};
    auto add = [&](double reach, double weight) {
        for (int ch = 0; ch < 4; ++ch)
            acc[ch] += weight * (BilinearBorder(prep, u + reach * su, v + reach * sv, ch) +
                                 BilinearBorder(prep, u - reach * su, v - reach * sv, ch));
    };
    int pairs = 0;
    // Full pairs at reaches 1 to ceil(t) - 1.
    for (int n = 1; n < t; ++n, ++pairs)
        add(n, 1.0);
    // The last pair sits at pairs + fraction: speed 4 gives t = 2/3 and one pair at 2/3 of weight
    // 2/3; speed 9 gives t = 1.5, a full pair and one at 1.5 of weight 0.5; speed 30 gives four
    // full pairs and one at 5 of weight 1.
    const double fraction = (t + 1) - std::ceil(t);
    add(pairs + fraction, fraction);
    // Prep colours are premultiplied, so dividing by the summed alpha, with the centre counted at
    // alpha 1, gives the gathered mean, which is then mixed with the pixel by blend.
    return {c.r + (acc[0] / acc[3] - c.r) * blend, c.g + (acc[1] / acc[3] - c.g) * blend,
            c.b + (acc[2] / acc[3] - c.b) * blend};
}

// Rows of speeds around the thresholds: 3.9 stays, 4 takes one fractional
// pair of weight 2/3 with blend 1/8, 32 and more four pairs and one of
// weight 1 with blend 1.
Scene BlurScene()
{
    // Bands of three rows, eight bands over the 24 rows, so each speed occurs in one band.
    const double rowSpeeds[] = {0.0, 3.9, 4.0, 9.0, 12.0, 20.0, 32.0, 70.0};
    Scene scene;
    scene.color.resize(kPixels);
    scene.motion.resize(kPixels);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const double speed = rowSpeeds[(y / 3) % 8];
            // The direction holds over four columns of a row and turns from row to row.
            const double angle = 0.9 * (x / 4) + 0.5 * y;
            scene.color[y * kWidth + x] = PatternColor(x, y);
            scene.motion[y * kWidth + x] = EncodeMotion(speed * std::cos(angle), speed * std::sin(angle), 0.0);
        }
    return scene;
}

std::vector<uint32_t> BlurWith(bool typedLoads, const Scene& scene)
{
    Load(scene);
    Graphics::TypedUavLoadR11G11B10 = typedLoads;
    MotionBlur::Enable = true;
    RunBlur();
    MotionBlur::Enable = false;
    // The flag goes back to true, as Environment left it, and MainColorBuffer, which the blur
    // writes in place, is read back.
    Graphics::TypedUavLoadR11G11B10 = true;
    return Download<uint32_t>(RenderTargets::MainColorBuffer);
}

// Margins are counted in steps of the format at the expected value, with x,y reported on failure.
void ExpectNearImage(const std::vector<uint32_t>& image, const std::vector<Rgb>& expected, double steps)
{
    ASSERT_EQ(image.size(), expected.size());
    for (uint32_t p = 0; p < kPixels; ++p) {
        const Rgb got = UnpackR11G11B10(image[p]);
        const Rgb want = expected[p];
        ASSERT_NEAR(got.r, want.r, steps * R11G11B10Step(want.r, 6)) << p % kWidth << "," << p / kWidth;
        ASSERT_NEAR(got.g, want.g, steps * R11G11B10Step(want.g, 6)) << p % kWidth << "," << p / kWidth;
        ASSERT_NEAR(got.b, want.b, steps * R11G11B10Step(want.b, 5)) << p % kWidth << "," << p / kWidth;
    }
}

TEST(MotionBlurFinal, BothFormsGatherAlongTheMotionOfFastPixelsAndAgree)
{
    const Scene scene = BlurScene();
    const std::vector<uint32_t> computed = BlurWith(true, scene);
    // Read between the runs: both load the same scene, and this prep is the reference for both
    // forms.
    const std::vector<Half4> prep = Download<Half4>(RenderTargets::MotionBlurPrepBuffer);
    const std::vector<uint32_t> drawn = BlurWith(false, scene);

    std::vector<Rgb> expected(kPixels);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            expected[y * kWidth + x] = ReferenceBlur(scene, prep, x, y);
    ExpectNearImage(computed, expected, 1.0);
    ExpectNearImage(drawn, expected, 1.0);

    // Slow pixels keep their colour exactly in both forms; fast ones changed.
    size_t changed = 0;
    for (uint32_t p = 0; p < kPixels; ++p) {
        const Motion m = DecodeMotion(scene.motion[p]);
        if (std::hypot(m.dx, m.dy) < 4.0) {
            // Slow pixels must match bit for bit.
            ASSERT_EQ(computed[p], scene.color[p]) << p;
            ASSERT_EQ(drawn[p], scene.color[p]) << p;
        } else {
            changed += computed[p] != scene.color[p];
        }
    }
    // Six of the eight speed bands are at 4 or more, three quarters of the pixels.
    EXPECT_GT(changed, kPixels / 2);
}

// The lowest speed that is blurred is 4 pixels, itself included: dark pixels
// on a bright, slowly moving background, at exactly 4 pixels along each axis
// and at the codes just below (3.96875) and above (4.0625) it. At 4 the blur
// takes its fractional pair of weight 2/3 with blend 1/8, which the contrast
// makes many steps of the format wide.
TEST(MotionBlurFinal, BothFormsBlurFromExactlyTheLowestSpeedOn)
{
    // Next to 4 a code step is 1/16 above and 1/32 below, so 3.96875 and 4.0625 are the
    // neighbouring codes.
    const double speeds[] = {3.96875, 4.0, 4.0625};
    const int directions[][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const uint32_t dark = PackR11G11B10(0.0625, 0.125, 0.25);
    Scene scene;
    // The background moves at half a pixel: full prep weight, yet below the blur threshold itself.
    scene.color.assign(kPixels, PackR11G11B10(4.0, 3.0, 2.0));
    scene.motion.assign(kPixels, EncodeMotion(0.5, 0.0, 0.0));
    struct Spot {
        uint32_t pixel;
        double speed;
    };
    std::vector<Spot> spots;
    for (const auto& direction : directions)
        for (double speed : speeds) {
            const uint32_t n = uint32_t(spots.size());
            // Twelve spots eight pixels apart in two rows, y = 4 and 12, beyond the two-pixel
            // reach (2/3 × 3) of the fractional pair at speed 4.
            const uint32_t pixel = (4 + 8 * (n / 6)) * kWidth + 4 + 8 * (n % 6);
            scene.color[pixel] = dark;
            scene.motion[pixel] = EncodeMotion(speed * direction[0], speed * direction[1], 0.0);
            const Motion m = DecodeMotion(scene.motion[pixel]);
            // Along an axis the other component is zero, so hypot returns the component itself.
            ASSERT_EQ(std::hypot(m.dx, m.dy), speed) << "the code must hold the speed exactly";
            spots.push_back({pixel, speed});
        }

    const std::vector<uint32_t> computed = BlurWith(true, scene);
    const std::vector<Half4> prep = Download<Half4>(RenderTargets::MotionBlurPrepBuffer);
    const std::vector<uint32_t> drawn = BlurWith(false, scene);
    for (const Spot& spot : spots) {
        const uint32_t x = spot.pixel % kWidth, y = spot.pixel / kWidth;
        SCOPED_TRACE("speed " + std::to_string(spot.speed) + " at " + std::to_string(x) + "," + std::to_string(y));
        const Rgb want = ReferenceBlur(scene, prep, x, y);
        if (spot.speed < 4.0) {
            // Just below 4 the pixel must stay dark bit for bit in both forms.
            EXPECT_EQ(computed[spot.pixel], dark) << "compute form";
            EXPECT_EQ(drawn[spot.pixel], dark) << "graphics form";
            continue;
        }
        // The case shows a pixel left alone: the blur moves it far.
        const Rgb c = UnpackR11G11B10(dark);
        // The expected red must lie more than eight steps from the dark value, so a form that
        // skipped the pixel fails the one-step checks below.
        ASSERT_GT(want.r - c.r, 8 * R11G11B10Step(want.r, 6));
        for (const auto& [image, form] : {std::pair{&computed, "compute form"}, std::pair{&drawn, "graphics form"}}) {
            const Rgb got = UnpackR11G11B10((*image)[spot.pixel]);
            EXPECT_NEAR(got.r, want.r, R11G11B10Step(want.r, 6)) << form;
            EXPECT_NEAR(got.g, want.g, R11G11B10Step(want.g, 6)) << form;
            EXPECT_NEAR(got.b, want.b, R11G11B10Step(want.b, 5)) << form;
        }
    }
}

TEST(MotionBlurFinal, SwitchedOffItLeavesTheColourAndThePrepBufferAlone)
{
    const Scene scene = BlurScene();
    // A first run with the blur on fills the prep buffer and gives a changed image to compare
    // against.
    const std::vector<uint32_t> before = BlurWith(true, scene);
    const std::vector<Half4> prepBefore = Download<Half4>(RenderTargets::MotionBlurPrepBuffer);
    // The unblurred colour is reloaded before the runs with the blur off.
    Load(scene);
    for (bool typedLoads : {true, false}) {
        Graphics::TypedUavLoadR11G11B10 = typedLoads;
        RunBlur();
    }
    Graphics::TypedUavLoadR11G11B10 = true;
    EXPECT_EQ(Download<uint32_t>(RenderTargets::MainColorBuffer), scene.color);
    const std::vector<Half4> prepAfter = Download<Half4>(RenderTargets::MotionBlurPrepBuffer);
    // The prep buffer must be byte for byte as the enabled run left it.
    EXPECT_EQ(0, std::memcmp(prepAfter.data(), prepBefore.data(), prepAfter.size() * sizeof(Half4)));
    // The scene is one the blur changes, so the equality above shows the disabled runs did
    // nothing.
    EXPECT_NE(before, scene.color);
}

} // namespace
