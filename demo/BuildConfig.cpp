// The values that tell the three programs apart, given by the build.
#include "demo/BuildConfig.h"

#include "engine/graphics/Graphics.h"

const uint32_t Graphics::PresentInterval = CORVADEL_PRESENT_INTERVAL;

const uint32_t InstanceCount = CORVADEL_INSTANCE_COUNT;
const uint32_t TorusRowCount = CORVADEL_TORUS_ROWS;
