/*
 * Turns serialized root signatures into RootSignature objects and plans how a pipeline's shader
 * bindings are fed by root parameters. Create parses the blob and makes one VkSampler per static
 * sampler through TranslateSampler, which handles ordinary sampler descriptions the same way.
 * PlanBindings passes each stage's reflection to a Planner: every element of every reflected
 * resource must resolve to exactly one root parameter or static sampler, pass type and size
 * checks, and either merge with an identical binding from an earlier stage or move to a fresh
 * binding number. Finish then sorts the drafts and flattens them into the plan. Failures produce a
 * message naming the stage and register, and E_INVALIDARG.
 */
#include "d3d12/RootSignature.h"

#include "d3d12/Device.h"
#include "d3d12/PipelineFactory.h"
#include "d3d12/shader/ShaderBindings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace platform::d3d12 {
namespace {

using ShaderBindings::RegisterClass;
using SpirvReflection::DescriptorType;
using SpirvReflection::Resource;
using SpirvReflection::ShaderReflection;
using SpirvReflection::ShaderStage;

// D3D12_FILTER bits: mip, mag and min linear; anisotropic; reduction in bits 7-8.
constexpr uint32_t kFilterMipLinear = 0x01;
constexpr uint32_t kFilterMagLinear = 0x04;
constexpr uint32_t kFilterMinLinear = 0x10;
constexpr uint32_t kFilterAnisotropic = 0x40;
// The reduction field is (Filter >> 7) & 3: 0 standard, 1 comparison, 2 minimum, 3 maximum. A
// filter of 0x95 gives 1, a comparison sampler with linear min, mag and mip.
constexpr uint32_t kFilterReductionShift = 7;
constexpr uint32_t kReductionComparison = 1;
constexpr uint32_t kReductionMinimum = 2;
constexpr uint32_t kReductionMaximum = 3;

const char* StageName(ShaderStage stage)
{
    switch (stage) {
    case ShaderStage::Vertex: return "vertex shader";
    case ShaderStage::Pixel: return "pixel shader";
    case ShaderStage::Compute: return "compute shader";
    default: return "shader";
    }
}

// Returns 0 for stages other than the three handled.
VkShaderStageFlags StageBit(ShaderStage stage)
{
    switch (stage) {
    case ShaderStage::Vertex: return VK_SHADER_STAGE_VERTEX_BIT;
    case ShaderStage::Pixel: return VK_SHADER_STAGE_FRAGMENT_BIT;
    case ShaderStage::Compute: return VK_SHADER_STAGE_COMPUTE_BIT;
    default: return 0;
    }
}

// Used only in error messages; UAVs and anything else print as 'u'.
char RegisterLetter(RegisterClass c)
{
    switch (c) {
    case RegisterClass::Cbv: return 'b';
    case RegisterClass::Sampler: return 's';
    case RegisterClass::Srv: return 't';
    default: return 'u';
    }
}

// Compute sees every parameter whatever its visibility, as in D3D12.
bool Visible(D3D12_SHADER_VISIBILITY visibility, ShaderStage stage, D3D12_ROOT_SIGNATURE_FLAGS flags)
{
    // A root-access deny flag hides every parameter and static sampler from that graphics stage
    // whatever its visibility; unhandled stages see nothing.
    switch (stage) {
    case ShaderStage::Compute: return true;
    case ShaderStage::Vertex:
        return !(flags & D3D12_ROOT_SIGNATURE_FLAG_DENY_VERTEX_SHADER_ROOT_ACCESS) &&
               (visibility == D3D12_SHADER_VISIBILITY_ALL || visibility == D3D12_SHADER_VISIBILITY_VERTEX);
    case ShaderStage::Pixel:
        return !(flags & D3D12_ROOT_SIGNATURE_FLAG_DENY_PIXEL_SHADER_ROOT_ACCESS) &&
               (visibility == D3D12_SHADER_VISIBILITY_ALL || visibility == D3D12_SHADER_VISIBILITY_PIXEL);
    default: return false;
    }
}

// Every type other than SRV, UAV and CBV is treated as the sampler range type.
RegisterClass ClassOfRange(D3D12_DESCRIPTOR_RANGE_TYPE type)
{
    switch (type) {
    case D3D12_DESCRIPTOR_RANGE_TYPE_SRV: return RegisterClass::Srv;
    case D3D12_DESCRIPTOR_RANGE_TYPE_UAV: return RegisterClass::Uav;
    case D3D12_DESCRIPTOR_RANGE_TYPE_CBV: return RegisterClass::Cbv;
    default: return RegisterClass::Sampler;
    }
}

// The parameters or static samplers that give `stage` register `reg` of class
// `c` in `space`; the blob's validation leaves at most one for a graphics
// stage, but compute sees them all.
uint32_t FindSources(const RootSignatureDescription& rs, ShaderStage stage, RegisterClass c, uint32_t reg,
                     uint32_t space, BindingSource& found)
{
    // Counts every match but records only the first, so the caller can refuse both missing and
    // ambiguous sources.
    uint32_t hits = 0;
    auto hit = [&](BindingSource s) {
        if (hits++ == 0)
            found = s;
    };
    for (uint32_t p = 0; p < rs.parameters.size(); ++p) {
        const D3D12_ROOT_PARAMETER& param = rs.parameters[p];
        if (!Visible(param.ShaderVisibility, stage, rs.flags))
            continue;
        switch (param.ParameterType) {
        case D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE: {
            // end tracks the slot after the previous range, so APPEND ranges follow it directly.
            uint32_t end = 0;
            for (UINT r = 0; r < param.DescriptorTable.NumDescriptorRanges; ++r) {
                const D3D12_DESCRIPTOR_RANGE& range = param.DescriptorTable.pDescriptorRanges[r];
                // Example: a table with 4 SRVs at APPEND and then 2 UAVs at APPEND uses slots 0-3
                // and 4-5; register t2 of the first range is table slot 2, and u1 (base u0) is
                // slot 5.
                const uint32_t start = range.OffsetInDescriptorsFromTableStart == D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND
                                           ? end
                                           : range.OffsetInDescriptorsFromTableStart;
                end = start + range.NumDescriptors;
                // reg is tested against the base before subtracting, so the unsigned difference
                // never wraps.
                if (ClassOfRange(range.RangeType) == c && range.RegisterSpace == space &&
                    reg >= range.BaseShaderRegister && reg - range.BaseShaderRegister < range.NumDescriptors)
                    hit({BindingSourceKind::TableDescriptor, p, start + (reg - range.BaseShaderRegister), 0});
            }
            break;
        }
        case D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS:
            // Root constants act as a CBV; their size in bytes (4 per 32-bit value) is checked
            // later against the shader's block size.
            if (c == RegisterClass::Cbv && param.Constants.ShaderRegister == reg && param.Constants.RegisterSpace == space)
                hit({BindingSourceKind::RootConstants, p, 0, 4 * param.Constants.Num32BitValues});
            break;
        case D3D12_ROOT_PARAMETER_TYPE_CBV:
        case D3D12_ROOT_PARAMETER_TYPE_SRV:
        case D3D12_ROOT_PARAMETER_TYPE_UAV: {
            const RegisterClass pc = param.ParameterType == D3D12_ROOT_PARAMETER_TYPE_CBV   ? RegisterClass::Cbv
                                     : param.ParameterType == D3D12_ROOT_PARAMETER_TYPE_SRV ? RegisterClass::Srv
                                                                                            : RegisterClass::Uav;
            const BindingSourceKind kind = pc == RegisterClass::Cbv   ? BindingSourceKind::RootCbv
                                           : pc == RegisterClass::Srv ? BindingSourceKind::RootSrv
                                                                      : BindingSourceKind::RootUav;
            // Root descriptors match only their own class: a root SRV never satisfies a shader's
            // UAV register.
            if (pc == c && param.Descriptor.ShaderRegister == reg && param.Descriptor.RegisterSpace == space)
                hit({kind, p, 0, 0});
            break;
        }
        default: break;
        }
    }
    // Static samplers can only supply sampler registers, and one that overlaps a visible sampler
    // table adds a second hit.
    if (c == RegisterClass::Sampler) {
        for (uint32_t s = 0; s < rs.staticSamplers.size(); ++s) {
            const D3D12_STATIC_SAMPLER_DESC& sampler = rs.staticSamplers[s];
            if (Visible(sampler.ShaderVisibility, stage, rs.flags) && sampler.ShaderRegister == reg &&
                sampler.RegisterSpace == space)
                hit({BindingSourceKind::StaticSampler, 0, s, 0});
        }
    }
    return hits;
}

// Whether a descriptor of the shader's type can come from the source: root
// descriptors hold only buffers D3D12 can address (constant, structured, raw).
bool Compatible(BindingSourceKind kind, const Resource& r)
{
    // Table descriptors accept any type except combined image samplers, since D3D12 keeps textures
    // and samplers in separate descriptors; root constants can only back a uniform buffer.
    switch (kind) {
    case BindingSourceKind::RootConstants:
    case BindingSourceKind::RootCbv: return r.type == DescriptorType::UniformBuffer;
    case BindingSourceKind::RootSrv:
    case BindingSourceKind::RootUav: return r.type == DescriptorType::StorageBuffer;
    case BindingSourceKind::StaticSampler: return r.type == DescriptorType::Sampler;
    default: return r.type != DescriptorType::CombinedImageSampler;
    }
}

// Every enum value has a case; MAX_ENUM is returned only for values outside the enum.
VkDescriptorType VulkanType(DescriptorType type)
{
    switch (type) {
    case DescriptorType::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case DescriptorType::StorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case DescriptorType::SampledImage: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case DescriptorType::StorageImage: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case DescriptorType::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case DescriptorType::CombinedImageSampler: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    case DescriptorType::UniformTexelBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    case DescriptorType::StorageTexelBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    }
    return VK_DESCRIPTOR_TYPE_MAX_ENUM;
}

// A binding under construction, with its own sources until the plan is flattened.
struct Draft {
    PlannedBinding binding;
    std::vector<BindingSource> sources;
};

// Builds one BindingPlan across stages. Drafts persist across AddStage calls so later stages can
// merge with earlier ones, while m_uavSources holds only the current stage's UAVs.
class Planner {
public:
    Planner(const RootSignatureDescription& rs, BindingPlan& plan, std::string& error)
        : m_rs(rs), m_plan(plan), m_error(error)
    {
    }

