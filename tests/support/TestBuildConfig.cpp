// The build-time value a program would give.
#include "engine/graphics/Graphics.h"

const uint32_t Graphics::PresentInterval = 1;
