// The temporal resolve and the sharpen pass on lavapipe with the validation
// layer on, over images of 40 x 20 pixels (tiles cut by the image's edges),
// against a CPU reference of the resolve, kept apart from the shader: the
// nearest-depth motion, the disocclusion test, the speed factor, the clip
// box and the blend in luminance-compressed space, with the image's edge
// texels standing in for those outside it. Each frame is checked on the
// history the device left from the frame before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "EffectImages.h"
#include "effects/TemporalAA.h"

namespace {

using namespace effecttest;

constexpr int kWidth = 40;
constexpr int kHeight = 20;
constexpr int kPixels = kWidth * kHeight;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gputest::StartDeviceWithTargets(kWidth, kHeight);
        TemporalAA::Initialize();
    }
    void TearDown() override { gputest::StopDevice(); }
};
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

struct Frame {
    std::vector<uint32_t> color;    // R11G11B10
    std::vector<uint32_t> motion;   // packed
    std::vector<uint16_t> depth;    // this frame's linear depth, unorm
    std::vector<uint16_t> previous; // the previous frame's
};

Frame Uniform(uint32_t color, uint16_t depth)
{
    return {std::vector<uint32_t>(kPixels, color), std::vector<uint32_t>(kPixels, 0u),
            std::vector<uint16_t>(kPixels, depth), std::vector<uint16_t>(kPixels, depth)};
}

struct Result {
    std::vector<Half4> history; // the history this frame read
    std::vector<Half4> written; // and the one it wrote
    std::vector<uint32_t> color;
    float jitterDeltaX = 0.0f, jitterDeltaY = 0.0f; // what the resolve was handed
};

// Sets the frame up as the render path would leave it and resolves it.
Result Resolve(uint32_t frameIndex, const Frame& frame)
{
    TemporalAA::Update(frameIndex);
    const uint32_t p = TemporalAA::GetFrameParity();
    Result result;
    TemporalAA::GetJitterDelta(result.jitterDeltaX, result.jitterDeltaY);
    Upload(RenderTargets::MainColorBuffer, frame.color.data(), 4);
    Upload(RenderTargets::MotionVectorBuffer, frame.motion.data(), 4);
    Upload(RenderTargets::LinearDepth[p], frame.depth.data(), 2);
    Upload(RenderTargets::LinearDepth[1 - p], frame.previous.data(), 2);
    result.history = Download<Half4>(RenderTargets::TemporalColor[p]);

    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Temporal Test");
    TemporalAA::Resolve(recorder);
    recorder.Finish(true);
    result.written = Download<Half4>(RenderTargets::TemporalColor[1 - p]);
    result.color = Download<uint32_t>(RenderTargets::MainColorBuffer);
    return result;
}

// Starts each test from a history that the next resolve clears.
void SwitchOn()
{
    TemporalAA::Enable = false;
    GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Temporal Test");
    TemporalAA::Resolve(recorder);
    recorder.Finish(true);
    TemporalAA::Enable = true;
}

// --- Reference ---------------------------------------------------------------

struct Vec3 {
    double r, g, b;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Vec3 operator*(Vec3 a, double s) { return {a.r * s, a.g * s, a.b * s}; }
double Luminance(Vec3 c) { return 0.212671 * c.r + 0.715160 * c.g + 0.072169 * c.b; }

int Clamp(int v, int last) { return std::clamp(v, 0, last); }

struct Reference {
    const Frame& frame;
    const std::vector<Half4>& history;
    bool cleared;
    double jitterDeltaX, jitterDeltaY;
    double rcpSpeedLimit;

