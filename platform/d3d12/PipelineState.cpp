/*
 * Turns D3D12 graphics and compute pipeline descriptions into Vulkan pipelines. SPIR-V shaders are
 * loaded and reflected, and the fixed-function state is checked and translated step by step into a
 * GraphicsBuild. Pixel-shader input locations are rewritten to the vertex shader's by semantic.
 * PlanShaders then matches shader descriptors with the root signature and remaps their bindings.
 * Finally a PipelineState gets its set and pipeline layouts, and shader modules exist only during
 * the vkCreate*Pipelines call. Each step returns an Outcome whose HRESULT is E_INVALIDARG or
 * E_NOTIMPL, with the reason in a string that CreateAndHand prints.
 */
#include "d3d12/PipelineState.h"

#include "d3d12/Device.h"
#include "d3d12/Formats.h"
#include "d3d12/PipelineFactory.h"
#include "d3d12/shader/SpirvModule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>

namespace platform::d3d12 {
namespace {

using SpirvReflection::ComponentType;
using SpirvReflection::ShaderReflection;
using SpirvReflection::ShaderStage;
using SpirvReflection::StageVariable;

constexpr uint32_t kMaxInputSlots = D3D12_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;   // 32
constexpr uint32_t kMaxInputElements = D3D12_IA_VERTEX_INPUT_STRUCTURE_ELEMENT_COUNT; // 32
constexpr uint32_t kColorTargetSlots = D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT;    // 8
// Every stage is created with this entry-point name.
constexpr const char* kEntryPoint = "main";
// SPIR-V opcode numbers used only by WithoutHlslDecorations.
constexpr uint32_t kOpExtension = 10;
constexpr uint32_t kOpMemberDecorateString = 5633;

// Failures carry their HRESULT and a reason; success is the default.
struct Outcome {
    // Failed uses FAILED, so an S_FALSE outcome would count as success.
    HRESULT hr = S_OK;
    bool Failed() const { return FAILED(hr); }
};

// The reason replaces anything already in `error`.
Outcome Invalid(std::string& error, std::string reason)
{
    error = std::move(reason);
    return {E_INVALIDARG};
}

Outcome Unsupported(std::string& error, std::string reason)
{
    error = std::move(reason);
    return {E_NOTIMPL};
}

struct Shader {
    std::vector<uint32_t> words;
    ShaderReflection reflection;
};

const char* StageName(ShaderStage stage)
{
    return stage == ShaderStage::Vertex ? "vertex shader" : stage == ShaderStage::Pixel ? "pixel shader"
                                                                                        : "compute shader";
}

bool HasBytecode(const D3D12_SHADER_BYTECODE& code) { return code.pShaderBytecode && code.BytecodeLength; }

// The bytes are copied into a word vector because later steps (LinkStages, DropUnboundOutputs,
// ApplyMoves) rewrite the shader in place.
Outcome LoadShader(const D3D12_SHADER_BYTECODE& code, ShaderStage stage, Shader& out, std::string& error)
{
    const std::string what = StageName(stage);
    if (!HasBytecode(code))
        return Invalid(error, "no " + what);
    // The length is checked before words[0] is read. For example, a 10-byte blob fails the
    // multiple-of-4 test.
    if (code.BytecodeLength % 4 || code.BytecodeLength < 4 * Spirv::kHeaderWords)
        return Invalid(error, "the " + what + " is not a SPIR-V module");
    out.words.resize(code.BytecodeLength / 4);
    std::memcpy(out.words.data(), code.pShaderBytecode, code.BytecodeLength);
    if (out.words[0] != Spirv::kMagic)
        return Invalid(error, "the " + what + " is not a SPIR-V module");
    std::string reason;
    if (!SpirvReflection::Reflect(out.words, out.reflection, reason))
        return Invalid(error, "the " + what + " is malformed: " + reason);
    // The stage comes from the module itself, so a pixel shader passed as VS is refused.
    if (out.reflection.stage != stage)
        return Invalid(error, "the " + what + " slot holds a shader of another stage");
    return {};
}

// ---------------------------------------------------------------- formats

bool IsUintFormat(DXGI_FORMAT f)
{
    // UNORM, SNORM, FLOAT and every format listed in neither switch count as Float in
    // ComponentTypeOf.
    switch (f) {
    case DXGI_FORMAT_R32G32B32A32_UINT: case DXGI_FORMAT_R32G32B32_UINT: case DXGI_FORMAT_R16G16B16A16_UINT:
    case DXGI_FORMAT_R32G32_UINT: case DXGI_FORMAT_R10G10B10A2_UINT: case DXGI_FORMAT_R8G8B8A8_UINT:
    case DXGI_FORMAT_R16G16_UINT: case DXGI_FORMAT_R32_UINT: case DXGI_FORMAT_R8G8_UINT: case DXGI_FORMAT_R16_UINT:
    case DXGI_FORMAT_R8_UINT: return true;
    default: return false;
    }
}

bool IsSintFormat(DXGI_FORMAT f)
{
    switch (f) {
    case DXGI_FORMAT_R32G32B32A32_SINT: case DXGI_FORMAT_R32G32B32_SINT: case DXGI_FORMAT_R16G16B16A16_SINT:
    case DXGI_FORMAT_R32G32_SINT: case DXGI_FORMAT_R8G8B8A8_SINT: case DXGI_FORMAT_R16G16_SINT:
    case DXGI_FORMAT_R32_SINT: case DXGI_FORMAT_R8G8_SINT: case DXGI_FORMAT_R16_SINT: case DXGI_FORMAT_R8_SINT:
        return true;
    default: return false;
    }
}

// For example, R8G8B8A8_UNORM gives Float, R16_UINT gives Uint and R16_SINT gives Sint.
ComponentType ComponentTypeOf(DXGI_FORMAT f)
{
    return IsUintFormat(f) ? ComponentType::Uint : IsSintFormat(f) ? ComponentType::Sint : ComponentType::Float;
}

// The buffer features of the format come straight from the physical device and decide whether it
// can feed a vertex attribute.
VkFormatFeatureFlags BufferFeatures(Device* device, VkFormat format)
{
    VkFormatProperties props{};
    vkGetPhysicalDeviceFormatProperties(device->Physical(), format, &props);
    return props.bufferFeatures;
}

// ---------------------------------------------------------------- fixed-function states

bool ToBlendFactor(D3D12_BLEND blend, bool alpha, VkBlendFactor& out)
{
    // These factors are valid for both the colour and alpha channels.
    switch (blend) {
    case D3D12_BLEND_ZERO: out = VK_BLEND_FACTOR_ZERO; return true;
    case D3D12_BLEND_ONE: out = VK_BLEND_FACTOR_ONE; return true;
    case D3D12_BLEND_SRC_ALPHA: out = VK_BLEND_FACTOR_SRC_ALPHA; return true;
    case D3D12_BLEND_INV_SRC_ALPHA: out = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA; return true;
    case D3D12_BLEND_DEST_ALPHA: out = VK_BLEND_FACTOR_DST_ALPHA; return true;
    case D3D12_BLEND_INV_DEST_ALPHA: out = VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA; return true;
    case D3D12_BLEND_SRC_ALPHA_SAT: out = VK_BLEND_FACTOR_SRC_ALPHA_SATURATE; return true;
    case D3D12_BLEND_BLEND_FACTOR: out = VK_BLEND_FACTOR_CONSTANT_COLOR; return true;
    case D3D12_BLEND_INV_BLEND_FACTOR: out = VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR; return true;
    case D3D12_BLEND_SRC1_ALPHA: out = VK_BLEND_FACTOR_SRC1_ALPHA; return true;
    case D3D12_BLEND_INV_SRC1_ALPHA: out = VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA; return true;
    case D3D12_BLEND_ALPHA_FACTOR: out = VK_BLEND_FACTOR_CONSTANT_ALPHA; return true;
    case D3D12_BLEND_INV_ALPHA_FACTOR: out = VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA; return true;
    default: break;
    }
    // D3D12 refuses colour factors for the alpha channel.
    if (alpha)
        return false;
    // Only colour channels reach here. For example, SRC_COLOR with alpha set returns false, which
    // becomes "invalid blend factor".
    switch (blend) {
    case D3D12_BLEND_SRC_COLOR: out = VK_BLEND_FACTOR_SRC_COLOR; return true;
    case D3D12_BLEND_INV_SRC_COLOR: out = VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR; return true;
    case D3D12_BLEND_DEST_COLOR: out = VK_BLEND_FACTOR_DST_COLOR; return true;
    case D3D12_BLEND_INV_DEST_COLOR: out = VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR; return true;
    case D3D12_BLEND_SRC1_COLOR: out = VK_BLEND_FACTOR_SRC1_COLOR; return true;
    case D3D12_BLEND_INV_SRC1_COLOR: out = VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR; return true;
    default: return false;
    }
}

bool IsDualSource(D3D12_BLEND b)
{
    return b == D3D12_BLEND_SRC1_COLOR || b == D3D12_BLEND_INV_SRC1_COLOR || b == D3D12_BLEND_SRC1_ALPHA ||
           b == D3D12_BLEND_INV_SRC1_ALPHA;
}

bool ToBlendOp(D3D12_BLEND_OP op, VkBlendOp& out)
{
    switch (op) {
    case D3D12_BLEND_OP_ADD: out = VK_BLEND_OP_ADD; return true;
    case D3D12_BLEND_OP_SUBTRACT: out = VK_BLEND_OP_SUBTRACT; return true;
    case D3D12_BLEND_OP_REV_SUBTRACT: out = VK_BLEND_OP_REVERSE_SUBTRACT; return true;
    case D3D12_BLEND_OP_MIN: out = VK_BLEND_OP_MIN; return true;
    case D3D12_BLEND_OP_MAX: out = VK_BLEND_OP_MAX; return true;
    default: return false;
    }
}

bool ToLogicOp(D3D12_LOGIC_OP op, VkLogicOp& out)
{
    // Indexed by the D3D12 enum value, because Vulkan numbers its logic ops in another order. The
    // static_assert pins the last entry to 15.
    static constexpr VkLogicOp kOps[] = {
        VK_LOGIC_OP_CLEAR,       VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY,       VK_LOGIC_OP_COPY_INVERTED,
        VK_LOGIC_OP_NO_OP,       VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_AND,        VK_LOGIC_OP_NAND,
        VK_LOGIC_OP_OR,          VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,        VK_LOGIC_OP_EQUIVALENT,
        VK_LOGIC_OP_AND_REVERSE, VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE, VK_LOGIC_OP_OR_INVERTED,
    };
    static_assert(D3D12_LOGIC_OP_OR_INVERTED == 15, "D3D12_LOGIC_OP order");
    // The unsigned cast makes any negative enum value large, so it fails this test too.
    if (uint32_t(op) >= std::size(kOps))
        return false;
    out = kOps[op];
    return true;
}

bool ToStencilOp(D3D12_STENCIL_OP op, VkStencilOp& out)
{
    switch (op) {
    case D3D12_STENCIL_OP_KEEP: out = VK_STENCIL_OP_KEEP; return true;
    case D3D12_STENCIL_OP_ZERO: out = VK_STENCIL_OP_ZERO; return true;
    case D3D12_STENCIL_OP_REPLACE: out = VK_STENCIL_OP_REPLACE; return true;
    case D3D12_STENCIL_OP_INCR_SAT: out = VK_STENCIL_OP_INCREMENT_AND_CLAMP; return true;
    case D3D12_STENCIL_OP_DECR_SAT: out = VK_STENCIL_OP_DECREMENT_AND_CLAMP; return true;
    case D3D12_STENCIL_OP_INVERT: out = VK_STENCIL_OP_INVERT; return true;
    case D3D12_STENCIL_OP_INCR: out = VK_STENCIL_OP_INCREMENT_AND_WRAP; return true;
    case D3D12_STENCIL_OP_DECR: out = VK_STENCIL_OP_DECREMENT_AND_WRAP; return true;
    default: return false;
    }
}

// Vulkan state filled by the translators and pointed to by the final create info. It lives on
// CreateGraphics's stack, which the pipeline-creation lambda captures by reference.
// rendering.pColorAttachmentFormats points at colorFormats, and multisample.pSampleMask points at
// sampleMask.
struct GraphicsBuild {
    VkPipelineColorBlendAttachmentState attachments[kColorTargetSlots] = {};
    VkFormat colorFormats[kColorTargetSlots] = {};
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    std::vector<VkVertexInputBindingDescription> vertexBindings;
    std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    // One mask word is enough because sample counts above 32 are rejected.
    VkSampleMask sampleMask = 0;
};

struct DeviceCaps {
    VkPhysicalDeviceFeatures features{};
    // Points into the device's properties, so it is valid only while the device is.
    const VkPhysicalDeviceLimits* limits = nullptr;
};

DeviceCaps CapsOf(Device* device)
{
    DeviceCaps caps;
    vkGetPhysicalDeviceFeatures(device->Physical(), &caps.features);
    caps.limits = &device->Properties().limits;
    return caps;
}

Outcome TranslateRenderTargets(Device* device, const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, const DeviceCaps& caps,
                               GraphicsBuild& b, std::string& error)
{
    if (desc.NumRenderTargets > kColorTargetSlots)
        return Invalid(error, "more than 8 render targets");
    for (uint32_t i = 0; i < kColorTargetSlots; ++i) {
        const DXGI_FORMAT f = desc.RTVFormats[i];
        b.colorFormats[i] = VK_FORMAT_UNDEFINED;
        // Slots past NumRenderTargets must be UNKNOWN. An UNKNOWN slot inside the count stays
        // VK_FORMAT_UNDEFINED, an attachment hole.
        if (i >= desc.NumRenderTargets) {
            if (f != DXGI_FORMAT_UNKNOWN)
                return Invalid(error, "render-target format " + std::to_string(i) + " is set past NumRenderTargets");
            continue;
        }
        if (f == DXGI_FORMAT_UNKNOWN)
            continue;
        const FormatInfo* info = GetFormatInfo(f);
        // A format is refused if it is typeless, depth or without colour-attachment support on
        // this device.
        if (!info || info->typeless || IsDepthFormat(info->vk) ||
            !(device->FormatFeatures(info->vk) & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
            return Invalid(error, "render-target format " + std::to_string(i) + " cannot be rendered to");
        b.colorFormats[i] = info->vk;
    }
    // The count includes holes, matching the blend attachment count.
    b.rendering.colorAttachmentCount = desc.NumRenderTargets;
    b.rendering.pColorAttachmentFormats = b.colorFormats;

    if (desc.DSVFormat != DXGI_FORMAT_UNKNOWN) {
        const FormatInfo* info = GetFormatInfo(desc.DSVFormat);
        if (!info || info->typeless || !IsDepthFormat(info->vk) ||
            !(device->FormatFeatures(info->vk) & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
            return Invalid(error, "the depth-stencil format is not a depth format");
        b.rendering.depthAttachmentFormat = info->vk;
        // The stencil attachment format is set only for formats that carry stencil.
        b.rendering.stencilAttachmentFormat = HasStencil(info->vk) ? info->vk : VK_FORMAT_UNDEFINED;
    }

    const uint32_t count = desc.SampleDesc.Count;
    // The count must be a power of two from 1 to 32. For example, 6 fails because 6 & 5 = 4.
    if (count == 0 || count > 32 || (count & (count - 1)))
        return Invalid(error, "sample count " + std::to_string(count));
    if (desc.SampleDesc.Quality != 0)
        return Invalid(error, "only sample quality 0 is offered");
    // The mask starts from the no-attachment counts and narrows for each kind of attachment
    // present. Vulkan's sample-count bits equal the counts, so `supported & count` tests count 4
    // against VK_SAMPLE_COUNT_4_BIT directly.
    VkSampleCountFlags supported = caps.limits->framebufferNoAttachmentsSampleCounts;
    if (desc.NumRenderTargets)
        supported &= caps.limits->framebufferColorSampleCounts;
    if (desc.DSVFormat != DXGI_FORMAT_UNKNOWN)
        supported &= caps.limits->framebufferDepthSampleCounts;
    if (!(supported & count))
        return Invalid(error, "sample count " + std::to_string(count) + " is not supported");
    b.multisample.rasterizationSamples = VkSampleCountFlagBits(count);
    b.sampleMask = desc.SampleMask;
    b.multisample.pSampleMask = &b.sampleMask;
    b.multisample.alphaToCoverageEnable = desc.BlendState.AlphaToCoverageEnable ? VK_TRUE : VK_FALSE;
    return {};
}

Outcome TranslateBlend(Device* device, const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, const DeviceCaps& caps,
                       GraphicsBuild& b, std::string& error)
{
    const D3D12_BLEND_DESC& blend = desc.BlendState;
    bool logic = false;
    D3D12_LOGIC_OP logicOp = D3D12_LOGIC_OP_NOOP;
    for (uint32_t i = 0; i < desc.NumRenderTargets; ++i) {
        // Without IndependentBlendEnable, every target uses RenderTarget[0].
        const D3D12_RENDER_TARGET_BLEND_DESC& rt = blend.RenderTarget[blend.IndependentBlendEnable ? i : 0];
        VkPipelineColorBlendAttachmentState& out = b.attachments[i];
        const std::string where = "render target " + std::to_string(i);
        // Only the four channel bits may be set.
        if (rt.RenderTargetWriteMask & ~D3D12_COLOR_WRITE_ENABLE_ALL)
            return Invalid(error, where + ": unknown write-mask bits");
        const bool attached = b.colorFormats[i] != VK_FORMAT_UNDEFINED;
        // D3D12 and Vulkan agree on the channel bits; a slot without a format writes nothing.
        out.colorWriteMask = attached ? rt.RenderTargetWriteMask : 0;
        if (rt.BlendEnable && rt.LogicOpEnable)
            return Invalid(error, where + ": blending and a logic operation at once");
        if (rt.BlendEnable) {
            if (!ToBlendFactor(rt.SrcBlend, false, out.srcColorBlendFactor) ||
                !ToBlendFactor(rt.DestBlend, false, out.dstColorBlendFactor) ||
                !ToBlendFactor(rt.SrcBlendAlpha, true, out.srcAlphaBlendFactor) ||
                !ToBlendFactor(rt.DestBlendAlpha, true, out.dstAlphaBlendFactor) ||
                !ToBlendOp(rt.BlendOp, out.colorBlendOp) || !ToBlendOp(rt.BlendOpAlpha, out.alphaBlendOp))
                return Invalid(error, where + ": invalid blend factor or operation");
            // Any factor reading the second pixel-shader output makes the target dual-source.
            const bool dual = IsDualSource(rt.SrcBlend) || IsDualSource(rt.DestBlend) ||
                              IsDualSource(rt.SrcBlendAlpha) || IsDualSource(rt.DestBlendAlpha);
            // The same message covers a device without the dualSrcBlend feature.
            if (dual && (i > 0 || !caps.features.dualSrcBlend))
                return Invalid(error, where + ": dual-source blending works on render target 0 only");
            // The blend capability is checked only for slots with a format. Holes keep blending
            // off and write nothing.
            if (attached && !(device->FormatFeatures(b.colorFormats[i]) & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
                return Invalid(error, where + ": its format cannot be blended");
            out.blendEnable = attached ? VK_TRUE : VK_FALSE;
        }
        if (rt.LogicOpEnable) {
            // ToLogicOp writes straight into b.blend.logicOp, because Vulkan has one logic op
            // shared by all attachments.
            if (!ToLogicOp(rt.LogicOp, b.blend.logicOp))
                return Invalid(error, where + ": invalid logic operation");
            // For example, XOR on target 0 and AND on target 1 returns E_NOTIMPL.
            if (logic && rt.LogicOp != logicOp)
                return Unsupported(error, "different logic operations per render target");
            if (!caps.features.logicOp)
                return Unsupported(error, "logic operations");
            logic = true;
            logicOp = rt.LogicOp;
        }
    }
    b.blend.logicOpEnable = logic ? VK_TRUE : VK_FALSE;
    // Matches rendering.colorAttachmentCount, holes included.
    b.blend.attachmentCount = desc.NumRenderTargets;
    b.blend.pAttachments = b.attachments;
    return {};
}

Outcome TranslateRasterizer(Device* device, const D3D12_RASTERIZER_DESC& r, const DeviceCaps& caps,
                            GraphicsBuild& b, std::string& error)
{
    VkPipelineRasterizationStateCreateInfo& out = b.raster;
    // Wireframe needs the fillModeNonSolid feature; other values are invalid.
    switch (r.FillMode) {
    case D3D12_FILL_MODE_SOLID: out.polygonMode = VK_POLYGON_MODE_FILL; break;
    case D3D12_FILL_MODE_WIREFRAME:
        if (!caps.features.fillModeNonSolid)
            return Unsupported(error, "wireframe fill");
        out.polygonMode = VK_POLYGON_MODE_LINE;
        break;
    default: return Invalid(error, "invalid fill mode");
    }
    switch (r.CullMode) {
    case D3D12_CULL_MODE_NONE: out.cullMode = VK_CULL_MODE_NONE; break;
    case D3D12_CULL_MODE_FRONT: out.cullMode = VK_CULL_MODE_FRONT_BIT; break;
    case D3D12_CULL_MODE_BACK: out.cullMode = VK_CULL_MODE_BACK_BIT; break;
    default: return Invalid(error, "invalid cull mode");
    }
    // Viewports are flipped by the command list, which keeps D3D12's winding (PipelineState.h).
    out.frontFace = r.FrontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
    // D3D12's constant unit is one step of a fixed-point depth format;
    // Vulkan's is the device's own (DepthBiasUnits.h). Needs the depth
    // format, so render targets are translated first.
    out.depthBiasEnable = r.DepthBias != 0 || r.SlopeScaledDepthBias != 0.0f;
    // TranslateRenderTargets has already set this. Without a depth buffer or with a zero
    // DepthBias, the scale stays 1.
    const VkFormat depthFormat = b.rendering.depthAttachmentFormat;
    const float unit = r.DepthBias != 0 && depthFormat != VK_FORMAT_UNDEFINED ? device->DepthBiasScale(depthFormat) : 1.0f;
    // For example, DepthBias 100 with a device scale s gives a constant factor of 100 × s. The
    // slope factor and clamp pass through unchanged.
    out.depthBiasConstantFactor = float(r.DepthBias) * unit;
    out.depthBiasSlopeFactor = r.SlopeScaledDepthBias;
    out.depthBiasClamp = r.DepthBiasClamp;
    // The feature is needed only for a nonzero clamp.
    if (r.DepthBiasClamp != 0.0f && !caps.features.depthBiasClamp)
        return Unsupported(error, "depth-bias clamp");
    // Without depth clip, D3D12 still clamps depth to the viewport range: that is Vulkan's depth clamp.
    if (!r.DepthClipEnable) {
        if (!caps.features.depthClamp)
            return Unsupported(error, "disabling depth clip");
        out.depthClampEnable = VK_TRUE;
    }
    out.lineWidth = 1.0f;
    if (r.ForcedSampleCount != 0)
        return Unsupported(error, "forced sample counts");
    if (r.ConservativeRaster == D3D12_CONSERVATIVE_RASTERIZATION_MODE_ON)
        return Unsupported(error, "conservative rasterisation");
    // After the ON test, any value but OFF is invalid.
    if (r.ConservativeRaster != D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF)
        return Invalid(error, "invalid conservative rasterisation mode");
    // MultisampleEnable and AntialiasedLineEnable only pick D3D12's line
    // algorithm; Vulkan's default lines serve both.
    return {};
}

Outcome TranslateStencilFace(const D3D12_DEPTH_STENCILOP_DESC& face, VkStencilOpState& out, std::string& error)
{
    if (!ToStencilOp(face.StencilFailOp, out.failOp) || !ToStencilOp(face.StencilDepthFailOp, out.depthFailOp) ||
        !ToStencilOp(face.StencilPassOp, out.passOp))
        return Invalid(error, "invalid stencil operation");
    // CompareOp yields VK_COMPARE_OP_MAX_ENUM for a function it does not map, which is refused.
    out.compareOp = CompareOp(face.StencilFunc);
    if (out.compareOp == VK_COMPARE_OP_MAX_ENUM)
        return Invalid(error, "invalid stencil function");
    return {};
}

Outcome TranslateDepthStencil(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, GraphicsBuild& b, std::string& error)
{
    const D3D12_DEPTH_STENCIL_DESC& ds = desc.DepthStencilState;
    VkPipelineDepthStencilStateCreateInfo& out = b.depth;
    // The write mask is validated even when depth is disabled.
    if (ds.DepthWriteMask != D3D12_DEPTH_WRITE_MASK_ZERO && ds.DepthWriteMask != D3D12_DEPTH_WRITE_MASK_ALL)
        return Invalid(error, "invalid depth write mask");
    // With no depth buffer D3D12 passes every fragment.
    const bool hasDepth = b.rendering.depthAttachmentFormat != VK_FORMAT_UNDEFINED;
    // When DepthEnable is off, the test and writes stay at the struct's zero values.
    if (ds.DepthEnable) {
        out.depthCompareOp = CompareOp(ds.DepthFunc);
        if (out.depthCompareOp == VK_COMPARE_OP_MAX_ENUM)
            return Invalid(error, "invalid depth function");
        // Without a depth attachment the test stays off, so every fragment passes.
        out.depthTestEnable = hasDepth;
        out.depthWriteEnable = hasDepth && ds.DepthWriteMask == D3D12_DEPTH_WRITE_MASK_ALL;
    }
    if (ds.StencilEnable) {
        Outcome o = TranslateStencilFace(ds.FrontFace, out.front, error);
        if (!o.Failed())
            o = TranslateStencilFace(ds.BackFace, out.back, error);
        if (o.Failed())
            return o;
        for (VkStencilOpState* face : {&out.front, &out.back}) {
            // D3D12 has one read mask and one write mask, so both faces get the same ones.
            face->compareMask = ds.StencilReadMask;
            face->writeMask = ds.StencilWriteMask;
        }
        // The stencil test turns on only when the depth format has stencil.
        out.stencilTestEnable = b.rendering.stencilAttachmentFormat != VK_FORMAT_UNDEFINED;
    }
    return {};
}

Outcome TranslateTopology(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, GraphicsBuild& b, std::string& error)
{
    // Only the class of topology is fixed here. The exact list or strip topology is dynamic state
    // set at draw time, so each class's list topology stands in for it.
    switch (desc.PrimitiveTopologyType) {
    // Vulkan points need a PointSize the HLSL vertex shader never writes.
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT: return Unsupported(error, "point topologies");
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE: b.assembly.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; break;
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE: b.assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST; break;
    case D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH: return Unsupported(error, "patch topologies (tessellation)");
    default: return Invalid(error, "no primitive topology type");
    }
    // The cut value is only validated here. It is stored on the pipeline, and primitive restart is
    // dynamic state.
    switch (desc.IBStripCutValue) {
    case D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED:
    case D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF:
    case D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFFFFFF: return {};
    default: return Invalid(error, "invalid strip cut value");
    }
}

// ---------------------------------------------------------------- input layout and stage interfaces

std::string Upper(const char* text)
{
    // Semantic names are compared in upper case, so "texcoord" and "TEXCOORD" match.
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

Outcome TranslateInputLayout(Device* device, const D3D12_INPUT_LAYOUT_DESC& layout, const ShaderReflection& vs,
                             GraphicsBuild& b, uint32_t& slotMask, std::string& error)
{
    if (layout.NumElements > kMaxInputElements)
        return Invalid(error, "more than 32 input elements");
    if (layout.NumElements && !layout.pInputElementDescs)
        return Invalid(error, "null input-element array");
    // The limit is the smaller of D3D12's 32 slots and the device's binding count.
    const uint32_t slotLimit = std::min(kMaxInputSlots, device->Properties().limits.maxVertexInputBindings);
    // Per slot, the byte after the last element, used for D3D12_APPEND_ALIGNED_ELEMENT.
    uint32_t nextOffset[kMaxInputSlots] = {};
    // -1 marks a slot that has no element yet.
    int classOfSlot[kMaxInputSlots];
    std::fill(std::begin(classOfSlot), std::end(classOfSlot), -1);
    std::vector<std::pair<std::string, uint32_t>> seen;
    slotMask = 0;
    for (UINT i = 0; i < layout.NumElements; ++i) {
        const D3D12_INPUT_ELEMENT_DESC& e = layout.pInputElementDescs[i];
        const std::string where = "input element " + std::to_string(i);
        if (!e.SemanticName || !*e.SemanticName)
            return Invalid(error, where + ": no semantic name");
        const std::string name = Upper(e.SemanticName);
        if (std::isdigit(static_cast<unsigned char>(name.back())))
            return Invalid(error, where + ": a semantic name may not end in a digit");
        // Duplicates are found on the upper-cased name plus index. A linear search is enough for
        // at most 32 elements.
        if (std::find(seen.begin(), seen.end(), std::pair{name, uint32_t(e.SemanticIndex)}) != seen.end())
            return Invalid(error, where + ": semantic " + name + std::to_string(e.SemanticIndex) + " appears twice");
        seen.emplace_back(name, e.SemanticIndex);
        if (e.InputSlot >= slotLimit)
            return Invalid(error, where + ": input slot " + std::to_string(e.InputSlot) + " is out of range");
        const FormatInfo* info = GetFormatInfo(e.Format);
        // Vertex attributes must be typed, non-block-compressed formats with vertex-buffer
        // support.
        if (!info || info->typeless || info->blockSize != 1 ||
            !(BufferFeatures(device, info->vk) & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT))
            return Invalid(error, where + ": the format cannot be a vertex attribute");
        if (e.InputSlotClass != D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA &&
            e.InputSlotClass != D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA)
            return Invalid(error, where + ": invalid input classification");
        const bool perInstance = e.InputSlotClass == D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
        if (!perInstance && e.InstanceDataStepRate != 0)
            return Invalid(error, where + ": per-vertex data with an instance step rate");
        if (perInstance && e.InstanceDataStepRate != 1)
            return Unsupported(error, where + ": instance step rates other than 1");
        // One Vulkan binding has one input rate, so every element of a slot must share a
        // classification.
        if (classOfSlot[e.InputSlot] >= 0 && classOfSlot[e.InputSlot] != int(e.InputSlotClass))
            return Invalid(error, where + ": input slot " + std::to_string(e.InputSlot) + " mixes classifications");
        classOfSlot[e.InputSlot] = int(e.InputSlotClass);

        // For example, an appended R32G32B32_FLOAT in slot 0 gets offset 0 and moves the slot's
        // next offset to 12. A following appended R32G32_FLOAT gets 12, then 20.
        const uint32_t offset =
            e.AlignedByteOffset == D3D12_APPEND_ALIGNED_ELEMENT ? nextOffset[e.InputSlot] : e.AlignedByteOffset;
        // Alignment is the smaller of 4 and the element size. For example, offset 6 is refused for
        // a 12-byte element because 6 % 4 = 2.
        if (offset % std::min<uint32_t>(4, info->bytesPerBlock) ||
            offset > device->Properties().limits.maxVertexInputAttributeOffset)
            return Invalid(error, where + ": misaligned or too large byte offset");
        // Explicit offsets also move the append point, so a later appended element follows
        // whichever element came last in its slot.
        nextOffset[e.InputSlot] = offset + info->bytesPerBlock;

        // Elements the shader does not read are still validated above but produce no attribute.
        const StageVariable* input = vs.FindInput(name, e.SemanticIndex);
        if (!input)
            continue; // D3D12 lets a layout carry elements the shader does not read
        // The format's Uint, Sint or Float class must match the shader input's.
        if (input->componentType != ComponentTypeOf(e.Format))
            return Invalid(error, where + ": its format's type differs from the vertex shader's " + input->semantic);
        // slotMask marks slots with at least one used attribute. Each such slot gets one binding,
        // with stride 0 as a placeholder.
        if (!(slotMask & (1u << e.InputSlot))) {
            slotMask |= 1u << e.InputSlot;
            // The stride is dynamic state: it comes with IASetVertexBuffers.
            b.vertexBindings.push_back({e.InputSlot, 0,
                                        perInstance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
        }
        // The attribute takes the location the shader's reflection gives its semantic.
        b.vertexAttributes.push_back({input->location, e.InputSlot, info->vk, offset});
    }
    // Every vertex-shader input must be fed by some element.
    for (const StageVariable& input : vs.inputs) {
        const bool bound = std::any_of(b.vertexAttributes.begin(), b.vertexAttributes.end(),
                                       [&](const VkVertexInputAttributeDescription& a) {
                                           return a.location == input.location;
                                       });
        if (!bound)
            return Invalid(error, "the input layout has no element for the vertex shader's " + input.semantic);
    }
    return {};
}

// D3D12 links stages by semantic, SPIR-V by location: give each pixel-shader
// input the location of the vertex-shader output of the same semantic.
Outcome LinkStages(const ShaderReflection& vs, Shader& ps, std::string& error)
{
    std::map<uint32_t, uint32_t> newLocation; // old PS location -> VS location
    for (const StageVariable& in : ps.reflection.inputs) {
        const StageVariable* out = nullptr;
        // The loop keeps the last output that matches.
        for (const StageVariable& v : vs.outputs)
            if (v.semanticName == in.semanticName && v.semanticIndex == in.semanticIndex)
                out = &v;
        if (!out)
            return Invalid(error, "the pixel shader reads " + in.semantic + ", which the vertex shader does not write");
        // The vertex output may have more components than the pixel input reads, never fewer. For
        // example, float4 feeding float3 passes, but float2 feeding float3 fails.
        if (out->componentType != in.componentType || out->componentCount < in.componentCount)
            return Invalid(error, "the pixel shader's " + in.semantic + " differs from the vertex shader's");
        newLocation[in.location] = out->location;
    }
    if (newLocation.empty())
        return {};

    std::vector<Spirv::Instruction> instructions;
    std::string reason;
    if (!Spirv::ParseInstructions(ps.words, instructions, reason))
        return Invalid(error, "the pixel shader is malformed: " + reason);
    std::vector<uint32_t> inputs;
    // For OpVariable, operands[1] is the result id and operands[2] the storage class.
    for (const Spirv::Instruction& i : instructions)
        if (i.opcode == Spirv::OpVariable && i.operands.size() >= 3 && i.operands[2] == Spirv::StorageInput)
            inputs.push_back(i.operands[1]);
    std::vector<std::pair<size_t, uint32_t>> edits; // word index, new location
    for (const Spirv::Instruction& i : instructions) {
        // Only Location decorations on Input variables are rewritten. operands[2] holds the
        // literal location.
        if (i.opcode != Spirv::OpDecorate || i.operands.size() < 3 || i.operands[1] != Spirv::DecorationLocation)
            continue;
        if (std::find(inputs.begin(), inputs.end(), i.operands[0]) == inputs.end())
            continue;
        auto found = newLocation.find(i.operands[2]);
        if (found != newLocation.end())
            edits.emplace_back(i.offset + 3, found->second);
    }
    // Every decoration is looked up by its old location before any word is written. Exchanged
    // locations, such as 0→1 and 1→0, therefore move only once.
    for (const auto& [word, location] : edits)
        ps.words[word] = location;
    // The reflection is updated too. Each pixel input has an entry in newLocation, so the lookup
    // never adds a zero.
    for (StageVariable& in : ps.reflection.inputs)
        in.location = newLocation[in.location];
    return {};
}

// Outputs for render-target slots that have no format. Vulkan discards
// them too, but warns about outputs aimed at an absent attachment, so they
// become private variables: the shader's stores stay valid and go nowhere.
// Left alone (harmlessly) when a variable is reached through access chains.
void DropUnboundOutputs(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, Shader& ps)
{
    constexpr uint32_t kOpTypePointer = Spirv::OpTypePointer;
    constexpr uint32_t kStoragePrivate = 6;
    constexpr uint32_t kVersion14 = 0x00010400;
    std::vector<uint32_t> dropped;
    // Collects outputs at or beyond NumRenderTargets, or aimed at a slot whose format is UNKNOWN.
    for (const StageVariable& out : ps.reflection.outputs)
        if (out.location >= desc.NumRenderTargets || desc.RTVFormats[out.location] == DXGI_FORMAT_UNKNOWN)
            dropped.push_back(out.location);
    if (dropped.empty())
        return;
    std::vector<Spirv::Instruction> instructions;
    std::string reason;
    // A module that does not parse is left unchanged.
    if (!Spirv::ParseInstructions(ps.words, instructions, reason))
        return;
    std::map<uint32_t, uint32_t> outputs; // variable id -> pointer type id
    // Maps each Output variable to its pointer type; OpVariable's operands[0] is the result type.
    for (const Spirv::Instruction& i : instructions)
        if (i.opcode == Spirv::OpVariable && i.operands.size() >= 3 && i.operands[2] == Spirv::StorageOutput)
            outputs[i.operands[1]] = i.operands[0];
    std::map<uint32_t, uint32_t> victims; // variable id -> pointer type id
    // Victims are the Output variables whose Location is among the dropped ones.
    for (const Spirv::Instruction& i : instructions)
        if (i.opcode == Spirv::OpDecorate && i.operands.size() >= 3 && i.operands[1] == Spirv::DecorationLocation &&
            outputs.count(i.operands[0]) &&
            std::find(dropped.begin(), dropped.end(), i.operands[2]) != dropped.end())
            victims[i.operands[0]] = outputs[i.operands[0]];
    // An access chain whose base (operands[2]) is a victim leaves the whole shader unchanged.
    for (const Spirv::Instruction& i : instructions)
        if ((i.opcode == Spirv::OpAccessChain || i.opcode == Spirv::OpInBoundsAccessChain) &&
            i.operands.size() >= 3 && victims.count(i.operands[2]))
            return;
    if (victims.empty())
        return;

    // Each distinct Output pointer type gets a new id for its Private twin, taken from the bound.
    // For example, bound 50 and two victims sharing type 12 give {12:50} and a new bound of 51.
    uint32_t bound = ps.words[Spirv::kBoundWord];
    std::map<uint32_t, uint32_t> privateType; // Output pointer type -> Private twin
    for (const auto& [variable, type] : victims)
        if (!privateType.count(type))
            privateType[type] = bound++;
    // From SPIR-V 1.4, the entry point lists every global, Private ones included, so victims stay
    // listed there. Earlier versions list only the interface, so victims are removed from it.
    const bool listsAllGlobals = ps.words[1] >= kVersion14;
    std::vector<uint32_t> out(ps.words.begin(), ps.words.begin() + Spirv::kHeaderWords);
    out[Spirv::kBoundWord] = bound;
    for (const Spirv::Instruction& i : instructions) {
        std::vector<uint32_t> word(ps.words.begin() + i.offset, ps.words.begin() + i.offset + 1 + i.operands.size());
        // Every decoration of a victim is dropped, since a Private variable carries no Location.
        if (i.opcode == Spirv::OpDecorate && !i.operands.empty() && victims.count(i.operands[0]))
            continue;
        if (i.opcode == Spirv::OpEntryPoint && !listsAllGlobals && i.operands.size() >= 2) {
            // The kept part runs through the name: the opcode word, execution model, function id
            // and name words, 3 + nameWords in all. Interface ids follow from operand 2 +
            // nameWords.
            size_t nameWords = 0;
            Spirv::LiteralString(i.operands, 2, &nameWords);
            std::vector<uint32_t> kept(word.begin(), word.begin() + std::min(word.size(), 3 + nameWords));
            for (size_t k = 2 + nameWords; k < i.operands.size(); ++k)
                if (!victims.count(i.operands[k]))
                    kept.push_back(i.operands[k]);
            // The word count in the high 16 bits is rebuilt for the shortened instruction.
            kept[0] = uint32_t(kept.size()) << 16 | Spirv::OpEntryPoint;
            word = kept;
        }
        // In the copied words, word[1] is the result type and word[3] the storage class. Both
        // switch to the Private twin.
        if (i.opcode == Spirv::OpVariable && i.operands.size() >= 3 && victims.count(i.operands[1])) {
            word[1] = privateType[i.operands[0]];
            word[3] = kStoragePrivate;
        }
        out.insert(out.end(), word.begin(), word.end());
        // Each twin pointer type is emitted right after its Output original, with the same pointee
        // (operands[2]). It is therefore declared before any variable that uses it.
        if (i.opcode == kOpTypePointer && i.operands.size() >= 3 && privateType.count(i.operands[0]))
            out.insert(out.end(), {4u << 16 | kOpTypePointer, privateType[i.operands[0]], kStoragePrivate,
                                   i.operands[2]});
    }
    ps.words = std::move(out);
}

Outcome CheckPixelOutputs(const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc, const ShaderReflection& ps,
                          std::string& error)
{
    for (const StageVariable& out : ps.outputs) {
        // Outputs dropped above are not checked.
        if (out.location >= desc.NumRenderTargets || desc.RTVFormats[out.location] == DXGI_FORMAT_UNKNOWN)
            continue;
        if (out.componentType != ComponentTypeOf(desc.RTVFormats[out.location]))
            return Invalid(error, "the pixel shader writes render target " + std::to_string(out.location) +
                                      " with another component type than its format");
    }
    return {};
}

// ---------------------------------------------------------------- descriptors

Outcome ApplyMoves(const BindingPlan& plan, ShaderStage stage, Shader& shader, std::string& error)
{
    // Only the moves planned for this stage are applied.
    std::vector<BindingMove> moves;
    for (const BindingMove& m : plan.moves)
        if (m.stage == stage)
            moves.push_back(m);
    if (moves.empty())
        return {};
    std::string reason;
    // Slots without a planned move keep their place.
    bool ok = SpirvBindingRemap::Remap(
        shader.words,
        [&](SpirvBindingRemap::Slot slot) {
            for (const BindingMove& m : moves)
                if (m.from == slot)
                    return m.to;
            return slot;
        },
        reason);
    if (!ok)
        return Invalid(error, std::string("the ") + StageName(stage) + " is malformed: " + reason);
    return {};
}

// Vulkan's per-stage descriptor limits, which are lower than D3D12's on some devices.
Outcome CheckStageLimits(const BindingPlan& plan, const VkPhysicalDeviceLimits& limits, uint32_t setLimit,
                         std::string& error)
{
    if (plan.setCount > setLimit)
        return Invalid(error, "register space " + std::to_string(plan.setCount - 1) + " is beyond the device's sets");
    for (VkShaderStageFlags stage :
         {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT, VK_SHADER_STAGE_COMPUTE_BIT}) {
        // For each stage, descriptors are summed over all bindings visible to that stage.
        uint32_t uniform = 0, storage = 0, sampled = 0, images = 0, samplers = 0;
        for (const PlannedBinding& b : plan.bindings) {
            if (!(b.stages & stage))
                continue;
            switch (b.type) {
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
            case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC: uniform += b.count; break;
            case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER: storage += b.count; break;
            case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
            // Texel buffers count against the sampled-image and storage-image limits, as Vulkan's
            // per-stage limits do. Dynamic uniform buffers count as uniform buffers.
            case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER: sampled += b.count; break;
            case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
            case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: images += b.count; break;
            case VK_DESCRIPTOR_TYPE_SAMPLER: samplers += b.count; break;
            default: break;
            }
        }
        // Samplers are not part of the maxPerStageResources sum here.
        if (uniform > limits.maxPerStageDescriptorUniformBuffers ||
            storage > limits.maxPerStageDescriptorStorageBuffers ||
            sampled > limits.maxPerStageDescriptorSampledImages || images > limits.maxPerStageDescriptorStorageImages ||
            samplers > limits.maxPerStageDescriptorSamplers ||
            uniform + storage + sampled + images > limits.maxPerStageResources)
            return Invalid(error, "a stage uses more descriptors of one kind than the device allows");
    }
    return {};
}

// The build keeps HLSL semantics and counter pairings as decorations of
// SPV_GOOGLE_hlsl_functionality1 for reflection; Vulkan would need the
// matching device extension for them, and the driver has no use for them.
std::vector<uint32_t> WithoutHlslDecorations(const std::vector<uint32_t>& words)
{
    constexpr uint32_t kDecorationUserTypeGoogle = 5636;
    std::vector<Spirv::Instruction> instructions;
    std::string reason;
    // A module that does not parse goes to Vulkan unchanged.
    if (!Spirv::ParseInstructions(words, instructions, reason))
        return words;
    std::vector<uint32_t> out(words.begin(), words.begin() + Spirv::kHeaderWords);
    for (const Spirv::Instruction& i : instructions) {
        bool drop = false;
        if (i.opcode == kOpExtension) {
            const std::string name = Spirv::LiteralString(i.operands, 0);
            drop = name == "SPV_GOOGLE_hlsl_functionality1" || name == "SPV_GOOGLE_user_type" ||
                   name == "SPV_GOOGLE_decorate_string";
        } else if (i.opcode == Spirv::OpDecorateString || i.opcode == Spirv::OpDecorateId ||
                   i.opcode == kOpMemberDecorateString) {
            // OpMemberDecorateString has a member index before its decoration, so the decoration
            // is at operand 2 rather than 1.
            const size_t at = i.opcode == kOpMemberDecorateString ? 2 : 1;
            const uint32_t decoration = i.operands.size() > at ? i.operands[at] : 0;
            drop = decoration == Spirv::DecorationCounterBuffer || decoration == Spirv::DecorationUserSemantic ||
                   decoration == kDecorationUserTypeGoogle;
        }
        // Kept instructions are copied word for word.
        if (!drop)
            out.insert(out.end(), words.begin() + i.offset, words.begin() + i.offset + 1 + i.operands.size());
    }
    return out;
}

VkResult CreateModule(Device* device, const Shader& shader, VkShaderModule& module)
{
    return CreateShaderModule(device, shader.words, module);
}

HRESULT FromVk(VkResult result)
{
    if (result == VK_SUCCESS)
        return S_OK;
    // Host and device out-of-memory map to E_OUTOFMEMORY; any other error maps to E_FAIL.
    return result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY ? E_OUTOFMEMORY : E_FAIL;
}

void Report(const char* call, const std::string& reason)
{
    std::fprintf(stderr, "D3D12 %s: %s\n", call, reason.c_str());
}

template <class Desc>
HRESULT CreateAndHand(d3d12::Device* device, const Desc* desc, REFIID riid, void** out, const char* call,
                      HRESULT (*create)(Device*, const Desc&, PipelineState**, std::string&))
{
    // The result is nulled first, so the caller sees null on every failure.
    if (out)
        *out = nullptr;
    // A null device or description fails without a printed reason.
    if (!device || !desc)
        return E_INVALIDARG;
    PipelineState* pipeline = nullptr;
    std::string error;
    HRESULT hr = create(device, *desc, &pipeline, error);
    if (FAILED(hr)) {
        Report(call, error);
        return hr;
    }
    // A null `out` means validation only: the built pipeline is released and S_FALSE returned.
    if (!out) {
        pipeline->Release();
        return S_FALSE;
    }
    // QueryInterface takes its own reference, as COM requires, so the creation reference is
    // dropped either way. An unsupported riid leaves no reference held.
    hr = pipeline->QueryInterface(riid, out);
    pipeline->Release();
    return hr;
}

// The checks every pipeline description shares, made before its shaders are read.
template <class Desc>
Outcome CheckDescription(const Desc& desc, std::string& error)
{
    // A root signature is required. Node masks above 1 are refused, since only node 0 exists.
    if (!desc.pRootSignature)
        return Invalid(error, "no root signature");
    if (desc.NodeMask > 1)
        return Invalid(error, "node mask " + std::to_string(desc.NodeMask));
    return {};
}

// Matches the descriptors the shaders use with the root signature, then
// moves each shader's bindings to where the plan puts them.
Outcome PlanShaders(RootSignature* signature, std::span<Shader* const> shaders, BindingPlan& plan,
                    std::string& error)
{
    std::vector<PlanStage> stages;
    for (const Shader* shader : shaders)
        stages.push_back({shader->reflection.stage, &shader->reflection});
    // PlanBindings fills `error` itself when it fails.
    HRESULT hr = PlanBindings(signature->Description(), stages, plan, error);
    if (FAILED(hr))
        return {hr};
    for (Shader* shader : shaders) {
        // Moves are applied after the whole plan is made, so planning sees every shader's original
        // bindings.
        Outcome o = ApplyMoves(plan, shader->reflection.stage, *shader, error);
        if (o.Failed())
            return o;
    }
    return {};
}

VkShaderStageFlagBits VulkanStage(ShaderStage stage)
{
    return stage == ShaderStage::Vertex  ? VK_SHADER_STAGE_VERTEX_BIT
           : stage == ShaderStage::Pixel ? VK_SHADER_STAGE_FRAGMENT_BIT
                                         : VK_SHADER_STAGE_COMPUTE_BIT;
}

// Calls `create` with a stage for each shader; their modules are needed only
// while the pipeline is created.
template <class Create>
HRESULT CreateWithStages(Device* device, std::span<Shader* const> shaders, Create create)
{
    std::vector<VkShaderModule> modules;
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    VkResult result = VK_SUCCESS;
    for (const Shader* shader : shaders) {
        VkShaderModule module = VK_NULL_HANDLE;
        result = CreateModule(device, *shader, module);
        // When a module fails, the loop stops. Modules already made are still destroyed below.
        if (result != VK_SUCCESS)
            break;
        modules.push_back(module);
        stages.push_back({VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0,
                          VulkanStage(shader->reflection.stage), module, kEntryPoint, nullptr});
    }
    // The pipeline is created only when every module exists.
    if (result == VK_SUCCESS)
        result = create(std::span<const VkPipelineShaderStageCreateInfo>(stages));
    // Modules are destroyed after the create call, whether it succeeded or not.
    for (VkShaderModule module : modules)
        vkDestroyShaderModule(device->Vk(), module, nullptr);
    return FromVk(result);
}

// Hands out a pipeline whose Vulkan objects were all created, or releases it.
HRESULT Finish(PipelineState* pipeline, HRESULT hr, PipelineState** out, std::string& error)
{
    if (FAILED(hr)) {
        // Supplies a reason for Vulkan failures that did not record one.
        if (error.empty())
            error = "the Vulkan pipeline could not be created";
        pipeline->Release();
        return hr;
    }
    *out = pipeline;
    return S_OK;
}

} // namespace

VkResult CreateShaderModule(Device* device, const std::vector<uint32_t>& words, VkShaderModule& module)
{
    // Vulkan gets a stripped copy. The caller's words keep the HLSL decorations.
    const std::vector<uint32_t> vulkanWords = WithoutHlslDecorations(words);
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // codeSize counts bytes, not words.
    info.codeSize = vulkanWords.size() * 4;
    info.pCode = vulkanWords.data();
    return vkCreateShaderModule(device->Vk(), &info, nullptr, &module);
}

// Root CBVs and root constants change from draw to draw while the rest of a
// set stays: as dynamic uniform buffers (as many as the device takes) they
// are given their offsets when the sets are bound, and the sets can be kept.
void MakeRootBuffersDynamic(BindingPlan& plan, uint32_t limit)
{
    // Bindings are taken in plan order, and only the first `limit` qualifying ones are converted.
    // For example, with a limit of 8 and 10 single root CBVs, the last 2 stay plain uniform
    // buffers.
    uint32_t made = 0;
    for (PlannedBinding& b : plan.bindings) {
        if (made == limit)
            return;
        // The binding's kind is read from its first source.
        const BindingSourceKind kind = plan.sources[b.firstSource].kind;
        if (b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER && b.count == 1 &&
            (kind == BindingSourceKind::RootCbv || kind == BindingSourceKind::RootConstants)) {
            b.type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
            ++made;
        }
    }
}

HRESULT PipelineState::CreateLayout(RootSignature* signature, std::string& error)
{
    // Runs before the limit check and layout creation, so both see the final descriptor types.
    MakeRootBuffersDynamic(m_plan, m_device->Properties().limits.maxDescriptorSetUniformBuffersDynamic);
    Outcome o = CheckStageLimits(m_plan, m_device->Properties().limits,
                                 m_device->Properties().limits.maxBoundDescriptorSets, error);
    if (o.Failed())
        return o.hr;
    // The pipeline holds a reference to the signature until its destructor.
    m_signature = signature;
    m_signature->AddRef();
    const std::vector<VkSampler>& statics = signature->StaticSamplers();
    std::vector<VkSampler> immutable;
    for (uint32_t set = 0; set < m_plan.setCount; ++set) {
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        immutable.clear();
        // Each pushed sampler is one source of a binding, so at most sources.size() are pushed per
        // set. This reserve stops reallocation, which would leave earlier pImmutableSamplers
        // pointers dangling.
        immutable.reserve(m_plan.sources.size());
        for (const PlannedBinding& b : m_plan.bindings) {
            if (b.set != set)
                continue;
            VkDescriptorSetLayoutBinding vk{b.binding, b.type, b.count, b.stages, nullptr};
            if (b.immutableSamplers) {
                // Points at where this binding's samplers are about to be appended.
                vk.pImmutableSamplers = immutable.data() + immutable.size();
                for (uint32_t e = 0; e < b.count; ++e)
                    immutable.push_back(statics[m_plan.sources[b.firstSource + e].offset]);
            }
            bindings.push_back(vk);
        }
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.bindingCount = uint32_t(bindings.size());
        info.pBindings = bindings.data();
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        VkResult r = vkCreateDescriptorSetLayout(m_device->Vk(), &info, nullptr, &layout);
        // Layouts made before a failure stay in m_setLayouts for the destructor to dispose of.
        if (r != VK_SUCCESS)
            return FromVk(r);
        m_setLayouts.push_back(layout);
    }
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = uint32_t(m_setLayouts.size());
    info.pSetLayouts = m_setLayouts.data();
    // The layout has only descriptor sets, no push-constant ranges.
    return FromVk(vkCreatePipelineLayout(m_device->Vk(), &info, nullptr, &m_layout));
}

HRESULT PipelineState::CreateGraphics(Device* device, const D3D12_GRAPHICS_PIPELINE_STATE_DESC& desc,
                                      PipelineState** out, std::string& error)
{
    *out = nullptr;
    Outcome o = CheckDescription(desc, error);
    if (o.Failed())
        return o.hr;
    if (HasBytecode(desc.HS) || HasBytecode(desc.DS) || HasBytecode(desc.GS))
        return Unsupported(error, "hull, domain and geometry shaders").hr;
    if (desc.StreamOutput.NumEntries)
        return Unsupported(error, "stream output").hr;

    Shader vs, ps;
    o = LoadShader(desc.VS, ShaderStage::Vertex, vs, error);
    // The pixel shader is optional. Without one the pipeline has no fragment stage.
    const bool hasPixel = HasBytecode(desc.PS);
    if (!o.Failed() && hasPixel)
        o = LoadShader(desc.PS, ShaderStage::Pixel, ps, error);
    // Order matters: render targets set colorFormats and the depth format, which blend, rasteriser
    // and depth-stencil translation read.
    const DeviceCaps caps = CapsOf(device);
    GraphicsBuild b;
    uint32_t slotMask = 0;
    if (!o.Failed())
        o = TranslateTopology(desc, b, error);
    if (!o.Failed())
        o = TranslateRenderTargets(device, desc, caps, b, error);
    if (!o.Failed())
        o = TranslateBlend(device, desc, caps, b, error);
    if (!o.Failed())
        o = TranslateRasterizer(device, desc.RasterizerState, caps, b, error);
    if (!o.Failed())
        o = TranslateDepthStencil(desc, b, error);
    if (!o.Failed())
        o = TranslateInputLayout(device, desc.InputLayout, vs.reflection, b, slotMask, error);
    if (!o.Failed() && hasPixel)
        o = LinkStages(vs.reflection, ps, error);
    if (!o.Failed() && hasPixel)
        o = CheckPixelOutputs(desc, ps.reflection, error);
    if (o.Failed())
        return o.hr;

    std::vector<Shader*> shaders{&vs};
    if (hasPixel)
        shaders.push_back(&ps);
    RootSignature* signature = ToRootSignature(desc.pRootSignature);
    BindingPlan plan;
    // Planning rewrites bindings in the shader words, so it comes after linking and before modules
    // are made.
    o = PlanShaders(signature, shaders, plan, error);
    if (o.Failed())
        return o.hr;
    if (hasPixel)
        DropUnboundOutputs(desc, ps);

    // From here on, failures go through Finish, which releases the half-built pipeline.
    PipelineState* pipeline = new PipelineState(device);
    pipeline->m_plan = std::move(plan);
    pipeline->m_topologyType = desc.PrimitiveTopologyType;
    pipeline->m_stripCut = desc.IBStripCutValue;
    pipeline->m_vertexSlots = slotMask;
    // Marks the slots whose binding steps per instance.
    for (const VkVertexInputBindingDescription& binding : b.vertexBindings)
        if (binding.inputRate == VK_VERTEX_INPUT_RATE_INSTANCE)
            pipeline->m_instanceSlots |= 1u << binding.binding;
    pipeline->m_renderTargetCount = desc.NumRenderTargets;
    std::copy(std::begin(desc.RTVFormats), std::end(desc.RTVFormats), pipeline->m_renderTargetFormats);
    pipeline->m_depthStencilFormat = desc.DSVFormat;
    pipeline->m_sampleCount = desc.SampleDesc.Count;
    HRESULT hr = pipeline->CreateLayout(signature, error);
    if (FAILED(hr))
        return Finish(pipeline, hr, out, error);

    hr = CreateWithStages(device, shaders, [&](std::span<const VkPipelineShaderStageCreateInfo> stages) {
        VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        vertexInput.vertexBindingDescriptionCount = uint32_t(b.vertexBindings.size());
        vertexInput.pVertexBindingDescriptions = b.vertexBindings.data();
        vertexInput.vertexAttributeDescriptionCount = uint32_t(b.vertexAttributes.size());
        vertexInput.pVertexAttributeDescriptions = b.vertexAttributes.data();
        // The viewport state is empty because viewport and scissor counts are both dynamic.
        VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        // Vertex strides are dynamic only when there are vertex buffers to bind.
        static constexpr VkDynamicState kDynamic[] = {
            VK_DYNAMIC_STATE_VIEWPORT_WITH_COUNT, VK_DYNAMIC_STATE_SCISSOR_WITH_COUNT,
            VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY,  VK_DYNAMIC_STATE_PRIMITIVE_RESTART_ENABLE,
            VK_DYNAMIC_STATE_BLEND_CONSTANTS,     VK_DYNAMIC_STATE_STENCIL_REFERENCE,
            VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE,
        };
        VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        // The stride is the last dynamic state, so dropping one from the count removes only it
        // when there are no vertex bindings.
        dynamic.dynamicStateCount = uint32_t(std::size(kDynamic)) - (b.vertexBindings.empty() ? 1 : 0);
        dynamic.pDynamicStates = kDynamic;

        // Attachment formats arrive through the chained rendering info instead of a render pass.
        VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &b.rendering};
        info.stageCount = uint32_t(stages.size());
        info.pStages = stages.data();
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &b.assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &b.raster;
        info.pMultisampleState = &b.multisample;
        info.pDepthStencilState = &b.depth;
        info.pColorBlendState = &b.blend;
        info.pDynamicState = &dynamic;
        info.layout = pipeline->m_layout;
        return vkCreateGraphicsPipelines(device->Vk(), VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->m_pipeline);
    });
    return Finish(pipeline, hr, out, error);
}

HRESULT PipelineState::CreateCompute(Device* device, const D3D12_COMPUTE_PIPELINE_STATE_DESC& desc,
                                     PipelineState** out, std::string& error)
{
    *out = nullptr;
    Shader cs;
    Outcome o = CheckDescription(desc, error);
    if (!o.Failed())
        o = LoadShader(desc.CS, ShaderStage::Compute, cs, error);
    Shader* const shaders[] = {&cs};
    RootSignature* signature = ToRootSignature(desc.pRootSignature);
    BindingPlan plan;
    if (!o.Failed())
        o = PlanShaders(signature, shaders, plan, error);
    if (o.Failed())
        return o.hr;

    PipelineState* pipeline = new PipelineState(device);
    // Compute pipelines change the bind point; graphics ones keep the default.
    pipeline->m_bindPoint = VK_PIPELINE_BIND_POINT_COMPUTE;
    pipeline->m_plan = std::move(plan);
    HRESULT hr = pipeline->CreateLayout(signature, error);
    if (FAILED(hr))
        return Finish(pipeline, hr, out, error);

    hr = CreateWithStages(device, shaders, [&](std::span<const VkPipelineShaderStageCreateInfo> stages) {
        VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
        // The one compute stage is the only stage in the span.
        info.stage = stages[0];
        info.layout = pipeline->m_layout;
        return vkCreateComputePipelines(device->Vk(), VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->m_pipeline);
    });
    return Finish(pipeline, hr, out, error);
}

PipelineState::~PipelineState()
{
    // Command lists that used the pipeline may still be executing.
    QueueScheduler& scheduler = m_device->Scheduler();
    // Handles are given to the scheduler rather than destroyed here. Null ones from a failed
    // creation are passed too.
    scheduler.Dispose(VK_OBJECT_TYPE_PIPELINE, m_pipeline);
    scheduler.Dispose(VK_OBJECT_TYPE_PIPELINE_LAYOUT, m_layout);
    for (VkDescriptorSetLayout layout : m_setLayouts)
        scheduler.Dispose(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, layout);
    // The signature is null when CreateLayout failed before taking its reference.
    if (m_signature)
        m_signature->Release();
}

HRESULT STDMETHODCALLTYPE PipelineState::GetCachedBlob(ID3DBlob** blob)
{
    // No pipeline caching: the blob is nulled and E_NOTIMPL returned.
    if (blob)
        *blob = nullptr;
    return E_NOTIMPL;
}

void PipelineState::OnNameChanged()
{
    // A name set before the Vulkan pipeline exists is not forwarded.
    if (m_pipeline)
        m_device->SetDebugName(VK_OBJECT_TYPE_PIPELINE, uint64_t(m_pipeline), Name());
}

} // namespace platform::d3d12

namespace platform {

HRESULT CreatePipelineStateObject(d3d12::Device* device, const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                  void** out)
{
    // The name string labels the stderr report when validation fails.
    return d3d12::CreateAndHand(device, desc, riid, out, "CreateGraphicsPipelineState",
                                &d3d12::PipelineState::CreateGraphics);
}

HRESULT CreatePipelineStateObject(d3d12::Device* device, const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID riid,
                                  void** out)
{
    return d3d12::CreateAndHand(device, desc, riid, out, "CreateComputePipelineState",
                                &d3d12::PipelineState::CreateCompute);
}

} // namespace platform
