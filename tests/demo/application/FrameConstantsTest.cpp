// The application's settings as the tree holds them, the sun direction, the
// tile-count view's HDR switch, and the two frame blocks as one frame of a
// render path uploads them on the recording device.
#include <gtest/gtest.h>

#include <DirectXMath.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ApplicationTestSupport.h"
#include "demo/Corvadel.h"
#include "demo/LightManager.h"
#include "demo/Scene.h"
#include "demo/SkyPass.h"
#include "engine/framework/EngineTuning.h"
#include "engine/resources/RenderTargets.h"

namespace {

using namespace DirectX;

EngineVar* Find(const char* path)
{
    EngineVar* at = &EngineTuning::RootGroup;
    std::string rest = path;
    while (at != nullptr && !rest.empty()) {
        const size_t slash = rest.find('/');
        auto* group = dynamic_cast<VariableGroup*>(at);
        at = group ? group->FindChild(rest.substr(0, slash)) : nullptr;
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    }
    return at;
}

// The later object of a path is the one the tree holds: the two intensities
// the tree and the file show are fixed at 1, while the lighting reads the
// first two, which keep 0.1 and 4.
TEST(ApplicationSettings, TheTreeHoldsTheSecondIntensitiesAndTheLightingReadsTheFirst)
{
    EngineTuning::Initialize();
    for (const char* path : {"Application/Lighting/Ambient Intensity", "Application/Lighting/Sun Light Intensity"}) {
        auto* held = dynamic_cast<ExpVar*>(Find(path));
        ASSERT_NE(held, nullptr) << path;
        EXPECT_NE(held, &AmbientIntensity) << path;
        EXPECT_NE(held, &SunLightIntensity) << path;
        EXPECT_EQ(held->FormatValue(), "1.000000") << path;
        held->Increase();
        EXPECT_FLOAT_EQ(held->GetValue(), 1.0f) << path << ": bounds 0 to 0";
    }
    EXPECT_FLOAT_EQ(AmbientIntensity.GetValue(), 0.1f);
    EXPECT_FLOAT_EQ(SunLightIntensity.GetValue(), 4.0f);

    EXPECT_EQ(Find("LightingModel"), &LightingModel);
    EXPECT_EQ(LightingModel.FormatValue(), "Forward+");
    EXPECT_EQ(Find("Application/Forward+/Show Wave Tile Counts"), &ShowWaveTileCounts);
    EXPECT_EQ(Find("Application/Lighting/Shadow Dim X"), &ShadowDimX);
    EXPECT_EQ(Find("Application/Lighting/Sun Inclination"), &SunInclination);
    EXPECT_EQ(Find("Application/Lighting/Sun Orientation"), &SunOrientation);
    EXPECT_EQ(float(ShadowDimX), 5000.0f);
    EXPECT_EQ(float(ShadowDimY), 3000.0f);
    EXPECT_EQ(float(ShadowDimZ), 3000.0f);
}

TEST(SunDirection, FollowsInclinationAndOrientationWithTheShortPi)
{
    struct Case {
        float inclination, orientation;
        XMFLOAT3 expected;
        float tolerance;
    };
    const Case cases[] = {
        // Default settings: already of unit length.
        {0.75f, -0.5f, {0.3358f, 0.9239f, -0.1835f}, 1e-4f},
        // Straight up falls short of (0, 1, 0): 3.14159 / 2 is below pi / 2.
        {1.0f, 0.5f, {0.0000011f, 1.0f, 0.0000006f}, 2e-7f},
        // On the horizon at the orientation's angle.
        {0.0f, 1.25f, {std::cos(1.25f), 0.0f, std::sin(1.25f)}, 1e-6f},
    };
    for (const Case& c : cases) {
        XMFLOAT3 v;
        XMStoreFloat3(&v, Corvadel::SunDirectionOf(c.inclination, c.orientation));
        EXPECT_NEAR(v.x, c.expected.x, c.tolerance) << c.inclination << ", " << c.orientation;
        EXPECT_NEAR(v.y, c.expected.y, c.tolerance) << c.inclination << ", " << c.orientation;
        EXPECT_NEAR(v.z, c.expected.z, c.tolerance) << c.inclination << ", " << c.orientation;
    }
    XMFLOAT3 up;
    XMStoreFloat3(&up, Corvadel::SunDirectionOf(1.0f, 0.5f));
    EXPECT_NE(up.x, 0.0f);
}

// The saved HDR flag is one for every part: switching the view on in one
// part and off in another gives HDR back.
TEST(TileCountHdrSwitch, SavesTheFlagWhenShownAndRestoresItWhenHidden)
{
    TileCountHdrSwitch view;
    bool hdr = true;
    view.Update(false, hdr);
    EXPECT_TRUE(hdr);
    view.Update(true, hdr);
    EXPECT_FALSE(hdr);
    view.Update(true, hdr);
    EXPECT_FALSE(hdr);
    view.Update(false, hdr);
    EXPECT_TRUE(hdr);

    // Off while hidden stays off; turned on by hand while shown, the saved
    // flag still decides.
    hdr = false;
    view.Update(true, hdr);
    hdr = true;
    view.Update(false, hdr);
    EXPECT_FALSE(hdr);
}

class FrameConstantsTest : public drawtest::ApplicationTest {
protected:
    static constexpr uint32_t kWidth = 100;
    static constexpr uint32_t kHeight = 36;

