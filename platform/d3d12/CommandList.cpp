/*
 * Records D3D12 command lists into one Vulkan command buffer borrowed from a CommandAllocator.
 * Setter calls only store state and mark dirty flags. Each draw, dispatch or indirect call then
 * runs PrepareGraphics or PrepareCompute, which writes descriptor sets, opens or reuses a
 * dynamic-rendering pass keyed by its attachments, binds the pipeline and replays dynamic state;
 * the work is recorded after that, followed by FinishWork's write-backs. Copies, clears, barriers
 * and queries end any open pass first. Begin and Close bracket recording, and Keep holds
 * references to pipelines and signatures until the list begins again or is destroyed.
 */
#include "d3d12/CommandList.h"
#include "d3d12/CommandAllocator.h"
#include "d3d12/CommandSignature.h"
#include "d3d12/PipelineState.h"
#include "d3d12/Footprints.h"
#include "d3d12/Device.h"
#include "d3d12/QueryHeap.h"
#include "d3d12/Resource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::d3d12 {
namespace {

// True for the UINT and SINT formats listed, including the packed A2B10G10R10 one. Anything else
// is cleared as float.
bool IsIntegerFormat(VkFormat format)
{
    switch (format) {
    case VK_FORMAT_R8_UINT: case VK_FORMAT_R8_SINT: case VK_FORMAT_R8G8_UINT: case VK_FORMAT_R8G8_SINT:
    case VK_FORMAT_R8G8B8A8_UINT: case VK_FORMAT_R8G8B8A8_SINT: case VK_FORMAT_A2B10G10R10_UINT_PACK32:
    case VK_FORMAT_R16_UINT: case VK_FORMAT_R16_SINT: case VK_FORMAT_R16G16_UINT: case VK_FORMAT_R16G16_SINT:
    case VK_FORMAT_R16G16B16A16_UINT: case VK_FORMAT_R16G16B16A16_SINT: case VK_FORMAT_R32_UINT:
    case VK_FORMAT_R32_SINT: case VK_FORMAT_R32G32_UINT: case VK_FORMAT_R32G32_SINT: case VK_FORMAT_R32G32B32_UINT:
    case VK_FORMAT_R32G32B32_SINT: case VK_FORMAT_R32G32B32A32_UINT: case VK_FORMAT_R32G32B32A32_SINT:
        return true;
    default:
        return false;
    }
}

// The signed subset of IsIntegerFormat. The packed 10-bit format exists only as unsigned here, so
// it is absent.
bool IsSignedInteger(VkFormat format)
{
    switch (format) {
    case VK_FORMAT_R8_SINT: case VK_FORMAT_R8G8_SINT: case VK_FORMAT_R8G8B8A8_SINT: case VK_FORMAT_R16_SINT:
    case VK_FORMAT_R16G16_SINT: case VK_FORMAT_R16G16B16A16_SINT: case VK_FORMAT_R32_SINT:
    case VK_FORMAT_R32G32_SINT: case VK_FORMAT_R32G32B32_SINT: case VK_FORMAT_R32G32B32A32_SINT:
        return true;
    default:
        return false;
    }
}

// D3D12 passes clear colours as floats even for integer targets. Float formats copy them as they
// are. Signed formats truncate toward zero, so -1.7 becomes -1. Unsigned formats clamp negatives
// first, so -3.0 clears to 0 and 2.9 to 2.
VkClearColorValue ColorClearValue(VkFormat format, const FLOAT color[4])
{
    VkClearColorValue value{};
    for (int i = 0; i < 4; ++i) {
        if (!IsIntegerFormat(format))
            value.float32[i] = color[i];
        else if (IsSignedInteger(format))
            value.int32[i] = int32_t(color[i]);
        else
            value.uint32[i] = uint32_t(std::max(0.0f, color[i]));
    }
    return value;
}

// Clamps a D3D12 rectangle into the extent, with right and bottom never below left and top, so
// widths cannot wrap. A rect of left -5, top 10, right 300, bottom 20 on a 256x256 mip gives
// offset (0,10) and size 256x10. One lying wholly outside gets a zero size, which callers skip.
VkRect2D ClipRect(const D3D12_RECT& r, VkExtent3D extent)
{
    int32_t left = std::clamp<int32_t>(r.left, 0, int32_t(extent.width));
    int32_t top = std::clamp<int32_t>(r.top, 0, int32_t(extent.height));
    int32_t right = std::clamp<int32_t>(r.right, left, int32_t(extent.width));
    int32_t bottom = std::clamp<int32_t>(r.bottom, top, int32_t(extent.height));
    return VkRect2D{{left, top}, {uint32_t(right - left), uint32_t(bottom - top)}};
}

// Texel-block geometry of a footprint's format.
struct Block {
    // Bytes that one block occupies in a buffer row.
    uint32_t bytes;
    // Edge of a block in texels, as FormatInfo's blockSize gives it. Footprint rows and columns
    // are divided by it.
    uint32_t size;
};

// Uses the footprint's format when GetFormatInfo knows it, and otherwise the image's own.
Block BlockOf(DXGI_FORMAT format, const Resource& image)
{
    if (const FormatInfo* info = GetFormatInfo(format))
        return Block{info->bytesPerBlock, info->blockSize};
    return Block{image.Format()->bytesPerBlock, image.Format()->blockSize};
}

// The footprint's format for a plane of a depth image: 4-byte depth, 1-byte
// stencil, as D3D12 lays them out.
Block PlaneBlock(const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint, const Resource& image,
                 VkImageAspectFlags aspect)
{
    if (aspect == VK_IMAGE_ASPECT_STENCIL_BIT)
        return Block{1, 1};
    // D16 images keep 2-byte depth, and every other depth format is laid out as 4 bytes per texel.
    if (aspect == VK_IMAGE_ASPECT_DEPTH_BIT)
        return Block{image.StorageFormat() == VK_FORMAT_D16_UNORM ? 2u : 4u, 1};
    return BlockOf(footprint.Footprint.Format, image);
}

// Bytes per texel of one aspect as copies to buffers lay it out.
uint32_t AspectTexelBytes(const Resource& image, VkImageAspectFlags aspect)
{
    if (aspect == VK_IMAGE_ASPECT_STENCIL_BIT)
        return 1;
    if (aspect == VK_IMAGE_ASPECT_DEPTH_BIT)
        return image.StorageFormat() == VK_FORMAT_D16_UNORM ? 2 : 4;
    return image.Format()->bytesPerBlock;
}

// Shortens a copy so it stays inside the mip from its offset. A width of 64 at x 60 in a 100-wide
// mip becomes 40. An offset at or past the edge gives 0, which callers take to mean there is
// nothing to copy.
VkExtent3D ClampExtent(VkExtent3D extent, VkOffset3D offset, VkExtent3D mip)
{
    auto clamp = [](uint32_t size, int32_t at, uint32_t limit) {
        return at >= int32_t(limit) ? 0u : std::min(size, limit - uint32_t(at));
    };
    return VkExtent3D{clamp(extent.width, offset.x, mip.width), clamp(extent.height, offset.y, mip.height),
                      clamp(extent.depth, offset.z, mip.depth)};
}

// Channel count and bytes per channel of the integer formats a partial uint
// clear can pack on the CPU; false for others.
bool UintLayout(VkFormat format, uint32_t& channels, uint32_t& bytes)
{
    // The 32-bit SINT formats are packed like UINT, with the value's bits taken as they are. 8-
    // and 16-bit SINT formats are refused.
    switch (format) {
    case VK_FORMAT_R8_UINT: channels = 1; bytes = 1; return true;
    case VK_FORMAT_R8G8_UINT: channels = 2; bytes = 1; return true;
    case VK_FORMAT_R8G8B8A8_UINT: channels = 4; bytes = 1; return true;
    case VK_FORMAT_R16_UINT: channels = 1; bytes = 2; return true;
    case VK_FORMAT_R16G16_UINT: channels = 2; bytes = 2; return true;
    case VK_FORMAT_R16G16B16A16_UINT: channels = 4; bytes = 2; return true;
    case VK_FORMAT_R32_UINT: case VK_FORMAT_R32_SINT: channels = 1; bytes = 4; return true;
    case VK_FORMAT_R32G32_UINT: case VK_FORMAT_R32G32_SINT: channels = 2; bytes = 4; return true;
    case VK_FORMAT_R32G32B32A32_UINT: case VK_FORMAT_R32G32B32A32_SINT: channels = 4; bytes = 4; return true;
    default: return false;
    }
}

} // namespace

