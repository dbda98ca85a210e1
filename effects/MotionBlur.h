// Camera velocity and motion blur. The velocity pass turns depth and the
// camera's reprojection into the packed per-pixel motion of "Motion Vectors"
// that temporal AA and the blur read; the blur smears "Main Color Buffer"
// along it from a half-resolution, speed-weighted copy, computed in place or,
// without typed loads of R11G11B10, drawn with a premultiplied blend.
#pragma once

#include <DirectXMath.h>

#include "engine/framework/EngineTuning.h"

class CommandRecorder;
class ColorBuffer;
class PerspectiveCamera;

namespace MotionBlur {

// Builds "Motion Blur" and its pipelines; the final blur's form follows
// Graphics::TypedUavLoadR11G11B10 as it is now.
void Initialize();
void Shutdown();

// Fills "Motion Vectors" from linear depth of this frame's parity or from the
// scene depth buffer.
void GenerateCameraVelocity(CommandRecorder& recorder, const PerspectiveCamera& camera, bool useLinearDepth);
void GenerateCameraVelocity(CommandRecorder& recorder, DirectX::FXMMATRIX reprojection, float nearClip,
                            float farClip, bool useLinearDepth);

// Blurs "Main Color Buffer" along the given motion when Enable is on.
void Render(CommandRecorder& recorder, ColorBuffer& velocityBuffer);

extern BoolVar Enable;

} // namespace MotionBlur