    bool AddStage(const PlanStage& stage)
    {
        const ShaderReflection& reflection = *stage.reflection;
        if (reflection.hasPushConstants)
            return Fail(stage, "declares a push-constant block, which no root parameter can feed");
        // Counters are handled after all other resources, because each one looks up the UAV
        // sources recorded in the first pass.
        m_uavSources.clear();
        for (const Resource& r : reflection.resources)
            if (!r.isCounter && !AddResource(stage, r))
                return false;
        for (const Resource& r : reflection.resources)
            if (r.isCounter && !AddCounter(stage, r))
                return false;
        return true;
    }

    void Finish()
    {
        // Sorted by set and then binding, so each set's bindings are contiguous and ascending in
        // the flattened plan.
        std::sort(m_drafts.begin(), m_drafts.end(), [](const Draft& a, const Draft& b) {
            return a.binding.set != b.binding.set ? a.binding.set < b.binding.set : a.binding.binding < b.binding.binding;
        });
        m_plan.bindings.clear();
        m_plan.sources.clear();
        m_plan.setCount = 0;
        // firstSource indexes the binding's run of sources in plan.sources, one per array element.
        // setCount is the highest set used plus one, so sets 0 and 2 give 3.
        for (Draft& d : m_drafts) {
            d.binding.firstSource = uint32_t(m_plan.sources.size());
            m_plan.sources.insert(m_plan.sources.end(), d.sources.begin(), d.sources.end());
            m_plan.bindings.push_back(d.binding);
            m_plan.setCount = std::max(m_plan.setCount, d.binding.set + 1);
        }
    }

private:
    bool Fail(const PlanStage& stage, const std::string& message)
    {
        m_error = std::string("the ") + StageName(stage.stage) + " " + message;
        return false;
    }