HRESULT CommandList::Create(Device* device, D3D12_COMMAND_LIST_TYPE type, CommandAllocator* allocator,
                            ID3D12PipelineState* initial, CommandList** out)
{
    // The allocator must have been made for the same list type. The new list starts recording at
    // once, and a failed Begin releases it, leaving *out untouched.
    if (allocator->Type() != type)
        return E_INVALIDARG;
    CommandList* list = new CommandList(device);
    list->m_type = type;
    HRESULT hr = list->Begin(allocator, initial);
    if (FAILED(hr)) {
        list->Release();
        return hr;
    }
    *out = list;
    return S_OK;
}

CommandList::CommandList(Device* device) : DeviceChild(device), m_writer(device) {}

CommandList::~CommandList()
{
    // Drops the references taken by Keep and the one Begin took on the allocator.
    ReleaseKept();
    if (m_allocator)
        m_allocator->Release();
}

void CommandList::Keep(IUnknown* object)
{
    // Holds a reference for as long as the list may still name the object. A repeat of the last
    // kept object is skipped, so setting one pipeline over and over adds a single entry. An object
    // kept earlier, with others kept after it, is added again.
    if (!object || (!m_kept.empty() && m_kept.back() == object))
        return;
    object->AddRef();
    m_kept.push_back(object);
}

void CommandList::ReleaseKept()
{
    // Runs when recording restarts and on destruction; clearing m_kept makes sure each reference
    // is released only once.
    for (IUnknown* object : m_kept)
        object->Release();
    m_kept.clear();
}

