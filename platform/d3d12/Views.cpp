// View creation (ID3D12Device::Create*View, CreateSampler, CopyDescriptors):
// each fills one Descriptor record of a heap.
#include "d3d12/DescriptorHeap.h"
#include "d3d12/Device.h"
#include "d3d12/Resource.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d12 {
namespace {

// D3D12's "all remaining" count for mips and layers.
constexpr UINT kAllRemaining = ~0u;

// For example, with 10 mips and first 3, a count of ~0u or 0 gives 7, 2 gives 2 and 20 gives 7. A
// first of 10 or more gives 0, and BindImageView then leaves the view null.
uint32_t RemainingMips(const Resource& r, UINT first, UINT count)
{
    if (first >= r.MipLevels())
        return 0;
    uint32_t left = r.MipLevels() - first;
    return count == kAllRemaining || count == 0 ? left : std::min<uint32_t>(count, left);
}

// Takes the total so that callers can pass a 3-D mip's depth instead of an array size.
uint32_t RemainingLayers(uint32_t total, UINT first, UINT count)
{
    if (first >= total)
        return 0;
    uint32_t left = total - first;
    return count == kAllRemaining || count == 0 ? left : std::min<uint32_t>(count, left);
}

// The Vulkan format and aspect of a view of the resource in the given DXGI
// format. Depth storage can only be viewed in its own format; the view
// format then only picks depth or stencil.
bool ViewFormat(const Resource& r, DXGI_FORMAT format, VkFormat* vk, VkImageAspectFlags* aspect)
{
    // Depth images keep their storage format whatever the view asks, and only the two
    // stencil-reading formats select the stencil aspect.
    if (IsDepthFormat(r.StorageFormat())) {
        *vk = r.StorageFormat();
        bool stencil = format == DXGI_FORMAT_X24_TYPELESS_G8_UINT || format == DXGI_FORMAT_X32_TYPELESS_G8X24_UINT;
        *aspect = stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : VK_IMAGE_ASPECT_DEPTH_BIT;
        return true;
    }
    // DXGI_FORMAT_UNKNOWN reads the resource's own format. A format with no Vulkan equivalent
    // returns false, and callers leave the record null.
    const FormatInfo* info = format == DXGI_FORMAT_UNKNOWN ? r.Format() : GetFormatInfo(format);
    if (!info || info->vk == VK_FORMAT_UNDEFINED)
        return false;
    *vk = info->vk;
    *aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    return true;
}

// The view type used when no desc, or no recognised dimension, narrows it. It picks an array type
// whenever the resource has more than one layer.
VkImageViewType NaturalViewType(const Resource& r)
{
    switch (r.Desc().Dimension) {
    case D3D12_RESOURCE_DIMENSION_TEXTURE1D:
        return r.Layers() > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
    case D3D12_RESOURCE_DIMENSION_TEXTURE3D:
        return VK_IMAGE_VIEW_TYPE_3D;
    default:
        return r.Layers() > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    }
}

// The swizzle of a shader-resource view: D3D12's component mapping, read
// through what each memory component is for formats Vulkan stores
// differently (BGRX has no alpha to read, A8 lives in red).
VkComponentMapping ShaderResourceSwizzle(DXGI_FORMAT format, UINT mapping)
{
    // memory[i] is what the view reads for D3D12 component i.
    VkComponentSwizzle memory[4] = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B,
                                    VK_COMPONENT_SWIZZLE_A};
    if (format == DXGI_FORMAT_B8G8R8X8_UNORM || format == DXGI_FORMAT_B8G8R8X8_UNORM_SRGB ||
        format == DXGI_FORMAT_B8G8R8X8_TYPELESS)
        memory[3] = VK_COMPONENT_SWIZZLE_ONE;
    // For A8_UNORM, alpha reads red and red, green and blue read zero.
    if (format == DXGI_FORMAT_A8_UNORM) {
        memory[0] = memory[1] = memory[2] = VK_COMPONENT_SWIZZLE_ZERO;
        memory[3] = VK_COMPONENT_SWIZZLE_R;
    }
    VkComponentSwizzle out[4];
    for (UINT i = 0; i < 4; ++i) {
        // Each destination takes a 3-bit field of the mapping. Sources 0 to 3 index memory[],
        // FORCE_VALUE_1 gives one, and any other value gives zero.
        UINT source = (mapping >> (3 * i)) & 7;
        out[i] = source <= 3 ? memory[source]
                 : source == D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_1 ? VK_COMPONENT_SWIZZLE_ONE
                                                                          : VK_COMPONENT_SWIZZLE_ZERO;
    }
    // Identity where it is identity: Vulkan treats both alike, and equal
    // keys share one view.
    VkComponentSwizzle identity[4] = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B,
                                      VK_COMPONENT_SWIZZLE_A};
    for (UINT i = 0; i < 4; ++i)
        if (out[i] == identity[i])
            out[i] = VK_COMPONENT_SWIZZLE_IDENTITY;
    return VkComponentMapping{out[0], out[1], out[2], out[3]};
}

