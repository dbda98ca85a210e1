#include "effects/EffectSettings.h"

namespace FXAA {
BoolVar Enable("Graphics/AA/FXAA/Enable", true);
BoolVar Debug("Graphics/AA/FXAA/Debug", false);
} // namespace FXAA
