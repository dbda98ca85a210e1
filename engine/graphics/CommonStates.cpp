/*
 * Builds the engine's shared pipeline descriptions once: eight sampler descriptions whose CPU
 * descriptors come from a cache keyed on a CRC of the description, plus the rasterizer, blend and
 * depth-stencil variants and two one-argument indirect command signatures. Initialize must run
 * after Graphics::Device and the CPU descriptor allocators exist, because it creates sampler
 * descriptors and command signatures on the device. The sampler cache lives in file-scope globals
 * and is dropped whenever the CPU heaps report a new generation. Shutdown releases both
 * signatures, empties the cache and resets the shared handles to unset.
 */
#include "engine/graphics/CommonStates.h"

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/graphics/BitonicSort.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/DescriptorHandle.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Hash.h"
#include "engine/graphics/RootSignature.h"

namespace {

// Marks argument slots the owner has not filled yet; ArgumentSize treats this type like any
// unknown one and counts it as zero bytes.
constexpr auto kUnsetArgumentType = static_cast<D3D12_INDIRECT_ARGUMENT_TYPE>(-1);
constexpr UINT kNodeMask = 1;
constexpr UINT kDefaultMaxAnisotropy = 16;
constexpr UINT kAnisoWrapMaxAnisotropy = 4;
constexpr INT kShadowDepthBias = -100;
constexpr FLOAT kShadowSlopeScaledDepthBias = -1.5f;
constexpr UINT8 kStencilMask = 0xFF;
constexpr const wchar_t* kCommandSignatureName = L"CommandSignature";

// Byte sizes of the indirect arguments in a command buffer.
constexpr UINT kDrawArgumentsSize = 16;
// Four UINT fields plus the INT base vertex.
constexpr UINT kDrawIndexedArgumentsSize = 20;
constexpr UINT kDispatchArgumentsSize = 12;
// Both views are an 8-byte GPU address followed by two 4-byte fields, so the vertex and index
// cases share one size.
constexpr UINT kBufferViewArgumentsSize = 16;
constexpr UINT kConstantValueSize = 4;
// A root CBV, SRV or UAV argument is a single 8-byte GPU virtual address.
constexpr UINT kRootViewArgumentSize = 8;

// No lock: samplers are described at start-up on one thread. Entries keep
// the description so a colliding hash never hands back another sampler.
std::map<uint64_t, std::vector<std::pair<D3D12_SAMPLER_DESC, D3D12_CPU_DESCRIPTOR_HANDLE>>> g_SamplerDescriptorCache;
// The CPU heaps' generation the cached handles were cut from.
uint64_t g_SamplerCacheGeneration = 0;

// Compares raw bytes, so two descriptions that differ only in float bits, such as 0.0 and -0.0,
// count as different and each gets its own descriptor.
bool SameSampler(const D3D12_SAMPLER_DESC& a, const D3D12_SAMPLER_DESC& b)
{
    return std::memcmp(&a, &b, sizeof(D3D12_SAMPLER_DESC)) == 0;
}

// Starts from the SamplerState defaults (anisotropy 16, LESS_EQUAL comparison, white border, full
// LOD range) and overrides only the filter and all three address modes.
SamplerState MakeSampler(D3D12_FILTER filter, D3D12_TEXTURE_ADDRESS_MODE address)
{
    SamplerState sampler;
    sampler.Filter = filter;
    sampler.AddressU = address;
    sampler.AddressV = address;
    sampler.AddressW = address;
    return sampler;
}

void SetBorderColor(SamplerState& sampler, float r, float g, float b, float a)
{
    sampler.BorderColor[0] = r;
    sampler.BorderColor[1] = g;
    sampler.BorderColor[2] = b;
    sampler.BorderColor[3] = a;
}

// Zeroing first leaves alpha-to-coverage, independent blend, logic ops and render targets 1 to 7
// all off. The alpha channel always uses ONE plus INV_SRC_ALPHA, whatever colour factors are
// passed.
D3D12_BLEND_DESC MakeBlend(BOOL enable, D3D12_BLEND source, D3D12_BLEND destination, UINT8 writeMask)
{
    D3D12_BLEND_DESC blend;
    std::memset(&blend, 0, sizeof(blend));
    D3D12_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[0];
    target.BlendEnable = enable;
    target.SrcBlend = source;
    target.DestBlend = destination;
    target.BlendOp = D3D12_BLEND_OP_ADD;
    target.SrcBlendAlpha = D3D12_BLEND_ONE;
    target.DestBlendAlpha = D3D12_BLEND_INV_SRC_ALPHA;
    target.BlendOpAlpha = D3D12_BLEND_OP_ADD;
    target.RenderTargetWriteMask = writeMask;
    return blend;
}

// Stencil stays disabled, but the masks are full and every face op is KEEP with ALWAYS, so a copy
// that only sets StencilEnable starts from a pass-through stencil.
D3D12_DEPTH_STENCIL_DESC MakeDepth(BOOL test, D3D12_DEPTH_WRITE_MASK write, D3D12_COMPARISON_FUNC func)
{
    D3D12_DEPTH_STENCIL_DESC depth;
    std::memset(&depth, 0, sizeof(depth));
    depth.DepthEnable = test;
    depth.DepthWriteMask = write;
    depth.DepthFunc = func;
    depth.StencilEnable = FALSE;
    depth.StencilReadMask = kStencilMask;
    depth.StencilWriteMask = kStencilMask;
    const D3D12_DEPTH_STENCILOP_DESC face = {D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP, D3D12_STENCIL_OP_KEEP,
                                             D3D12_COMPARISON_FUNC_ALWAYS};
    depth.FrontFace = face;
    depth.BackFace = face;
    return depth;
}

// Counter-clockwise triangles face front and back faces are culled; every rasterizer variant below
// starts from this one.
D3D12_RASTERIZER_DESC MakeDefaultRaster()
{
    D3D12_RASTERIZER_DESC raster = {};
    raster.FillMode = D3D12_FILL_MODE_SOLID;
    raster.CullMode = D3D12_CULL_MODE_BACK;
    raster.FrontCounterClockwise = TRUE;
    raster.DepthBias = D3D12_DEFAULT_DEPTH_BIAS;
    raster.DepthBiasClamp = 0.0f;
    raster.SlopeScaledDepthBias = 0.0f;
    raster.DepthClipEnable = TRUE;
    raster.MultisampleEnable = FALSE;
    raster.AntialiasedLineEnable = TRUE;
    raster.ForcedSampleCount = 0;
    raster.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_OFF;
    return raster;
}

// Returns the bytes one argument adds to each indirect command record. Constants and root views
// set needsRootSignature, and nothing ever clears it, so over a loop it ends true if any argument
// needs one. Example: a CONSTANT argument with Num32BitValuesToSet 3 adds 4 * 3 = 12 bytes.
UINT ArgumentSize(const D3D12_INDIRECT_ARGUMENT_DESC& argument, bool& needsRootSignature)
{
    switch (argument.Type) {
    case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW:
        return kDrawArgumentsSize;
    case D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED:
        return kDrawIndexedArgumentsSize;
    case D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH:
        return kDispatchArgumentsSize;
    case D3D12_INDIRECT_ARGUMENT_TYPE_VERTEX_BUFFER_VIEW:
    case D3D12_INDIRECT_ARGUMENT_TYPE_INDEX_BUFFER_VIEW:
        return kBufferViewArgumentsSize;
    case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT:
        needsRootSignature = true;
        return kConstantValueSize * argument.Constant.Num32BitValuesToSet;
    case D3D12_INDIRECT_ARGUMENT_TYPE_CONSTANT_BUFFER_VIEW:
    case D3D12_INDIRECT_ARGUMENT_TYPE_SHADER_RESOURCE_VIEW:
    case D3D12_INDIRECT_ARGUMENT_TYPE_UNORDERED_ACCESS_VIEW:
        needsRootSignature = true;
        return kRootViewArgumentSize;
    default:
        return 0;
    }
}

// With count 0 the loop never runs, so a null array from a zero-argument signature is never
// touched.
void UnsetArguments(D3D12_INDIRECT_ARGUMENT_DESC* arguments, UINT count)
{
    for (UINT i = 0; i < count; ++i) {
        std::memset(&arguments[i], 0, sizeof(D3D12_INDIRECT_ARGUMENT_DESC));
        arguments[i].Type = kUnsetArgumentType;
    }
}

} // namespace

