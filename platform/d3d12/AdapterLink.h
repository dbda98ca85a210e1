// What the DXGI layer and the D3D12 layer share about an adapter: DXGI
// adapters answer QueryInterface(IVulkanAdapter) with the Vulkan physical
// device they stand for, which D3D12CreateDevice opens.
#pragma once
#include <d3d12.h>
#include <vulkan/vulkan.h>

MIDL_INTERFACE("5c0f6a4e-3d2b-4c8e-9a71-c0a7de1d3d12")
IVulkanAdapter : public IUnknown {
    virtual VkPhysicalDevice STDMETHODCALLTYPE GetVulkanPhysicalDevice() = 0;
};
__CRT_UUID_DECL(IVulkanAdapter, 0x5c0f6a4e, 0x3d2b, 0x4c8e, 0x9a, 0x71, 0xc0, 0xa7, 0xde, 0x1d, 0x3d, 0x12)

namespace platform::d3d12 {

// The highest level the layer claims: what the program asks for.
constexpr D3D_FEATURE_LEVEL kMaxFeatureLevel = D3D_FEATURE_LEVEL_11_1;

// Null when the object is no adapter of ours.
VkPhysicalDevice PhysicalDeviceOf(IUnknown* adapter);

// The adapter's locally unique id: Vulkan's when it has one, else derived
// from the device's place in the instance's list.
LUID AdapterLuidOf(VkPhysicalDevice physical);

} // namespace platform::d3d12