    // RegisterForBinding turns the binding number back into a register class and first register;
    // resources outside the convention, counters, and sets beyond the register-space count are
    // refused. Each array element is resolved on its own, so an array of 3 at t4 needs t4, t5 and
    // t6 each given by exactly one parameter.
    bool AddResource(const PlanStage& stage, const Resource& r)
    {
        RegisterClass c;
        uint32_t firstRegister = 0;
        const std::string name = "\"" + r.name + "\"";
        if (!ShaderBindings::RegisterForBinding(r.binding, c, firstRegister) || c == RegisterClass::Counter ||
            r.set >= ShaderBindings::kRegisterSpaceCount)
            return Fail(stage, name + " is outside the binding convention");
        if (r.arraySize == 0)
            return Fail(stage, name + " is a runtime-sized array; tables must be bounded");
        Draft draft;
        draft.binding.set = r.set;
        draft.binding.binding = r.binding;
        draft.binding.type = VulkanType(r.type);
        draft.binding.count = r.arraySize;
        draft.binding.stages = StageBit(stage.stage);
        draft.binding.dim = r.dim;
        draft.binding.arrayed = r.arrayed;
        draft.binding.multisampled = r.multisampled;
        // Only storage images the shader reads keep their declared format; all others record 0.
        draft.binding.imageFormat = r.type == DescriptorType::StorageImage && r.imageRead ? r.imageFormat : 0;
        draft.binding.depthCompared = r.depthCompared;
        // Uniform block size recorded so that a merge can keep the largest one.
        draft.binding.uniformBytes = r.type == DescriptorType::UniformBuffer ? r.blockSize : 0;
        uint32_t staticCount = 0;
        for (uint32_t e = 0; e < r.arraySize; ++e) {
            const uint32_t reg = firstRegister + e;
            const std::string where = name + " (" + RegisterLetter(c) + std::to_string(reg) + ", space " +
                                      std::to_string(r.set) + ")";
            BindingSource source;
            const uint32_t hits = FindSources(m_rs, stage.stage, c, reg, r.set, source);
            if (hits == 0)
                return Fail(stage, "reads " + where + ", which the root signature does not give it");
            if (hits > 1)
                return Fail(stage, "reads " + where + ", which several root parameters give it");
            if (!Compatible(source.kind, r))
                return Fail(stage, "reads " + where + " as a kind of resource its root parameter cannot hold");
            // For example, a 64-byte shader block fed by 8 root constants (32 bytes) is refused.
            if (source.kind == BindingSourceKind::RootConstants && r.blockSize > source.constantBytes)
                return Fail(stage, "reads " + std::to_string(r.blockSize) + " bytes of " + where + ", but its root " +
                                       "constants hold " + std::to_string(source.constantBytes));
            staticCount += source.kind == BindingSourceKind::StaticSampler;
            draft.sources.push_back(source);
        }
        // An array must come either entirely from static samplers or entirely from tables, because
        // the whole binding either has immutable samplers or does not.
        if (staticCount != 0 && staticCount != r.arraySize)
            return Fail(stage, name + " mixes static samplers with sampler-table entries");
        draft.binding.immutableSamplers = staticCount != 0;
        // Recorded by module binding, so AddCounter can pair a counter with its UAV within this
        // stage.
        m_uavSources.push_back({r.binding, draft.sources});
        return Merge(stage, std::move(draft));
    }

