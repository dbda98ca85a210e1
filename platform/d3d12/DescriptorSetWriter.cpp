/*
 * Turns the root arguments recorded for a draw or dispatch into filled Vulkan descriptor sets.
 * Write calls Resolve, which walks the pipeline's binding plan and reduces every array element to
 * a flat Element in m_elements, staging misaligned buffer ranges through the transient pool on the
 * way. It then hashes those elements with the set layouts. If an earlier draw from the same pool
 * and generation produced the same list, its sets are returned. Otherwise WriteSets allocates one
 * set per layout and writes the elements in the same plan order that Resolve produced them.
 */
#include "d3d12/DescriptorSetWriter.h"

#include "d3d12/Device.h"
#include "d3d12/Formats.h"
#include "d3d12/PipelineState.h"
#include "d3d12/Resource.h"
#include "d3d12/TransientPool.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d12 {
namespace {

using Args = std::array<RootArgument, kMaxRootParameters>;

// A table source points at the record `offset` entries past the table base; an out-of-range
// parameter or an unset table gives null, which later becomes a null descriptor.
const Descriptor* Record(const BindingSource& s, const Args& args)
{
    if (s.parameter >= kMaxRootParameters || !args[s.parameter].table)
        return nullptr;
    return args[s.parameter].table + s.offset;
}

// A buffer view counts only with a live resource, a buffer and a non-zero range, so a null view or
// one cleared to defaults is treated as absent.
bool IsBufferView(const Descriptor* d, DescriptorKind kind)
{
    return d && d->kind == kind && d->isBuffer && d->resource && d->buffer && d->range;
}

bool IsImageView(const Descriptor* d, DescriptorKind kind)
{
    return d && d->kind == kind && !d->isBuffer && d->resource && d->view;
}

bool FiltersLinearly(D3D12_FILTER filter)
{
    return (filter & 0x55) != 0; // any min, mag, mip or anisotropic bit
}

// True only for comparison-reduction filters; these keep their filter even when point sampling is
// forced.
bool IsComparison(D3D12_FILTER filter)
{
    return D3D12_DECODE_FILTER_REDUCTION(filter) == D3D12_FILTER_REDUCTION_TYPE_COMPARISON;
}

D3D12_SAMPLER_DESC PointSampler()
{
    D3D12_SAMPLER_DESC s{};
    s.Filter = D3D12_FILTER_MIN_MAG_MIP_POINT;
    s.AddressU = s.AddressV = s.AddressW = D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    s.MaxLOD = D3D12_FLOAT32_MAX;
    return s;
}

} // namespace

// Offset alignments are never below 4 bytes. The uniform range is the smaller of the device limit
// and D3D12's 4096 × 16 = 65536 bytes, so a device allowing 16384 caps at 16384.
DescriptorSetWriter::DescriptorSetWriter(Device* device) : m_device(device)
{
    const VkPhysicalDeviceLimits& limits = device->Properties().limits;
    m_uniformAlignment = std::max<VkDeviceSize>(limits.minUniformBufferOffsetAlignment, 4);
    m_storageAlignment = std::max<VkDeviceSize>(limits.minStorageBufferOffsetAlignment, 4);
    m_texelAlignment = std::max<VkDeviceSize>(limits.minTexelBufferOffsetAlignment, 4);
    m_maxUniformRange = std::min<VkDeviceSize>(limits.maxUniformBufferRange,
                                               D3D12_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16);
}

// Maps a GPU virtual address to a buffer and offset through the device's address table and clips
// the range to the buffer's end. With a Width of 1000, an offset of 256 and a maxRange of
// VK_WHOLE_SIZE, the range is 744. A zero address, an unknown address, a texture or an offset at
// or past the end gives an empty range.
DescriptorSetWriter::BufferRange DescriptorSetWriter::AtAddress(D3D12_GPU_VIRTUAL_ADDRESS address,
                                                                VkDeviceSize maxRange) const
{
    uint64_t offset = 0;
    Resource* r = address ? m_device->Addresses().Find(address, &offset) : nullptr;
    if (!r || !r->IsBuffer() || offset >= r->Desc().Width)
        return {};
    return BufferRange{r->Buffer(), offset, std::min<VkDeviceSize>(maxRange, r->Desc().Width - offset)};
}

