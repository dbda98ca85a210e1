// ID3D12RootSignature over Vulkan, and the plan that turns a root signature
// plus the shaders of one pipeline into descriptor-set layouts.
//
// A root signature alone cannot become Vulkan set layouts: an SRV range does
// not say whether t3 is a texture, a typed buffer or a structured buffer, and
// a range may cover registers no shader reads. So the root signature keeps
// its parsed description and its static samplers (as VkSamplers), and every
// pipeline asks PlanBindings for the bindings its shaders actually use, with
// the descriptor type taken from the shader and the source (which root
// parameter, which descriptor of a table) taken from the root signature.
//
// How each root parameter reaches the shader (register space N = set N,
// binding numbers from ShaderBindings.h):
// - table ranges: one descriptor per register the shaders read, written from
//   the table's CPU records when the draw or dispatch is recorded;
// - 32-bit constants: a UNIFORM_BUFFER of 4 x Num32BitValues bytes, written
//   by the command list into per-list transient memory, so HLSL cbuffer
//   packing holds unchanged;
// - root CBVs: a UNIFORM_BUFFER at the parameter's GPU address;
// - root SRVs and UAVs: a STORAGE_BUFFER at the parameter's GPU address;
// - static samplers: immutable samplers in the set layout, never written;
// - a UAV's counter: a STORAGE_BUFFER over the table record's counter.
#pragma once
#include "d3d12/DeviceChild.h"
#include "d3d12/RootSignatureBlob.h"
#include "d3d12/shader/SpirvBindingRemap.h"
#include "d3d12/shader/SpirvReflection.h"

#include <vulkan/vulkan.h>

#include <span>
#include <string>
#include <vector>

namespace platform::d3d12 {

// Where one descriptor of a pipeline binding gets its contents.
enum class BindingSourceKind : uint32_t {
    TableDescriptor, // record `offset` of the table bound to root parameter `parameter`
    TableCounter,    // the counter of that record's UAV
    RootConstants,   // the constants of root parameter `parameter` (`constantBytes` bytes)
    RootCbv,         // GPU address of root parameter `parameter`
    RootSrv,
    RootUav,
    StaticSampler,   // static sampler `offset`; immutable, nothing to write
};

struct BindingSource {
    BindingSourceKind kind = BindingSourceKind::TableDescriptor;
    uint32_t parameter = 0;
    uint32_t offset = 0;
    uint32_t constantBytes = 0;
    bool operator==(const BindingSource&) const = default;
};

// One VkDescriptorSetLayoutBinding of a pipeline, with the sources of its
// `count` array elements at sources[firstSource ..].
struct PlannedBinding {
    uint32_t set = 0;
    uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
    uint32_t count = 1;
    VkShaderStageFlags stages = 0;
    uint32_t firstSource = 0;
    bool immutableSamplers = false;
    // What a view bound here must look like (images and texel buffers).
    SpirvReflection::ImageDim dim = SpirvReflection::ImageDim::None;
    bool arrayed = false;
    bool multisampled = false;
    uint32_t imageFormat = 0; // SPIR-V ImageFormat a read storage image was declared with; 0 = any
    bool depthCompared = false; // sampled with a comparison: views must have a comparable format
    uint32_t uniformBytes = 0;  // uniform buffers: the largest block a stage declares here
};

// A stage whose binding had to move: one register seen by two root
// parameters of different visibility lands at the same set and binding in
// both stages' modules, so one stage's copy is moved to a free binding.
struct BindingMove {
    SpirvReflection::ShaderStage stage;
    SpirvBindingRemap::Slot from;
    SpirvBindingRemap::Slot to;
};

struct BindingPlan {
    std::vector<PlannedBinding> bindings; // sorted by set, then binding
    std::vector<BindingSource> sources;
    std::vector<BindingMove> moves;
    uint32_t setCount = 0; // highest set used + 1
};

struct PlanStage {
    SpirvReflection::ShaderStage stage;
    const SpirvReflection::ShaderReflection* reflection;
};

// Matches every descriptor the stages use with the root parameter or static
// sampler that covers it for that stage. E_INVALIDARG with a reason when a
// register is not covered, is covered by an incompatible kind of parameter,
// or the shader asks for what a root signature cannot feed (push constants,
// runtime-sized arrays, cbuffers larger than their root constants).
HRESULT PlanBindings(const RootSignatureDescription& rootSignature, std::span<const PlanStage> stages,
                     BindingPlan& plan, std::string& error);

// D3D12 sampler description to Vulkan; `reduction` is chained when needed.
// An anisotropyCap above 0 caps the anisotropy (1 filters trilinearly); the
// device passes AnisotropyCap(). False for descriptions Vulkan cannot express
// on this device.
bool TranslateSampler(const D3D12_SAMPLER_DESC& desc, const VkPhysicalDeviceLimits& limits, float anisotropyCap,
                      VkSamplerCreateInfo& info, VkSamplerReductionModeCreateInfo& reduction);
// The cap CORVADEL_MAX_ANISOTROPY=<n> sets, read once; 0 when unset.
float AnisotropyCap();
D3D12_SAMPLER_DESC SamplerDescOf(const D3D12_STATIC_SAMPLER_DESC& desc);
// VK_COMPARE_OP_MAX_ENUM for values outside D3D12_COMPARISON_FUNC.
VkCompareOp CompareOp(D3D12_COMPARISON_FUNC func);

class RootSignature final : public DeviceChild<ID3D12RootSignature, ID3D12Object, ID3D12DeviceChild> {
public:
    static HRESULT Create(Device* device, const void* blob, size_t size, RootSignature** out);
    ~RootSignature() override;

    const RootSignatureDescription& Description() const { return m_description; }
    // One per static sampler, in description order.
    const std::vector<VkSampler>& StaticSamplers() const { return m_staticSamplers; }

private:
    explicit RootSignature(Device* device) : DeviceChild(device) {}
    void OnNameChanged() override;

    RootSignatureDescription m_description;
    std::vector<VkSampler> m_staticSamplers;
};

inline RootSignature* ToRootSignature(ID3D12RootSignature* signature)
{
    return static_cast<RootSignature*>(signature);
}

} // namespace platform::d3d12