    // A counter binding mirrors its UAV's sources element by element, retagged as counters. The
    // UAV must be found in this stage with the same array size, and every element must come from a
    // descriptor table.
    bool AddCounter(const PlanStage& stage, const Resource& counter)
    {
        const std::vector<BindingSource>* uav = nullptr;
        for (const auto& [binding, sources] : m_uavSources)
            if (binding == counter.pairedBinding)
                uav = &sources;
        if (!uav || uav->size() != counter.arraySize)
            return Fail(stage, "has the counter \"" + counter.name + "\" without a matching UAV");
        Draft draft;
        draft.binding.set = counter.set;
        draft.binding.binding = counter.binding;
        draft.binding.type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        draft.binding.count = counter.arraySize;
        draft.binding.stages = StageBit(stage.stage);
        for (BindingSource s : *uav) {
            if (s.kind != BindingSourceKind::TableDescriptor)
                return Fail(stage, "counts the UAV of \"" + counter.name + "\", but root UAVs have no counter");
            s.kind = BindingSourceKind::TableCounter;
            draft.sources.push_back(s);
        }
        return Merge(stage, std::move(draft));
    }

    // Two stages share a binding when they read the same thing through it;
    // otherwise the later stage's copy moves past the convention's bindings.
    bool Merge(const PlanStage& stage, Draft draft)
    {
        // Drafts with the same type, count, sources, dimension and arrayedness merge by combining
        // stages and depth-compare use and keeping the larger uniform size. Any other clash on the
        // same slot moves the new draft.
        for (Draft& existing : m_drafts) {
            if (existing.binding.set != draft.binding.set || existing.binding.binding != draft.binding.binding)
                continue;
            if (existing.binding.type == draft.binding.type && existing.binding.count == draft.binding.count &&
                existing.sources == draft.sources && existing.binding.dim == draft.binding.dim &&
                existing.binding.arrayed == draft.binding.arrayed) {
                existing.binding.stages |= draft.binding.stages;
                existing.binding.depthCompared |= draft.binding.depthCompared;
                existing.binding.uniformBytes = std::max(existing.binding.uniformBytes, draft.binding.uniformBytes);
                return true;
            }
            // Moved bindings are numbered upward from kBindingLimit within their set, past every
            // convention binding, and each move is recorded so the stage's module can be remapped;
            // two clashes in set 1 go to kBindingLimit and kBindingLimit + 1.
            uint32_t& next = m_nextFree[draft.binding.set];
            if (next == 0)
                next = ShaderBindings::kBindingLimit;
            const SpirvBindingRemap::Slot from{draft.binding.set, draft.binding.binding};
            draft.binding.binding = next++;
            m_plan.moves.push_back({stage.stage, from, {draft.binding.set, draft.binding.binding}});
            // Each slot holds at most one draft, because clashes move to fresh numbers, so the
            // search can stop at the first clash.
            break;
        }
        m_drafts.push_back(std::move(draft));
        return true;
    }