// Only the D3D12_SAMPLER_DESC base is zeroed; the remaining fields are then set to an anisotropic,
// wrapping, white-bordered default.
SamplerState::SamplerState()
{
    std::memset(static_cast<D3D12_SAMPLER_DESC*>(this), 0, sizeof(D3D12_SAMPLER_DESC));
    Filter = D3D12_FILTER_ANISOTROPIC;
    AddressU = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    AddressV = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    AddressW = D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    MipLODBias = 0.0f;
    MaxAnisotropy = kDefaultMaxAnisotropy;
    ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
    SetBorderColor(*this, 1.0f, 1.0f, 1.0f, 1.0f);
    MinLOD = 0.0f;
    MaxLOD = FLT_MAX;
}

// Flow: drop the cache if the heap generation changed, hash the description, look for a
// byte-identical entry in that hash's bucket, and only on a miss allocate one descriptor, create
// the sampler into it and append it to the bucket.
D3D12_CPU_DESCRIPTOR_HANDLE SamplerState::CreateDescriptor() const
{
    const D3D12_SAMPLER_DESC& desc = *this;
    // Handles from heaps released since went with them.
    const uint64_t generation = CpuDescriptorAllocator::HeapGeneration();
    if (g_SamplerCacheGeneration != generation) {
        g_SamplerDescriptorCache.clear();
        g_SamplerCacheGeneration = generation;
    }
    const uint32_t hash = Crc32c(&desc, sizeof(D3D12_SAMPLER_DESC));
    // operator[] inserts an empty bucket on a miss; the failure path below removes it again so no
    // empty bucket is left behind.
    auto& bucket = g_SamplerDescriptorCache[hash];
    for (const auto& entry : bucket) {
        if (SameSampler(entry.first, desc))
            return entry.second;
    }

    const D3D12_CPU_DESCRIPTOR_HANDLE handle =
        Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER].Allocate(1);
    // A failed allocation is neither cached nor filled in, so a later call with the same
    // description tries to allocate again.
    if (IsUnset(handle)) {
        std::fprintf(stderr, "Sampler descriptor could not be allocated\n");
        if (bucket.empty())
            g_SamplerDescriptorCache.erase(hash);
        return handle;
    }
    Graphics::Device->CreateSampler(&desc, handle);
    bucket.emplace_back(desc, handle);
    return handle;
}

