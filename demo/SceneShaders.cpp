// The records that the application fills and the scene shaders read, held
// against every scene shader's reflected layout: a member moved on either
// side stops the build.
#include "demo/SceneShaders.h"

#include <cstddef>

#include "CompiledShaders/DeferredLightingPSLayout.h"
#include "CompiledShaders/DepthVSLayout.h"
#include "CompiledShaders/ForwardPSLayout.h"
#include "CompiledShaders/ForwardPlusPSLayout.h"
#include "CompiledShaders/ModelVSLayout.h"
#include "CompiledShaders/TileCountPSLayout.h"
#include "demo/FrameConstants.h"
#include "demo/LightManager.h"

namespace {

using ShaderLayout::Block;
using ShaderLayout::MemberCount;
using ShaderLayout::Offset;

// Holds the camera block to the record: exactly one member, the block as large as the record, and
// modelToProjection at the record's offset. Being constexpr, it runs inside the static_asserts
// below, so any mismatch fails the build rather than showing up in a frame.
constexpr bool MatchesCameraConstant(const Block& b)
{
    return MemberCount(b) == 1 && b.size == sizeof(CameraConstant) &&
           Offset(b, "modelToProjection") == offsetof(CameraConstant, modelToProjection);
}

constexpr bool MatchesWorldConstant(const Block& b)
{
    // The shader side must have seven members, each at the record's offset, and the whole block
    // must be the record's size. The count catches a member the shader gains that the record
    // lacks, and the size catches a record that grows. Names such as g_scene_lengh must match the
    // shader's spelling exactly.
    return MemberCount(b) == 7 && b.size == sizeof(WorldConstant) &&
           Offset(b, "g_projection_to_camera") == offsetof(WorldConstant, g_projection_to_camera) &&
           Offset(b, "g_camera_to_world") == offsetof(WorldConstant, g_camera_to_world) &&
           Offset(b, "g_projection_to_world") == offsetof(WorldConstant, g_projection_to_world) &&
           Offset(b, "g_model_to_shadow") == offsetof(WorldConstant, g_model_to_shadow) &&
           Offset(b, "g_inv_viewport") == offsetof(WorldConstant, g_inv_viewport) &&
           Offset(b, "g_viewer_pos") == offsetof(WorldConstant, g_viewer_pos) &&
           Offset(b, "g_scene_lengh") == offsetof(WorldConstant, g_scene_lengh);
}

// The shaders' block ends where the record's upload padding begins.
constexpr bool MatchesLightConstant(const Block& b)
{
    // Comparing with sizeof would fail whenever Padding is not empty, so the record may hold extra
    // bytes only from Padding onward.
    return MemberCount(b) == 7 && b.size == offsetof(LightConstant, Padding) &&
           Offset(b, "SunDirection") == offsetof(LightConstant, SunDirection) &&
           Offset(b, "SunColor") == offsetof(LightConstant, SunColor) &&
           Offset(b, "AmbientColor") == offsetof(LightConstant, AmbientColor) &&
           Offset(b, "ShadowTexelSize") == offsetof(LightConstant, ShadowTexelSize) &&
           Offset(b, "InvTileDim") == offsetof(LightConstant, InvTileDim) &&
           Offset(b, "TileCount") == offsetof(LightConstant, TileCount) &&
           Offset(b, "FirstLightIndex") == offsetof(LightConstant, FirstLightIndex);
}

// One structured element of 116 bytes, member by member.
constexpr bool MatchesLightData(const Block& b)
{
    // A structured buffer is indexed by element stride rather than block size, so the stride must
    // equal sizeof(LightData) for element N of the application's array and of the shader's buffer
    // to start at the same byte.
    return MemberCount(b) == 7 && b.elementStride == sizeof(LightData) &&
           Offset(b, "pos") == offsetof(LightData, pos) && Offset(b, "radiusSq") == offsetof(LightData, radiusSq) &&
           Offset(b, "color") == offsetof(LightData, color) && Offset(b, "type") == offsetof(LightData, type) &&
           Offset(b, "coneDir") == offsetof(LightData, coneDir) &&
           Offset(b, "coneAngles") == offsetof(LightData, coneAngles) &&
           Offset(b, "shadowTextureMatrix") == offsetof(LightData, shadowTextureMatrix);
}

namespace Depth = CompiledShaderLayout::DepthVS;
namespace Model = CompiledShaderLayout::ModelVS;
namespace ForwardPlus = CompiledShaderLayout::ForwardPlusPS;
namespace Forward = CompiledShaderLayout::ForwardPS;
namespace Deferred = CompiledShaderLayout::DeferredLightingPS;
namespace TileCount = CompiledShaderLayout::TileCountPS;

// There is one assert per shader and block, so the failure message names the shader whose compiled
// layout disagrees.
static_assert(MatchesCameraConstant(Depth::CameraConstant), "DepthVS reads CameraConstant elsewhere");
static_assert(MatchesCameraConstant(Model::CameraConstant), "ModelVS reads CameraConstant elsewhere");

// Both shaders that read the world block must agree with the same record.
static_assert(MatchesWorldConstant(Model::WorldConstant), "ModelVS reads WorldConstant elsewhere");
static_assert(MatchesWorldConstant(Deferred::WorldConstant), "DeferredLightingPS reads WorldConstant elsewhere");

// Each of the four pixel shaders declares its own copy of LightConstant, and each copy is checked
// on its own.
static_assert(MatchesLightConstant(ForwardPlus::LightConstant), "ForwardPlusPS reads LightConstant elsewhere");
static_assert(MatchesLightConstant(Forward::LightConstant), "ForwardPS reads LightConstant elsewhere");
static_assert(MatchesLightConstant(Deferred::LightConstant), "DeferredLightingPS reads LightConstant elsewhere");
static_assert(MatchesLightConstant(TileCount::LightConstant), "TileCountPS reads LightConstant elsewhere");

// The light buffer's element layout is checked in the three shaders that declare lightBuffer.
static_assert(MatchesLightData(ForwardPlus::lightBuffer), "ForwardPlusPS reads LightData elsewhere");
static_assert(MatchesLightData(Forward::lightBuffer), "ForwardPS reads LightData elsewhere");
static_assert(MatchesLightData(Deferred::lightBuffer), "DeferredLightingPS reads LightData elsewhere");

} // namespace
