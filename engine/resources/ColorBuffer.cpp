/*
 * Creates colour textures that can serve as render targets and unordered-access targets, and
 * writes their views into CPU descriptor handles. Create and CreateArray describe the texture,
 * pass the clear colour and sample count, and then call CreateViews. CreateViews reuses the
 * handles the buffer already holds unless the descriptor heaps were released since, and writes one
 * render target view, one shader resource view and one unordered-access view per mip. Swap-chain
 * buffers get only a render target view.
 */
#include "engine/resources/ColorBuffer.h"

#include <algorithm>
#include <bit>

#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"

namespace {

D3D12_CPU_DESCRIPTOR_HANDLE Allocate(D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    // Takes one descriptor from the CPU allocator of that heap type.
    return Graphics::CpuDescriptorAllocators[type].Allocate(1);
}

} // namespace

uint32_t ColorBuffer::FullMipChainLength(uint32_t width, uint32_t height)
{
    // The bit width of width | height equals that of the larger side: 1920 x 1080 gives 11 levels,
    // from 1920 down to 1.
    return static_cast<uint32_t>(std::bit_width(width | height));
}

void ColorBuffer::Create(const std::wstring& name, uint32_t width, uint32_t height, uint32_t mipCount,
                         DXGI_FORMAT format)
{
    // A mip count of 0 asks for the full chain, and any count is then capped at kMaxMipLevels.
    if (mipCount == 0)
        mipCount = FullMipChainLength(width, height);
    mipCount = std::min(mipCount, kMaxMipLevels);

    constexpr D3D12_RESOURCE_FLAGS kFlags =
        D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    D3D12_RESOURCE_DESC desc = DescribeTexture2D(width, height, 1, mipCount, format, kFlags);
    // The sample count is m_FragmentCount, read on each call.
    desc.SampleDesc.Count = m_FragmentCount;
    desc.SampleDesc.Quality = 0;

    D3D12_CLEAR_VALUE clearValue = {};
    clearValue.Format = format;
    // The clear colour is stored as the texture's optimised clear value, so clears to the same
    // colour match it.
    std::copy(m_ClearColor, m_ClearColor + 4, clearValue.Color);

    // The views need the resource, so the texture is created first.
    CreateTexture(name, desc, clearValue);
    CreateViews(format, 1, mipCount);
}

void ColorBuffer::CreateArray(const std::wstring& name, uint32_t width, uint32_t height, uint32_t sliceCount,
                              DXGI_FORMAT format)
{
    constexpr D3D12_RESOURCE_FLAGS kFlags =
        D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    // Array buffers always have a single mip.
    D3D12_RESOURCE_DESC desc = DescribeTexture2D(width, height, sliceCount, 1, format, kFlags);
    desc.SampleDesc.Count = m_FragmentCount;
    desc.SampleDesc.Quality = 0;

    D3D12_CLEAR_VALUE clearValue = {};
    clearValue.Format = format;
    std::copy(m_ClearColor, m_ClearColor + 4, clearValue.Color);

    CreateTexture(name, desc, clearValue);
    CreateViews(format, sliceCount, 1);
}

void ColorBuffer::WrapSwapChainBuffer(const std::wstring& name, ID3D12Resource* resource)
{
    // The swap-chain buffer starts in the present state.
    AttachResource(name, resource, D3D12_RESOURCE_STATE_PRESENT);
    // A fresh handle each time, so the view of a buffer being replaced is never overwritten.
    m_RTVHandle = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    // A null description gives a view of the whole resource in its own format; no shader resource
    // or unordered-access view is made.
    Graphics::Device->CreateRenderTargetView(m_pResource.Get(), nullptr, m_RTVHandle);
}

void ColorBuffer::CreateViews(DXGI_FORMAT format, uint32_t arraySize, uint32_t mipCount)
{
    // m_NumMipMaps counts the levels below the top one, so 11 levels store 10.
    m_NumMipMaps = mipCount - 1;

    // Handles kept from heaps released since went with them.
    if (m_HeapGeneration != CpuDescriptorAllocator::HeapGeneration()) {
        m_SRVHandle = UnsetCpuHandle();
        m_RTVHandle = UnsetCpuHandle();
        for (D3D12_CPU_DESCRIPTOR_HANDLE& handle : m_UAVHandle)
            handle = UnsetCpuHandle();
        m_HeapGeneration = CpuDescriptorAllocator::HeapGeneration();
    }
    // An unset shader resource handle means neither handle is held, since the two are allocated
    // together; otherwise both are reused and their views written again.
    if (IsUnset(m_SRVHandle)) {
        m_RTVHandle = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
        m_SRVHandle = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    }

    D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
    rtv.Format = format;
    srv.Format = format;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // The unordered-access view takes its format from UavFormatOf, which may differ from the
    // texture's format.
    uav.Format = UavFormatOf(format);

    // Arrays view every slice, while a single slice uses plain 2D views.
    if (arraySize > 1) {
        rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
        rtv.Texture2DArray.MipSlice = 0;
        rtv.Texture2DArray.FirstArraySlice = 0;
        rtv.Texture2DArray.ArraySize = arraySize;

        srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        srv.Texture2DArray.MostDetailedMip = 0;
        srv.Texture2DArray.MipLevels = mipCount;
        srv.Texture2DArray.FirstArraySlice = 0;
        srv.Texture2DArray.ArraySize = arraySize;

        uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
        uav.Texture2DArray.FirstArraySlice = 0;
        uav.Texture2DArray.ArraySize = arraySize;
    } else {
        rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        rtv.Texture2D.MipSlice = 0;

        srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        srv.Texture2D.MostDetailedMip = 0;
        srv.Texture2D.MipLevels = mipCount;

        uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
    }

    ID3D12Resource* resource = m_pResource.Get();
    Graphics::Device->CreateRenderTargetView(resource, &rtv, m_RTVHandle);
    Graphics::Device->CreateShaderResourceView(resource, &srv, m_SRVHandle);

    // Each mip keeps its own unordered-access handle, allocated the first time that mip needs one
    // and written again on later calls.
    for (uint32_t mip = 0; mip < mipCount; ++mip) {
        if (IsUnset(m_UAVHandle[mip]))
            m_UAVHandle[mip] = Allocate(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        if (arraySize > 1)
            uav.Texture2DArray.MipSlice = mip;
        else
            uav.Texture2D.MipSlice = mip;
        // No counter resource is passed.
        Graphics::Device->CreateUnorderedAccessView(resource, nullptr, &uav, m_UAVHandle[mip]);
    }
}
