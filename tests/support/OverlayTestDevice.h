// The device of the overlay renderers' tests: the GPU test device with the
// common states and a small render-target set, whose formats the renderers'
// pipelines take.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GpuTestDevice.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/RenderTargets.h"

namespace gputest {

// The display size sets the UI overlay's; the native targets are 8 x 8.
inline void StartWithRenderTargets(uint32_t displayWidth, uint32_t displayHeight)
{
    StartDeviceWithTargets(displayWidth, displayHeight, 8, 8);
}

inline void StopWithRenderTargets()
{
    StopDevice();
    Graphics::DisplayWidth = 1920;
    Graphics::DisplayHeight = 1080;
}

// What `step` writes on standard error.
template <class Step>
std::string StandardErrorOf(Step step)
{
    testing::internal::CaptureStderr();
    step();
    return testing::internal::GetCapturedStderr();
}

} // namespace gputest