// A zero count leaves m_Arguments null, and UnsetArguments then does nothing.
CommandSignature::CommandSignature(UINT numArguments)
    : m_NumArguments(numArguments),
      m_Arguments(numArguments > 0 ? new D3D12_INDIRECT_ARGUMENT_DESC[numArguments] : nullptr)
{
    UnsetArguments(m_Arguments.get(), numArguments);
}

// The byte stride is the sum of every argument's size. Example: DrawIndirectSignature has one DRAW
// argument, giving a 16-byte stride and no root signature.
bool CommandSignature::Finalize(const ShaderRootSignature* rootSignature)
{
    if (m_Finalized)
        return true;

    UINT byteStride = 0;
    bool needsRootSignature = false;
    for (UINT i = 0; i < m_NumArguments; ++i)
        byteStride += ArgumentSize(m_Arguments[i], needsRootSignature);

    // Any signature left from an earlier call is released before a new one is created, so a
    // failure leaves m_Signature empty.
    m_Signature.Reset();
    D3D12_COMMAND_SIGNATURE_DESC desc = {};
    desc.ByteStride = byteStride;
    desc.NumArgumentDescs = m_NumArguments;
    desc.pArgumentDescs = m_Arguments.get();
    desc.NodeMask = kNodeMask;
    ID3D12RootSignature* signature =
        needsRootSignature && rootSignature != nullptr ? rootSignature->GetSignature() : nullptr;
    const HRESULT hr = Graphics::Device->CreateCommandSignature(&desc, signature, IID_PPV_ARGS(&m_Signature));
    if (FAILED(hr) || m_Signature == nullptr) {
        std::fprintf(stderr, "Command signature could not be created (0x%08X)\n", static_cast<unsigned>(hr));
        m_Signature.Reset();
        return false;
    }
    m_Signature->SetName(kCommandSignatureName);
    m_Finalized = true;
    return true;
}

void CommandSignature::Destroy()
{
    m_Signature.Reset();
    m_Finalized = false;
    // The arguments stay, unset, so the owner can fill and finalize them again.
    UnsetArguments(m_Arguments.get(), m_NumArguments);
}

