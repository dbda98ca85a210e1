/*
 * Links DXGI adapter objects to Vulkan physical devices and gives each physical device a LUID,
 * either the one Vulkan reports or one derived from the instance's device list.
 */
#include "d3d12/AdapterLink.h"
#include "d3d12/VulkanInstance.h"

#include <cstring>

namespace platform::d3d12 {

VkPhysicalDevice PhysicalDeviceOf(IUnknown* adapter)
{
    IVulkanAdapter* link = nullptr;
    // QueryInterface adds a reference, which is dropped at once because only the device handle is
    // kept.
    if (!adapter || FAILED(adapter->QueryInterface(__uuidof(IVulkanAdapter), reinterpret_cast<void**>(&link))))
        return VK_NULL_HANDLE;
    VkPhysicalDevice physical = link->GetVulkanPhysicalDevice();
    link->Release();
    return physical;
}

LUID AdapterLuidOf(VkPhysicalDevice physical)
{
    VkPhysicalDeviceIDProperties ids{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
    VkPhysicalDeviceProperties2 props{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2, &ids};
    vkGetPhysicalDeviceProperties2(physical, &props);
    LUID luid{};
    if (ids.deviceLUIDValid) {
        std::memcpy(&luid, ids.deviceLUID, sizeof(luid));
        return luid;
    }
    // Without a Vulkan LUID the low part is 0x1000 plus the device's index in the instance's list,
    // so the third device gets 0x1002.
    const auto& list = GetVulkanInstance().physicalDevices;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == physical)
            luid.LowPart = ULONG(0x1000 + i);
    return luid;
}

} // namespace platform::d3d12