    const RootSignatureDescription& m_rs;
    BindingPlan& m_plan;
    std::string& m_error;
    std::vector<Draft> m_drafts;
    std::map<uint32_t, uint32_t> m_nextFree; // per set
    std::vector<std::pair<uint32_t, std::vector<BindingSource>>> m_uavSources; // this stage's, by module binding
};

// WRAP and any unknown mode become REPEAT.
VkSamplerAddressMode AddressMode(D3D12_TEXTURE_ADDRESS_MODE mode)
{
    switch (mode) {
    case D3D12_TEXTURE_ADDRESS_MODE_MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case D3D12_TEXTURE_ADDRESS_MODE_CLAMP: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case D3D12_TEXTURE_ADDRESS_MODE_BORDER: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE: return VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE;
    default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

// Vulkan offers three fixed border colours; the nearest one stands in for the rest.
VkBorderColor BorderColor(const FLOAT color[4])
{
    // Examples: (0.5, 0.5, 0.5, 1) becomes opaque black, any alpha other than exactly 1 becomes
    // transparent black, and white needs red exactly 1.
    if (color[3] != 1.0f)
        return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    return color[0] == 1.0f ? VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE : VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
}

// Messages go to stderr only; callers still return their HRESULT.
void Report(const char* call, const std::string& reason)
{
    std::fprintf(stderr, "D3D12 %s: %s\n", call, reason.c_str());
}

} // namespace

// MAX_ENUM marks an unknown function; TranslateSampler refuses it for comparison samplers.
VkCompareOp CompareOp(D3D12_COMPARISON_FUNC func)
{
    switch (func) {
    case D3D12_COMPARISON_FUNC_NEVER: return VK_COMPARE_OP_NEVER;
    case D3D12_COMPARISON_FUNC_LESS: return VK_COMPARE_OP_LESS;
    case D3D12_COMPARISON_FUNC_EQUAL: return VK_COMPARE_OP_EQUAL;
    case D3D12_COMPARISON_FUNC_LESS_EQUAL: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case D3D12_COMPARISON_FUNC_GREATER: return VK_COMPARE_OP_GREATER;
    case D3D12_COMPARISON_FUNC_NOT_EQUAL: return VK_COMPARE_OP_NOT_EQUAL;
    case D3D12_COMPARISON_FUNC_GREATER_EQUAL: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case D3D12_COMPARISON_FUNC_ALWAYS: return VK_COMPARE_OP_ALWAYS;
    default: return VK_COMPARE_OP_MAX_ENUM;
    }
}

// plan is reset first. On failure it may be left partly filled, with moves already recorded, and
// error holds the message.
HRESULT PlanBindings(const RootSignatureDescription& rootSignature, std::span<const PlanStage> stages,
                     BindingPlan& plan, std::string& error)
{
    plan = BindingPlan{};
    Planner planner(rootSignature, plan, error);
    for (const PlanStage& stage : stages)
        if (!planner.AddStage(stage))
            return E_INVALIDARG;
    planner.Finish();
    return S_OK;
}

// CORVADEL_MAX_ANISOTROPY=<n> caps the anisotropy of the anisotropic samplers
// at n (1 filters them trilinearly; point and bilinear ones are untouched). lavapipe filters anisotropically about ten times
// slower than trilinearly, which long headless runs of the whole demo cannot
// afford; 0 when unset.
float AnisotropyCap()
{
    // Read once per process. A non-numeric value parses as 0 and is raised to 1, so any set value
    // caps the anisotropy.
    static const float cap = [] {
        const char* value = std::getenv("CORVADEL_MAX_ANISOTROPY");
        return value ? std::max(1.0f, float(std::atoi(value))) : 0.0f;
    }();
    return cap;
}

// Fills info and, for minimum or maximum reduction, chains `reduction` into info.pNext, so both
// outputs must outlive the vkCreateSampler call. Anisotropic filtering forces linear min, mag and
// mip. Returns false only for a comparison sampler whose comparison function is unknown.
bool TranslateSampler(const D3D12_SAMPLER_DESC& desc, const VkPhysicalDeviceLimits& limits, float anisotropyCap,
                      VkSamplerCreateInfo& info, VkSamplerReductionModeCreateInfo& reduction)
{
    const uint32_t filter = uint32_t(desc.Filter);
    info = VkSamplerCreateInfo{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    reduction = VkSamplerReductionModeCreateInfo{VK_STRUCTURE_TYPE_SAMPLER_REDUCTION_MODE_CREATE_INFO};
    const bool anisotropic = filter & kFilterAnisotropic;
    info.magFilter = anisotropic || (filter & kFilterMagLinear) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = anisotropic || (filter & kFilterMinLinear) ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = anisotropic || (filter & kFilterMipLinear) ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                 : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = AddressMode(desc.AddressU);
    info.addressModeV = AddressMode(desc.AddressV);
    info.addressModeW = AddressMode(desc.AddressW);
    // Clamped to the device's limit: a bias of 20 with a limit of 15 becomes 15.
    info.mipLodBias = std::clamp(desc.MipLODBias, -limits.maxSamplerLodBias, limits.maxSamplerLodBias);
    // MaxAnisotropy 16 with a device limit of 16 and a cap of 4 gives 4; with a cap of 1 it gives
    // 1, anisotropy stays off, and the forced linear filters make the sampler trilinear.
    if (anisotropic && desc.MaxAnisotropy > 1) {
        info.maxAnisotropy = std::min(float(desc.MaxAnisotropy), limits.maxSamplerAnisotropy);
        if (anisotropyCap > 0.0f)
            info.maxAnisotropy = std::min(info.maxAnisotropy, anisotropyCap);
        info.anisotropyEnable = info.maxAnisotropy > 1.0f ? VK_TRUE : VK_FALSE;
    }
    switch ((filter >> kFilterReductionShift) & 3) {
    case kReductionComparison:
        info.compareEnable = VK_TRUE;
        info.compareOp = CompareOp(desc.ComparisonFunc);
        if (info.compareOp == VK_COMPARE_OP_MAX_ENUM)
            return false;
        break;
    case kReductionMinimum:
        reduction.reductionMode = VK_SAMPLER_REDUCTION_MODE_MIN;
        info.pNext = &reduction;
        break;
    case kReductionMaximum:
        reduction.reductionMode = VK_SAMPLER_REDUCTION_MODE_MAX;
        info.pNext = &reduction;
        break;
    default: break;
    }
    // maxLod is never below minLod, as Vulkan requires.
    info.minLod = desc.MinLOD;
    info.maxLod = std::max(desc.MinLOD, desc.MaxLOD);
    info.borderColor = BorderColor(desc.BorderColor);
    return true;
}

// Static samplers carry an enum border colour; converting it to RGBA lets BorderColor map it back.
// Transparent black stays all zeros, opaque white becomes all ones, and any other value becomes
// opaque black.
D3D12_SAMPLER_DESC SamplerDescOf(const D3D12_STATIC_SAMPLER_DESC& s)
{
    D3D12_SAMPLER_DESC desc{s.Filter, s.AddressU, s.AddressV, s.AddressW, s.MipLODBias, s.MaxAnisotropy,
                            s.ComparisonFunc, {0.0f, 0.0f, 0.0f, 0.0f}, s.MinLOD, s.MaxLOD};
    if (s.BorderColor != D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK)
        desc.BorderColor[3] = 1.0f;
    if (s.BorderColor == D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE)
        desc.BorderColor[0] = desc.BorderColor[1] = desc.BorderColor[2] = 1.0f;
    return desc;
}

// out is cleared first, so a failure never leaves a stale pointer, and parse errors are printed.
// Static samplers are created in blob order, so m_staticSamplers[i] matches
// description.staticSamplers[i], the index a static-sampler source records. Samplers created
// before a failure are handed to Dispose by the destructor.
HRESULT RootSignature::Create(Device* device, const void* blob, size_t size, RootSignature** out)
{
    *out = nullptr;
    if (!blob || size == 0)
        return E_INVALIDARG;
    RootSignature* signature = new RootSignature(device);
    std::string error;
    HRESULT hr = ParseRootSignatureBlob(blob, size, signature->m_description, error);
    if (FAILED(hr)) {
        Report("CreateRootSignature", error);
        signature->Release();
        return hr;
    }
    for (const D3D12_STATIC_SAMPLER_DESC& s : signature->m_description.staticSamplers) {
        VkSamplerCreateInfo info;
        VkSamplerReductionModeCreateInfo reduction;
        VkSampler sampler = VK_NULL_HANDLE;
        if (!TranslateSampler(SamplerDescOf(s), device->Properties().limits, AnisotropyCap(), info, reduction)) {
            signature->Release();
            return E_INVALIDARG;
        }
        if (vkCreateSampler(device->Vk(), &info, nullptr, &sampler) != VK_SUCCESS) {
            signature->Release();
            return E_OUTOFMEMORY;
        }
        signature->m_staticSamplers.push_back(sampler);
    }
    *out = signature;
    return S_OK;
}

RootSignature::~RootSignature()
{
    // Immutable samplers of set layouts that queued work may still use.
    for (VkSampler sampler : m_staticSamplers)
        m_device->Scheduler().Dispose(VK_OBJECT_TYPE_SAMPLER, sampler);
}

void RootSignature::OnNameChanged()
{
    for (VkSampler sampler : m_staticSamplers)
        m_device->SetDebugName(VK_OBJECT_TYPE_SAMPLER, uint64_t(sampler), Name());
}

} // namespace platform::d3d12

namespace platform {

// With a null out, the root signature is still fully built and checked, then released, and S_FALSE
// is returned. Otherwise QueryInterface adds the caller's reference and the creation reference is
// dropped.
HRESULT CreateRootSignatureObject(d3d12::Device* device, const void* blob, SIZE_T size, REFIID riid, void** out)
{
    if (out)
        *out = nullptr;
    d3d12::RootSignature* signature = nullptr;
    HRESULT hr = d3d12::RootSignature::Create(device, blob, size, &signature);
    if (FAILED(hr))
        return hr;
    if (!out) {
        signature->Release();
        return S_FALSE;
    }
    hr = signature->QueryInterface(riid, out);
    signature->Release();
    return hr;
}

} // namespace platform
