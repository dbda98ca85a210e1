// Settings of the effects that the post-effects chain consults to choose its
// path: the depth-of-field switches, which stand here until their module
// brings the rest of its settings.
#pragma once

#include "effects/SSAO.h" // SSAO::DebugDraw
#include "engine/framework/EngineTuning.h"

namespace DepthOfField {
enum DebugModeIndex : int32_t {
    kDebugOff = 0,
    kDebugForeground = 1,
    kDebugBackground = 2,
    kDebugForegroundAlpha = 3,
    kDebugCoc = 4,
};
extern BoolVar Enable;
extern EnumVar DebugMode;
} // namespace DepthOfField