// Ranges already at a multiple of `alignment`, and empty ranges, pass through. With an alignment
// of 64 and an offset of 260, 260 % 64 = 4, so the range is copied into transient memory and a
// StagedRange tells the caller what to copy before the work and, if writable, after it. A failed
// allocation returns an empty range, so that element becomes a null descriptor rather than failing
// the draw.
DescriptorSetWriter::BufferRange DescriptorSetWriter::Aligned(TransientPool& pool, BufferRange r,
                                                              VkDeviceSize alignment, bool writable,
                                                              std::vector<StagedRange>& staged)
{
    if (!r.buffer || r.offset % alignment == 0)
        return r;
    TransientAllocation copy = pool.Allocate(r.range, alignment);
    if (!copy.buffer)
        return {};
    staged.push_back(StagedRange{r.buffer, r.offset, copy.buffer, copy.offset, r.range, writable});
    return BufferRange{copy.buffer, copy.offset, r.range};
}

// Answers false at once unless some sampler binding comes from a table, since immutable samplers
// are never altered. It then returns true on the first sampled depth-format view whose format
// lacks linear filtering.
bool DescriptorSetWriter::NeedsPointSampling(const PipelineState& pipeline, const Args& args)
{
    const BindingPlan& plan = pipeline.Plan();
    bool tableSamplers = std::any_of(plan.bindings.begin(), plan.bindings.end(), [](const PlannedBinding& b) {
        return b.type == VK_DESCRIPTOR_TYPE_SAMPLER && !b.immutableSamplers;
    });
    if (!tableSamplers)
        return false;
    for (const PlannedBinding& b : plan.bindings) {
        if (b.type != VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE)
            continue;
        for (uint32_t e = 0; e < b.count; ++e) {
            const Descriptor* d = Record(plan.sources[b.firstSource + e], args);
            if (IsImageView(d, DescriptorKind::ShaderResource) && IsDepthFormat(d->vkFormat) &&
                !(m_device->FormatFeatures(d->vkFormat) & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT))
                return true;
        }
    }
    return false;
}

