/*
 * Defines the depth-of-field enable switch and the five-entry debug mode setting that
 * EffectSettings.h declares.
 */
#include "effects/EffectSettings.h"

namespace DepthOfField {
namespace {
const char* const kDebugModeLabels[] = {"Off", "Foreground", "Background", "FG Alpha", "CoC"};
} // namespace
BoolVar Enable("Graphics/Depth of Field/Enable", false);
EnumVar DebugMode("Graphics/Depth of Field/Debug Mode", kDebugOff, 5, kDebugModeLabels);
} // namespace DepthOfField
