/*
 * Builds a 2D depth-stencil texture, then writes its depth-stencil and shader-resource views.
 * Create describes the texture and sets its optimised clear value from the stored clear depth and
 * stencil. It asks PixelBuffer for the committed texture and only then calls CreateViews, which
 * reads m_pResource. CreateViews keeps descriptor handles across calls and rewrites them in place.
 * It takes fresh ones only when a handle is unset, when the descriptor heaps have moved to a new
 * generation, or when the stencil views must stop sharing slots with the depth views.
 */
#include "engine/resources/DepthBuffer.h"

#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"

namespace {

constexpr UINT kStencilPlane = 1;

// Takes one CPU descriptor from the allocator for the given heap type, so each view below owns its
// own slot.
D3D12_CPU_DESCRIPTOR_HANDLE Allocate(D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    return Graphics::CpuDescriptorAllocators[type].Allocate(1);
}

} // namespace

void DepthBuffer::Create(const std::wstring& name, uint32_t width, uint32_t height, DXGI_FORMAT format)
{
    const D3D12_RESOURCE_DESC desc =
        DescribeTexture2D(width, height, 1, 1, format, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);

    // The clear value carries the typed format the caller passed, not the typeless storage format
    // that DescribeTexture2D puts in desc.
    D3D12_CLEAR_VALUE clearValue = {};
    clearValue.Format = format;
    clearValue.DepthStencil.Depth = m_ClearDepth;
    clearValue.DepthStencil.Stencil = m_ClearStencil;

    CreateTexture(name, desc, clearValue);
    CreateViews(format);
}

void DepthBuffer::CreateViews(DXGI_FORMAT format)
{
    ID3D12Resource* resource = m_pResource.Get();

    D3D12_DEPTH_STENCIL_VIEW_DESC dsv = {};
    // DsvFormatOf turns a typeless or sampling format into its depth format; for example,
    // R24G8_TYPELESS gives D24_UNORM_S8_UINT.
    dsv.Format = DsvFormatOf(format);
    dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
    dsv.Texture2D.MipSlice = 0;

    // Handles kept from heaps released since went with them.
    if (m_HeapGeneration != CpuDescriptorAllocator::HeapGeneration()) {
        for (D3D12_CPU_DESCRIPTOR_HANDLE& handle : m_DSV)
            handle = UnsetCpuHandle();
        m_DepthSRV = UnsetCpuHandle();
        m_StencilSRV = UnsetCpuHandle();
        m_HeapGeneration = CpuDescriptorAllocator::HeapGeneration();
    }
    // Slots 0 and 1 are always taken together, so checking slot 0 covers both.
    if (IsUnset(m_DSV[0])) {
        m_DSV[0] = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
        m_DSV[1] = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    }
    dsv.Flags = D3D12_DSV_FLAG_NONE;
    Graphics::Device->CreateDepthStencilView(resource, &dsv, m_DSV[0]);
    dsv.Flags = D3D12_DSV_FLAG_READ_ONLY_DEPTH;
    Graphics::Device->CreateDepthStencilView(resource, &dsv, m_DSV[1]);

    // UNKNOWN means the format has no stencil plane, as with D32_FLOAT; D24_UNORM_S8_UINT instead
    // gives X24_TYPELESS_G8_UINT.
    const DXGI_FORMAT stencilFormat = StencilSrvFormatOf(format);
    if (stencilFormat != DXGI_FORMAT_UNKNOWN) {
        // A depth-only format before left [2] and [3] aliasing the writable views.
        if (IsUnset(m_DSV[2]) || m_DSV[2].ptr == m_DSV[0].ptr) {
            m_DSV[2] = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
            m_DSV[3] = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
        }
        dsv.Flags = D3D12_DSV_FLAG_READ_ONLY_STENCIL;
        Graphics::Device->CreateDepthStencilView(resource, &dsv, m_DSV[2]);
        dsv.Flags = D3D12_DSV_FLAG_READ_ONLY_DEPTH | D3D12_DSV_FLAG_READ_ONLY_STENCIL;
        Graphics::Device->CreateDepthStencilView(resource, &dsv, m_DSV[3]);
    } else {
        // Without a stencil plane the stencil-read-only views would match the writable ones, so
        // [2] and [3] reuse the slots of [0] and [1].
        m_DSV[2] = m_DSV[0];
        m_DSV[3] = m_DSV[1];
    }

    if (IsUnset(m_DepthSRV))
        m_DepthSRV = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = DepthSrvFormatOf(format);
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D.MostDetailedMip = 0;
    srv.Texture2D.MipLevels = 1;
    Graphics::Device->CreateShaderResourceView(resource, &srv, m_DepthSRV);

    if (stencilFormat == DXGI_FORMAT_UNKNOWN)
        return;
    if (IsUnset(m_StencilSRV))
        m_StencilSRV = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    srv.Format = stencilFormat;
    // The stencil is plane 1 of a depth-stencil texture, so this view reads only the stencil bits.
    srv.Texture2D.PlaneSlice = kStencilPlane;
    Graphics::Device->CreateShaderResourceView(resource, &srv, m_StencilSRV);
}
