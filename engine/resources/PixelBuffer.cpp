/*
 * Provides the texture side shared by colour, depth and shadow targets. It describes and creates a
 * committed 2D texture in the default heap, adopts an existing resource, and retires a texture
 * through the same deferred-release list as buffers. DescribeTexture2D records width, height,
 * array size and requested format on the object. It returns a description whose format is the
 * typeless family of that format, and CreateTexture then builds the resource from it. The static
 * format maps let one typeless texture be viewed as a depth target, a shader resource or an
 * unordered-access resource, each through its own typed format.
 */
#include "engine/resources/PixelBuffer.h"

#include <utility>

#include "engine/graphics/Graphics.h"
#include "engine/resources/GpuBuffer.h"

namespace {

constexpr UINT kNodeMask = 1;

} // namespace

// Hands the texture to RetiredResources so it outlives any GPU work already submitted against it.
void PixelBuffer::Destroy()
{
    RetiredResources::Retire(std::move(m_pResource));
    m_pResource = nullptr;
    m_GpuVirtualAddress = 0;
}

// This has a side effect: it stores the size and requested format, so the getters report them even
// if CreateTexture later fails.
D3D12_RESOURCE_DESC PixelBuffer::DescribeTexture2D(uint32_t width, uint32_t height, uint32_t depthOrArraySize,
                                                   uint32_t mipCount, DXGI_FORMAT format, D3D12_RESOURCE_FLAGS flags)
{
    m_Width = width;
    m_Height = height;
    m_ArraySize = depthOrArraySize;
    m_Format = format;

    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Alignment = 0;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = static_cast<UINT16>(depthOrArraySize);
    desc.MipLevels = static_cast<UINT16>(mipCount);
    // Storage is typeless so that later views can pick typed formats. For example, D32_FLOAT is
    // stored as R32_TYPELESS, viewed as D32_FLOAT for depth and as R32_FLOAT for sampling.
    desc.Format = TypelessFormatOf(format);
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = flags;
    return desc;
}

bool PixelBuffer::CreateTexture(const std::wstring& /*name*/, const D3D12_RESOURCE_DESC& desc,
                                const D3D12_CLEAR_VALUE& clearValue)
{
    // Retires any earlier texture before the new one replaces m_pResource.
    Destroy();

    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    heap.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    heap.CreationNodeMask = kNodeMask;
    heap.VisibleNodeMask = kNodeMask;

    Graphics::Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                              &clearValue, IID_PPV_ARGS(&m_pResource));
    // Every new texture starts in COMMON, the initial state passed above, and barrier logic
    // transitions it from there.
    m_UsageState = D3D12_RESOURCE_STATE_COMMON;
    m_GpuVirtualAddress = 0;
    return m_pResource != nullptr;
}

void PixelBuffer::AttachResource(const std::wstring& /*name*/, ID3D12Resource* resource, D3D12_RESOURCE_STATES state)
{
    // The description is read from the incoming resource before Destroy touches the current one.
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();

    Destroy();
    // Attach adopts the caller's reference without adding one, so the caller must not release it
    // afterwards.
    m_pResource.Attach(resource);
    m_UsageState = state;

    // Width is 64-bit in the description and is narrowed here; the array size comes from
    // DepthOrArraySize.
    m_Width = static_cast<uint32_t>(desc.Width);
    m_Height = desc.Height;
    m_ArraySize = desc.DepthOrArraySize;
    m_Format = desc.Format;
}

// Maps every member of a family to its typeless form, for example D24_UNORM_S8_UINT to
// R24G8_TYPELESS; formats outside these families come back unchanged.
DXGI_FORMAT PixelBuffer::TypelessFormatOf(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
        return DXGI_FORMAT_R32G8X24_TYPELESS;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return DXGI_FORMAT_R8G8B8A8_TYPELESS;
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
        return DXGI_FORMAT_R32_TYPELESS;
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
        return DXGI_FORMAT_R24G8_TYPELESS;
    case DXGI_FORMAT_R16_TYPELESS:
    case DXGI_FORMAT_D16_UNORM:
    case DXGI_FORMAT_R16_UNORM:
        return DXGI_FORMAT_R16_TYPELESS;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8A8_TYPELESS;
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8X8_TYPELESS;
    default:
        return format;
    }
}

// Gives the typed depth format used for depth-stencil views; unlisted formats are returned as they
// are.
DXGI_FORMAT PixelBuffer::DsvFormatOf(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
        return DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
        return DXGI_FORMAT_D32_FLOAT;
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
        return DXGI_FORMAT_D24_UNORM_S8_UINT;
    case DXGI_FORMAT_R16_TYPELESS:
    case DXGI_FORMAT_D16_UNORM:
    case DXGI_FORMAT_R16_UNORM:
        return DXGI_FORMAT_D16_UNORM;
    default:
        return format;
    }
}

// Gives the format for sampling the depth plane; for example, D32_FLOAT_S8X24_UINT gives
// R32_FLOAT_X8X24_TYPELESS. Unlisted formats, including colour formats, give UNKNOWN.
DXGI_FORMAT PixelBuffer::DepthSrvFormatOf(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
        return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT:
    case DXGI_FORMAT_R32_FLOAT:
        return DXGI_FORMAT_R32_FLOAT;
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
        return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    case DXGI_FORMAT_R16_TYPELESS:
    case DXGI_FORMAT_D16_UNORM:
    case DXGI_FORMAT_R16_UNORM:
        return DXGI_FORMAT_R16_UNORM;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

// Only the two families with a stencil plane map to a stencil view format; UNKNOWN tells
// DepthBuffer there is no stencil plane.
DXGI_FORMAT PixelBuffer::StencilSrvFormatOf(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R32G8X24_TYPELESS:
    case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
    case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
    case DXGI_FORMAT_X32_TYPELESS_G8X24_UINT:
        return DXGI_FORMAT_X32_TYPELESS_G8X24_UINT;
    case DXGI_FORMAT_R24G8_TYPELESS:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_R24_UNORM_X8_TYPELESS:
    case DXGI_FORMAT_X24_TYPELESS_G8_UINT:
        return DXGI_FORMAT_X24_TYPELESS_G8_UINT;
    default:
        return DXGI_FORMAT_UNKNOWN;
    }
}

// Typeless and sRGB variants map to UNORM, for example R8G8B8A8_UNORM_SRGB to R8G8B8A8_UNORM, and
// R32_TYPELESS maps to R32_FLOAT. Other formats are unchanged.
DXGI_FORMAT PixelBuffer::UavFormatOf(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    case DXGI_FORMAT_R32_TYPELESS:
    case DXGI_FORMAT_R32_FLOAT:
        return DXGI_FORMAT_R32_FLOAT;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_TYPELESS:
    case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
        return DXGI_FORMAT_B8G8R8X8_UNORM;
    default:
        return format;
    }
}
