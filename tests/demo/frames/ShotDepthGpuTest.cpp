// The demo's own frames at 160 x 90 on the Direct3D 12 layer over lavapipe,
// with the validation layer on (any message fails): the application starts
// on the stand-in scene of the reduced population, the timeline and the
// flight camera run frame by frame as the run loop runs them, and at the
// start, middle and end of every step the part's render path draws a frame.
// Its depth pre-pass must cover at least a tenth of the frame: each shot
// shows its scene. And the lit colour must show it: geometry lit in many
// colours where the depth buffer has it, the sky (never black) everywhere
// else. A part-3 shot also runs with depth of field and its debug views;
// the particle systems advance in the frames of parts 1 and 2 only. A part-2
// shot also runs the Deferred path, the tile-count view, the SSAO debug view
// and SSAO on the compute queue, each against what it must show.
#include <unistd.h>

#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "GpuTestDevice.h"
#include "ShotPoses.h"
#include "SmallFloat.h"
#include "demo/Corvadel.h"
#include "demo/DemoTimeline.h"
#include "demo/Scene.h"
#include "demo/SkyPass.h"
#include "effects/DepthOfField.h"
#include "effects/ParticleEffects.h"
#include "effects/PostEffects.h"
#include "effects/SSAO.h"
#include "effects/TemporalAA.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace {

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 90;
constexpr double kMinCoverage = 0.10;
// A close view of one flat-coloured tower shows about eight.
constexpr size_t kMinGeometryColours = 4;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr uint32_t kParticleSeed = 1234567;

// "Scene Depth Buffer", one depth per pixel. Reversed depth clears to 0, the
// far plane: geometry is wherever it is not 0.
std::vector<float> ReadDepths()
{
    const std::vector<uint8_t> bytes = gputest::ReadBackTexture(RenderTargets::SceneDepthBuffer, sizeof(float));
    std::vector<float> depths(bytes.size() / sizeof(float));
    std::memcpy(depths.data(), bytes.data(), depths.size() * sizeof(float));
    return depths;
}

// The share of the frame that geometry wrote.
double DepthCoverage()
{
    const std::vector<float> depths = ReadDepths();
    const size_t covered = size_t(std::count_if(depths.begin(), depths.end(), [](float z) { return z != 0.0f; }));
    return double(covered) / (kWidth * kHeight);
}

// What the frame's lit colour shows, split by the depth buffer.
struct FrameColours {
    size_t geometry = 0, geometryBlack = 0, sky = 0, skyBlack = 0;
    size_t geometryColours = 0; // distinct colours at 1/16-stop steps
};

FrameColours ReadFrameColours()
{
    const std::vector<float> depth = ReadDepths();
    const std::vector<uint8_t> colour = gputest::ReadBackTexture(RenderTargets::MainColorBuffer, sizeof(uint32_t));
    FrameColours result;
    std::set<std::tuple<int, int, int>> distinct;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        const float z = depth.at(i);
        uint32_t packed = 0;
        std::memcpy(&packed, colour.data() + i * sizeof(uint32_t), sizeof(packed));
        const double rgb[3] = {DecodeSmallFloat(packed & 0x7FF, 6), DecodeSmallFloat((packed >> 11) & 0x7FF, 6),
                               DecodeSmallFloat(packed >> 22, 5)};
        const bool black = rgb[0] + rgb[1] + rgb[2] < 1e-3;
        if (z == 0.0f) {
            ++result.sky;
            result.skyBlack += black;
            continue;
        }
        ++result.geometry;
        result.geometryBlack += black;
        auto stop = [](double v) { return v > 0.0 ? int(std::floor(std::log2(v) * 16.0)) : -100000; };
        distinct.insert({stop(rgb[0]), stop(rgb[1]), stop(rgb[2])});
    }
    result.geometryColours = distinct.size();
    return result;
}