    // Texels outside the image repeat the edge.
    Vec3 Color(int x, int y) const
    {
        const Rgb c = UnpackR11G11B10(frame.color[Clamp(y, kHeight - 1) * kWidth + Clamp(x, kWidth - 1)]);
        return {c.r, c.g, c.b};
    }
    double Depth(int x, int y) const { return frame.depth[Clamp(y, kHeight - 1) * kWidth + Clamp(x, kWidth - 1)] / 65535.0; }
    // Sampled through the border sampler: nothing outside the image.
    double PreviousDepth(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return 0.0;
        return frame.previous[y * kWidth + x] / 65535.0;
    }
    std::array<double, 4> History(int x, int y) const
    {
        if (cleared || x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return {0, 0, 0, 0};
        const Half4& h = history[y * kWidth + x];
        return {h[0], h[1], h[2], h[3]};
    }
    // Bilinear through the border sampler, at the spot (qx, qy) in texel
    // units whose centre sits on a whole number.
    std::array<double, 4> HistoryAt(double qx, double qy) const
    {
        const int x0 = int(std::floor(qx)), y0 = int(std::floor(qy));
        const double fx = qx - x0, fy = qy - y0;
        std::array<double, 4> sum = {0, 0, 0, 0};
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const double w = (i ? fx : 1.0 - fx) * (j ? fy : 1.0 - fy);
                const std::array<double, 4> h = History(x0 + i, y0 + j);
                for (int c = 0; c < 4; ++c)
                    sum[c] += h[c] * w;
            }
        return sum;
    }

    // The history texel written for pixel (x, y): colour times confidence, confidence.
    std::array<double, 4> Resolve(int x, int y) const
    {
        // The box of the pixel pair (x even is A).
        const int xa = x & ~1;
        const Vec3 boxTexels[7] = {Color(xa, y),         Color(xa + 1, y),     Color(xa + 2, y),
                                   Color(xa - 1, y - 1), Color(xa + 1, y - 1), Color(xa - 1, y + 1),
                                   Color(xa + 1, y + 1)};
        Vec3 low = boxTexels[0], high = boxTexels[0];
        for (const Vec3& c : boxTexels) {
            low = {std::min(low.r, c.r), std::min(low.g, c.g), std::min(low.b, c.b)};
            high = {std::max(high.r, c.r), std::max(high.g, c.g), std::max(high.b, c.b)};
        }

        const double up = Depth(x, y - 1), down = Depth(x, y + 1), left = Depth(x - 1, y), right = Depth(x + 1, y);
        const double nearest = std::min({Depth(x, y), up, down, left, right});
        int mx = x, my = y;
        if (up == nearest)
            my = y - 1;
        else if (down == nearest)
            my = y + 1;
        else if (left == nearest)
            mx = x - 1;
        else if (right == nearest)
            mx = x + 1;
        const Motion m = DecodeMotion(frame.motion[Clamp(my, kHeight - 1) * kWidth + Clamp(mx, kWidth - 1)]);
        const double qx = x + m.dx, qy = y + m.dy;

        const int gx = int(std::floor(qx + jitterDeltaX)), gy = int(std::floor(qy + jitterDeltaY));
        const double farthest = std::max({PreviousDepth(gx, gy), PreviousDepth(gx + 1, gy), PreviousDepth(gx, gy + 1),
                                          PreviousDepth(gx + 1, gy + 1)});
        const double valid = farthest + 0.001 >= nearest + m.dz ? 1.0 : 0.0;
        const double speed = std::clamp(1.0 - std::hypot(m.dx, m.dy) * rcpSpeedLimit, 0.0, 1.0);

        const std::array<double, 4> h = HistoryAt(qx, qy);
        const double confidence = h[3];
        Vec3 hc = Vec3{h[0], h[1], h[2]} * (1.0 / std::max(confidence, 0.000001));
        const Vec3 centre = (low + high) * 0.5;
        const double grow = 1.0 + 3.0 * speed * speed;
        const Vec3 extent = {(high.r - low.r) * 0.5 * grow + 0.001, (high.g - low.g) * 0.5 * grow + 0.001,
                             (high.b - low.b) * 0.5 * grow + 0.001};
        const Vec3 d = hc - centre;
        const double ratio = std::max({1.0, std::fabs(d.r / extent.r), std::fabs(d.g / extent.g), std::fabs(d.b / extent.b)});
        hc = centre + d * (1.0 / ratio);

        const Vec3 c = Color(x, y);
        const Vec3 cc = c * (1.0 / (1.0 + Luminance(c)));
        const Vec3 hh = hc * (1.0 / (1.0 + Luminance(hc)));
        const Vec3 blended = cc + (hh - cc) * (valid * speed * confidence);
        const Vec3 result = blended * (1.0 / (1.0 - Luminance(blended)));
        const double w = HalfRound(float(std::clamp(1.0 / (2.0 - confidence * valid * speed), 0.0, 1.0)));
        return {result.r * w, result.g * w, result.b * w, w};
    }
};

// The frame as the device resolved it: its history, jitter change and speed limit.
Reference ReferenceFor(const Frame& frame, const Result& result, bool cleared)
{
    return {frame, result.history, cleared, result.jitterDeltaX, result.jitterDeltaY,
            1.0 / TemporalAA::TemporalSpeedLimit.GetValue()};
}

void ExpectHistory(const Reference& reference, const std::vector<Half4>& written)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::array<double, 4> want = reference.Resolve(x, y);
            const Half4& got = written[y * kWidth + x];
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(got[c], want[c], std::fabs(want[c]) * 2e-3 + 1e-4) << x << "," << y << " channel " << c;
        }
}