// Starts the record at a handle afresh, as a null view of the given kind.
Descriptor& NewRecord(D3D12_CPU_DESCRIPTOR_HANDLE dest, DescriptorKind kind)
{
    // Clears the whole record, so nothing from a previous view survives, and any early return in a
    // Create* call leaves a null view of that kind.
    Descriptor& d = *ToDescriptor(dest);
    d = Descriptor{};
    d.kind = kind;
    return d;
}

// Finishes an image record: creates (or finds) the view it names.
void BindImageView(Descriptor& d, Resource& r, VkImageUsageFlags usage, VkComponentMapping swizzle = {})
{
    d.resource = &r;
    d.isBuffer = false;
    // Usage and swizzle are part of the key, so the same subresources viewed for sampling and for
    // storage get different views. The default swizzle {} is all IDENTITY.
    ImageViewKey key{d.vkFormat, d.viewType, d.aspect, d.baseMip, d.mipCount, d.baseLayer, d.layerCount, usage,
                     swizzle};
    // A zero mip or layer count, for example from a first mip past the chain, gives a null view
    // with the resource still set.
    d.view = d.mipCount && d.layerCount ? r.GetView(key) : VK_NULL_HANDLE;
}

// Attachment and storage views name a single mip; one past the chain leaves
// the record null.
void BindMipSliceView(Descriptor& d, Resource& r, VkImageUsageFlags usage)
{
    if (d.baseMip < r.MipLevels())
        BindImageView(d, r, usage);
}

// Clamps both values to the buffer. For example, with width 256, offset 300 gives offset 256 and
// range 0, and offset 64 with range 1000 gives range 192.
void BindBufferRange(Descriptor& d, Resource& r, uint64_t offset, uint64_t range)
{
    d.resource = &r;
    d.isBuffer = true;
    d.buffer = r.Buffer();
    d.offset = std::min<uint64_t>(offset, r.Desc().Width);
    d.range = std::min<uint64_t>(range, r.Desc().Width - d.offset);
}

// A structured stride wins, raw views use 4-byte elements, typed views use the format's block
// size, and an unknown format falls back to 4.
uint32_t ElementSize(DXGI_FORMAT format, UINT stride, bool raw)
{
    if (stride)
        return stride;
    if (raw)
        return 4;
    const FormatInfo* info = GetFormatInfo(format);
    return info ? info->bytesPerBlock : 4;
}

// The mips of a view: a range for shader-resource views, a single slice for
// the others.
template <class Subresources>
void SetMips(Descriptor& d, const Resource& r, const Subresources& s)
{
    // The choice is made by member: shader-resource subresource structs, the 3-D and cube ones
    // included, have MostDetailedMip and MipLevels, while the others only have MipSlice.
    if constexpr (requires { s.MostDetailedMip; }) {
        d.baseMip = s.MostDetailedMip;
        d.mipCount = RemainingMips(r, d.baseMip, s.MipLevels);
    } else {
        d.baseMip = s.MipSlice;
    }
}