std::vector<uint32_t> ReadColourWords()
{
    const std::vector<uint8_t> bytes = gputest::ReadBackTexture(RenderTargets::MainColorBuffer, sizeof(uint32_t));
    std::vector<uint32_t> words(bytes.size() / sizeof(uint32_t));
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

size_t DistinctColours(const std::vector<uint32_t>& words)
{
    return std::set<uint32_t>(words.begin(), words.end()).size();
}

// The instance count of the sprite draw: the frame's surviving particles.
uint32_t SpriteCount()
{
    const std::vector<uint8_t> bytes = gputest::ReadBack(ParticleEffects::GetDrawIndirectArgs());
    uint32_t count = 0;
    if (bytes.size() >= 2 * sizeof(count))
        std::memcpy(&count, bytes.data() + sizeof(count), sizeof(count));
    return count;
}

// After the n-th particle frame: one group of 64 born per system and frame,
// up to its slots, and none of them old enough to die (a second at least).
uint32_t ExpectedSprites(uint32_t n)
{
    uint32_t sprites = 0;
    for (uint32_t slots : {8100u, 4100u, 3100u, 2100u})
        sprites += std::min(64 * (n - 1), slots);
    return sprites;
}

std::string Describe(const shots::ShotPose& p)
{
    std::ostringstream s;
    s << "part " << p.part << " step " << p.step << " " << p.when << " (frame " << p.frame << ")";
    return s.str();
}

class ShotDepthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set here: CTest passes a test only the first of several variables.
        // Anisotropic filtering alone would make lavapipe ten times slower.
        setenv("CORVADEL_MAX_ANISOTROPY", "1", 1);
        gputest::StartDevice();
        // What the device's start-up finds on lavapipe.
        Graphics::TypedUavLoadR11G11B10 = true;
        CommonStates::Initialize();
        RenderTargets::Initialize(kWidth, kHeight);
        // The effects the render paths run, as the device's start-up makes them.
        TemporalAA::Initialize();
        PostEffects::Initialize();
        SSAO::Initialize();
        ParticleEffects::Initialize(3840, 2160);
        ParticleRng.seed(kParticleSeed);
        // What a present leaves with "Timing/VSync" on.
        Graphics::FrameTime = kFrameTime;
        ASSERT_EQ(chdir(CORVADEL_ASSET_DIR), 0);
    }

    // As the program ends. The scene's models live until the process ends,
    // and what they hold keeps its device with them.
    void TearDown() override
    {
        m_App.Cleanup();
        gputest::StopDevice();
    }

    void Render(int part)
    {
        switch (part) {
        case 1: m_App.RenderScene(part); break;
        case 2: m_App.RenderScenePart2(part); break;
        case 3: m_App.RenderScenePart3(part); break;
        case 5: m_App.RenderScenePart5(part); break;
        default: break;
        }
    }

    // Starts the application and runs it up to the frame of the part's shot;
    // the settings that change a lit part-2 frame are set to what the tests
    // below read.
    void AdvanceToShot(int part, const char* when)
    {
        m_App.Startup();
        TemporalAA::Enable = false; // it would blend each frame with the one before
        SSAO::Enable = true;
        SSAO::DebugDraw = false;
        SSAO::AsyncCompute = false;
        LightingModel = kLightingForwardPlus;
        ShowWaveTileCounts = false;
        RunTimelineToShot(part, when);
    }

    // Runs the timeline and the camera of the started application, as the
    // run loop does, up to the frame of the part's shot.
    void RunTimelineToShot(int part, const char* when)
    {
        const std::vector<shots::ShotPose> poses = shots::SampleShotPoses();
        const auto pose = std::find_if(poses.begin(), poses.end(), [&](const shots::ShotPose& p) {
            return p.part == part && std::strcmp(p.when, when) == 0;
        });
        ASSERT_NE(pose, poses.end());
        DemoTimeline::Initialize();
        float stepTimeMs = 0.0f;
        for (int frame = 0; frame <= pose->frame; ++frame) {
            DemoTimeline::Update(stepTimeMs);
            m_App.Update(kFrameTime, DemoTimeline::GetCurrentPart());
            stepTimeMs += kFrameTime * 1000.0f;
        }
        ASSERT_EQ(DemoTimeline::GetCurrentPart(), part);
    }

    // The scene and its models live until the process ends.
    Corvadel m_App;
};

// One pixel of "Main Color Buffer", decoded.
struct Rgb {
    double c[3];
};