namespace CommonStates {

// Default-constructed (anisotropic wrap) until InitializeSamplers assigns each one its own
// settings.
SamplerState LinearWrapSampler;
SamplerState AnisoWrapSampler;
SamplerState ShadowSampler;
SamplerState LinearClampSampler;
SamplerState PointWrapSampler;
SamplerState PointClampSampler;
SamplerState PointBorderSampler;
SamplerState LinearBorderSampler;

// Filled by InitializeSamplers in the same order as the samplers declared above; set back to unset
// handles by Shutdown.
D3D12_CPU_DESCRIPTOR_HANDLE SamplerDescriptors[kSharedSamplerCount];

D3D12_RASTERIZER_DESC DefaultRaster;
D3D12_RASTERIZER_DESC DefaultRasterMsaa;
D3D12_RASTERIZER_DESC DefaultRasterCw;
D3D12_RASTERIZER_DESC DefaultRasterCwMsaa;
D3D12_RASTERIZER_DESC TwoSidedRaster;
D3D12_RASTERIZER_DESC TwoSidedRasterMsaa;
D3D12_RASTERIZER_DESC TwoSidedConservativeRaster;
D3D12_RASTERIZER_DESC ShadowRaster;
D3D12_RASTERIZER_DESC ShadowRasterCw;
D3D12_RASTERIZER_DESC ShadowTwoSidedRaster;
D3D12_RASTERIZER_DESC WireframeRaster;

D3D12_BLEND_DESC NoColorWriteBlend;
D3D12_BLEND_DESC OpaqueBlend;
D3D12_BLEND_DESC PremultipliedBlend;
D3D12_BLEND_DESC AlphaBlend;
D3D12_BLEND_DESC AdditiveBlend;
D3D12_BLEND_DESC AlphaAdditiveBlend;

D3D12_DEPTH_STENCIL_DESC DepthDisabled;
D3D12_DEPTH_STENCIL_DESC DepthReadWrite;
D3D12_DEPTH_STENCIL_DESC DepthReadOnly;
D3D12_DEPTH_STENCIL_DESC DepthReadOnlyAlt;
D3D12_DEPTH_STENCIL_DESC DepthReadOnlyLess;
D3D12_DEPTH_STENCIL_DESC DepthEqual;

// Each holds a single argument slot whose type Initialize fills in before finalizing.
CommandSignature DispatchIndirectSignature(1);
CommandSignature DrawIndirectSignature(1);

namespace {

// Every description is finished before any descriptor is made, because CreateDescriptor hashes the
// description as it stands at the call. Descriptions that end up equal byte for byte share one
// handle through the cache.
void InitializeSamplers()
{
    LinearWrapSampler = MakeSampler(D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    AnisoWrapSampler = MakeSampler(D3D12_FILTER_ANISOTROPIC, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    // Lowered from the default of 16.
    AnisoWrapSampler.MaxAnisotropy = kAnisoWrapMaxAnisotropy;
    ShadowSampler =
        MakeSampler(D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    // GREATER_EQUAL matches the reversed depth test used by the depth-stencil states below.
    ShadowSampler.ComparisonFunc = D3D12_COMPARISON_FUNC_GREATER_EQUAL;
    LinearClampSampler = MakeSampler(D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    PointWrapSampler = MakeSampler(D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    PointClampSampler = MakeSampler(D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_CLAMP);
    PointBorderSampler = MakeSampler(D3D12_FILTER_MIN_MAG_MIP_POINT, D3D12_TEXTURE_ADDRESS_MODE_BORDER);
    // Transparent black for samples that fall outside the texture.
    SetBorderColor(PointBorderSampler, 0.0f, 0.0f, 0.0f, 0.0f);
    LinearBorderSampler = MakeSampler(D3D12_FILTER_MIN_MAG_MIP_LINEAR, D3D12_TEXTURE_ADDRESS_MODE_BORDER);
    SetBorderColor(LinearBorderSampler, 0.0f, 0.0f, 0.0f, 0.0f);

    const SamplerState* samplers[kSharedSamplerCount] = {
        &LinearWrapSampler, &AnisoWrapSampler,  &ShadowSampler,      &LinearClampSampler,
        &PointWrapSampler,  &PointClampSampler, &PointBorderSampler, &LinearBorderSampler};
    for (size_t i = 0; i < kSharedSamplerCount; ++i)
        SamplerDescriptors[i] = samplers[i]->CreateDescriptor();
}

// Each variant copies an earlier one, so order matters: DefaultRasterCwMsaa copies DefaultRasterCw
// and so keeps its AntialiasedLineEnable of FALSE.
void InitializeRasterizers()
{
    DefaultRaster = MakeDefaultRaster();

    DefaultRasterMsaa = DefaultRaster;
    DefaultRasterMsaa.MultisampleEnable = TRUE;
    DefaultRasterMsaa.AntialiasedLineEnable = FALSE;

    DefaultRasterCw = DefaultRaster;
    DefaultRasterCw.FrontCounterClockwise = FALSE;
    DefaultRasterCw.AntialiasedLineEnable = FALSE;

    DefaultRasterCwMsaa = DefaultRasterCw;
    DefaultRasterCwMsaa.MultisampleEnable = TRUE;

    TwoSidedRaster = DefaultRaster;
    TwoSidedRaster.CullMode = D3D12_CULL_MODE_NONE;

    TwoSidedRasterMsaa = TwoSidedRaster;
    TwoSidedRasterMsaa.MultisampleEnable = TRUE;

    TwoSidedConservativeRaster = TwoSidedRaster;
    TwoSidedConservativeRaster.ConservativeRaster = D3D12_CONSERVATIVE_RASTERIZATION_MODE_ON;

    ShadowRaster = DefaultRaster;
    // Both biases are negative, like the reversed depth test, so biased depth moves toward smaller
    // values.
    ShadowRaster.DepthBias = kShadowDepthBias;
    ShadowRaster.DepthBiasClamp = 0.0f;
    ShadowRaster.SlopeScaledDepthBias = kShadowSlopeScaledDepthBias;

    ShadowRasterCw = ShadowRaster;
    ShadowRasterCw.FrontCounterClockwise = FALSE;

    ShadowTwoSidedRaster = ShadowRaster;
    ShadowTwoSidedRaster.CullMode = D3D12_CULL_MODE_NONE;

    WireframeRaster = DefaultRaster;
    WireframeRaster.FillMode = D3D12_FILL_MODE_WIREFRAME;
    // Multisampling is enabled on the wireframe state and antialiased lines are disabled.
    WireframeRaster.MultisampleEnable = TRUE;
    WireframeRaster.AntialiasedLineEnable = FALSE;
}

void InitializeBlends()
{
    constexpr UINT8 kWriteAll = D3D12_COLOR_WRITE_ENABLE_ALL;
    // Blending is off here and in OpaqueBlend; the two differ only in the write mask, which is 0
    // here so no colour is written.
    NoColorWriteBlend = MakeBlend(FALSE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA, 0);
    OpaqueBlend = MakeBlend(FALSE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA, kWriteAll);
    PremultipliedBlend = MakeBlend(TRUE, D3D12_BLEND_ONE, D3D12_BLEND_INV_SRC_ALPHA, kWriteAll);
    AlphaBlend = MakeBlend(TRUE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_INV_SRC_ALPHA, kWriteAll);
    AdditiveBlend = MakeBlend(TRUE, D3D12_BLEND_ONE, D3D12_BLEND_ONE, kWriteAll);
    AlphaAdditiveBlend = MakeBlend(TRUE, D3D12_BLEND_SRC_ALPHA, D3D12_BLEND_ONE, kWriteAll);
}

void InitializeDepthStencils()
{
    // Reversed depth: nearer is greater.
    DepthDisabled = MakeDepth(FALSE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_ALWAYS);
    DepthReadWrite = MakeDepth(TRUE, D3D12_DEPTH_WRITE_MASK_ALL, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
    DepthReadOnly = MakeDepth(TRUE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_GREATER_EQUAL);
    DepthReadOnlyAlt = DepthReadOnly;
    // Unlike the others this one uses LESS, the opposite direction to the reversed depth test.
    DepthReadOnlyLess = MakeDepth(TRUE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_LESS);
    DepthEqual = MakeDepth(TRUE, D3D12_DEPTH_WRITE_MASK_ZERO, D3D12_COMPARISON_FUNC_EQUAL);
}

} // namespace

// Samplers come first since they need the device and CPU heaps; both signatures are finalized
// without a root signature because DISPATCH and DRAW arguments do not need one.
void Initialize()
{
    InitializeSamplers();
    InitializeRasterizers();
    InitializeBlends();
    InitializeDepthStencils();

    DispatchIndirectSignature[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH;
    DispatchIndirectSignature.Finalize();
    DrawIndirectSignature[0].Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
    DrawIndirectSignature.Finalize();

    BitonicSort::Initialize();
}

// Signatures are destroyed first and the cache emptied; the shared handles are set to unset so
// none keeps pointing into a released CPU heap.
void Shutdown()
{
    DispatchIndirectSignature.Destroy();
    DrawIndirectSignature.Destroy();
    // The handles point into CPU heaps that are released at shutdown.
    g_SamplerDescriptorCache.clear();
    for (D3D12_CPU_DESCRIPTOR_HANDLE& handle : SamplerDescriptors)
        handle = UnsetCpuHandle();
    BitonicSort::Shutdown();
}

} // namespace CommonStates
