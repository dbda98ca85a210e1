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

using ShaderLayout::ArrayStride;
using ShaderLayout::Block;
using ShaderLayout::MemberCount;
using ShaderLayout::Offset;

constexpr bool MatchesCameraConstant(const Block& b)
{
    return MemberCount(b) == 1 && b.size == sizeof(CameraConstant) &&
           Offset(b, "modelToProjection") == offsetof(CameraConstant, modelToProjection);
}

constexpr bool MatchesWorldConstant(const Block& b)
{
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
    return MemberCount(b) == 7 && b.size == offsetof(LightConstant, Padding) &&
           Offset(b, "SunDirection") == offsetof(LightConstant, SunDirection) &&
           Offset(b, "SunColor") == offsetof(LightConstant, SunColor) &&
           Offset(b, "AmbientColor") == offsetof(LightConstant, AmbientColor) &&
           Offset(b, "ShadowTexelSize") == offsetof(LightConstant, ShadowTexelSize) &&
           Offset(b, "InvTileDim") == offsetof(LightConstant, InvTileDim) &&
           Offset(b, "TileCount") == offsetof(LightConstant, TileCount) &&
           Offset(b, "FirstLightIndex") == offsetof(LightConstant, FirstLightIndex);
}

// One structured element, member by member, with its vectors and the matrix
// as runs of tightly packed floats.
constexpr bool MatchesLightData(const Block& b)
{
    return MemberCount(b) == 7 && b.elementStride == sizeof(LightData) &&
           Offset(b, "pos") == offsetof(LightData, pos) && ArrayStride(b, "pos") == sizeof(float) &&
           Offset(b, "radiusSq") == offsetof(LightData, radiusSq) &&
           Offset(b, "color") == offsetof(LightData, color) && ArrayStride(b, "color") == sizeof(float) &&
           Offset(b, "type") == offsetof(LightData, type) &&
           Offset(b, "coneDir") == offsetof(LightData, coneDir) && ArrayStride(b, "coneDir") == sizeof(float) &&
           Offset(b, "coneAngles") == offsetof(LightData, coneAngles) &&
           ArrayStride(b, "coneAngles") == sizeof(float) &&
           Offset(b, "shadowTextureMatrix") == offsetof(LightData, shadowTextureMatrix) &&
           ArrayStride(b, "shadowTextureMatrix") == sizeof(float);
}

namespace Depth = CompiledShaderLayout::DepthVS;
namespace Model = CompiledShaderLayout::ModelVS;
namespace ForwardPlus = CompiledShaderLayout::ForwardPlusPS;
namespace Forward = CompiledShaderLayout::ForwardPS;
namespace Deferred = CompiledShaderLayout::DeferredLightingPS;
namespace TileCount = CompiledShaderLayout::TileCountPS;

static_assert(MatchesCameraConstant(Depth::CameraConstant), "DepthVS reads CameraConstant elsewhere");
static_assert(MatchesCameraConstant(Model::CameraConstant), "ModelVS reads CameraConstant elsewhere");

static_assert(MatchesWorldConstant(Model::WorldConstant), "ModelVS reads WorldConstant elsewhere");
static_assert(MatchesWorldConstant(Deferred::WorldConstant), "DeferredLightingPS reads WorldConstant elsewhere");

static_assert(MatchesLightConstant(ForwardPlus::LightConstant), "ForwardPlusPS reads LightConstant elsewhere");
static_assert(MatchesLightConstant(Forward::LightConstant), "ForwardPS reads LightConstant elsewhere");
static_assert(MatchesLightConstant(Deferred::LightConstant), "DeferredLightingPS reads LightConstant elsewhere");
static_assert(MatchesLightConstant(TileCount::LightConstant), "TileCountPS reads LightConstant elsewhere");

static_assert(MatchesLightData(ForwardPlus::lightBuffer), "ForwardPlusPS reads LightData elsewhere");
static_assert(MatchesLightData(Forward::lightBuffer), "ForwardPS reads LightData elsewhere");
static_assert(MatchesLightData(Deferred::lightBuffer), "DeferredLightingPS reads LightData elsewhere");

static_assert(sizeof(LightData::shadowTextureMatrix) == 16 * sizeof(float));
static_assert(sizeof(LightData::coneAngles) == 2 * sizeof(float));

} // namespace