// The sharpen pass of the written history, edges repeated; or the plain copy.
void ExpectSharpened(const std::vector<Half4>& written, const std::vector<uint32_t>& color, double sharpness)
{
    auto logColor = [&](int x, int y, int c) {
        const Half4& h = written[Clamp(y, kHeight - 1) * kWidth + Clamp(x, kWidth - 1)];
        return std::log2(1.0 + h[c] / std::max(h[3], 0.000001));
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb got = UnpackR11G11B10(color[y * kWidth + x]);
            const double channels[3] = {got.r, got.g, got.b};
            for (int c = 0; c < 3; ++c) {
                double v = logColor(x, y, c);
                if (sharpness >= 0.001) {
                    const double around = logColor(x - 1, y, c) + logColor(x + 1, y, c) + logColor(x, y - 1, c) +
                                          logColor(x, y + 1, c);
                    v = std::max(0.0, (sharpness + 1.0) * v - sharpness * 0.25 * around);
                }
                const double want = std::exp2(v) - 1.0;
                ASSERT_NEAR(channels[c], want, 1.01 * R11G11B10Step(want, c == 2 ? 5 : 6)) << x << "," << y << " " << c;
            }
        }
}

// The device stores R11G11B10 toward zero, so a colour that went through
// the luminance compression and the log-space sharpen may land one step
// below where it started.
void ExpectSameColor(const std::vector<uint32_t>& image, uint32_t color, const char* what)
{
    const Rgb want = UnpackR11G11B10(color);
    for (uint32_t texel : image) {
        const Rgb got = UnpackR11G11B10(texel);
        ASSERT_NEAR(got.r, want.r, R11G11B10Step(want.r, 6)) << what;
        ASSERT_NEAR(got.g, want.g, R11G11B10Step(want.g, 6)) << what;
        ASSERT_NEAR(got.b, want.b, R11G11B10Step(want.b, 5)) << what;
    }
}

// A history texel holding the colour at half precision.
void ExpectHalfColor(const Half4& h, uint32_t color)
{
    const Rgb want = UnpackR11G11B10(color);
    ASSERT_NEAR(h[0] / h[3], want.r, want.r / 512);
    ASSERT_NEAR(h[1] / h[3], want.g, want.g / 512);
    ASSERT_NEAR(h[2] / h[3], want.b, want.b / 512);
}

// --- Tests -------------------------------------------------------------------

TEST(TemporalResolve, AStillConstantImageComesOutUnchangedAsTheConfidenceClimbsInHalfSteps)
{
    SwitchOn();
    const uint32_t color = PackR11G11B10(0.75, 1.5, 0.375);
    const Frame frame = Uniform(color, 20000);
    double confidence = 0.0;
    for (uint32_t i = 0; i < 12; ++i) {
        const Result r = Resolve(100 + i, frame);
        confidence = HalfRound(float(1.0 / (2.0 - confidence)));
        ExpectSameColor(r.color, frame.color[0], "frame");
        for (const Half4& h : r.written) {
            ASSERT_EQ(h[3], confidence) << "frame " << i;
            ExpectHalfColor(h, frame.color[0]);
        }
    }
    EXPECT_GT(confidence, 0.9);

    // The largest half below 1 is where the climb stops: 1 / (2 - w) rounds
    // back to it.
    const double highest = HalfToDouble(0x3BFF);
    const Rgb c = UnpackR11G11B10(color);
    std::vector<Half4> history(kPixels);
    for (Half4& h : history)
        h = {{FloatToHalf(float(c.r * highest)), FloatToHalf(float(c.g * highest)), FloatToHalf(float(c.b * highest)),
              0x3BFF}};
    Upload(RenderTargets::TemporalColor[112 & 1], history.data(), 8);
    for (const Half4& h : Resolve(112, frame).written) {
        ASSERT_EQ(h[3], highest);
        ExpectHalfColor(h, color);
    }
}

