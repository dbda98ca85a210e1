// Settings of the effects that the post-effects chain consults to choose its
// path: the anti-aliasing switches, which
// stand here until their modules bring the rest of their settings.
#pragma once

#include "effects/SSAO.h" // SSAO::DebugDraw
#include "engine/framework/EngineTuning.h"

namespace FXAA {
extern BoolVar Enable;
// Shows a grey luma image under the result.
extern BoolVar Debug;
} // namespace FXAA
