// The records shared with the scene shaders against the reflection of the
// compiled shaders themselves (the build's static checks read tables the
// shader build derived from the same modules). The bytes a render path
// uploads for the light block are checked on the recording device.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "CompiledShaders/DeferredLightingPS.h"
#include "CompiledShaders/DepthVS.h"
#include "CompiledShaders/ForwardPS.h"
#include "CompiledShaders/ForwardPlusPS.h"
#include "CompiledShaders/ModelVS.h"
#include "CompiledShaders/TileCountPS.h"
#include "demo/FrameConstants.h"
#include "demo/LightManager.h"
#include "shader/SpirvReflection.h"

namespace {

using SpirvReflection::ExpectedMember;

// Copies the byte array into 32-bit words, so a misaligned array can still be read; trailing bytes
// that do not fill a word are dropped. A failed reflection is reported as a test failure, and
// whatever the reflection object then holds is returned.
SpirvReflection::ShaderReflection Reflect(const unsigned char* bytes, size_t size)
{
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), bytes, words.size() * 4);
    SpirvReflection::ShaderReflection reflection;
    std::string error;
    EXPECT_TRUE(SpirvReflection::Reflect(words, reflection, error)) << error;
    return reflection;
}

// The name travels with the reflection so that failure messages can say which shader broke.
struct Shader {
    const char* name;
    SpirvReflection::ShaderReflection reflection;
};

// Stringizes the array's name for messages; sizeof gives the full byte count only because the
// argument is an array, not a pointer.
#define SHADER(bytes) Shader{#bytes, Reflect(bytes, sizeof(bytes))}

const ExpectedMember kCameraMembers[] = {{"modelToProjection", offsetof(CameraConstant, modelToProjection)}};

// The names must match the shader's member names exactly as spelled, g_scene_lengh included.
const ExpectedMember kWorldMembers[] = {
    {"g_projection_to_camera", offsetof(WorldConstant, g_projection_to_camera)},
    {"g_camera_to_world", offsetof(WorldConstant, g_camera_to_world)},
    {"g_projection_to_world", offsetof(WorldConstant, g_projection_to_world)},
    {"g_model_to_shadow", offsetof(WorldConstant, g_model_to_shadow)},
    {"g_inv_viewport", offsetof(WorldConstant, g_inv_viewport)},
    {"g_viewer_pos", offsetof(WorldConstant, g_viewer_pos)},
    {"g_scene_lengh", offsetof(WorldConstant, g_scene_lengh)},
};

const ExpectedMember kLightConstantMembers[] = {
    {"SunDirection", offsetof(LightConstant, SunDirection)},
    {"SunColor", offsetof(LightConstant, SunColor)},
    {"AmbientColor", offsetof(LightConstant, AmbientColor)},
    {"ShadowTexelSize", offsetof(LightConstant, ShadowTexelSize)},
    {"InvTileDim", offsetof(LightConstant, InvTileDim)},
    {"TileCount", offsetof(LightConstant, TileCount)},
    {"FirstLightIndex", offsetof(LightConstant, FirstLightIndex)},
};

// The light manager's record, packed as Direct3D 12 packs it (its header pins
// 0, 12, 16, 28, 32, 44 and 52).
const ExpectedMember kLightDataMembers[] = {
    {"pos", offsetof(LightData, pos)},
    {"radiusSq", offsetof(LightData, radiusSq)},
    {"color", offsetof(LightData, color)},
    {"type", offsetof(LightData, type)},
    {"coneDir", offsetof(LightData, coneDir)},
    {"coneAngles", offsetof(LightData, coneAngles)},
    {"shadowTextureMatrix", offsetof(LightData, shadowTextureMatrix)},
};

// CheckLayout compares each listed member's offset. The count check below then fails if the shader
// declares a member the list leaves out. elementStride stays 0 for the constant blocks and is set
// only for the structured light buffer.
void ExpectBlock(const Shader& shader, const char* block, std::span<const ExpectedMember> members,
                 uint32_t elementStride = 0)
{
    std::string error;
    EXPECT_TRUE(SpirvReflection::CheckLayout(shader.reflection, block, members, elementStride, error))
        << shader.name << " " << block << ": " << error;
    const SpirvReflection::Resource* resource = shader.reflection.FindByName(block);
    // ASSERT_NE leaves only this helper, so the calling test goes on to the next shader.
    ASSERT_NE(resource, nullptr) << shader.name << " " << block;
    EXPECT_EQ(resource->members.size(), members.size()) << shader.name << " " << block;
}

TEST(SceneShaderRecords, EveryShaderReadsTheBlocksWhereTheRecordsPutThem)
{
    const Shader depth = SHADER(g_pDepthVS), model = SHADER(g_pModelVS), forwardPlus = SHADER(g_pForwardPlusPS),
                 forward = SHADER(g_pForwardPS), deferred = SHADER(g_pDeferredLightingPS),
                 tileCount = SHADER(g_pTileCountPS);

    // Each block is checked only in the shaders whose reflection lists it.
    for (const Shader* s : {&depth, &model})
        ExpectBlock(*s, "CameraConstant", kCameraMembers);
    for (const Shader* s : {&model, &deferred})
        ExpectBlock(*s, "WorldConstant", kWorldMembers);
    for (const Shader* s : {&forwardPlus, &forward, &deferred, &tileCount})
        ExpectBlock(*s, "LightConstant", kLightConstantMembers);

    // One structured element of 116 bytes, with no member moved to a 16-byte boundary.
    for (const Shader* s : {&forwardPlus, &forward, &deferred}) {
        // 116 follows from the pinned offsets: shadowTextureMatrix starts at 52 and its 64 bytes
        // end at 116. The check on sizeof(LightData) below holds the C++ side to the same figure.
        ExpectBlock(*s, "lightBuffer", kLightDataMembers, 116);
        const SpirvReflection::Resource* lights = s->reflection.FindByName("lightBuffer");
        ASSERT_NE(lights, nullptr);
        EXPECT_EQ(lights->type, SpirvReflection::DescriptorType::StorageBuffer);
        EXPECT_TRUE(lights->readOnly);
    }
    EXPECT_EQ(sizeof(LightData), 116u);

    // The light block the shaders declare ends where the upload padding starts.
    for (const Shader* s : {&forwardPlus, &forward, &deferred, &tileCount}) {
        const SpirvReflection::Resource* block = s->reflection.FindByName("LightConstant");
        ASSERT_NE(block, nullptr);
        // The shader block stops at Padding, so the bytes from Padding onward exist only on the
        // C++ side.
        EXPECT_EQ(block->blockSize, offsetof(LightConstant, Padding)) << s->name;
    }
    const SpirvReflection::Resource* world = model.reflection.FindByName("WorldConstant");
    ASSERT_NE(world, nullptr);
    // WorldConstant has no such padding, so the shader block must cover the whole C++ struct.
    EXPECT_EQ(world->blockSize, sizeof(WorldConstant));
}

} // namespace