// A view of one layer of a 1-D or 2-D texture.
template <class Subresources>
void ViewOneLayer(Descriptor& d, const Resource& r, VkImageViewType type, const Subresources& s)
{
    d.viewType = type;
    SetMips(d, r, s);
    d.layerCount = 1;
}

// A view of a range of array layers.
template <class Subresources>
void ViewLayerRange(Descriptor& d, const Resource& r, VkImageViewType type, const Subresources& s)
{
    d.viewType = type;
    SetMips(d, r, s);
    d.baseLayer = s.FirstArraySlice;
    // The range is clamped to the resource's layers, and a first slice past the end gives zero
    // layers and a null view.
    d.layerCount = RemainingLayers(r.Layers(), d.baseLayer, s.ArraySize);
}

// What shader-resource and unordered-access views share: the record's format,
// null views (which keep whether they stand for a buffer), buffer views, and
// the defaults of a texture view. Returns the texture the record goes on to
// view, or null when the record is done.
template <class Desc, class Dimension, class Flags>
Resource* StartShaderView(Descriptor& d, ID3D12Resource* resource, const Desc* desc, Dimension bufferDimension,
                          Flags rawFlag)
{
    // The format is copied before the null check, so a null view still records its format, and a
    // null resource records whether the view would have been a buffer.
    const bool bufferView = desc && desc->ViewDimension == bufferDimension;
    if (desc)
        d.format = desc->Format;
    if (!resource) {
        d.isBuffer = bufferView;
        return nullptr;
    }
    Resource& r = *ToResource(resource);
    if (r.IsBuffer()) {
        // A buffer viewed with a texture dimension stays a null record.
        if (!bufferView)
            return nullptr;
        d.rawBuffer = desc->Buffer.Flags & rawFlag;
        d.stride = desc->Buffer.StructureByteStride;
        uint32_t element = ElementSize(desc->Format, d.stride, d.rawBuffer);
        // The UINT64 cast keeps NumElements times element from overflowing 32 bits. For example,
        // with FirstElement 10 and stride 16 the offset is 160.
        BindBufferRange(d, r, desc->Buffer.FirstElement * element, UINT64(desc->Buffer.NumElements) * element);
        // vkFormat is set only for known formats, so structured and raw views keep the record's
        // default.
        if (const FormatInfo* info = GetFormatInfo(desc->Format))
            d.vkFormat = info->vk;
        return nullptr;
    }
    if (d.format == DXGI_FORMAT_UNKNOWN)
        d.format = r.Desc().Format;
    if (!ViewFormat(r, d.format, &d.vkFormat, &d.aspect))
        return nullptr;
    // These are the defaults for every mip's full layer set. The shader-resource caller sets
    // mipCount, and the switch on the view's dimension narrows both.
    d.viewType = NaturalViewType(r);
    d.layerCount = r.Layers();
    return &r;
}

// What render-target and depth-stencil views share: textures only, in the
// view's format or else the resource's, every layer by default. Returns the
// texture, or null when the record stays null.
template <class Desc>
Resource* StartAttachmentView(Descriptor& d, ID3D12Resource* resource, const Desc* desc)
{
    // vkFormat and aspect are not set here: render targets call ViewFormat afterwards and depth
    // views take the storage format.
    if (!resource)
        return nullptr;
    Resource& r = *ToResource(resource);
    if (r.IsBuffer())
        return nullptr;
    d.format = desc && desc->Format != DXGI_FORMAT_UNKNOWN ? desc->Format : r.Desc().Format;
    d.layerCount = r.Layers();
    d.viewType = r.Layers() > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    return &r;
}

} // namespace

