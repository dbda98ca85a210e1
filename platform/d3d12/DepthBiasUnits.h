// D3D12 counts constant depth bias on fixed-point depth formats in steps of
// the format (DepthBias x 1 / (2^bits - 1)); Vulkan leaves the unit to the
// implementation, at most two steps, and lavapipe takes two. The unit is
// measured once per format, the first time a pipeline needs it: a triangle
// at depth 0.5 is drawn into a 1x1 target with a known constant bias and the
// depth read back. Float formats need no measure: Vulkan and D3D12 both
// scale by the exponent of the primitive's largest depth.
#pragma once
#include <vulkan/vulkan.h>

#include <mutex>
#include <unordered_map>

namespace platform::d3d12 {

class Device;

class DepthBiasUnits {
public:
    // What to multiply a D3D12 DepthBias by to get Vulkan's constant factor
    // on `format`; 1 for float formats and when the device cannot be measured.
    float Scale(Device& device, VkFormat format);

private:
    std::mutex m_mutex;
    std::unordered_map<VkFormat, float> m_scales;
};

} // namespace platform::d3d12