// Produces exactly one Element per array element of each binding without immutable samplers, in
// plan order, because WriteSets consumes m_elements in that same order. Returns false only when
// transient memory or a sampler could not be obtained, or for a descriptor type it does not
// handle. StagedRange entries are appended to `staged`, never cleared here.
bool DescriptorSetWriter::Resolve(TransientPool& pool, const PipelineState& pipeline, const Args& args,
                                  std::vector<uint32_t>& dynamicOffsets, std::vector<StagedRange>& staged)
{
    const BindingPlan& plan = pipeline.Plan();
    const bool pointSampling = NeedsPointSampling(pipeline, args);
    m_elements.clear();
    for (const PlannedBinding& b : plan.bindings) {
        if (b.immutableSamplers)
            continue;
        const bool dynamic = b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        for (uint32_t e = 0; e < b.count; ++e) {
            const BindingSource& s = plan.sources[b.firstSource + e];
            // Only table sources read a record; root sources leave `d` null and use `arg` instead.
            const Descriptor* d = s.kind == BindingSourceKind::TableDescriptor ||
                                          s.kind == BindingSourceKind::TableCounter
                                      ? Record(s, args)
                                      : nullptr;
            const RootArgument* arg = s.parameter < kMaxRootParameters ? &args[s.parameter] : nullptr;
            BufferRange r{};
            Element element;
            switch (b.type) {
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
                if (s.kind == BindingSourceKind::RootConstants && arg) {
                    // Root constants get fresh transient memory on every draw, at most 64 × 4 =
                    // 256 bytes. A source declaring 48 bytes copies 48.
                    VkDeviceSize bytes = std::min<VkDeviceSize>(s.constantBytes, sizeof(arg->constants));
                    TransientAllocation a = pool.Allocate(bytes, m_uniformAlignment);
                    if (!a.buffer)
                        return false;
                    std::memcpy(a.data, arg->constants.data(), bytes);
                    r = BufferRange{a.buffer, a.offset, bytes};
                } else if (s.kind == BindingSourceKind::RootCbv && arg) {
                    // A dynamic buffer's range must not change with its offset, or the sets could not be
                    // kept: it covers the block the shaders declare, which is all they can read.
                    const VkDeviceSize block = (VkDeviceSize(b.uniformBytes) + 15) & ~VkDeviceSize(15);
                    const VkDeviceSize most = dynamic && block ? std::min(block, m_maxUniformRange) : m_maxUniformRange;
                    r = Aligned(pool, AtAddress(arg->address, most), m_uniformAlignment, false, staged);
                } else if (IsBufferView(d, DescriptorKind::ConstantBuffer)) {
                    r = Aligned(pool, {d->buffer, d->offset, std::min(d->range, m_maxUniformRange)},
                                m_uniformAlignment, false, staged);
                }
                element.buffer = r.buffer;
                // A dynamic buffer's offset goes into dynamicOffsets and its Element keeps 0, so
                // elements, hash and equality ignore the offset. Two draws whose root CBVs differ
                // only in offset then match in Write.
                element.offset = r.buffer && !dynamic ? r.offset : 0;
                element.range = r.buffer ? r.range : VK_WHOLE_SIZE;
                // One offset is pushed per dynamic element, null ones included, so the count
                // always matches the dynamic descriptors in the sets.
                if (dynamic)
                    dynamicOffsets.push_back(r.buffer ? uint32_t(r.offset) : 0);
                break;
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                if ((s.kind == BindingSourceKind::RootSrv || s.kind == BindingSourceKind::RootUav) && arg) {
                    r = Aligned(pool, AtAddress(arg->address, VK_WHOLE_SIZE), m_storageAlignment,
                                s.kind == BindingSourceKind::RootUav, staged);
                } else if (s.kind == BindingSourceKind::TableCounter) {
                    // A counter needs a UAV record with a counter resource that holds the whole
                    // 4-byte value at counterOffset; it is always bound writable.
                    if (d && d->kind == DescriptorKind::UnorderedAccess && d->counter &&
                        d->counterOffset + 4 <= d->counter->Desc().Width)
                        r = Aligned(pool, {d->counter->Buffer(), d->counterOffset, 4}, m_storageAlignment, true,
                                    staged);
                } else if (IsBufferView(d, DescriptorKind::ShaderResource)) {
                    r = Aligned(pool, {d->buffer, d->offset, d->range}, m_storageAlignment, false, staged);
                } else if (IsBufferView(d, DescriptorKind::UnorderedAccess)) {
                    r = Aligned(pool, {d->buffer, d->offset, d->range}, m_storageAlignment, true, staged);
                }
                element.buffer = r.buffer;
                element.offset = r.buffer ? r.offset : 0;
                element.range = r.buffer ? r.range : VK_WHOLE_SIZE;
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: {
                bool storage = b.type == VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
                DescriptorKind kind = storage ? DescriptorKind::UnorderedAccess : DescriptorKind::ShaderResource;
                VkFormatFeatureFlags need = storage ? VK_FORMAT_FEATURE_STORAGE_TEXEL_BUFFER_BIT
                                                    : VK_FORMAT_FEATURE_UNIFORM_TEXEL_BUFFER_BIT;
                // Buffer format features are queried on every resolve. An unset format, or one
                // lacking the needed feature, leaves the default Element, which becomes a null
                // view.
                if (IsBufferView(d, kind) && d->vkFormat != VK_FORMAT_UNDEFINED) {
                    VkFormatProperties props{};
                    vkGetPhysicalDeviceFormatProperties(m_device->Physical(), d->vkFormat, &props);
                    if (props.bufferFeatures & need) {
                        r = Aligned(pool, {d->buffer, d->offset, d->range}, m_texelAlignment, storage, staged);
                        if (r.buffer)
                            element = Element{r.buffer, r.offset, r.range, d->vkFormat};
                    }
                }
                break;
            }
            case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE: {
                // A binding the shader samples with a comparison accepts only views whose format
                // can be compared; any other view gets a null image.
                bool usable = IsImageView(d, DescriptorKind::ShaderResource) &&
                              (!b.depthCompared || d->depthComparable);
                element.view = usable ? d->view : VK_NULL_HANDLE;
                break;
            }
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                element.view = IsImageView(d, DescriptorKind::UnorderedAccess) ? d->view : VK_NULL_HANDLE;
                break;
            case VK_DESCRIPTOR_TYPE_SAMPLER: {
                // A sampler slot is never left null: a missing or non-sampler record falls back to
                // PointSampler. The `point` flag is set only for linear, non-comparison filters
                // when NeedsPointSampling found an unfilterable depth view.
                D3D12_SAMPLER_DESC desc = d && d->kind == DescriptorKind::Sampler ? d->sampler : PointSampler();
                bool point = pointSampling && FiltersLinearly(desc.Filter) && !IsComparison(desc.Filter);
                element.sampler = pool.Sampler(desc, point);
                if (!element.sampler)
                    return false;
                break;
            }
            default:
                // A descriptor type the plan produced but this switch does not know fails the
                // whole draw.
                return false;
            }
            // Null results are pushed as well, keeping the index of each element aligned with its
            // binding for WriteSets.
            m_elements.push_back(element);
        }
    }
    return true;
}