void STDMETHODCALLTYPE Device::CreateRenderTargetView(ID3D12Resource* resource,
                                                      const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                                      D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    Descriptor& d = NewRecord(dest, DescriptorKind::RenderTarget);
    Resource* texture = StartAttachmentView(d, resource, desc);
    if (!texture || !ViewFormat(*texture, d.format, &d.vkFormat, &d.aspect))
        return;
    Resource& r = *texture;
    // By default, a 3-D render target views its depth slices as layers of a 2-D array.
    if (r.Desc().Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D) {
        d.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        d.layerCount = r.Desc().DepthOrArraySize;
    }
    if (desc) {
        switch (desc->ViewDimension) {
        case D3D12_RTV_DIMENSION_TEXTURE1D:
            ViewOneLayer(d, r, VK_IMAGE_VIEW_TYPE_1D, desc->Texture1D);
            break;
        case D3D12_RTV_DIMENSION_TEXTURE1DARRAY:
            ViewLayerRange(d, r, VK_IMAGE_VIEW_TYPE_1D_ARRAY, desc->Texture1DArray);
            break;
        case D3D12_RTV_DIMENSION_TEXTURE2D:
            ViewOneLayer(d, r, VK_IMAGE_VIEW_TYPE_2D, desc->Texture2D);
            break;
        case D3D12_RTV_DIMENSION_TEXTURE2DMS:
            d.layerCount = 1;
            d.viewType = VK_IMAGE_VIEW_TYPE_2D;
            break;
        case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
            ViewLayerRange(d, r, VK_IMAGE_VIEW_TYPE_2D_ARRAY, desc->Texture2DArray);
            break;
        case D3D12_RTV_DIMENSION_TEXTURE3D: {
            d.baseMip = desc->Texture3D.MipSlice;
            // The W range is bounded by the depth of the chosen mip, not of mip 0.
            uint32_t depth = r.MipExtent(d.baseMip).depth;
            d.baseLayer = desc->Texture3D.FirstWSlice;
            d.layerCount = RemainingLayers(depth, d.baseLayer, desc->Texture3D.WSize);
            d.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
            break;
        }
        // Unrecognised dimensions keep the defaults above instead of leaving the record null.
        default:
            break;
        }
    }
    BindMipSliceView(d, r, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
}

void STDMETHODCALLTYPE Device::CreateDepthStencilView(ID3D12Resource* resource,
                                                      const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                                      D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    Descriptor& d = NewRecord(dest, DescriptorKind::DepthStencil);
    // Buffers have no storage format, so this also turns them away.
    if (resource && !IsDepthFormat(ToResource(resource)->StorageFormat()))
        return;
    Resource* texture = StartAttachmentView(d, resource, desc);
    if (!texture)
        return;
    Resource& r = *texture;
    // The view's DXGI format does not affect the Vulkan format or aspects: the record always uses
    // the resource's storage format and all its aspects.
    d.vkFormat = r.StorageFormat();
    d.aspect = r.Aspects();
    if (desc) {
        d.readOnlyDepth = desc->Flags & D3D12_DSV_FLAG_READ_ONLY_DEPTH;
        d.readOnlyStencil = desc->Flags & D3D12_DSV_FLAG_READ_ONLY_STENCIL;
        switch (desc->ViewDimension) {
        case D3D12_DSV_DIMENSION_TEXTURE2D:
            ViewOneLayer(d, r, VK_IMAGE_VIEW_TYPE_2D, desc->Texture2D);
            break;
        case D3D12_DSV_DIMENSION_TEXTURE2DARRAY:
            ViewLayerRange(d, r, VK_IMAGE_VIEW_TYPE_2D_ARRAY, desc->Texture2DArray);
            break;
        case D3D12_DSV_DIMENSION_TEXTURE2DMS:
            d.layerCount = 1;
            d.viewType = VK_IMAGE_VIEW_TYPE_2D;
            break;
        default:
            break;
        }
    }
    BindMipSliceView(d, r, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

void STDMETHODCALLTYPE Device::CreateShaderResourceView(ID3D12Resource* resource,
                                                        const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                                        D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    Descriptor& d = NewRecord(dest, DescriptorKind::ShaderResource);
    Resource* texture = StartShaderView(d, resource, desc, D3D12_SRV_DIMENSION_BUFFER, D3D12_BUFFER_SRV_FLAG_RAW);
    if (!texture)
        return;
    Resource& r = *texture;
    // All mips by default; the explicit dimensions below narrow this through SetMips.
    d.mipCount = r.MipLevels();
    if (desc) {
        switch (desc->ViewDimension) {
        case D3D12_SRV_DIMENSION_TEXTURE1D:
            ViewOneLayer(d, r, VK_IMAGE_VIEW_TYPE_1D, desc->Texture1D);
            break;
        case D3D12_SRV_DIMENSION_TEXTURE1DARRAY:
            ViewLayerRange(d, r, VK_IMAGE_VIEW_TYPE_1D_ARRAY, desc->Texture1DArray);
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2D:
            ViewOneLayer(d, r, VK_IMAGE_VIEW_TYPE_2D, desc->Texture2D);
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
            ViewLayerRange(d, r, VK_IMAGE_VIEW_TYPE_2D_ARRAY, desc->Texture2DArray);
            break;
        case D3D12_SRV_DIMENSION_TEXTURE2DMS:
            d.viewType = VK_IMAGE_VIEW_TYPE_2D;
            d.layerCount = 1;
            break;
        case D3D12_SRV_DIMENSION_TEXTURE3D:
            d.viewType = VK_IMAGE_VIEW_TYPE_3D;
            SetMips(d, r, desc->Texture3D);
            break;
        case D3D12_SRV_DIMENSION_TEXTURECUBE:
            d.viewType = VK_IMAGE_VIEW_TYPE_CUBE;
            SetMips(d, r, desc->TextureCube);
            d.layerCount = 6;
            break;
        case D3D12_SRV_DIMENSION_TEXTURECUBEARRAY:
            d.viewType = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
            SetMips(d, r, desc->TextureCubeArray);
            d.baseLayer = desc->TextureCubeArray.First2DArrayFace;
            // For example, First2DArrayFace 6 with NumCubes 2 gives layers 6 to 17.
            d.layerCount = 6 * desc->TextureCubeArray.NumCubes;
            break;
        default:
            // Any other dimension leaves the record null.
            return;
        }
    }
    // A range past the resource's layers leaves the record null. For example, 8 layers with a cube
    // at face 6 gives 6 + 6 = 12 > 8. 3-D views skip this check.
    if (d.baseLayer + d.layerCount > r.Layers() && d.viewType != VK_IMAGE_VIEW_TYPE_3D)
        return;
    UINT mapping = desc ? desc->Shader4ComponentMapping : D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    BindImageView(d, r, VK_IMAGE_USAGE_SAMPLED_BIT, ShaderResourceSwizzle(d.format, mapping));
    // Taken from the Vulkan format's features, and recorded for comparison sampling.
    d.depthComparable = FormatFeatures(d.vkFormat) & VK_FORMAT_FEATURE_2_SAMPLED_IMAGE_DEPTH_COMPARISON_BIT;
}

void STDMETHODCALLTYPE Device::CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                                         const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                         D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    Descriptor& d = NewRecord(dest, DescriptorKind::UnorderedAccess);
    Resource* texture = StartShaderView(d, resource, desc, D3D12_UAV_DIMENSION_BUFFER, D3D12_BUFFER_UAV_FLAG_RAW);
    // Only a buffer view that was bound takes the counter.
    if (d.isBuffer && d.resource && counter) {
        d.counter = ToResource(counter);
        d.counterOffset = desc->Buffer.CounterOffsetInBytes;
    }
    if (!texture)
        return;
    Resource& r = *texture;
    if (desc) {
        switch (desc->ViewDimension) {
        case D3D12_UAV_DIMENSION_TEXTURE1D:
            ViewOneLayer(d, r, VK_IMAGE_VIEW_TYPE_1D, desc->Texture1D);
            break;
        case D3D12_UAV_DIMENSION_TEXTURE1DARRAY:
            ViewLayerRange(d, r, VK_IMAGE_VIEW_TYPE_1D_ARRAY, desc->Texture1DArray);
            break;
        case D3D12_UAV_DIMENSION_TEXTURE2D:
            ViewOneLayer(d, r, VK_IMAGE_VIEW_TYPE_2D, desc->Texture2D);
            break;
        case D3D12_UAV_DIMENSION_TEXTURE2DARRAY:
            ViewLayerRange(d, r, VK_IMAGE_VIEW_TYPE_2D_ARRAY, desc->Texture2DArray);
            break;
        case D3D12_UAV_DIMENSION_TEXTURE3D:
            // Vulkan views whole 3-D mips; the W range is applied by the shader.
            d.viewType = VK_IMAGE_VIEW_TYPE_3D;
            d.baseMip = desc->Texture3D.MipSlice;
            break;
        default:
            // Any other dimension leaves the record null.
            return;
        }
    }
    BindMipSliceView(d, r, VK_IMAGE_USAGE_STORAGE_BIT);
}

void STDMETHODCALLTYPE Device::CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                                        D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    Descriptor& d = NewRecord(dest, DescriptorKind::ConstantBuffer);
    // Set before the early returns, so a null constant-buffer view is still a null buffer.
    d.isBuffer = true;
    if (!desc || !desc->BufferLocation)
        return;
    uint64_t offset = 0;
    // Maps the GPU virtual address to its resource and the offset inside it, and BindBufferRange
    // then clamps the size to that buffer.
    Resource* r = m_addresses.Find(desc->BufferLocation, &offset);
    if (!r)
        return;
    BindBufferRange(d, *r, offset, desc->SizeInBytes);
}

void STDMETHODCALLTYPE Device::CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE dest)
{
    Descriptor& d = NewRecord(dest, DescriptorKind::Sampler);
    // Only the D3D12 desc is stored; no Vulkan sampler is made here, and a null desc leaves the
    // record's defaults.
    if (desc)
        d.sampler = *desc;
}