std::vector<Rgb> ReadColours()
{
    std::vector<Rgb> colours;
    for (uint32_t packed : ReadColourWords())
        colours.push_back({{DecodeSmallFloat(packed & 0x7FF, 6), DecodeSmallFloat((packed >> 11) & 0x7FF, 6),
                            DecodeSmallFloat(packed >> 22, 5)}});
    return colours;
}

// Where the depth pre-pass drew.
std::vector<bool> GeometryMask()
{
    const std::vector<float> depths = ReadDepths();
    std::vector<bool> mask(depths.size());
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = depths[i] != 0.0f;
    return mask;
}

TEST_F(ShotDepthTest, EveryShotShowsItsSceneLitAndTheSky)
{
    m_App.Startup();
    // Temporal AA checks against its own references. Here it would blur a
    // shot with the history of a shot seconds earlier; its log-space sharpen
    // takes the darker side of this small frame's many edges to black; and
    // the jittered viewport leaves the first row or column unshaded.
    TemporalAA::Enable = false;
    const std::vector<shots::ShotPose> poses = shots::SampleShotPoses();
    ASSERT_FALSE(poses.empty());

    // The run loop's order; every frame is 1/60 s, as the poses were sampled.
    DemoTimeline::Initialize();
    float stepTimeMs = 0.0f;
    size_t next = 0;
    double lowest = 1.0;
    std::string lowestShot;
    std::map<int, size_t> skyPixelsOfPart;
    uint32_t particleFrames = 0;
    uint32_t sprites = 0;
    for (int frame = 0; next < poses.size(); ++frame) {
        DemoTimeline::Update(stepTimeMs);
        const int part = DemoTimeline::GetCurrentPart();
        ASSERT_NE(part, DemoTimeline::EndPart) << "the demo ended before " << Describe(poses[next]);
        m_App.Update(kFrameTime, part);
        stepTimeMs += kFrameTime * 1000.0f;
        if (frame != poses[next].frame)
            continue;

        const shots::ShotPose& pose = poses[next++];
        DirectX::XMFLOAT3 position;
        DirectX::XMStoreFloat3(&position, ActiveScene->GetCamera().GetPosition());
        ASSERT_EQ(part, pose.part) << Describe(pose);
        ASSERT_NEAR(position.x, pose.position.x, 1e-3) << Describe(pose);
        ASSERT_NEAR(position.z, pose.position.z, 1e-3) << Describe(pose);

        Render(part);
        if (part == 1 || part == 2) {
            ++particleFrames;
            // Later frames lose the few particles whose lifetime ran out,
            // but the births outnumber them until the slots are full.
            const uint32_t count = SpriteCount();
            if (particleFrames <= 60) {
                EXPECT_EQ(count, ExpectedSprites(particleFrames)) << Describe(pose);
            } else {
                EXPECT_GT(count, sprites) << "particles did not advance, " << Describe(pose);
                EXPECT_LE(count, ExpectedSprites(particleFrames)) << Describe(pose);
            }
            sprites = count;
        } else {
            EXPECT_EQ(SpriteCount(), sprites) << "particles advanced, " << Describe(pose);
        }
        const double coverage = DepthCoverage();
        EXPECT_GE(coverage, kMinCoverage) << Describe(pose);
        if (coverage < lowest) {
            lowest = coverage;
            lowestShot = Describe(pose);
        }

        const FrameColours colours = ReadFrameColours();
        EXPECT_LE(colours.geometryBlack, colours.geometry / 10) << "unlit geometry, " << Describe(pose);
        EXPECT_GE(colours.geometryColours, kMinGeometryColours) << "geometry in few colours, " << Describe(pose);
        EXPECT_EQ(colours.skyBlack, 0u) << "black where the sky shows, " << Describe(pose);
        skyPixelsOfPart[part] += colours.sky;
    }
    std::printf("lowest coverage %.3f: %s\n", lowest, lowestShot.c_str());
    for (int part : {1, 2, 3, 5})
        EXPECT_GT(skyPixelsOfPart[part], 0u) << "no shot of part " << part << " shows the sky";
    EXPECT_EQ(ParticleEffects::GetActiveSystemCount(), 4u);
    // One shadow map per frame of parts 1 to 3, eight in all.
    EXPECT_EQ(m_App.GetLightShadowsDone(), 8u);
}