    void SetUp() override
    {
        StartApplication(kWidth, kHeight);
        m_Scene->GetList(Scene::kPyramidList).push_back(drawtest::TestModel({{0, 3}}, {false}, 0xA0000000));
    }

    // A frame of the part from a fixed camera pose.
    void Frame(int part)
    {
        m_App.Update(1.0f / 60.0f, part);
        PerspectiveCamera& camera = ActiveScene->GetCamera();
        camera.LookAlong(XMVectorSet(0.3f, -0.2f, -1.0f, 0.0f), XMVectorSet(0, 1, 0, 0));
        camera.SetPosition(XMVectorSet(10, 20, 30, 1));
        camera.Update();
        switch (part) {
        case 1: m_App.RenderScene(part); break;
        case 2: m_App.RenderScenePart2(part); break;
        case 3: m_App.RenderScenePart3(part); break;
        default: m_App.RenderScenePart5(part); break;
        }
    }
    // The bytes the frame's recorder last bound to a root constant buffer of
    // the application's root signature (the sky has its own).
    template <class Block>
    Block Uploaded(UINT rootIndex)
    {
        const uint64_t application = fake::CommandList::Address(m_App.GetRootSignature().GetSignature());
        Block block = {};
        uint64_t signature = 0;
        for (const fake::Command& command : LastDrawingList().m_Commands) {
            if (command.name == "SetGraphicsRootSignature")
                signature = command.args[0];
            else if (command.name == "SetGraphicsRootConstantBufferView" && command.args[0] == rootIndex &&
                     signature == application)
                std::memcpy(static_cast<void*>(&block), m_Device->BytesAt(command.args[1]), sizeof(block));
        }
        return block;
    }

};

// The 128 bytes each path binds at b1, word by word: the default sun (0.75,
// -0.5) computed here, the intensities 4 and 0.1 (1 and 1 in part 3), a
// 2048 shadow map, 16-pixel tiles over 100 x 36 pixels (7 x 3 tiles), no
// cone lights, and the 16 bytes past the shaders' block zero.
TEST_F(FrameConstantsTest, TheLightBlockIsUploadedWholeWithItsPaddingZero)
{
    const double inclination = 0.75 * 3.14159 * 0.5, orientation = -0.5;
    const double v[3] = {std::cos(orientation) * std::cos(inclination), std::sin(inclination),
                         std::sin(orientation) * std::cos(inclination)};
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);