void STDMETHODCALLTYPE Device::CopyDescriptorsSimple(UINT count, D3D12_CPU_DESCRIPTOR_HANDLE dest,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE src, D3D12_DESCRIPTOR_HEAP_TYPE)
{
    // memmove allows overlapping source and destination ranges in one heap. Records are copied
    // whole, so each copy shares the source's resource pointer and view handles.
    if (count)
        std::memmove(ToDescriptor(dest), ToDescriptor(src), sizeof(Descriptor) * count);
}

void STDMETHODCALLTYPE Device::CopyDescriptors(UINT numDestRanges, const D3D12_CPU_DESCRIPTOR_HANDLE* destStarts,
                                               const UINT* destSizes, UINT numSrcRanges,
                                               const D3D12_CPU_DESCRIPTOR_HANDLE* srcStarts, const UINT* srcSizes,
                                               D3D12_DESCRIPTOR_HEAP_TYPE)
{
    // Ranges of either side may be cut differently: walk both in step. A
    // null size array means ranges of one descriptor.
    UINT di = 0, si = 0, dOff = 0, sOff = 0;
    // The loop ends when either side runs out, and zero-sized ranges are skipped by the offset
    // checks. For example, destination sizes {3} and source sizes {1, 2} copy a run of 1 and then
    // a run of 2 into one destination range.
    while (di < numDestRanges && si < numSrcRanges) {
        UINT dSize = destSizes ? destSizes[di] : 1;
        UINT sSize = srcSizes ? srcSizes[si] : 1;
        if (dOff == dSize) {
            ++di;
            dOff = 0;
            continue;
        }
        if (sOff == sSize) {
            ++si;
            sOff = 0;
            continue;
        }
        UINT run = std::min(dSize - dOff, sSize - sOff);
        // ToDescriptor yields contiguous records, so adding the offsets steps whole descriptors.
        std::memmove(ToDescriptor(destStarts[di]) + dOff, ToDescriptor(srcStarts[si]) + sOff,
                     sizeof(Descriptor) * run);
        dOff += run;
        sOff += run;
    }
}

} // namespace platform::d3d12