// A part-3 shot with depth of field at its default focus (a tenth of the far
// plane, far beyond the scene): the blur changes the frame where the circle
// of confusion of this frame's linear depth is large, and each debug view
// shows more than one colour.
TEST_F(ShotDepthTest, APart3ShotBlursWhereTheCircleOfConfusionIsLargeAndShowsEachDebugView)
{
    m_App.Startup();
    ASSERT_NO_FATAL_FAILURE(RunTimelineToShot(3, "middle"));
    // One light's shadow map per frame: once all are drawn, the frames below
    // light the scene alike.
    while (m_App.GetLightShadowsDone() < 8)
        Render(3);

    DepthOfField::Enable = false;
    Render(3);
    const std::vector<uint32_t> sharp = ReadColourWords();
    const std::vector<uint8_t> depth = gputest::ReadBackTexture(
        RenderTargets::LinearDepth[Graphics::GetFrameCount() & 1], sizeof(uint16_t));

    DepthOfField::Enable = true;
    Render(3);
    EXPECT_TRUE(DepthOfField::Enable) << "switched off on a device with typed loads";
    const std::vector<uint32_t> blurred = ReadColourWords();
    ASSERT_EQ(blurred.size(), sharp.size());
    EXPECT_GT(DistinctColours(blurred), 16u) << "the blurred frame is nearly one colour";

    // c(z) = max(16 saturate(|z - centre| / radius), 1 / sqrt(pi)).
    const double centre = float(DepthOfField::FocalCenter), radius = float(DepthOfField::FocalRadius);
    size_t large = 0, changed = 0;
    for (size_t i = 0; i < sharp.size(); ++i) {
        uint16_t code = 0;
        std::memcpy(&code, depth.data() + 2 * i, sizeof(code));
        const double coc = 16.0 * std::clamp(std::fabs(code / 65535.0 - centre) / radius, 0.0, 1.0);
        if (coc < 8.0)
            continue;
        ++large;
        changed += blurred[i] != sharp[i];
    }
    EXPECT_GT(large, sharp.size() / 2) << "the shot's depths lie near the focal centre";
    EXPECT_GT(changed, large / 2) << "the blur left most of the out-of-focus pixels as they were";

    // With SSAO and "Always Linearize Z" off, the frame still writes the
    // linear depth that depth of field reads: wiped first, it comes back.
    SSAO::Enable = false;
    SSAO::AlwaysLinearizeZ = false;
    ColorBuffer& linearDepth = RenderTargets::LinearDepth[Graphics::GetFrameCount() & 1];
    {
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Wipe Linear Depth");
        recorder.Transition(linearDepth, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
        const float far[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        recorder.ClearColor(linearDepth.GetRtv(), far);
        recorder.Finish(true);
    }
    Render(3);
    EXPECT_TRUE(gputest::ReadBackTexture(linearDepth, sizeof(uint16_t)) == depth) << "linear depth not written";
    SSAO::Enable = true;
    SSAO::AlwaysLinearizeZ = true;

    for (int32_t mode = DepthOfField::kDebugForeground; mode <= DepthOfField::kDebugCoc; ++mode) {
        DepthOfField::DebugMode = mode;
        Render(3);
        EXPECT_GT(DistinctColours(ReadColourWords()), 1u) << "debug mode " << mode << " in one colour";
    }
    DepthOfField::DebugMode = DepthOfField::kDebugOff;
    DepthOfField::DebugTiles = true;
    Render(3);
    EXPECT_GT(DistinctColours(ReadColourWords()), 1u) << "the debug tiles in one colour";
    DepthOfField::DebugTiles = false;
    DepthOfField::Enable = false;
}

// Forward+ and Deferred share one light response, and with the light grid
// empty both light with the sun, the ambient light and the occlusion alone.
// So where list 0 fills the G-buffer, the Deferred frame is the Forward+
// frame, up to the 8-bit sRGB diffuse of the G-buffer and the small-float
// colour (a 6-bit mantissa, 5 for blue).
TEST_F(ShotDepthTest, APart2ShotLitDeferredMatchesForwardPlusWhereListZeroIsDrawn)
{
    AdvanceToShot(2, "middle");
    ASSERT_FALSE(HasFatalFailure());
    // The frame constants take the sun's shadow matrix that the shadow pass
    // of the frame before set: the first frame has none.
    Render(2);

    Render(2);
    const std::vector<Rgb> forwardPlus = ReadColours();

    LightingModel = kLightingDeferred;
    Render(2);
    const std::vector<Rgb> deferred = ReadColours();
    const std::vector<bool> geometry = GeometryMask();
    // The G-buffer pass writes an alpha of 1 where it draws list 0.
    const std::vector<uint8_t> gbuffer = gputest::ReadBackTexture(RenderTargets::GbufferColor, 4);
    LightingModel = kLightingForwardPlus;
    ASSERT_EQ(deferred.size(), forwardPlus.size());
    ASSERT_EQ(gbuffer.size(), 4 * deferred.size());

    size_t listZero = 0, geometryPixels = 0, differ = 0, lit = 0;
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t i = 0; i < deferred.size(); ++i) {
        geometryPixels += geometry[i];
        if (gbuffer[4 * i + 3] != 255)
            continue;
        ++listZero;
        EXPECT_TRUE(geometry[i]) << "list 0 drawn where the depth pre-pass drew nothing, pixel " << i;
        bool same = true;
        for (int k = 0; k < 3; ++k) {
            const double a = deferred[i].c[k], b = forwardPlus[i].c[k];
            const double error = std::fabs(a - b) / (std::max(a, b) * 0.05 + 2e-3);
            same = same && error <= 1.0;
            if (error > worst) {
                worst = error;
                worstAt = i;
            }
        }
        differ += !same;
        lit += forwardPlus[i].c[0] + forwardPlus[i].c[1] + forwardPlus[i].c[2] > 0.05;
    }
    std::printf("list 0 on %zu of %zu geometry pixels, %zu differ; worst %.2f of the tolerance at %zu: "
                "deferred (%g %g %g), forward+ (%g %g %g)\n",
                listZero, geometryPixels, differ, worst, worstAt, deferred[worstAt].c[0], deferred[worstAt].c[1],
                deferred[worstAt].c[2], forwardPlus[worstAt].c[0], forwardPlus[worstAt].c[1],
                forwardPlus[worstAt].c[2]);
    EXPECT_GT(listZero, geometryPixels / 4) << "list 0 covers little of the shot";
    EXPECT_GT(lit, listZero / 2) << "list 0 is mostly dark in the Forward+ frame";
    // A few pixels may sit on a shadow edge that the reconstructed position
    // puts a tap across.
    EXPECT_LE(differ, listZero / 1000) << "the Deferred frame differs from the Forward+ frame";
}

// The tile-count view colours each pixel from its tile's light count c as
// (c / 32, 1 - c / 32, 0); nothing fills the light grid, so the pyramids and
// the minions it draws in part 2 are pure green. Only list 0's cut-out
// meshes, which it leaves out, keep the colour pass's clear (black).
TEST_F(ShotDepthTest, TheTileCountViewShowsEveryTileOfAPart2ShotWithoutLights)
{
    AdvanceToShot(2, "middle");
    ASSERT_FALSE(HasFatalFailure());
    ShowWaveTileCounts = true;
    Render(2);
    ShowWaveTileCounts = false;
    const std::vector<uint32_t> words = ReadColourWords();
    const std::vector<bool> geometry = GeometryMask();
    ASSERT_EQ(words.size(), geometry.size());

    const uint32_t green = EncodeSmallFloat(1.0, 6) << 11;
    size_t geometryPixels = 0, greenPixels = 0, wrong = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (!geometry[i])
            continue;
        ++geometryPixels;
        greenPixels += words[i] == green;
        if (words[i] != green && words[i] != 0 && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << i << " holds " << std::hex << words[i] << ", not green";
    }
    std::printf("%zu of %zu geometry pixels green\n", greenPixels, geometryPixels);
    EXPECT_EQ(wrong, 0u) << "pixels neither green nor cleared";
    EXPECT_GT(greenPixels, geometryPixels * 9 / 10) << "few pixels drawn by the tile-count view";
}

// The SSAO debug view copies the occlusion into the colour buffer as grey,
// in place of the lit scene; the sky is drawn over it where the depth is
// empty.
TEST_F(ShotDepthTest, TheSsaoDebugViewShowsTheOcclusionOfAPart2ShotInGrey)
{
    AdvanceToShot(2, "middle");
    ASSERT_FALSE(HasFatalFailure());
    SSAO::DebugDraw = true;
    Render(2);
    SSAO::DebugDraw = false;
    const std::vector<uint32_t> words = ReadColourWords();
    const std::vector<bool> geometry = GeometryMask();
    const std::vector<uint8_t> occlusion = gputest::ReadBackTexture(RenderTargets::SsaoFullRes, 1);
    ASSERT_EQ(words.size(), geometry.size());
    ASSERT_EQ(occlusion.size(), words.size());

    size_t geometryPixels = 0, occluded = 0, wrong = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        if (!geometry[i])
            continue;
        ++geometryPixels;
        const double grey = occlusion[i] / 255.0;
        occluded += grey < 0.9;
        // One code either way: the conversion to the small floats may round
        // or truncate.
        const int want[3] = {int(EncodeSmallFloat(grey, 6)), int(EncodeSmallFloat(grey, 6)),
                             int(EncodeSmallFloat(grey, 5))};
        const int got[3] = {int(words[i] & 0x7FF), int((words[i] >> 11) & 0x7FF), int(words[i] >> 22)};
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::abs(got[k] - want[k]) <= 1;
        if (!same && ++wrong <= 5)
            ADD_FAILURE() << "pixel " << i << " holds " << std::hex << words[i] << " for an occlusion of " << std::dec
                          << int(occlusion[i]);
    }
    std::printf("%zu of %zu geometry pixels occluded below 0.9\n", occluded, geometryPixels);
    EXPECT_EQ(wrong, 0u) << "pixels whose colour is not their occlusion in grey";
    EXPECT_GT(occluded, geometryPixels / 50) << "the shot shows next to no occlusion";
}

