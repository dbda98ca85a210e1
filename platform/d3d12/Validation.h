// Vulkan validation knob shared by everything under platform/ that talks to
// Vulkan. CORVADEL_VK_VALIDATION=1 turns on VK_LAYER_KHRONOS_validation with a
// debug messenger; every message it sends is printed to stderr and counted,
// and a process that saw any exits non-zero.
#pragma once
#include <cstdint>

namespace platform {

// Messages the validation layer (or the missing layer itself) reported so far.
uint32_t VulkanValidationMessageCount();

// True when CORVADEL_VK_VALIDATION=1 is set.
bool VulkanValidationRequested();

} // namespace platform