HRESULT CommandList::Begin(CommandAllocator* allocator, ID3D12PipelineState* initial)
{
    // Acquires and begins a buffer before any state changes, so a failure returns with the
    // previous allocator, buffer and recorded state kept.
    VkCommandBuffer buffer = allocator->Acquire();
    if (!buffer)
        return E_OUTOFMEMORY;
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    // A closed list may be executed again before its last run finished.
    begin.flags = VK_COMMAND_BUFFER_USAGE_SIMULTANEOUS_USE_BIT;
    if (vkBeginCommandBuffer(buffer, &begin) != VK_SUCCESS)
        return E_FAIL;
    // The AddRef comes before the old allocator's Release, so passing the same allocator again
    // cannot drop its last reference in between.
    allocator->AddRef();
    if (m_allocator)
        m_allocator->Release();
    m_allocator = allocator;
    m_buffer = buffer;
    m_recording = true;
    // ResetState clears m_pipeline, so the initial pipeline is set after it. Both bound-pipeline
    // pointers are cleared because the new command buffer has nothing bound yet.
    ReleaseKept();
    ResetState();
    m_pipeline = initial;
    Keep(initial);
    m_rendering = false;
    m_boundGraphics = m_boundCompute = nullptr;
    // Submissions on one queue are not ordered in memory by themselves;
    // D3D12's are.
    FullBarrier(VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    return S_OK;
}

void CommandList::ResetState()
{
    // Returns every recorded setter, including both root signatures, to its default. It marks
    // dynamic state, vertex buffers and the index buffer dirty, so the next draw replays them.
    m_pipeline = nullptr;
    m_topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_renderTargets = RenderTargetState{};
    m_viewports.clear();
    m_scissors.clear();
    m_blendFactor = {};
    m_stencilRef = 0;
    m_heaps = {};
    m_graphicsRoot = RootState{};
    m_computeRoot = RootState{};
    m_indexBuffer = {};
    m_vertexBuffers = {};
    m_dynamicDirty = m_vertexBuffersDirty = m_indexBufferDirty = true;
}

void CommandList::FullBarrier(VkPipelineStageFlags2 dstStages, VkAccessFlags2 dstAccess)
{
    // The source side is always the writes of all earlier commands; callers choose which later
    // stages and accesses must wait for them.
    VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = dstStages;
    barrier.dstAccessMask = dstAccess;
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(m_buffer, &dep);
}

HRESULT STDMETHODCALLTYPE CommandList::Close()
{
    // Returns E_FAIL when the list is not recording. Any open rendering pass is ended first,
    // because the command buffer must not end inside one.
    if (!m_recording)
        return E_FAIL;
    EndRendering();
    // Makes the list's writes visible to the CPU once its fence completes.
    FullBarrier(VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_HOST_BIT,
                VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_HOST_READ_BIT |
                    VK_ACCESS_2_HOST_WRITE_BIT);
    m_recording = false;
    return vkEndCommandBuffer(m_buffer) == VK_SUCCESS ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CommandList::Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initial)
{
    // Only a closed list can be reset. The static_cast takes the allocator to be this layer's
    // CommandAllocator, and its type must match the list's.
    if (m_recording || !allocator)
        return E_FAIL;
    auto* typed = static_cast<CommandAllocator*>(allocator);
    if (typed->Type() != m_type)
        return E_INVALIDARG;
    return Begin(typed, initial);
}

void STDMETHODCALLTYPE CommandList::ClearState(ID3D12PipelineState* pipeline)
{
    // Resets the recorded state but keeps the open command buffer. The given pipeline becomes
    // current, as with SetPipelineState.
    EndRendering();
    ResetState();
    m_pipeline = pipeline;
    Keep(pipeline);
}

void STDMETHODCALLTYPE CommandList::ResolveSubresource(ID3D12Resource*, UINT, ID3D12Resource*, UINT, DXGI_FORMAT) {}

// ---------------------------------------------------------------- copies

void STDMETHODCALLTYPE CommandList::CopyBufferRegion(ID3D12Resource* dst, UINT64 dstOffset, ID3D12Resource* src,
                                                     UINT64 srcOffset, UINT64 bytes)
{
    EndRendering();
    // A missing resource or a zero-byte copy records nothing. Offsets are passed to Vulkan as
    // given.
    if (!dst || !src || !bytes)
        return;
    VkBufferCopy region{srcOffset, dstOffset, bytes};
    vkCmdCopyBuffer(m_buffer, ToResource(src)->Buffer(), ToResource(dst)->Buffer(), 1, &region);
}

void STDMETHODCALLTYPE CommandList::CopyResource(ID3D12Resource* dstResource, ID3D12Resource* srcResource)
{
    EndRendering();
    if (!dstResource || !srcResource)
        return;
    Resource& dst = *ToResource(dstResource);
    Resource& src = *ToResource(srcResource);
    // A buffer paired with an image records nothing.
    if (dst.IsBuffer() != src.IsBuffer())
        return;
    if (dst.IsBuffer()) {
        // Copies the smaller of the two widths.
        VkBufferCopy region{0, 0, std::min(dst.Desc().Width, src.Desc().Width)};
        vkCmdCopyBuffer(m_buffer, src.Buffer(), dst.Buffer(), 1, &region);
        return;
    }
    // Builds one region for each mip level both images have and each aspect both share, covering
    // the smaller layer count. A depth-stencil pair therefore gets a depth region and a stencil
    // region per mip. The extent is the source mip's.
    std::vector<VkImageCopy> regions;
    uint32_t mips = std::min(dst.MipLevels(), src.MipLevels());
    for (uint32_t mip = 0; mip < mips; ++mip) {
        for (VkImageAspectFlags aspect : {VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_ASPECT_DEPTH_BIT,
                                          VK_IMAGE_ASPECT_STENCIL_BIT}) {
            if (!(src.Aspects() & aspect) || !(dst.Aspects() & aspect))
                continue;
            VkImageCopy copy{};
            copy.srcSubresource = {aspect, mip, 0, std::min(src.Layers(), dst.Layers())};
            copy.dstSubresource = copy.srcSubresource;
            copy.extent = src.MipExtent(mip);
            regions.push_back(copy);
        }
    }
    if (!regions.empty())
        vkCmdCopyImage(m_buffer, src.Image(), VK_IMAGE_LAYOUT_GENERAL, dst.Image(), VK_IMAGE_LAYOUT_GENERAL,
                       uint32_t(regions.size()), regions.data());
}

void STDMETHODCALLTYPE CommandList::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dstLoc, UINT dstX,
                                                      UINT dstY, UINT dstZ, const D3D12_TEXTURE_COPY_LOCATION* srcLoc,
                                                      const D3D12_BOX* box)
{
    EndRendering();
    if (!dstLoc || !srcLoc || !dstLoc->pResource || !srcLoc->pResource)
        return;
    Resource& dst = *ToResource(dstLoc->pResource);
    Resource& src = *ToResource(srcLoc->pResource);
    // SUBRESOURCE_INDEX marks an image location, and the other type is a placed footprint in a
    // buffer. A buffer-to-buffer pair matches no branch and records nothing.
    bool dstImage = dstLoc->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    bool srcImage = srcLoc->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    VkOffset3D dstOffset{int32_t(dstX), int32_t(dstY), int32_t(dstZ)};

    if (dstImage && srcImage) {
        VkImageCopy copy{};
        copy.srcSubresource = src.SubresourceLayers(srcLoc->SubresourceIndex);
        copy.dstSubresource = dst.SubresourceLayers(dstLoc->SubresourceIndex);
        VkExtent3D mip = src.MipExtent(copy.srcSubresource.mipLevel);
        if (box) {
            copy.srcOffset = {int32_t(box->left), int32_t(box->top), int32_t(box->front)};
            copy.extent = {box->right - box->left, box->bottom - box->top, box->back - box->front};
        } else {
            copy.extent = mip;
        }
        // Clamped twice: first to the source mip from the source offset, then to the destination
        // mip from dstX, dstY and dstZ, so both ends stay inside their images.
        copy.extent = ClampExtent(copy.extent, copy.srcOffset, mip);
        copy.dstOffset = dstOffset;
        copy.extent = ClampExtent(copy.extent, dstOffset, dst.MipExtent(copy.dstSubresource.mipLevel));
        if (!copy.extent.width || !copy.extent.height || !copy.extent.depth)
            return;
        // Matching aspects copy directly. A depth-to-colour or colour-to-depth pair goes through a
        // scratch buffer.
        if (copy.srcSubresource.aspectMask == copy.dstSubresource.aspectMask) {
            vkCmdCopyImage(m_buffer, src.Image(), VK_IMAGE_LAYOUT_GENERAL, dst.Image(), VK_IMAGE_LAYOUT_GENERAL, 1,
                           &copy);
            return;
        }
        CopyImageThroughBuffer(src, dst, copy);
        return;
    }

    if (dstImage && !srcImage) {
        // Placed footprint in a buffer to an image.
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& fp = srcLoc->PlacedFootprint;
        VkImageSubresourceLayers layers = dst.SubresourceLayers(dstLoc->SubresourceIndex);
        Block block = PlaneBlock(fp, dst, layers.aspectMask);
        UINT left = box ? box->left : 0, top = box ? box->top : 0, front = box ? box->front : 0;
        VkBufferImageCopy copy{};
        // Offsets into the footprint count in blocks. For 4x4 blocks of 16 bytes, RowPitch 256 and
        // a box at left 8, top 4, front 0, the copy starts one block row (256) plus two blocks
        // (32), which is 288 bytes past fp.Offset. bufferRowLength is 256 / 16 * 4 = 64, since
        // Vulkan counts rows in texels.
        UINT64 slicePitch = UINT64(fp.Footprint.RowPitch) * (fp.Footprint.Height / block.size);
        copy.bufferOffset = fp.Offset + front * slicePitch + UINT64(top / block.size) * fp.Footprint.RowPitch +
                            UINT64(left / block.size) * block.bytes;
        copy.bufferRowLength = fp.Footprint.RowPitch / block.bytes * block.size;
        copy.bufferImageHeight = fp.Footprint.Height;
        copy.imageSubresource = layers;
        copy.imageOffset = dstOffset;
        copy.imageExtent = box ? VkExtent3D{box->right - box->left, box->bottom - box->top, box->back - box->front}
                               : VkExtent3D{fp.Footprint.Width, fp.Footprint.Height, fp.Footprint.Depth};
        copy.imageExtent = ClampExtent(copy.imageExtent, dstOffset, dst.MipExtent(layers.mipLevel));
        if (copy.imageExtent.width && copy.imageExtent.height && copy.imageExtent.depth)
            vkCmdCopyBufferToImage(m_buffer, src.Buffer(), dst.Image(), VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
        return;
    }

    if (!dstImage && srcImage) {
        // An image to a placed footprint in a buffer.
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& fp = dstLoc->PlacedFootprint;
        VkImageSubresourceLayers layers = src.SubresourceLayers(srcLoc->SubresourceIndex);
        Block block = PlaneBlock(fp, src, layers.aspectMask);
        VkBufferImageCopy copy{};
        UINT64 slicePitch = UINT64(fp.Footprint.RowPitch) * (fp.Footprint.Height / block.size);
        // Here dstX, dstY and dstZ place the copy inside the footprint rather than in an image.
        // They take the role the box plays in the buffer-to-image branch.
        copy.bufferOffset = fp.Offset + dstZ * slicePitch + UINT64(dstY / block.size) * fp.Footprint.RowPitch +
                            UINT64(dstX / block.size) * block.bytes;
        copy.bufferRowLength = fp.Footprint.RowPitch / block.bytes * block.size;
        copy.bufferImageHeight = fp.Footprint.Height;
        copy.imageSubresource = layers;
        VkExtent3D mip = src.MipExtent(layers.mipLevel);
        if (box) {
            copy.imageOffset = {int32_t(box->left), int32_t(box->top), int32_t(box->front)};
            copy.imageExtent = {box->right - box->left, box->bottom - box->top, box->back - box->front};
        } else {
            copy.imageExtent = {fp.Footprint.Width, fp.Footprint.Height, fp.Footprint.Depth};
        }
        copy.imageExtent = ClampExtent(copy.imageExtent, copy.imageOffset, mip);
        if (copy.imageExtent.width && copy.imageExtent.height && copy.imageExtent.depth)
            vkCmdCopyImageToBuffer(m_buffer, src.Image(), VK_IMAGE_LAYOUT_GENERAL, dst.Buffer(), 1, &copy);
    }
}

void CommandList::CopyImageThroughBuffer(Resource& src, Resource& dst, const VkImageCopy& copy)
{
    // Vulkan copies between depth and colour images only through a buffer;
    // D3D12 allows it for formats of one size (depth read as R32_FLOAT).
    uint32_t bytes = AspectTexelBytes(src, copy.srcSubresource.aspectMask);
    // Texel sizes must match, or nothing is copied. A 4-byte depth plane to an R32 colour image is
    // copied; D16 to a 4-byte colour format is not.
    if (bytes != AspectTexelBytes(dst, copy.dstSubresource.aspectMask))
        return;
    // The buffer is tightly packed: 64x64x1 depth texels of 4 bytes need 16384 bytes. The scratch
    // buffer belongs to the allocator until its next Reset.
    VkDeviceSize size = VkDeviceSize(copy.extent.width) * copy.extent.height * copy.extent.depth * bytes;
    VkBuffer scratch = m_allocator->Scratch(size);
    if (!scratch)
        return;
    VkBufferImageCopy out{};
    out.imageSubresource = copy.srcSubresource;
    out.imageOffset = copy.srcOffset;
    out.imageExtent = copy.extent;
    vkCmdCopyImageToBuffer(m_buffer, src.Image(), VK_IMAGE_LAYOUT_GENERAL, scratch, 1, &out);
    // The second copy reads what the first wrote, so a transfer-read dependency sits between them.
    FullBarrier(VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT);
    VkBufferImageCopy in{};
    in.imageSubresource = copy.dstSubresource;
    in.imageOffset = copy.dstOffset;
    in.imageExtent = copy.extent;
    vkCmdCopyBufferToImage(m_buffer, scratch, dst.Image(), VK_IMAGE_LAYOUT_GENERAL, 1, &in);
}

// ---------------------------------------------------------------- barriers

void STDMETHODCALLTYPE CommandList::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER*)
{
    EndRendering();
    // Images never leave GENERAL, so every transition, UAV or aliasing
    // barrier is one conservative memory dependency.
    if (count)
        FullBarrier(VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
}

// ---------------------------------------------------------------- clears

void CommandList::ClearAttachments(const Descriptor& view, const VkRenderingAttachmentInfo* color,
                                   const VkRenderingAttachmentInfo* depth, const VkRenderingAttachmentInfo* stencil,
                                   const VkClearAttachment& clear, UINT numRects, const D3D12_RECT* rects)
{
    // Opens a rendering pass of its own over the whole mip of the view. With no rectangles, the
    // attachments' CLEAR load ops do the work and the pass just ends. With rectangles, the
    // attachments load, and each clipped, non-empty rectangle is cleared across all of the view's
    // layers.
    EndRendering();
    VkExtent3D extent = view.resource->MipExtent(view.baseMip);
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {extent.width, extent.height}};
    info.layerCount = view.layerCount;
    info.colorAttachmentCount = color ? 1 : 0;
    info.pColorAttachments = color;
    info.pDepthAttachment = depth;
    info.pStencilAttachment = stencil;
    vkCmdBeginRendering(m_buffer, &info);
    if (numRects && rects) {
        std::vector<VkClearRect> clearRects;
        for (UINT i = 0; i < numRects; ++i) {
            VkRect2D r = ClipRect(rects[i], extent);
            if (r.extent.width && r.extent.height)
                clearRects.push_back(VkClearRect{r, 0, view.layerCount});
        }
        if (!clearRects.empty())
            vkCmdClearAttachments(m_buffer, 1, &clear, uint32_t(clearRects.size()), clearRects.data());
    }
    vkCmdEndRendering(m_buffer);
}

