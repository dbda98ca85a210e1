// ID3D12Device::CheckFeatureSupport: what the layer can do, answered from the
// Vulkan device's format features.
#include "d3d12/AdapterLink.h"
#include "d3d12/Device.h"
#include "d3d12/Formats.h"

namespace platform::d3d12 {
namespace {

// Accepts the buffer only when its size matches the structure exactly. Otherwise it returns null,
// which callers turn into E_INVALIDARG.
template <class T>
T* As(void* data, UINT size)
{
    return data && size == sizeof(T) ? static_cast<T*>(data) : nullptr;
}

void FormatSupport(const Device& device, D3D12_FEATURE_DATA_FORMAT_SUPPORT* out)
{
    // Both masks are cleared first, so an unknown format reports NONE.
    out->Support1 = D3D12_FORMAT_SUPPORT1_NONE;
    out->Support2 = D3D12_FORMAT_SUPPORT2_NONE;
    const FormatInfo* info = GetFormatInfo(out->Format);
    if (!info)
        return;
    // Formats with no direct Vulkan format fall back to their depth format.
    VkFormat vk = info->vk != VK_FORMAT_UNDEFINED ? info->vk : info->depthVk;
    VkFormatProperties props{};
    vkGetPhysicalDeviceFormatProperties(device.Physical(), vk, &props);
    VkFormatFeatureFlags image = props.optimalTilingFeatures;
    VkFormatFeatureFlags buffer = props.bufferFeatures;
    int s1 = 0, s2 = 0;
    // Any buffer feature at all marks the format as usable in buffers.
    if (buffer)
        s1 |= D3D12_FORMAT_SUPPORT1_BUFFER;
    if (buffer & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT)
        s1 |= D3D12_FORMAT_SUPPORT1_IA_VERTEX_BUFFER;
    // Only these two formats are reported as index buffers, whatever the Vulkan feature bits say.
    if (out->Format == DXGI_FORMAT_R16_UINT || out->Format == DXGI_FORMAT_R32_UINT)
        s1 |= D3D12_FORMAT_SUPPORT1_IA_INDEX_BUFFER;
    // Either sampling or transfer-destination support counts as support for every texture
    // dimension and for mips.
    if (image & (VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT))
        s1 |= D3D12_FORMAT_SUPPORT1_TEXTURE1D | D3D12_FORMAT_SUPPORT1_TEXTURE2D | D3D12_FORMAT_SUPPORT1_TEXTURE3D |
              D3D12_FORMAT_SUPPORT1_TEXTURECUBE | D3D12_FORMAT_SUPPORT1_MIP;
    if (image & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)
        s1 |= D3D12_FORMAT_SUPPORT1_SHADER_LOAD | D3D12_FORMAT_SUPPORT1_SHADER_GATHER;
    if (image & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT)
        s1 |= D3D12_FORMAT_SUPPORT1_SHADER_SAMPLE;
    if (image & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT)
        s1 |= D3D12_FORMAT_SUPPORT1_RENDER_TARGET | D3D12_FORMAT_SUPPORT1_MULTISAMPLE_RESOLVE;
    if (image & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT)
        s1 |= D3D12_FORMAT_SUPPORT1_BLENDABLE;
    if (image & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
        s1 |= D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL;
    // Storage image formats are declared in SPIR-V, so typed loads work for
    // every format that is a storage image at all.
    if (image & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) {
        s1 |= D3D12_FORMAT_SUPPORT1_TYPED_UNORDERED_ACCESS_VIEW;
        s2 |= D3D12_FORMAT_SUPPORT2_UAV_TYPED_LOAD | D3D12_FORMAT_SUPPORT2_UAV_TYPED_STORE;
    }
    // Storage-image atomic support turns on every UAV atomic class together.
    if (image & VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT)
        s2 |= D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_ADD | D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_BITWISE_OPS |
              D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_COMPARE_STORE_OR_COMPARE_EXCHANGE |
              D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_EXCHANGE | D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_SIGNED_MIN_OR_MAX |
              D3D12_FORMAT_SUPPORT2_UAV_ATOMIC_UNSIGNED_MIN_OR_MAX;
    out->Support1 = D3D12_FORMAT_SUPPORT1(s1);
    out->Support2 = D3D12_FORMAT_SUPPORT2(s2);
}

} // namespace

// Unknown features and structures of the wrong size return E_INVALIDARG.
HRESULT STDMETHODCALLTYPE Device::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size)
{
    switch (feature) {
    case D3D12_FEATURE_D3D12_OPTIONS: {
        auto* o = As<D3D12_FEATURE_DATA_D3D12_OPTIONS>(data, size);
        if (!o)
            return E_INVALIDARG;
        *o = {};
        o->TypedUAVLoadAdditionalFormats = TRUE;
        o->ResourceBindingTier = D3D12_RESOURCE_BINDING_TIER_2;
        o->TiledResourcesTier = D3D12_TILED_RESOURCES_TIER_NOT_SUPPORTED;
        o->ResourceHeapTier = D3D12_RESOURCE_HEAP_TIER_1;
        o->ConservativeRasterizationTier = D3D12_CONSERVATIVE_RASTERIZATION_TIER_NOT_SUPPORTED;
        o->CrossNodeSharingTier = D3D12_CROSS_NODE_SHARING_TIER_NOT_SUPPORTED;
        // Matches the per-resource figure reported by the virtual-address query below.
        o->MaxGPUVirtualAddressBitsPerResource = 40;
        return S_OK;
    }
    case D3D12_FEATURE_FORMAT_SUPPORT: {
        auto* f = As<D3D12_FEATURE_DATA_FORMAT_SUPPORT>(data, size);
        if (!f)
            return E_INVALIDARG;
        FormatSupport(*this, f);
        // A format with no Support1 bit fails the query, even though the cleared masks are still
        // written.
        return f->Support1 == D3D12_FORMAT_SUPPORT1_NONE ? E_FAIL : S_OK;
    }
    case D3D12_FEATURE_ARCHITECTURE: {
        auto* a = As<D3D12_FEATURE_DATA_ARCHITECTURE>(data, size);
        if (!a)
            return E_INVALIDARG;
        // Every device that is not a discrete GPU is reported as UMA and cache-coherent.
        bool uma = m_properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
        a->TileBasedRenderer = FALSE;
        a->UMA = uma;
        a->CacheCoherentUMA = uma;
        return S_OK;
    }
    case D3D12_FEATURE_FEATURE_LEVELS: {
        auto* l = As<D3D12_FEATURE_DATA_FEATURE_LEVELS>(data, size);
        // A non-zero count needs the requested array.
        if (!l || (l->NumFeatureLevels && !l->pFeatureLevelsRequested))
            return E_INVALIDARG;
        l->MaxSupportedFeatureLevel = D3D_FEATURE_LEVEL(0);
        // Keeps the highest requested level that does not exceed kMaxFeatureLevel. Example:
        // requests {11_0, 12_1} with 12_1 above the maximum give 11_0.
        for (UINT i = 0; i < l->NumFeatureLevels; ++i)
            if (l->pFeatureLevelsRequested[i] <= kMaxFeatureLevel &&
                l->pFeatureLevelsRequested[i] > l->MaxSupportedFeatureLevel)
                l->MaxSupportedFeatureLevel = l->pFeatureLevelsRequested[i];
        // The result is unsupported when no requested level qualifies, including when nothing was
        // requested.
        return l->MaxSupportedFeatureLevel ? S_OK : DXGI_ERROR_UNSUPPORTED;
    }
    case D3D12_FEATURE_SHADER_MODEL: {
        auto* m = As<D3D12_FEATURE_DATA_SHADER_MODEL>(data, size);
        if (!m)
            return E_INVALIDARG;
        // Clamps the caller's requested model to 5.1 and leaves lower requests unchanged.
        if (m->HighestShaderModel > D3D_SHADER_MODEL_5_1)
            m->HighestShaderModel = D3D_SHADER_MODEL_5_1;
        return S_OK;
    }
    case D3D12_FEATURE_ROOT_SIGNATURE: {
        auto* r = As<D3D12_FEATURE_DATA_ROOT_SIGNATURE>(data, size);
        if (!r)
            return E_INVALIDARG;
        r->HighestVersion = D3D_ROOT_SIGNATURE_VERSION_1_0;
        return S_OK;
    }
    case D3D12_FEATURE_GPU_VIRTUAL_ADDRESS_SUPPORT: {
        auto* g = As<D3D12_FEATURE_DATA_GPU_VIRTUAL_ADDRESS_SUPPORT>(data, size);
        if (!g)
            return E_INVALIDARG;
        // A 40-bit limit per resource and a 48-bit limit per process.
        g->MaxGPUVirtualAddressBitsPerResource = 40;
        g->MaxGPUVirtualAddressBitsPerProcess = 48;
        return S_OK;
    }
    default:
        return E_INVALIDARG;
    }
}

} // namespace platform::d3d12
