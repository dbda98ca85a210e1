// The sky: a fixed sphere around the world origin, drawn at the far plane of
// the reversed depth range with the scene's cube map, so it fills exactly the
// pixels that no geometry covered.
#pragma once

#include <DirectXMath.h>

#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"

class GraphicsRecorder;
class ManagedTexture;
class PerspectiveCamera;
struct WorldConstant;

namespace SkyPass {

// Root parameters of "SkyPass".
enum RootParameter : unsigned {
    kCameraConstants = 0, // b0, vertex
    kWorldConstants = 1,  // b2, vertex
    kSkyTable = 2,        // t0, pixel
    kRootParameterCount
};

constexpr unsigned kSphereVertexCount = 240;

extern ShaderRootSignature SkyRootSignature;
extern GraphicsPipeline SkyPipeline;

// Builds the root signature, the pipeline (for the formats of "Main Color
// Buffer" and "Scene Depth Buffer", which must exist) and the 1x1 magenta
// cube shown in place of a sky that is missing or not a cube.
void Initialize();
// Releases the fallback cube; the GPU must be done with it.
void Shutdown();

// Draws into "Main Color Buffer" with the read-only view of "Scene Depth
// Buffer", which the caller has put in the render-target and depth-read
// states, under the viewport and scissor it set last. `world` is the frame's
// block, as bound to the scene shaders.
void Render(GraphicsRecorder& recorder, const PerspectiveCamera& camera, const WorldConstant& world);
void Render(GraphicsRecorder& recorder, const DirectX::XMMATRIX& viewProjection, const ManagedTexture* sky,
            const WorldConstant& world);

// True when the texture can be sampled as one cube: a loaded 2-D texture of
// six slices. The texture manager's failed loads hold no resource.
bool IsUsableCube(const ManagedTexture* texture);

} // namespace SkyPass