void STDMETHODCALLTYPE CommandList::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE handle, const FLOAT color[4],
                                                          UINT numRects, const D3D12_RECT* rects)
{
    const Descriptor& view = *ToDescriptor(handle);
    if (view.kind != DescriptorKind::RenderTarget || !view.view)
        return;
    // A partial clear loads the target and clears rectangles inside the pass, while a full clear
    // goes through the load op.
    bool partial = numRects && rects;
    VkClearValue value{};
    value.color = ColorClearValue(view.vkFormat, color);
    VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    attachment.imageView = view.view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    attachment.loadOp = partial ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.clearValue = value;
    VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, value};
    ClearAttachments(view, &attachment, nullptr, nullptr, clear, numRects, rects);
}

void STDMETHODCALLTYPE CommandList::ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE handle,
                                                          D3D12_CLEAR_FLAGS flags, FLOAT depth, UINT8 stencil,
                                                          UINT numRects, const D3D12_RECT* rects)
{
    const Descriptor& view = *ToDescriptor(handle);
    if (view.kind != DescriptorKind::DepthStencil || !view.view)
        return;
    bool partial = numRects && rects;
    // A stencil flag on a format without stencil is dropped. If that leaves nothing to clear, no
    // pass is opened.
    bool hasStencil = HasStencil(view.vkFormat);
    bool clearDepth = flags & D3D12_CLEAR_FLAG_DEPTH;
    bool clearStencil = (flags & D3D12_CLEAR_FLAG_STENCIL) && hasStencil;
    if (!clearDepth && !clearStencil)
        return;
    VkClearValue value{};
    value.depthStencil = {depth, stencil};
    auto attachment = [&](bool cleared) {
        VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        a.imageView = view.view;
        a.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        // An aspect not being cleared is loaded and stored unchanged, so a depth-only clear keeps
        // the stencil.
        a.loadOp = cleared && !partial ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.clearValue = value;
        return a;
    };
    VkRenderingAttachmentInfo depthAttachment = attachment(clearDepth);
    VkRenderingAttachmentInfo stencilAttachment = attachment(clearStencil);
    VkClearAttachment clear{VkImageAspectFlags((clearDepth ? VK_IMAGE_ASPECT_DEPTH_BIT : 0) |
                                               (clearStencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0)),
                            0, value};
    // The stencil attachment is passed only for formats that have stencil.
    ClearAttachments(view, nullptr, &depthAttachment, hasStencil ? &stencilAttachment : nullptr, clear, numRects,
                     rects);
}

void CommandList::FillBufferView(const Descriptor& view, Resource& r, uint32_t value, UINT numRects,
                                 const D3D12_RECT* rects)
{
    // Elements of 1 or 2 bytes repeat within the DWORD that fills them.
    uint32_t element = view.stride ? 4 : view.rawBuffer ? 4 : view.format == DXGI_FORMAT_UNKNOWN ? 4 : 0;
    if (!element) {
        const FormatInfo* info = GetFormatInfo(view.format);
        element = info ? info->bytesPerBlock : 4;
    }
    uint32_t pattern = value;
    if (element == 1)
        pattern = (value & 0xFF) * 0x01010101u;
    else if (element == 2)
        pattern = (value & 0xFFFF) * 0x00010001u;
    else if (element != 4)
        return;
    auto fill = [&](uint64_t first, uint64_t end) {
        // Converts element indices to byte offsets within the view, capped at the view's range.
        // vkCmdFillBuffer works in whole DWORDs, so the start is rounded up to a multiple of 4.
        uint64_t from = view.offset + first * element, to = view.offset + std::min(end * element, view.range);
        from = AlignUp(from, 4);
        // A tail inside the buffer's padding DWORD can be filled whole; one that
        // shares its DWORD with elements outside the view cannot.
        to = to >= r.Desc().Width ? AlignUp(to, 4) : to & ~uint64_t(3);
        // With 2-byte elements, range 10 and a 16-byte buffer, the end 10 rounds down to 8, so the
        // fifth element is not filled. In a 10-byte buffer the end would instead round up to 12.
        if (to > from)
            vkCmdFillBuffer(m_buffer, r.Buffer(), from, to - from, pattern);
    };
    if (!numRects || !rects) {
        // Without rectangles, the whole view is filled: range / element elements.
        fill(0, view.range / element);
        return;
    }
    // For buffers a rectangle's left and right are element indices.
    for (UINT i = 0; i < numRects; ++i)
        if (rects[i].right > rects[i].left && rects[i].left >= 0)
            fill(uint64_t(rects[i].left), uint64_t(rects[i].right));
}

void STDMETHODCALLTYPE CommandList::ClearUnorderedAccessViewUint(D3D12_GPU_DESCRIPTOR_HANDLE,
                                                                 D3D12_CPU_DESCRIPTOR_HANDLE cpu,
                                                                 ID3D12Resource* resource, const UINT values[4],
                                                                 UINT numRects, const D3D12_RECT* rects)
{
    EndRendering();
    const Descriptor& view = *ToDescriptor(cpu);
    if (view.kind != DescriptorKind::UnorderedAccess || !resource)
        return;
    Resource& r = *ToResource(resource);
    // Buffers use only values[0]. Images with rectangles go to ClearImageRects, and a whole clear
    // covers one mip of the view's layers.
    if (r.IsBuffer()) {
        FillBufferView(view, r, values[0], numRects, rects);
        return;
    }
    if (numRects && rects) {
        ClearImageRects(view, r, values, numRects, rects);
        return;
    }
    VkClearColorValue value{};
    std::memcpy(value.uint32, values, sizeof(value.uint32));
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, view.baseMip, 1, view.baseLayer, view.layerCount};
    // A 3D view's slices are depth within one mip, and a 3D image has a single array layer, so the
    // range covers one layer.
    if (view.viewType == VK_IMAGE_VIEW_TYPE_3D)
        range.layerCount = 1;
    vkCmdClearColorImage(m_buffer, r.Image(), VK_IMAGE_LAYOUT_GENERAL, &value, 1, &range);
}