// A clear brightness history over a darker, varied image: it is pulled into
// each pixel pair's box of the current colours, edges included.
TEST(TemporalResolve, HistoryOutsideTheNeighbourhoodIsClippedToItsBox)
{
    SwitchOn();
    Resolve(200, Uniform(PackR11G11B10(4.0, 4.0, 4.0), 30000));

    Frame frame = Uniform(0, 30000);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame.color[y * kWidth + x] =
                PackR11G11B10(0.125 * (1 + (x * 3 + y) % 7), 0.25 * (1 + (x + 2 * y) % 5), 0.5 + 0.25 * ((x * y) % 3));
    const Result r = Resolve(201, frame);
    ExpectHistory(ReferenceFor(frame, r, false), r.written);
    ExpectSharpened(r.written, r.color, TemporalAA::Sharpness);
}

// Content moving by whole pixels over a surface with a nearer square and a
// strip that was hidden last frame: the history follows the motion of the
// nearest depth around each pixel up to the image's edges, and is dropped
// where it was hidden or off the image.
TEST(TemporalResolve, HistoryFollowsTheNearestMotionAndIsDroppedWhereItWasHidden)
{
    SwitchOn();
    // Sharpness 0 (from its default of 0.5 in steps of 0.25) takes the copy.
    TemporalAA::Sharpness.Decrease();
    TemporalAA::Sharpness.Decrease();
    ASSERT_EQ(float(TemporalAA::Sharpness), 0.0f);
    auto ramp = [](int x, int y) { return PackR11G11B10(0.0625 * (1 + (x + 40) % 15), 0.125 * (1 + y % 7), 0.5); };
    Frame first = Uniform(0, 40000);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            first.color[y * kWidth + x] = ramp(x, y);
    Resolve(300, first);
    Resolve(301, first);

    Frame frame = Uniform(0, 40000);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int i = y * kWidth + x;
            const bool square = x >= 10 && x < 18 && y >= 6 && y < 14;
            // The background moves by (-3, 1), the square by (2, -2).
            frame.color[i] = square ? PackR11G11B10(2.0, 0.25, 0.125) : ramp(x - 3, y + 1);
            frame.motion[i] = square ? EncodeMotion(2.0, -2.0, 0.0) : EncodeMotion(-3.0, 1.0, 0.0);
            frame.depth[i] = square ? 10000 : 40000 - 100 * x;
            // A strip of the previous frame nearer than this one by far more
            // than the margin: what shows there now was hidden.
            frame.previous[i] = (x >= 28 && x < 34) ? 5000 : 40000 - 100 * x;
        }
    const Result r = Resolve(302, frame);
    ExpectHistory(ReferenceFor(frame, r, false), r.written);
    ExpectSharpened(r.written, r.color, 0.0);
    TemporalAA::Sharpness.Increase();
    TemporalAA::Sharpness.Increase();
}