// Allocates one set per pipeline layout, indexed later by each binding's `set`. It then builds one
// VkWriteDescriptorSet per binding, whose info pointer is taken at the current end of the matching
// scratch vector before that binding's infos are appended.
bool DescriptorSetWriter::WriteSets(TransientPool& pool, const PipelineState& pipeline,
                                    std::vector<VkDescriptorSet>& sets)
{
    for (VkDescriptorSetLayout layout : pipeline.SetLayouts()) {
        VkDescriptorSet set = pool.AllocateSet(layout);
        if (!set)
            return false;
        sets.push_back(set);
    }
    m_writes.clear();
    m_buffers.clear();
    m_images.clear();
    m_texels.clear();
    // Element infos are pointed at by the writes: no reallocation may move them.
    m_buffers.reserve(m_elements.size());
    m_images.reserve(m_elements.size());
    m_texels.reserve(m_elements.size());
    size_t next = 0;
    for (const PlannedBinding& b : pipeline.Plan().bindings) {
        if (b.immutableSamplers)
            continue;
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = sets[b.set];
        write.dstBinding = b.binding;
        write.descriptorCount = b.count;
        write.descriptorType = b.type;
        switch (b.type) {
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
        case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
        case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
            write.pBufferInfo = m_buffers.data() + m_buffers.size();
            break;
        case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
        case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
            write.pTexelBufferView = m_texels.data() + m_texels.size();
            break;
        default:
            // Sampled images, storage images and samplers all use image infos.
            write.pImageInfo = m_images.data() + m_images.size();
            break;
        }
        for (uint32_t e = 0; e < b.count; ++e) {
            const Element& element = m_elements[next++];
            switch (b.type) {
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC:
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                m_buffers.push_back({element.buffer, element.offset, element.range});
                break;
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
                // Texel buffer views are obtained from the pool only here, when a set is written;
                // an element with no buffer gets a null view.
                m_texels.push_back(element.buffer ? pool.BufferView(element.buffer, element.format, element.offset,
                                                                    element.range)
                                                  : VK_NULL_HANDLE);
                break;
            case VK_DESCRIPTOR_TYPE_SAMPLER:
                // For a sampler descriptor the layout is ignored, so UNDEFINED is passed.
                m_images.push_back({element.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
                break;
            default:
                // Sampled and storage images are described as being in the GENERAL layout.
                m_images.push_back({VK_NULL_HANDLE, element.view, VK_IMAGE_LAYOUT_GENERAL});
                break;
            }
        }
        m_writes.push_back(write);
    }
    // All bindings go in one update call, skipped for a pipeline with no writable bindings.
    if (!m_writes.empty())
        vkUpdateDescriptorSets(m_device->Vk(), uint32_t(m_writes.size()), m_writes.data(), 0, nullptr);
    return true;
}

// Mixes every layout handle, then each element's six fields in a fixed order, so equal lists
// always give equal hashes. Collisions are harmless because Write compares full contents within a
// bucket.
uint64_t DescriptorSetWriter::HashOf(const std::vector<VkDescriptorSetLayout>& layouts,
                                     const std::vector<Element>& elements)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a over the handles and sizes
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (VkDescriptorSetLayout layout : layouts)
        mix(uint64_t(layout));
    for (const Element& e : elements) {
        mix(uint64_t(e.buffer));
        mix(e.offset);
        mix(e.range);
        mix(uint64_t(e.format));
        mix(uint64_t(e.view));
        mix(uint64_t(e.sampler));
    }
    return h;
}

// Resolve runs even when cached sets are reused: dynamicOffsets and `staged` must be filled for
// every draw, since they can differ while the elements match. `staged` is only appended to.
bool DescriptorSetWriter::Write(TransientPool& pool, const PipelineState& pipeline, const Args& args,
                                std::vector<VkDescriptorSet>& sets, std::vector<uint32_t>& dynamicOffsets,
                                std::vector<StagedRange>& staged)
{
    sets.clear();
    dynamicOffsets.clear();
    if (!Resolve(pool, pipeline, args, dynamicOffsets, staged))
        return false;
    // Cached sets are valid only for the pool and generation they were allocated under; a
    // different pool or a changed generation drops the whole cache.
    if (&pool != m_pool || pool.Generation() != m_generation) {
        m_written.clear();
        m_pool = &pool;
        m_generation = pool.Generation();
    }
    const std::vector<VkDescriptorSetLayout>& layouts = pipeline.SetLayouts();
    // operator[] creates an empty bucket the first time a hash is seen, so a miss falls through to
    // WriteSets and is stored here.
    std::vector<Written>& same = m_written[HashOf(layouts, m_elements)];
    for (const Written& w : same)
        if (w.elements == m_elements && w.layouts == layouts) {
            sets = w.sets;
            return true;
        }
    if (!WriteSets(pool, pipeline, sets))
        return false;
    same.push_back(Written{layouts, m_elements, sets});
    return true;
}

} // namespace platform::d3d12