// Rectangles of an image are filled from texels packed into transient
// memory: Vulkan clears whole subresources only.
void CommandList::ClearImageRects(const Descriptor& view, Resource& r, const UINT values[4], UINT numRects,
                                  const D3D12_RECT* rects)
{
    uint32_t channels = 0, bytes = 0;
    // Formats UintLayout does not handle are left uncleared.
    if (!UintLayout(view.vkFormat, channels, bytes))
        return;
    // For R16G16_UINT and values {0x12345, 7}, the texel's bytes are 45 23 07 00.
    uint8_t texel[16] = {};
    for (uint32_t c = 0; c < channels; ++c)
        std::memcpy(texel + c * bytes, &values[c], bytes); // low bytes: little-endian
    const uint32_t texelBytes = channels * bytes;
    VkExtent3D extent = r.MipExtent(view.baseMip);
    bool volume = view.viewType == VK_IMAGE_VIEW_TYPE_3D;
    // 3D views clear every depth slice of the mip, while array views clear their layers. The
    // buffer holds one tightly packed rectangle for each slice or layer.
    uint32_t slices = volume ? extent.depth : view.layerCount;
    for (UINT i = 0; i < numRects; ++i) {
        VkRect2D rect = ClipRect(rects[i], extent);
        if (!rect.extent.width || !rect.extent.height || !slices)
            continue;
        // A 10x10 rectangle on one slice of R8G8B8A8_UINT needs 100 texels, which is 400 bytes of
        // transient memory, 16-byte aligned.
        VkDeviceSize count = VkDeviceSize(rect.extent.width) * rect.extent.height * slices;
        TransientAllocation a = m_allocator->Transients().Allocate(count * texelBytes, 16);
        // When transient memory runs out, recording stops here and rectangles not yet copied keep
        // their contents.
        if (!a.buffer)
            return;
        for (VkDeviceSize t = 0; t < count; ++t)
            std::memcpy(a.data + t * texelBytes, texel, texelBytes);
        VkBufferImageCopy copy{};
        copy.bufferOffset = a.offset;
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, view.baseMip, volume ? 0 : view.baseLayer,
                                 volume ? 1 : view.layerCount};
        copy.imageOffset = {rect.offset.x, rect.offset.y, 0};
        // Volumes take their depth from the slice count and use one layer. Arrays take their
        // layers from the subresource and use depth 1.
        copy.imageExtent = {rect.extent.width, rect.extent.height, volume ? slices : 1};
        vkCmdCopyBufferToImage(m_buffer, a.buffer, r.Image(), VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    }
}

void STDMETHODCALLTYPE CommandList::ClearUnorderedAccessViewFloat(D3D12_GPU_DESCRIPTOR_HANDLE,
                                                                  D3D12_CPU_DESCRIPTOR_HANDLE cpu,
                                                                  ID3D12Resource* resource, const FLOAT values[4],
                                                                  UINT numRects, const D3D12_RECT* rects)
{
    EndRendering();
    const Descriptor& view = *ToDescriptor(cpu);
    if (view.kind != DescriptorKind::UnorderedAccess || !resource)
        return;
    Resource& r = *ToResource(resource);
    if (r.IsBuffer()) {
        // A buffer is filled with the bit pattern of values[0], so 1.0f fills with 0x3F800000.
        uint32_t bits = 0;
        std::memcpy(&bits, &values[0], 4);
        FillBufferView(view, r, bits, numRects, rects);
        return;
    }
    if (numRects)
        return;
    // The clear value follows the image's storage format rather than the view's.
    VkClearColorValue value = ColorClearValue(r.StorageFormat(), values);
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, view.baseMip, 1, view.baseLayer, view.layerCount};
    if (view.viewType == VK_IMAGE_VIEW_TYPE_3D)
        range.layerCount = 1;
    vkCmdClearColorImage(m_buffer, r.Image(), VK_IMAGE_LAYOUT_GENERAL, &value, 1, &range);
}

// ---------------------------------------------------------------- queries

void STDMETHODCALLTYPE CommandList::BeginQuery(ID3D12QueryHeap*, D3D12_QUERY_TYPE, UINT) {}

void STDMETHODCALLTYPE CommandList::EndQuery(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT index)
{
    EndRendering();
    // Only timestamps are recorded; other query types record nothing.
    if (!heap || type != D3D12_QUERY_TYPE_TIMESTAMP)
        return;
    static_cast<QueryHeap*>(heap)->RecordTimestamp(m_buffer, index);
}

void STDMETHODCALLTYPE CommandList::ResolveQueryData(ID3D12QueryHeap* heap, D3D12_QUERY_TYPE type, UINT start,
                                                     UINT count, ID3D12Resource* dst, UINT64 dstOffset)
{
    EndRendering();
    if (!heap || !dst || type != D3D12_QUERY_TYPE_TIMESTAMP)
        return;
    // Earlier writes, including those to dst, complete before the results are copied into the
    // buffer.
    FullBarrier(VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    static_cast<QueryHeap*>(heap)->RecordResolve(m_buffer, start, count, ToResource(dst)->Buffer(), dstOffset);
}

// ---------------------------------------------------------------- recorded state

void STDMETHODCALLTYPE CommandList::IASetPrimitiveTopology(D3D12_PRIMITIVE_TOPOLOGY topology)
{
    // Only recorded here; SetDynamicState applies it at the next draw.
    m_topology = topology;
    m_dynamicDirty = true;
}

void STDMETHODCALLTYPE CommandList::RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports)
{
    // Stored flipped (negative height) so that D3D's y-down window space
    // holds under Vulkan.
    m_viewports.resize(count);
    for (UINT i = 0; i < count; ++i) {
        const D3D12_VIEWPORT& v = viewports[i];
        // A viewport at y 0 with height 600 is stored as y 600 with height -600.
        m_viewports[i] = VkViewport{v.TopLeftX, v.TopLeftY + v.Height, v.Width, -v.Height, v.MinDepth, v.MaxDepth};
    }
    m_dynamicDirty = true;
}

void STDMETHODCALLTYPE CommandList::RSSetScissorRects(UINT count, const D3D12_RECT* rects)
{
    m_scissors.resize(count);
    for (UINT i = 0; i < count; ++i) {
        const D3D12_RECT& r = rects[i];
        // Negative left and top clamp to 0, and an inverted rectangle becomes zero-sized: left 10
        // with right 5 gives width 0.
        int32_t left = std::max(0, int(r.left)), top = std::max(0, int(r.top));
        m_scissors[i] = VkRect2D{{left, top},
                                 {uint32_t(std::max(0, int(r.right) - left)),
                                  uint32_t(std::max(0, int(r.bottom) - top))}};
    }
    m_dynamicDirty = true;
}

void STDMETHODCALLTYPE CommandList::OMSetBlendFactor(const FLOAT factor[4])
{
    for (int i = 0; i < 4; ++i)
        m_blendFactor[i] = factor ? factor[i] : 1.0f;
    m_dynamicDirty = true;
}

void STDMETHODCALLTYPE CommandList::OMSetStencilRef(UINT ref)
{
    m_stencilRef = ref;
    m_dynamicDirty = true;
}

void STDMETHODCALLTYPE CommandList::SetPipelineState(ID3D12PipelineState* pipeline)
{
    // No dirty flag is needed, because PrepareGraphics compares this pipeline with the one it last
    // bound.
    m_pipeline = pipeline;
    Keep(pipeline);
}