// Motion between texels reads the history bilinearly, the border sampler
// giving nothing outside the image. The previous depths are gathered where
// the jitter change moves the spot: frame 501 follows 500 with the change
// (1/8 - 5/8, 4/9 - 7/9) = (-1/2, -1/3), which takes the spots x - 2.75,
// y + 0.25 across a texel edge, so a strip hidden last frame is found one
// texel left and up of where the motion alone puts it. At a speed limit of 2
// pixels, motion of 1 pixel keeps half its weight, and motion of 2 pixels or
// more keeps no history: the current colour at confidence 1/2.
TEST(TemporalResolve, HistoryBetweenTexelsAndAtTheSpeedLimit)
{
    struct Case {
        const char* name;
        uint32_t frameIndex;
        double speedLimit;
        Motion (*motion)(int x, int y);
        bool (*hiddenBefore)(int x, int y);
        float jitterDeltaX, jitterDeltaY;
        // Away from the image's edges (x from 3 to 36): where the pixel keeps
        // no history, which leaves it at confidence 1/2.
        bool (*noHistory)(int x, int y);
    };
    const Case cases[] = {
        {"fractional motion", 501, 64.0, [](int, int) { return Motion{-2.75, 0.25, 0.0}; },
         [](int x, int y) { return x >= 20 && x < 26 && y >= 6 && y < 14; }, -0.5f, -1.0f / 3.0f,
         [](int x, int y) { return x >= 24 && x <= 28 && y >= 7 && y <= 13; }},
        {"speed limit", 601, 2.0,
         [](int, int y) {
             return y < 7 ? Motion{1.0, 0.0, 0.0} : y < 14 ? Motion{2.0, 0.0, 0.0} : Motion{-1.5, 2.0, 0.0};
         },
         [](int, int) { return false; }, -0.5f, -1.0f / 3.0f, [](int, int y) { return y >= 7; }},
    };
    auto ramp = [](int x, int y) {
        return PackR11G11B10(0.0625 * (1 + (x * 3 + y + 60) % 15), 0.125 * (1 + (x + 2 * y + 40) % 7),
                             0.25 + 0.125 * (y % 5));
    };
    // Restores the default limit of 64 however the case ends.
    struct SpeedLimit {
        explicit SpeedLimit(double limit)
        {
            while (TemporalAA::TemporalSpeedLimit.GetValue() > limit)
                TemporalAA::TemporalSpeedLimit.Decrease();
        }
        ~SpeedLimit()
        {
            while (TemporalAA::TemporalSpeedLimit.GetValue() < 64.0f)
                TemporalAA::TemporalSpeedLimit.Increase();
        }
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwitchOn();
        const SpeedLimit limit(c.speedLimit);
        ASSERT_EQ(TemporalAA::TemporalSpeedLimit.GetValue(), c.speedLimit);

        Frame before = Uniform(0, 30000);
        Frame frame = Uniform(0, 30000);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int i = y * kWidth + x;
                const Motion m = c.motion(x, y);
                before.color[i] = ramp(x, y);
                frame.color[i] = ramp(x - 3, y);
                frame.motion[i] = EncodeMotion(m.dx, m.dy, m.dz);
                frame.depth[i] = uint16_t(30000 - 100 * x);
                frame.previous[i] = c.hiddenBefore(x, y) ? 5000 : uint16_t(30000 - 100 * x);
            }
        before.depth = before.previous = frame.previous;
        Resolve(c.frameIndex - 2, before);
        Resolve(c.frameIndex - 1, before);
        const Result r = Resolve(c.frameIndex, frame);
        ASSERT_FLOAT_EQ(r.jitterDeltaX, c.jitterDeltaX);
        ASSERT_FLOAT_EQ(r.jitterDeltaY, c.jitterDeltaY);
        ExpectHistory(ReferenceFor(frame, r, false), r.written);
        ExpectSharpened(r.written, r.color, TemporalAA::Sharpness);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 3; x < kWidth - 3; ++x) {
                const double w = r.written[y * kWidth + x][3];
                if (c.noHistory(x, y))
                    ASSERT_EQ(w, 0.5) << x << "," << y;
                else
                    ASSERT_GT(w, 0.5) << x << "," << y;
            }
    }
}

