/*
 * Turns a Vulkan physical device into a DXGI adapter description and serves it through the
 * adapter's COM methods. The constructor fills the description once from the device's properties
 * and memory heaps, and GetDesc and GetDesc1 copy that stored value out. EnumOutputs creates a
 * single Output whose parent is this adapter. QueryInterface answers IVulkanAdapter itself and
 * passes every other interface on to DxgiObject.
 */
#include "dxgi/Adapter.h"
#include "dxgi/Output.h"

#include <algorithm>
#include <cstring>

namespace platform::dxgi {

DXGI_ADAPTER_DESC1 DescribeAdapter(VkPhysicalDevice physical)
{
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(physical, &props);
    VkPhysicalDeviceMemoryProperties memory;
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);

    DXGI_ADAPTER_DESC1 desc{};
    // Stops one element short of the array, so the last WCHAR keeps the zero from
    // value-initialisation and the name stays terminated; each byte is widened through unsigned
    // char so that bytes above 0x7F do not sign-extend.
    for (size_t i = 0; i < std::size(desc.Description) - 1 && props.deviceName[i]; ++i)
        desc.Description[i] = WCHAR(static_cast<unsigned char>(props.deviceName[i]));
    desc.VendorId = props.vendorID;
    desc.DeviceId = props.deviceID;
    desc.AdapterLuid = d3d12::AdapterLuidOf(physical);

    VkDeviceSize deviceLocal = 0, system = 0;
    // Device-local heaps take the largest, all others are summed: heaps of 8 GiB and 256 MiB
    // device-local plus 16 GiB host give 8 GiB dedicated and 16 GiB shared.
    for (uint32_t i = 0; i < memory.memoryHeapCount; ++i) {
        VkDeviceSize size = memory.memoryHeaps[i].size;
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            deviceLocal = std::max(deviceLocal, size);
        else
            system += size;
    }
    if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
        // A software device owns no video memory: all of it is system memory.
        desc.Flags = DXGI_ADAPTER_FLAG_SOFTWARE;
        // Dedicated memory stays zero; the larger of the two totals is reported as shared.
        desc.SharedSystemMemory = SIZE_T(std::max(deviceLocal, system));
        return desc;
    }
    desc.DedicatedVideoMemory = SIZE_T(deviceLocal);
    desc.SharedSystemMemory = SIZE_T(system);
    return desc;
}

Adapter::Adapter(IUnknown* factory, VkPhysicalDevice physical) : m_physical(physical)
{
    SetParent(factory);
    m_desc = DescribeAdapter(physical);
}

HRESULT STDMETHODCALLTYPE Adapter::QueryInterface(REFIID riid, void** out)
{
    if (out && riid == __uuidof(IVulkanAdapter)) {
        // The caller owns the returned pointer, so the reference is taken before it is written.
        AddRef();
        *out = static_cast<IVulkanAdapter*>(this);
        return S_OK;
    }
    return DxgiObject::QueryInterface(riid, out);
}

HRESULT STDMETHODCALLTYPE Adapter::EnumOutputs(UINT index, IDXGIOutput** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // Only one output exists; any higher index ends the caller's enumeration with
    // DXGI_ERROR_NOT_FOUND.
    if (index != 0)
        return DXGI_ERROR_NOT_FOUND;
    *out = new Output(static_cast<IDXGIAdapter1*>(this));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Adapter::GetDesc(DXGI_ADAPTER_DESC* desc)
{
    if (!desc)
        return E_INVALIDARG;
    // Copies only the leading DXGI_ADAPTER_DESC part of the stored DESC1.
    std::memcpy(desc, &m_desc, sizeof(*desc)); // DESC1 starts with DESC
    return S_OK;
}

HRESULT STDMETHODCALLTYPE Adapter::GetDesc1(DXGI_ADAPTER_DESC1* desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = m_desc;
    return S_OK;
}

} // namespace platform::dxgi