void STDMETHODCALLTYPE CommandList::OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* colors,
                                                       BOOL singleRange, const D3D12_CPU_DESCRIPTOR_HANDLE* depth)
{
    // Descriptors are read now, as D3D12 does: later rewrites of the heap do
    // not change what is bound.
    m_renderTargets = RenderTargetState{};
    // Counts above kMaxRenderTargets are cut. With singleRange, the targets are consecutive
    // descriptors starting at colors[0]. No flag is set, because BeginRendering rebuilds its key
    // from these at every draw.
    m_renderTargets.count = std::min(count, kMaxRenderTargets);
    for (uint32_t i = 0; i < m_renderTargets.count; ++i)
        m_renderTargets.colors[i] = singleRange ? ToDescriptor(colors[0])[i] : *ToDescriptor(colors[i]);
    if (depth) {
        m_renderTargets.hasDepth = true;
        m_renderTargets.depth = *ToDescriptor(*depth);
    }
}

void STDMETHODCALLTYPE CommandList::SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps)
{
    m_heaps = {};
    for (UINT i = 0; i < count; ++i) {
        DescriptorHeap* heap = ToDescriptorHeap(heaps[i]);
        bool sampler = heap->GetDesc().Type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
        // Slot 0 holds the non-sampler heap and slot 1 the sampler heap. A later heap of the same
        // type in one call replaces an earlier one. Both roots are marked dirty so their sets are
        // written again at the next piece of work.
        m_heaps[sampler ? 1 : 0] = heap;
    }
    m_graphicsRoot.dirty = m_computeRoot.dirty = true;
}

void STDMETHODCALLTYPE CommandList::IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view)
{
    // A null view unbinds. BindIndexBuffer then returns false, and indexed draws are skipped.
    m_indexBuffer = view ? *view : D3D12_INDEX_BUFFER_VIEW{};
    m_indexBufferDirty = true;
}

void STDMETHODCALLTYPE CommandList::IASetVertexBuffers(UINT start, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views)
{
    // Slots past the end of m_vertexBuffers are dropped, and a null views array clears the named
    // slots.
    for (UINT i = 0; i < count && start + i < m_vertexBuffers.size(); ++i)
        m_vertexBuffers[start + i] = views ? views[i] : D3D12_VERTEX_BUFFER_VIEW{};
    m_vertexBuffersDirty = true;
}

void CommandList::SetRootTable(RootState& state, UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base)
{
    // Indices past kMaxRootParameters are ignored. The handle is resolved to its descriptor now
    // and read when the sets are written.
    if (index >= kMaxRootParameters)
        return;
    state.arguments[index].table = ToDescriptor(base);
    state.dirty = true;
}

void CommandList::SetRootAddress(RootState& state, UINT index, D3D12_GPU_VIRTUAL_ADDRESS address)
{
    if (index >= kMaxRootParameters)
        return;
    state.arguments[index].address = address;
    state.dirty = true;
}

void CommandList::SetRootConstants(RootState& state, UINT index, UINT count, const void* data, UINT offset)
{
    if (index >= kMaxRootParameters || offset >= kMaxRootConstants)
        return;
    // Constants past kMaxRootConstants are cut. With offset kMaxRootConstants - 2 and count 5, two
    // values are copied.
    count = std::min(count, kMaxRootConstants - offset);
    std::memcpy(state.arguments[index].constants.data() + offset, data, count * sizeof(uint32_t));
    state.dirty = true;
}

void STDMETHODCALLTYPE CommandList::SetComputeRootSignature(ID3D12RootSignature* signature)
{
    // A new signature resets every root argument; setting the same one again keeps them.
    if (m_computeRoot.signature != signature)
        m_computeRoot = RootState{signature};
    Keep(signature);
}

void STDMETHODCALLTYPE CommandList::SetGraphicsRootSignature(ID3D12RootSignature* signature)
{
    if (m_graphicsRoot.signature != signature)
        m_graphicsRoot = RootState{signature};
    Keep(signature);
}

void STDMETHODCALLTYPE CommandList::SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base)
{
    SetRootTable(m_computeRoot, index, base);
}

void STDMETHODCALLTYPE CommandList::SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base)
{
    SetRootTable(m_graphicsRoot, index, base);
}

void STDMETHODCALLTYPE CommandList::SetComputeRoot32BitConstant(UINT index, UINT data, UINT offset)
{
    SetRootConstants(m_computeRoot, index, 1, &data, offset);
}

void STDMETHODCALLTYPE CommandList::SetGraphicsRoot32BitConstant(UINT index, UINT data, UINT offset)
{
    SetRootConstants(m_graphicsRoot, index, 1, &data, offset);
}

void STDMETHODCALLTYPE CommandList::SetComputeRoot32BitConstants(UINT index, UINT count, const void* data,
                                                                 UINT offset)
{
    SetRootConstants(m_computeRoot, index, count, data, offset);
}

void STDMETHODCALLTYPE CommandList::SetGraphicsRoot32BitConstants(UINT index, UINT count, const void* data,
                                                                  UINT offset)
{
    SetRootConstants(m_graphicsRoot, index, count, data, offset);
}

void STDMETHODCALLTYPE CommandList::SetComputeRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address)
{
    SetRootAddress(m_computeRoot, index, address);
}

void STDMETHODCALLTYPE CommandList::SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address)
{
    SetRootAddress(m_graphicsRoot, index, address);
}

void STDMETHODCALLTYPE CommandList::SetComputeRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address)
{
    SetRootAddress(m_computeRoot, index, address);
}

void STDMETHODCALLTYPE CommandList::SetGraphicsRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address)
{
    SetRootAddress(m_graphicsRoot, index, address);
}

void STDMETHODCALLTYPE CommandList::SetComputeRootUnorderedAccessView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS address)
{
    SetRootAddress(m_computeRoot, index, address);
}

void STDMETHODCALLTYPE CommandList::SetGraphicsRootUnorderedAccessView(UINT index,
                                                                       D3D12_GPU_VIRTUAL_ADDRESS address)
{
    SetRootAddress(m_graphicsRoot, index, address);
}

// ---------------------------------------------------------------- draws and dispatches

namespace {

bool ToVkTopology(D3D12_PRIMITIVE_TOPOLOGY topology, D3D12_PRIMITIVE_TOPOLOGY_TYPE type, VkPrimitiveTopology& out,
                  bool& strip)
{
    // Maps the line and triangle list and strip topologies. Any other topology returns false. So
    // does one whose class differs from the pipeline's, though out and strip are already set by
    // then.
    strip = false;
    switch (topology) {
    case D3D_PRIMITIVE_TOPOLOGY_LINELIST: out = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; break;
    case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP: out = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP; strip = true; break;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST: out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST; break;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: out = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP; strip = true; break;
    default: return false;
    }
    // The list's topology must be of the pipeline's class, as D3D12 demands.
    bool lines = out == VK_PRIMITIVE_TOPOLOGY_LINE_LIST || out == VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    return lines ? type == D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE : type == D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
}

VkRenderingAttachmentInfo LoadedAttachment(VkImageView view)
{
    // Loads and stores the view's contents. Draws never clear, so every pass they open uses this.
    VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    a.imageView = view;
    a.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    return a;
}

} // namespace

void CommandList::EndRendering()
{
    // Does nothing when no pass is open, so copies, clears and barriers call it without checking.
    if (!m_rendering)
        return;
    vkCmdEndRendering(m_buffer);
    m_rendering = false;
}

