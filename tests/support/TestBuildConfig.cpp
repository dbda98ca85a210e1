// The build-time values a program would give. A suite may set them with
// CORVADEL_TEST_PRESENT_INTERVAL, CORVADEL_TEST_INSTANCE_COUNT and
// CORVADEL_TEST_TORUS_ROWS; they are those of corvadel-sync1 otherwise.
#include "demo/BuildConfig.h"
#include "engine/graphics/Graphics.h"

#ifndef CORVADEL_TEST_PRESENT_INTERVAL
#define CORVADEL_TEST_PRESENT_INTERVAL 1
#endif
#ifndef CORVADEL_TEST_INSTANCE_COUNT
#define CORVADEL_TEST_INSTANCE_COUNT 820
#endif
#ifndef CORVADEL_TEST_TORUS_ROWS
#define CORVADEL_TEST_TORUS_ROWS 250
#endif

const uint32_t Graphics::PresentInterval = CORVADEL_TEST_PRESENT_INTERVAL;

const uint32_t InstanceCount = CORVADEL_TEST_INSTANCE_COUNT;
const uint32_t TorusRowCount = CORVADEL_TEST_TORUS_ROWS;