TEST(TemporalResolve, SwitchingOnAndResettingClearTheHistoryAndOffLeavesEverythingAlone)
{
    SwitchOn();
    std::vector<Half4> garbage(kPixels);
    for (Half4& h : garbage)
        h = {{FloatToHalf(7.0f), FloatToHalf(3.0f), FloatToHalf(5.0f), FloatToHalf(0.9f)}};
    Upload(RenderTargets::TemporalColor[0], garbage.data(), 8);
    Upload(RenderTargets::TemporalColor[1], garbage.data(), 8);

    const Frame frame = Uniform(PackR11G11B10(0.5, 0.25, 1.0), 20000);
    auto expectFirstFrame = [&](const Result& r, const char* what) {
        ExpectSameColor(r.color, frame.color[0], what);
        for (const Half4& h : r.written) {
            ASSERT_EQ(h[3], 0.5) << what;
            ExpectHalfColor(h, frame.color[0]);
        }
    };
    expectFirstFrame(Resolve(400, frame), "switched on");
    Resolve(401, frame);
    EXPECT_GT(Resolve(402, frame).written[0][3], 0.7);

    TemporalAA::TriggerReset = true;
    expectFirstFrame(Resolve(403, frame), "reset");
    EXPECT_FALSE(TemporalAA::TriggerReset);
    EXPECT_GT(Resolve(404, frame).written[0][3], 0.6);

    // Off: no pass at all.
    TemporalAA::Enable = false;
    Upload(RenderTargets::TemporalColor[0], garbage.data(), 8);
    Upload(RenderTargets::TemporalColor[1], garbage.data(), 8);
    Frame other = frame;
    other.color.assign(kPixels, PackR11G11B10(2.0, 2.0, 2.0));
    const Result off = Resolve(405, other);
    EXPECT_EQ(off.color, other.color);
    EXPECT_EQ(off.written[0][3], HalfToDouble(FloatToHalf(0.9f)));

    TemporalAA::Enable = true;
    expectFirstFrame(Resolve(406, frame), "switched on again");
}

// A start after a shutdown begins from the first frame, whatever the run
// before left: no jitter until the first update, whose change is from the
// pixel centre, and a first resolve with the effect on that clears both
// histories, although it was on all along.
TEST(TemporalResolve, AStartAfterAShutdownBeginsFromTheFirstFrame)
{
    SwitchOn();
    const Frame frame = Uniform(PackR11G11B10(0.5, 0.25, 1.0), 20000);
    Resolve(4, frame);
    Resolve(5, frame);

    gputest::StopDevice();
    gputest::StartDeviceWithTargets(kWidth, kHeight);
    TemporalAA::Initialize();
    ASSERT_TRUE(TemporalAA::Enable);

    float x, y, dx, dy;
    TemporalAA::GetJitter(x, y);
    TemporalAA::GetJitterDelta(dx, dy);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
    EXPECT_EQ(dx, 0.0f);
    EXPECT_EQ(dy, 0.0f);
    EXPECT_EQ(TemporalAA::GetFrameParity(), 0u);

    std::vector<Half4> garbage(kPixels);
    for (Half4& h : garbage)
        h = {{FloatToHalf(7.0f), FloatToHalf(3.0f), FloatToHalf(5.0f), FloatToHalf(0.9f)}};
    Upload(RenderTargets::TemporalColor[0], garbage.data(), 8);
    Upload(RenderTargets::TemporalColor[1], garbage.data(), 8);

    // Frame 0's jitter is (0, 0): the change is the whole half pixel.
    const Result r = Resolve(0, frame);
    EXPECT_EQ(r.jitterDeltaX, 0.5f);
    EXPECT_EQ(r.jitterDeltaY, 0.5f);
    ExpectSameColor(r.color, frame.color[0], "first frame after the start");
    for (const Half4& h : r.written) {
        ASSERT_EQ(h[3], 0.5) << "the history was not cleared";
        ExpectHalfColor(h, frame.color[0]);
    }
}

TEST(TemporalResolve, RebuiltTargetsAreClearedOnlyWhileEnabled)
{
    std::vector<Half4> garbage(kPixels);
    for (Half4& h : garbage)
        h = {{FloatToHalf(7.0f), FloatToHalf(3.0f), FloatToHalf(5.0f), FloatToHalf(0.9f)}};
    for (bool enabled : {false, true}) {
        TemporalAA::Enable = enabled;
        Upload(RenderTargets::TemporalColor[0], garbage.data(), 8);
        Upload(RenderTargets::TemporalColor[1], garbage.data(), 8);
        CommandRecorder& recorder = CommandRecorder::Begin(L"Temporal Test");
        TemporalAA::ClearHistoryBuffers(recorder);
        recorder.Finish(true);
        for (int i = 0; i < 2; ++i)
            for (const Half4& h : Download<Half4>(RenderTargets::TemporalColor[i]))
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(h[c], enabled ? 0.0 : HalfToDouble(garbage[0].v[c])) << enabled << " " << i;
    }
}

} // namespace