void CommandList::BeginRendering(const PipelineState& pipeline)
{
    // The key is the set of views the pass would use. A colour slot beyond the bound count,
    // without a valid render-target view, or left UNKNOWN by the pipeline contributes no view of
    // its own and no extent.
    RenderingKey key;
    const Descriptor* colors[kMaxRenderTargets] = {};
    key.count = pipeline.RenderTargetCount();
    for (uint32_t i = 0; i < key.count; ++i) {
        const Descriptor& d = m_renderTargets.colors[i];
        if (i < m_renderTargets.count && d.kind == DescriptorKind::RenderTarget && d.view &&
            pipeline.RenderTargetFormat(i) != DXGI_FORMAT_UNKNOWN) {
            key.colors[i] = d.view;
            colors[i] = &d;
        }
    }
    const Descriptor* depth = nullptr;
    if (pipeline.DepthStencilFormat() != DXGI_FORMAT_UNKNOWN && m_renderTargets.hasDepth &&
        m_renderTargets.depth.kind == DescriptorKind::DepthStencil && m_renderTargets.depth.view) {
        depth = &m_renderTargets.depth;
        key.depth = depth->view;
    }
    // Consecutive draws with the same attachments stay in one pass; any change ends it and begins
    // another.
    if (m_rendering && key == m_renderingKey)
        return;
    EndRendering();

    // The render area is what every attachment covers.
    uint32_t width = UINT32_MAX, height = UINT32_MAX, layers = UINT32_MAX;
    auto cover = [&](const Descriptor& d) {
        VkExtent3D e = d.resource->MipExtent(d.baseMip);
        width = std::min(width, e.width);
        height = std::min(height, e.height);
        layers = std::min(layers, d.layerCount);
    };
    VkRenderingAttachmentInfo colorInfo[kMaxRenderTargets];
    for (uint32_t i = 0; i < key.count; ++i) {
        colorInfo[i] = LoadedAttachment(key.colors[i]);
        if (colors[i])
            cover(*colors[i]);
    }
    VkRenderingAttachmentInfo depthInfo = LoadedAttachment(key.depth);
    if (depth)
        cover(*depth);
    // Viewports are stored flipped, so v.y is already the bottom edge. A viewport at y 0 with
    // height 600 has y 600 and gives height 600. Width comes from x + width.
    if (width == UINT32_MAX) {
        // No attachment: the viewports bound the work.
        width = height = 1;
        for (const VkViewport& v : m_viewports) {
            width = std::max(width, uint32_t(std::ceil(v.x + v.width)));
            height = std::max(height, uint32_t(std::ceil(v.y)));
        }
        layers = 1;
    }
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {width, height}};
    info.layerCount = std::max(layers, 1u);
    info.colorAttachmentCount = key.count;
    info.pColorAttachments = colorInfo;
    info.pDepthAttachment = depth ? &depthInfo : nullptr;
    // A depth-stencil format makes the same view the stencil attachment too.
    info.pStencilAttachment = depth && HasStencil(depth->vkFormat) ? &depthInfo : nullptr;
    vkCmdBeginRendering(m_buffer, &info);
    m_rendering = true;
    m_renderingKey = key;
}

