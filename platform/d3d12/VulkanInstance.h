// The process-wide Vulkan instance and its physical devices, shared by the
// Direct3D 12 device and the DXGI factory.
#pragma once
#include <vulkan/vulkan.h>

#include <vector>

namespace platform {

struct VulkanInstance {
    VkInstance instance = VK_NULL_HANDLE;
    bool debugUtils = false;
    // VK_KHR_surface with the surfaces of the window systems the process can
    // reach, so a swap chain can present to whatever window SDL made.
    bool surfaces = false;
    // Usable devices (Vulkan 1.3), hardware first so that adapter 0 is the
    // main GPU as DXGI orders it; CPU devices last.
    std::vector<VkPhysicalDevice> physicalDevices;
};

// Created on first use, kept until the process ends. Null instance when no
// Vulkan implementation is present.
const VulkanInstance& GetVulkanInstance();

// Counts a message as the validation messenger does (for failures that the
// layer cannot report itself, such as the layer being missing).
void ReportVulkanProblem(const char* message);

} // namespace platform