// With "Graphics/SSAO/Async Compute" on, SSAO runs on the compute queue and
// the colour pass waits for it on the GPU: a part-2 frame gives the same
// occlusion and the same lit colour as on the direct queue, though "SSAO
// Full Res" was wiped before it.
TEST_F(ShotDepthTest, AsynchronousSsaoGivesThePart2FrameOfSynchronousSsao)
{
    AdvanceToShot(2, "middle");
    ASSERT_FALSE(HasFatalFailure());
    Render(2); // the frame constants take the shadow matrix of the frame before

    Render(2);
    const std::vector<uint8_t> occlusion = gputest::ReadBackTexture(RenderTargets::SsaoFullRes, 1);
    const std::vector<uint32_t> colour = ReadColourWords();

    {
        GraphicsRecorder& recorder = GraphicsRecorder::Begin(L"Wipe SSAO");
        recorder.Transition(RenderTargets::SsaoFullRes, D3D12_RESOURCE_STATE_RENDER_TARGET, true);
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        recorder.ClearColor(RenderTargets::SsaoFullRes.GetRtv(), black);
        recorder.Finish(true);
    }
    CommandQueue& compute = Graphics::QueueManager.GetComputeQueue();
    const uint64_t computeFence = compute.GetNextFenceValue();
    SSAO::AsyncCompute = true;
    Render(2);
    SSAO::AsyncCompute = false;
    EXPECT_GT(compute.GetNextFenceValue(), computeFence) << "nothing ran on the compute queue";

    const std::vector<uint8_t> asyncOcclusion = gputest::ReadBackTexture(RenderTargets::SsaoFullRes, 1);
    size_t occluded = 0;
    for (uint8_t code : occlusion)
        occluded += code < 230;
    EXPECT_GT(occluded, occlusion.size() / 100) << "the shot shows next to no occlusion";
    EXPECT_TRUE(asyncOcclusion == occlusion) << "\"SSAO Full Res\" differs on the compute queue";
    EXPECT_TRUE(ReadColourWords() == colour) << "the lit frame differs with SSAO on the compute queue";
}

} // namespace
