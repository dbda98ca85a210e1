/*
 * Creates a one-mip 2-D texture in a default heap, fills it through CommandRecorder::UploadTexture
 * from the copy-destination state, and then writes a shader-resource view. The descriptor slot is
 * taken from the CPU allocator only when none is held, so a texture created again keeps its old
 * slot.
 */
#include "engine/resources/Texture.h"

#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/DDSTextureLoader.h"

namespace {

// Creation and visibility masks of 1 select the first GPU node.
constexpr UINT kNodeMask = 1;

} // namespace

void Texture::Destroy()
{
    GpuResource::Destroy();
    m_hCpuDescriptorHandle.ptr = 0;
}

bool Texture::Create(uint32_t pitch, uint32_t width, uint32_t height, DXGI_FORMAT format, const void* data)
{
    // Recorded as the same state the resource is created in below.
    m_UsageState = D3D12_RESOURCE_STATE_COPY_DEST;
    m_pResource = nullptr;

    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = D3D12_RESOURCE_FLAG_NONE;

    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    heap.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    heap.CreationNodeMask = kNodeMask;
    heap.VisibleNodeMask = kNodeMask;

    const HRESULT hr = Graphics::Device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
        IID_PPV_ARGS(m_pResource.ReleaseAndGetAddressOf()));
    // Without a texture no view may be written: the handle stays as it was,
    // and the caller puts a default in its place.
    if (FAILED(hr) || !m_pResource) {
        m_pResource = nullptr;
        return false;
    }
    m_pResource->SetName(L"Texture");

    // Row length in bytes: a pitch of 256 pixels in a 32-bit format gives 256 × 32 / 8 = 1024, and
    // the slice is that times the height.
    const uint64_t rowPitch = uint64_t(pitch) * FormatBitsPerPixel(format) / 8;
    D3D12_SUBRESOURCE_DATA texResource = {};
    texResource.pData = data;
    texResource.RowPitch = static_cast<LONG_PTR>(rowPitch);
    texResource.SlicePitch = static_cast<LONG_PTR>(rowPitch * height);
    if (!CommandRecorder::UploadTexture(*this, 1, &texResource)) {
        m_pResource = nullptr;
        return false;
    }

    if (NeedsViewHandle())
        m_hCpuDescriptorHandle = Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV].Allocate(1);
    // A null description gives the default view in the resource's own format over its one mip.
    Graphics::Device->CreateShaderResourceView(m_pResource.Get(), nullptr, m_hCpuDescriptorHandle);
    return true;
}