void CommandList::SetDynamicState(const PipelineState& pipeline)
{
    // Falls back to a triangle list when the topology does not map, though PrepareGraphics has
    // already refused such draws.
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    bool strip = false;
    ToVkTopology(m_topology, pipeline.TopologyType(), topology, strip);
    vkCmdSetPrimitiveTopology(m_buffer, topology);
    // Primitive restart is on only for strips whose pipeline sets a strip cut value.
    vkCmdSetPrimitiveRestartEnable(m_buffer,
                                   strip && pipeline.StripCutValue() != D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED);
    // Vulkan wants one scissor per viewport; D3D12 leaves unset ones open.
    static constexpr VkRect2D kOpen{{0, 0}, {16384, 16384}};
    VkViewport viewports[D3D12_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    VkRect2D scissors[D3D12_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    // Viewports beyond what one pipeline holds are cut, and viewports without a set scissor get
    // kOpen.
    uint32_t count = uint32_t(std::min<size_t>(m_viewports.size(), std::size(viewports)));
    for (uint32_t i = 0; i < count; ++i) {
        viewports[i] = m_viewports[i];
        scissors[i] = i < m_scissors.size() ? m_scissors[i] : kOpen;
    }
    if (count == 0) {
        viewports[0] = VkViewport{0, 0, 1, 1, 0, 1};
        scissors[0] = VkRect2D{{0, 0}, {0, 0}}; // D3D12 draws nothing without a viewport
        count = 1;
    }
    vkCmdSetViewportWithCount(m_buffer, count, viewports);
    vkCmdSetScissorWithCount(m_buffer, count, scissors);
    vkCmdSetBlendConstants(m_buffer, m_blendFactor.data());
    vkCmdSetStencilReference(m_buffer, VK_STENCIL_FACE_FRONT_AND_BACK, m_stencilRef);
    m_dynamicDirty = false;
}

// D3D12's SV_InstanceID counts from 0 whatever the start instance; Vulkan's
// InstanceIndex includes firstInstance. Draws are therefore recorded with
// firstInstance 0 and per-instance vertex data is offset by the start
// instance instead, which is what the start instance does in D3D12
// (per-instance step rates other than 1 are refused by the pipeline).
void CommandList::BindVertexBuffers(const PipelineState& pipeline, UINT startInstance)
{
    // Only slots in the pipeline's vertex slot mask are bound, and a pipeline with none binds
    // nothing.
    uint32_t slots = pipeline.VertexSlotMask();
    if (!slots)
        return;
    // Rebinding is skipped when no buffer or pipeline changed and the start instance is the same,
    // because the shift below depends on it.
    if (!m_vertexBuffersDirty && startInstance == m_vertexStartInstance)
        return;
    for (uint32_t slot = 0; slots; ++slot, slots >>= 1) {
        if (!(slots & 1))
            continue;
        const D3D12_VERTEX_BUFFER_VIEW& view = m_vertexBuffers[slot];
        // Per-instance slots move forward by startInstance records: stride 32 with start instance
        // 3 shifts the binding by 96 bytes.
        uint64_t shift = (pipeline.InstanceSlotMask() >> slot & 1) ? uint64_t(startInstance) * view.StrideInBytes : 0;
        uint64_t offset = 0;
        // The GPU address is mapped back to a resource and an offset into it.
        Resource* r = view.BufferLocation ? m_device->Addresses().Find(view.BufferLocation, &offset) : nullptr;
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceSize size = VK_WHOLE_SIZE;
        // A shift past the view, or an address not inside a buffer, leaves the slot on a null
        // buffer. The size is cut to the end of the resource as well as the end of the view.
        if (r && r->IsBuffer() && shift < view.SizeInBytes) {
            uint64_t end = std::min<uint64_t>(offset + view.SizeInBytes, r->Desc().Width);
            offset += shift;
            if (offset < end) {
                buffer = r->Buffer();
                size = end - offset;
            }
        }
        // A null buffer reads zeros, as an unbound D3D12 slot does.
        VkDeviceSize at = buffer ? offset : 0;
        VkDeviceSize stride = view.StrideInBytes;
        vkCmdBindVertexBuffers2(m_buffer, slot, 1, &buffer, &at, buffer ? &size : nullptr, &stride);
    }
    m_vertexBuffersDirty = false;
    m_vertexStartInstance = startInstance;
}

bool CommandList::BindIndexBuffer()
{
    uint64_t offset = 0;
    Resource* r = m_indexBuffer.BufferLocation ? m_device->Addresses().Find(m_indexBuffer.BufferLocation, &offset)
                                               : nullptr;
    VkIndexType type = m_indexBuffer.Format == DXGI_FORMAT_R16_UINT ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
    // Returns false, which skips the draw, when no buffer holds the address or the format is
    // neither R16_UINT nor R32_UINT. Binding happens only after the view has changed.
    if (!r || !r->IsBuffer() ||
        (m_indexBuffer.Format != DXGI_FORMAT_R16_UINT && m_indexBuffer.Format != DXGI_FORMAT_R32_UINT))
        return false;
    if (m_indexBufferDirty) {
        vkCmdBindIndexBuffer(m_buffer, r->Buffer(), offset, type);
        m_indexBufferDirty = false;
    }
    return true;
}

void CommandList::CopyStaged(bool back)
{
    // Staged ranges are copies of source buffers used during one piece of work. Forward copies
    // fill every staged range before the work, and back copies return only the writeBack ranges
    // after it. One barrier precedes the first copy and one follows the last, and none is recorded
    // when nothing is copied.
    bool any = false;
    for (const StagedRange& s : m_staged) {
        if (back && !s.writeBack)
            continue;
        if (!any)
            FullBarrier(VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT);
        any = true;
        VkBufferCopy region = back ? VkBufferCopy{s.stagedOffset, s.sourceOffset, s.size}
                                   : VkBufferCopy{s.sourceOffset, s.stagedOffset, s.size};
        vkCmdCopyBuffer(m_buffer, back ? s.staged : s.source, back ? s.source : s.staged, 1, &region);
    }
    if (any)
        FullBarrier(VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
}

bool CommandList::BindDescriptors(RootState& root, PipelineState& pipeline, VkPipelineBindPoint point)
{
    PipelineState*& bound = point == VK_PIPELINE_BIND_POINT_COMPUTE ? m_boundCompute : m_boundGraphics;
    // Skips everything when the root arguments are unchanged and this pipeline is already bound at
    // the point. Otherwise the writer builds sets in transient memory and lists the ranges to
    // stage. Buffer copies must run outside a rendering pass, so any open pass is ended first.
    if (!root.dirty && bound == &pipeline)
        return true;
    m_staged.clear();
    if (!m_writer.Write(m_allocator->Transients(), pipeline, root.arguments, m_sets, m_dynamicOffsets, m_staged))
        return false;
    if (!m_staged.empty()) {
        EndRendering();
        CopyStaged(false);
    }
    if (!m_sets.empty())
        vkCmdBindDescriptorSets(m_buffer, point, pipeline.Layout(), 0, uint32_t(m_sets.size()), m_sets.data(),
                                uint32_t(m_dynamicOffsets.size()), m_dynamicOffsets.data());
    // Staged copies serve one piece of work: the next one stages again.
    root.dirty = !m_staged.empty();
    return true;
}

bool CommandList::PrepareGraphics()
{
    PipelineState* pipeline = ToPipelineState(m_pipeline);
    // A draw needs the current pipeline to be a graphics pipeline and the graphics root signature
    // to be the one it was built with; otherwise it is dropped.
    if (!m_recording || !pipeline || pipeline->IsCompute() ||
        m_graphicsRoot.signature != static_cast<ID3D12RootSignature*>(pipeline->Signature()))
        return false;
    VkPrimitiveTopology topology;
    bool strip;
    if (!ToVkTopology(m_topology, pipeline->TopologyType(), topology, strip))
        return false;
    // Descriptors are bound before the pass opens, because staging may end an open pass.
    if (!BindDescriptors(m_graphicsRoot, *pipeline, VK_PIPELINE_BIND_POINT_GRAPHICS))
        return false;
    BeginRendering(*pipeline);
    if (m_boundGraphics != pipeline) {
        vkCmdBindPipeline(m_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->Pipeline());
        m_boundGraphics = pipeline;
        // A newly bound pipeline needs its dynamic state and vertex bindings set again.
        m_dynamicDirty = m_vertexBuffersDirty = true;
    }
    if (m_dynamicDirty)
        SetDynamicState(*pipeline);
    return true;
}

bool CommandList::PrepareCompute()
{
    PipelineState* pipeline = ToPipelineState(m_pipeline);
    if (!m_recording || !pipeline || !pipeline->IsCompute() ||
        m_computeRoot.signature != static_cast<ID3D12RootSignature*>(pipeline->Signature()))
        return false;
    // Dispatches must not run inside a rendering pass.
    EndRendering();
    if (!BindDescriptors(m_computeRoot, *pipeline, VK_PIPELINE_BIND_POINT_COMPUTE))
        return false;
    if (m_boundCompute != pipeline) {
        vkCmdBindPipeline(m_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->Pipeline());
        m_boundCompute = pipeline;
    }
    return true;
}

void CommandList::FinishWork()
{
    // After the work, copies writeBack ranges back into their sources. Nothing is recorded when no
    // staged range asks for it.
    if (m_staged.empty() ||
        std::none_of(m_staged.begin(), m_staged.end(), [](const StagedRange& s) { return s.writeBack; }))
        return;
    EndRendering();
    CopyStaged(true);
}

void STDMETHODCALLTYPE CommandList::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex,
                                                  UINT startInstance)
{
    if (!vertexCount || !instanceCount || !PrepareGraphics())
        return;
    BindVertexBuffers(*m_boundGraphics, startInstance);
    // firstInstance is 0, as explained at BindVertexBuffers, and startVertex is passed as
    // firstVertex.
    vkCmdDraw(m_buffer, vertexCount, instanceCount, startVertex, 0);
    FinishWork();
}

void STDMETHODCALLTYPE CommandList::DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex,
                                                         INT baseVertex, UINT startInstance)
{
    // Zero counts record nothing, and an unusable index buffer skips the draw.
    if (!indexCount || !instanceCount || !PrepareGraphics() || !BindIndexBuffer())
        return;
    BindVertexBuffers(*m_boundGraphics, startInstance);
    vkCmdDrawIndexed(m_buffer, indexCount, instanceCount, startIndex, baseVertex, 0);
    FinishWork();
}

void STDMETHODCALLTYPE CommandList::Dispatch(UINT x, UINT y, UINT z)
{
    if (!x || !y || !z || !PrepareCompute())
        return;
    vkCmdDispatch(m_buffer, x, y, z);
    FinishWork();
}

// Argument records are read in place. Indirect draws keep D3D12's start
// instance in firstInstance, so their SV_InstanceID includes it.
void STDMETHODCALLTYPE CommandList::ExecuteIndirect(ID3D12CommandSignature* signature, UINT maxCount,
                                                    ID3D12Resource* arguments, UINT64 argumentOffset,
                                                    ID3D12Resource* countBuffer, UINT64 countOffset)
{
    // Offsets must be multiples of 4, as Vulkan requires for indirect and count buffers.
    if (!signature || !arguments || !maxCount || argumentOffset % 4 || countOffset % 4)
        return;
    CommandSignature& s = *ToCommandSignature(signature);
    Resource& args = *ToResource(arguments);
    Resource* count = countBuffer ? ToResource(countBuffer) : nullptr;
    if (!args.IsBuffer() || (count && !count->IsBuffer()))
        return;
    // Records past the end of the buffer are not read (Vulkan forbids it).
    UINT64 width = args.Desc().Width;
    // The first record must fit whole, and the count buffer must have 4 bytes at its offset.
    if (argumentOffset + s.ArgumentBytes() > width || (count && countOffset + 4 > count->Desc().Width))
        return;
    // Caps maxCount at the records that fit. Width 100, offset 0 and 16-byte records at stride 20
    // give (100 - 0 - 16) / 20 + 1 = 5, with the last record at byte 80.
    maxCount = UINT(std::min<UINT64>(maxCount, (width - argumentOffset - s.ArgumentBytes()) / s.Stride() + 1));
    switch (s.Type()) {
    case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW:
        if (!PrepareGraphics())
            return;
        // Binds with start instance 0, because each argument record carries its own firstInstance.
        BindVertexBuffers(*m_boundGraphics, 0);
        if (count)
            vkCmdDrawIndirectCount(m_buffer, args.Buffer(), argumentOffset, count->Buffer(), countOffset, maxCount,
                                   s.Stride());
        else
            vkCmdDrawIndirect(m_buffer, args.Buffer(), argumentOffset, maxCount, s.Stride());
        break;
    case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED:
        if (!PrepareGraphics() || !BindIndexBuffer())
            return;
        BindVertexBuffers(*m_boundGraphics, 0);
        if (count)
            vkCmdDrawIndexedIndirectCount(m_buffer, args.Buffer(), argumentOffset, count->Buffer(), countOffset,
                                          maxCount, s.Stride());
        else
            vkCmdDrawIndexedIndirect(m_buffer, args.Buffer(), argumentOffset, maxCount, s.Stride());
        break;
    case D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH:
        // Vulkan has no counted indirect dispatch.
        if (count || !PrepareCompute())
            return;
        // Each record gets its own dispatch call, one stride apart.
        for (UINT i = 0; i < maxCount; ++i)
            vkCmdDispatchIndirect(m_buffer, args.Buffer(), argumentOffset + UINT64(i) * s.Stride());
        break;
    default:
        return;
    }
    FinishWork();
}

} // namespace platform::d3d12