    for (int part : {1, 2, 3, 5}) {
        SCOPED_TRACE(part);
        Frame(part);
        const uint64_t application = fake::CommandList::Address(m_App.GetRootSignature().GetSignature());
        const uint8_t* uploaded = nullptr;
        uint64_t signature = 0;
        for (const fake::Command& command : LastDrawingList().m_Commands) {
            if (command.name == "SetGraphicsRootSignature")
                signature = command.args[0];
            else if (command.name == "SetGraphicsRootConstantBufferView" && signature == application &&
                     command.args[0] == SceneShaders::kLightConstants)
                uploaded = m_Device->BytesAt(command.args[1]);
        }
        ASSERT_NE(uploaded, nullptr) << "no light block bound";
        uint32_t words[32];
        std::memcpy(words, uploaded, sizeof(words));

        const float s = part == 3 ? 1.0f : 4.0f, a = part == 3 ? 1.0f : 0.1f;
        const float floats[20] = {float(v[0] / length), float(v[1] / length), float(v[2] / length), 0.0f,
                                  s, s, s, s,
                                  a, a, a, a,
                                  1.0f / 2048.0f, 0.0f, 0.0f, 0.0f,
                                  0.0625f, 0.0625f, 0.0f, 0.0f};
        for (int i = 0; i < 20; ++i) {
            float got;
            std::memcpy(&got, &words[i], sizeof(got));
            if (i < 3)
                EXPECT_NEAR(got, floats[i], 1e-6f) << "word " << i;
            else
                EXPECT_FLOAT_EQ(got, floats[i]) << "word " << i;
        }
        const uint32_t integers[12] = {7, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 20; i < 32; ++i)
            EXPECT_EQ(words[i], integers[i - 20]) << "word " << i;
    }
}

// The world block is built before the frame's sun shadow camera moves: the
// first frame carries an all-zero shadow matrix, every later one that of the
// frame before.
TEST_F(FrameConstantsTest, TheWorldBlockCarriesTheCameraInversesAndThePreviousSunShadow)
{
    Frame(2);
    WorldConstant world = Uploaded<WorldConstant>(SceneShaders::kWorldConstants);
    const XMFLOAT4X4 zero = {};
    EXPECT_EQ(std::memcmp(&world.g_model_to_shadow, &zero, sizeof(zero)), 0);

    const PerspectiveCamera& camera = ActiveScene->GetCamera();
    const std::pair<const XMFLOAT4X4*, XMMATRIX> inverses[] = {
        {&world.g_projection_to_camera, camera.GetProjMatrix()},
        {&world.g_camera_to_world, camera.GetViewMatrix()},
        {&world.g_projection_to_world, camera.GetViewProjMatrix()},
    };
    for (const auto& [inverse, matrix] : inverses) {
        XMFLOAT4X4 product;
        XMStoreFloat4x4(&product, XMMatrixMultiply(XMLoadFloat4x4(inverse), matrix));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-3f) << r << ", " << c;
    }
    EXPECT_FLOAT_EQ(world.g_inv_viewport.x, 1.0f / kWidth);
    EXPECT_FLOAT_EQ(world.g_inv_viewport.y, 1.0f / kHeight);
    XMFLOAT3 eye;
    XMStoreFloat3(&eye, camera.GetPosition());
    EXPECT_EQ(std::memcmp(&world.g_viewer_pos, &eye, sizeof(eye)), 0);
    EXPECT_FLOAT_EQ(world.g_scene_lengh, ActiveScene->GetSceneLength());

    // The second frame sees the sun shadow camera of the first: the default
    // sun, the box (5000, 3000, 3000) round (0, -500, 0), on a 2048 map.
    ShadowViewCamera sun;
    sun.Update(XMVectorNegate(m_App.GetSunDirection()), XMVectorSet(0, -500, 0, 0), XMVectorSet(5000, 3000, 3000, 0),
               2048, 2048, 16);
    XMFLOAT4X4 expected;
    XMStoreFloat4x4(&expected, sun.GetShadowMatrix());
    Frame(2);
    world = Uploaded<WorldConstant>(SceneShaders::kWorldConstants);
    EXPECT_EQ(std::memcmp(&world.g_model_to_shadow, &expected, sizeof(expected)), 0);
}

} // namespace
