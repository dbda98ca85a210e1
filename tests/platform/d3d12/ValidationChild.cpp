// Makes one invalid Vulkan call on purpose and then ends normally; the
// validation knob must turn that into a failing exit status.
#include <d3d12.h>
#include <dxguids/dxguids.h>

#include "d3d12/Device.h"

int main()
{
    ID3D12Device* device = nullptr;
    if (FAILED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device))))
        return 2;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 0; // invalid: buffers must have a size
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDevice vk = platform::d3d12::ToDevice(device)->Vk();
    if (vkCreateBuffer(vk, &info, nullptr, &buffer) == VK_SUCCESS)
        vkDestroyBuffer(vk, buffer, nullptr);
    device->Release();
    return 0;
}
