// DXGI formats as the layer stores them in Vulkan: texel block geometry for
// copy footprints, the Vulkan format of the storage and of typed views.
#pragma once
#include <d3d12.h>
#include <vulkan/vulkan.h>

namespace platform::d3d12 {

struct FormatInfo {
    DXGI_FORMAT dxgi = DXGI_FORMAT_UNKNOWN;
    VkFormat vk = VK_FORMAT_UNDEFINED;        // storage; typeless formats pick a member
    VkFormat depthVk = VK_FORMAT_UNDEFINED;   // storage when the resource allows depth-stencil
    uint8_t bytesPerBlock = 0;
    uint8_t blockSize = 1;                    // 4 for block-compressed formats
    bool typeless = false;
    bool hasSrgbPair = false;                 // views may reinterpret it as sRGB or UNORM
};

// Null for formats the layer does not support.
const FormatInfo* GetFormatInfo(DXGI_FORMAT format);

bool IsDepthFormat(VkFormat format);
bool HasStencil(VkFormat format);
VkImageAspectFlags AspectsOf(VkFormat format);

// Number of D3D12 planes: 2 for depth-stencil formats, 1 otherwise.
uint32_t PlaneCount(DXGI_FORMAT format);

} // namespace platform::d3d12
