/*
 * Holds the state the particle module shares: one root signature, the spawn, update and argument
 * pipelines, sprite-vertex and tiling buffers sized once from the largest render size, and a
 * texture array of sprite slices. AddEffect puts a description's sprite into the array and creates
 * a ParticleSystem. s_AllSystems owns that system until Shutdown, and s_ActiveSystems lists it
 * until its elapsed time reaches EffectDuration. Update zeroes the shared vertex counter, calls
 * each active system's Update with the vertex UAV staged, drops finished systems, then runs one
 * thread group that writes the final dispatch and draw arguments. s_ListMutex guards the lists in
 * AddEffect, retirement and Shutdown.
 */
#include "effects/ParticleEffects.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

#include "CompiledShaders/ParticleDispatchIndirectArgsCS.h"
#include "CompiledShaders/ParticleFinalDispatchIndirectArgsCS.h"
#include "CompiledShaders/ParticleSpawnCS.h"
#include "CompiledShaders/ParticleUpdateCS.h"
#include "effects/EffectPipelines.h"
#include "effects/ParticleEffectsInternal.h"
#include "effects/ParticleSystem.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/TextureManager.h"

namespace {

// Keeps the seed between 1 and modulus - 1; a value of 0 is replaced by 1.
std::minstd_rand::result_type RandomDeviceSeed()
{
    const std::minstd_rand::result_type seed = std::random_device{}() % std::minstd_rand::modulus;
    return seed == 0 ? 1 : seed;
}

} // namespace

// A single generator, seeded once at static initialization and visible outside this file.
std::minstd_rand ParticleRng(RandomDeviceSeed());

namespace ParticleEffects {

namespace {

// Label positions match the enum values, so kDynamicSampleRate (2) selects "Dynamic".
const char* const kTiledSampleRateLabels[] = {"High-Res", "Low-Res", "Dynamic"};
constexpr int32_t kTiledSampleRateCount = 3;
constexpr int32_t kDynamicSampleRate = 2;

// Bins of 512 x 256 pixels and tiles of 16 x 16, for the largest render size.
constexpr uint32_t kBinParticles = 16384;
// Per-bin counter slots, bytes of hit mask per tile, and bytes per visible-particle record, all
// used as sizes in CreateBuffers.
constexpr uint32_t kBinCounterSlots = 16;
constexpr uint32_t kTileHitMaskBytes = 128;
constexpr uint32_t kVisibleParticleBytes = 48;

constexpr uint32_t kCounterBytes = 4;
constexpr DXGI_FORMAT kSpriteFormat = DXGI_FORMAT_BC3_UNORM_SRGB;
constexpr UINT64 kTextureArrayAlignment = 65536;

// As D3D12 draw arguments these mean 4 vertices per instance and zero instances, so nothing is
// drawn until a pass writes this buffer through its UAV. The dispatch records start at zero
// groups.
constexpr uint32_t kInitialDrawArgs[4] = {4, 0, 0, 0};
constexpr uint32_t kInitialDispatchArgs[3] = {0, 1, 1};
constexpr uint32_t kInitialPacketArgs[6] = {0, 1, 1, 0, 1, 1};

// t1 of the final-arguments pass: the sprite vertices, for their capacity.
constexpr UINT kVertexBufferSrv = 1;
// Slots in the final-arguments pass's UAV table; the draw arguments have to follow the final
// dispatch because both are staged in one call.
constexpr UINT kFinalDispatchUav = 0;
constexpr UINT kDrawArgsUav = 1;

// The 2-D array of sprite slices, 4 mips each, filled one copy per slice.
class SpriteTextureArray : public GpuResource {
public:
    // Created in COPY_DEST so that slices can be copied in; m_UsageState records that state so
    // later transitions start from it.
    void Create()
    {
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        // 64 KiB is D3D12's default placement alignment for non-multisampled textures.
        desc.Alignment = kTextureArrayAlignment;
        desc.Width = kSpriteSize;
        desc.Height = kSpriteSize;
        desc.DepthOrArraySize = kMaxSpriteTextures;
        desc.MipLevels = kSpriteMipCount;
        desc.Format = kSpriteFormat;
        desc.SampleDesc.Count = 1;
        desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
        desc.Flags = D3D12_RESOURCE_FLAG_NONE;
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        heap.CreationNodeMask = 1;
        heap.VisibleNodeMask = 1;
        // Retires any earlier resource first, so calling Create again does not leak the old array.
        Destroy();
        Graphics::Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                  D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                  IID_PPV_ARGS(&m_pResource));
        m_UsageState = D3D12_RESOURCE_STATE_COPY_DEST;
        if (m_pResource != nullptr)
            m_pResource->SetName(L"Particle TexArray");

        D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
        view.Format = kSpriteFormat;
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.Texture2DArray.MostDetailedMip = 0;
        view.Texture2DArray.MipLevels = kSpriteMipCount;
        view.Texture2DArray.FirstArraySlice = 0;
        view.Texture2DArray.ArraySize = kMaxSpriteTextures;
        // Destroy, called above, always unsets m_Srv, so each Create allocates a fresh descriptor.
        if (IsUnset(m_Srv))
            m_Srv = Graphics::CpuDescriptorAllocators[D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV].Allocate(1);
        Graphics::Device->CreateShaderResourceView(m_pResource.Get(), &view, m_Srv);
    }

    // The GPU may still read it when the module shuts down.
    void Destroy() override
    {
        RetiredResources::Retire(std::move(m_pResource));
        m_pResource = nullptr;
        m_GpuVirtualAddress = 0;
        // The next Create may come after the heaps are released.
        m_Srv = UnsetCpuHandle();
    }

    D3D12_CPU_DESCRIPTOR_HANDLE GetSrv() const { return m_Srv; }

private:
    D3D12_CPU_DESCRIPTOR_HANDLE m_Srv = UnsetCpuHandle();
};

bool s_Initialized = false;
// s_ActiveSystems holds raw pointers into s_AllSystems, so they stay valid until Shutdown clears
// both lists. Positions in the active list move down when an earlier system retires.
std::vector<std::unique_ptr<ParticleSystem>> s_AllSystems;
std::vector<ParticleSystem*> s_ActiveSystems;
// Slice i of the texture array belongs to s_SpriteNames[i].
std::vector<std::wstring> s_SpriteNames;
std::mutex s_ListMutex;

ShaderRootSignature s_RootSignature;
ComputePipeline s_FinalDispatchIndirectArgsPipeline;

IndirectArgsBuffer s_DrawIndirectArgs;
IndirectArgsBuffer s_FinalDispatchIndirectArgs;
StructuredBuffer s_SpriteVertexBuffer;
StructuredBuffer s_VisibleParticleBuffer;
StructuredBuffer s_SpriteIndexBuffer;
IndirectArgsBuffer s_SortIndirectArgs;
IndirectArgsBuffer s_DrawPacketsIndirectArgs;
StructuredBuffer s_BinParticles[2];
ByteAddressBuffer s_LargeBinCounters;
ByteAddressBuffer s_BinCounters;
StructuredBuffer s_TileCounters;
ByteAddressBuffer s_TileHitMasks;
StructuredBuffer s_DrawPackets;
StructuredBuffer s_FastDrawPackets;
SpriteTextureArray s_TextureArray;

// Rounds value up to the next multiple: RoundUp(68, 16) is 80.
uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

void CreateBuffers(uint32_t maxWidth, uint32_t maxHeight)
{
    // For 1920 x 1080: 4 x 5 = 20 bins and 120 x 68 tiles, padded to 128 x 80 = 10240 for the
    // counters and hit masks.
    const uint32_t bins = ((maxWidth + 511) >> 9) * ((maxHeight + 255) >> 8);
    const uint32_t tilesX = (maxWidth + 15) >> 4;
    const uint32_t tilesY = (maxHeight + 15) >> 4;
    const uint32_t paddedTiles = RoundUp(tilesY, 16) * RoundUp(tilesX, 32);

    s_DrawIndirectArgs.Create(L"ParticleEffects::DrawIndirectArgs", 1, sizeof(kInitialDrawArgs), kInitialDrawArgs);
    s_FinalDispatchIndirectArgs.Create(L"ParticleEffects::FinalDispatchIndirectArgs", 1,
                                       sizeof(kInitialDispatchArgs), kInitialDispatchArgs);
    // Sprite vertices, visible-particle records and sort indices all hold kMaxSpriteVertices
    // entries.
    s_SpriteVertexBuffer.Create(L"ParticleEffects::SpriteVertexBuffer", kMaxSpriteVertices, sizeof(ParticleVertex));
    s_VisibleParticleBuffer.Create(L"ParticleEffects::VisibleParticleBuffer", kMaxSpriteVertices,
                                   kVisibleParticleBytes);
    s_SpriteIndexBuffer.Create(L"ParticleEffects::SpriteIndexBuffer", kMaxSpriteVertices, sizeof(uint32_t));
    s_SortIndirectArgs.Create(L"ParticleEffects::SortIndirectArgs", 1, sizeof(kInitialDispatchArgs));
    // Two 12-byte dispatch records, both starting from kInitialPacketArgs.
    s_DrawPacketsIndirectArgs.Create(L"ParticleEffects::DrawPackets_IArgs", 2, sizeof(kInitialDispatchArgs),
                                     kInitialPacketArgs);
    // Each bin list holds 16384 uint entries per bin, which is 327680 entries for 20 bins.
    s_BinParticles[0].Create(L"ParticleEffects::BinParticles[0]", bins * kBinParticles, sizeof(uint32_t));
    s_BinParticles[1].Create(L"ParticleEffects::BinParticles[1]", bins * kBinParticles, sizeof(uint32_t));
    s_LargeBinCounters.Create(L"ParticleEffects::LargeBinCounters", bins, sizeof(uint32_t));
    s_BinCounters.Create(L"ParticleEffects::BinCounters", kBinCounterSlots * bins, sizeof(uint32_t));
    s_TileCounters.Create(L"ParticleEffects::TileCounters", paddedTiles, sizeof(uint32_t));
    s_TileHitMasks.Create(L"ParticleEffects::TileHitMasks", paddedTiles, kTileHitMaskBytes);
    // Draw packets use the unpadded tile count, 120 x 68 = 8160 at 1920 x 1080.
    s_DrawPackets.Create(L"ParticleEffects::DrawPackets", tilesX * tilesY, sizeof(uint32_t));
    s_FastDrawPackets.Create(L"ParticleEffects::FastDrawPackets", tilesX * tilesY, sizeof(uint32_t));
}

void DestroyBuffers()
{
    // The texture array is not in this list; Shutdown destroys it separately.
    GpuBuffer* const buffers[] = {&s_DrawIndirectArgs,  &s_FinalDispatchIndirectArgs, &s_SpriteVertexBuffer,
                                  &s_VisibleParticleBuffer, &s_SpriteIndexBuffer, &s_SortIndirectArgs,
                                  &s_DrawPacketsIndirectArgs, &s_BinParticles[0], &s_BinParticles[1],
                                  &s_LargeBinCounters, &s_BinCounters, &s_TileCounters,
                                  &s_TileHitMasks, &s_DrawPackets, &s_FastDrawPackets};
    for (GpuBuffer* buffer : buffers)
        buffer->Destroy();
}

bool IsBc3(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_BC3_TYPELESS || format == DXGI_FORMAT_BC3_UNORM ||
           format == DXGI_FORMAT_BC3_UNORM_SRGB;
}

// Only a texture with the array's block format, size and mip levels can be
// copied into a slice; the substitute of a failed load is 1 x 1 RGBA.
bool FitsSpriteSlice(const ManagedTexture& texture)
{
    ID3D12Resource* resource = texture.GetResource();
    if (!texture.IsValid() || resource == nullptr)
        return false;
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();
    // Checks Dimension, Format, Width, Height and MipLevels against the array's description; a
    // texture with more mips than kSpriteMipCount still passes.
    return desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D && IsBc3(desc.Format) &&
           desc.Width == kSpriteSize && desc.Height == kSpriteSize && desc.MipLevels >= kSpriteMipCount;
}

} // namespace

BoolVar Enable("Graphics/Particle Effects/Enable", true);
BoolVar PauseSimulation("Graphics/Particle Effects/Pause Simulation", false);
BoolVar SortSprites("Graphics/Particle Effects/Sort Sprites", true);
BoolVar TiledRendering("Graphics/Particle Effects/Tiled Rendering", true);
EnumVar TiledSampleRate("Graphics/Particle Effects/Tiled Sample Rate", kDynamicSampleRate, kTiledSampleRateCount,
                        kTiledSampleRateLabels);
NumVar MipBias("Graphics/Particle Effects/Mip Bias", 0.0f, -4.0f, 4.0f, 0.5f);
NumVar DynamicResolutionCutoff("Graphics/Particle Effects/Dynamic Resolution Cutoff", 0.0f, -4.0f, 4.0f, 0.5f);

ComputePipeline SpawnPipeline;
ComputePipeline UpdatePipeline;
ComputePipeline DispatchIndirectArgsPipeline;

void Initialize(uint32_t maxWidth, uint32_t maxHeight)
{
    // s0 is a copy of the point border sampler with a comparison filter. s1 and s2 are plain point
    // samplers with border and clamp addressing.
    SamplerState comparisonBorder = CommonStates::PointBorderSampler;
    comparisonBorder.Filter = D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;

    s_RootSignature.Reset(5, 3);
    s_RootSignature[kRootConstants].MakeConstants(0, kRootConstantCount);
    s_RootSignature[kViewConstants].MakeConstantBuffer(1);
    s_RootSignature[kEmissionBuffer].MakeConstantBuffer(2);
    s_RootSignature[kUavTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0, kUavTableSize);
    s_RootSignature[kSrvTable].MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 0, kSrvTableSize);
    s_RootSignature.AddStaticSampler(0, comparisonBorder);
    s_RootSignature.AddStaticSampler(1, CommonStates::PointBorderSampler);
    s_RootSignature.AddStaticSampler(2, CommonStates::PointClampSampler);
    s_RootSignature.Finalize(L"Particle Effects");

    Effects::FinalizeCompute(SpawnPipeline, s_RootSignature, g_pParticleSpawnCS);
    Effects::FinalizeCompute(UpdatePipeline, s_RootSignature, g_pParticleUpdateCS);
    Effects::FinalizeCompute(DispatchIndirectArgsPipeline, s_RootSignature, g_pParticleDispatchIndirectArgsCS);
    Effects::FinalizeCompute(s_FinalDispatchIndirectArgsPipeline, s_RootSignature,
                             g_pParticleFinalDispatchIndirectArgsCS);

    // The buffers are sized only here, from maxWidth and maxHeight.
    CreateBuffers(maxWidth, maxHeight);
    s_TextureArray.Create();
    // Set last, because AddEffect and Update check it before touching any of the state above.
    s_Initialized = true;
}

uint32_t AddEffect(ParticleEffectDesc& desc)
{
    if (!s_Initialized)
        return kInvalidEffect;

    ParticleSystem* system = nullptr;
    uint32_t index = 0;
    {
        std::lock_guard<std::mutex> lock(s_ListMutex);
        // Runs before the system is built from desc, so the TextureID it writes is already in desc
        // at that point.
        RegisterSpriteTexture(desc);
        s_AllSystems.push_back(std::make_unique<ParticleSystem>(desc));
        system = s_AllSystems.back().get();
        s_ActiveSystems.push_back(system);
        // The returned index is the system's position in the active list at this moment.
        index = static_cast<uint32_t>(s_ActiveSystems.size() - 1);
    }
    // The system's own buffers are created outside the lock.
    system->CreateBuffers();
    return index;
}

void RegisterSpriteTexture(ParticleEffectDesc& desc)
{
    const std::wstring& name = desc.SpriteTexturePath;
    // Matches on the exact path string, so a repeated path reuses its slice without loading again.
    const auto found = std::find(s_SpriteNames.begin(), s_SpriteNames.end(), name);
    if (found != s_SpriteNames.end()) {
        desc.Emission.TextureID = static_cast<uint32_t>(found - s_SpriteNames.begin());
        return;
    }
    // The array is full: the effect shows the first sprite.
    if (s_SpriteNames.size() >= kMaxSpriteTextures) {
        desc.Emission.TextureID = 0;
        return;
    }

    const uint32_t slice = static_cast<uint32_t>(s_SpriteNames.size());
    // The name is recorded before loading, so a texture that fails to load still takes up its
    // slice. With two names already present, the next new path gets slice 2.
    s_SpriteNames.push_back(name);
    desc.Emission.TextureID = slice;
    ManagedTexture* texture = TextureManager::LoadDdsTexture(name, true);
    // Blocks until the load finishes, so the fit check and the copy see the final resource. This
    // happens while AddEffect holds s_ListMutex.
    texture->WaitUntilLoaded();
    // A texture that is missing or does not match leaves its slice as it was.
    if (FitsSpriteSlice(*texture))
        CommandRecorder::CopyTextureSlice(s_TextureArray, slice, *texture);
}

void Update(ComputeRecorder& recorder, float deltaT)
{
    // The label "Particle Update" names no recorded scope.
    if (!Enable || !s_Initialized || s_ActiveSystems.empty() || PauseSimulation)
        return;

    ByteAddressBuffer& vertexCounter = s_SpriteVertexBuffer.GetCounterBuffer();
    // Writes zero to the 4-byte vertex counter before any system appends vertices in this frame.
    recorder.FillBuffer(vertexCounter, 0, 0, kCounterBytes);
    recorder.Transition(vertexCounter, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);

    recorder.SetRootSignature(s_RootSignature);
    // deltaT is sent as the first root constant for every system's passes.
    recorder.SetRootConstants(kRootConstants, 1, &deltaT);
    recorder.Transition(s_SpriteVertexBuffer, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    const D3D12_CPU_DESCRIPTOR_HANDLE vertexUav = s_SpriteVertexBuffer.GetUav();
    recorder.StageDescriptors(kUavTable, kVertexBufferUav, 1, &vertexUav);

    // Every system active at the start of the frame is updated once, also
    // when one before it retires.
    for (size_t i = 0; i < s_ActiveSystems.size();) {
        ParticleSystem& system = *s_ActiveSystems[i];
        system.Update(recorder, deltaT);
        if (system.GetElapsedTime() < system.GetDesc().EffectDuration) {
            ++i;
            continue;
        }
        // The lock is taken only around the erase.
        std::lock_guard<std::mutex> lock(s_ListMutex);
        s_ActiveSystems.erase(s_ActiveSystems.begin() + static_cast<ptrdiff_t>(i));
    }

    // One thread group reads the vertex counter and the vertex buffer, then writes the final
    // dispatch and draw arguments.
    recorder.SetPipelineState(s_FinalDispatchIndirectArgsPipeline);
    // The vertex buffer leaves UAV state so it can be read through the SRV staged below.
    recorder.Transition(s_SpriteVertexBuffer, D3D12_RESOURCE_STATE_GENERIC_READ);
    recorder.Transition(s_FinalDispatchIndirectArgs, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    recorder.Transition(s_DrawIndirectArgs, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    const D3D12_CPU_DESCRIPTOR_HANDLE argsUavs[2] = {s_FinalDispatchIndirectArgs.GetUav(), s_DrawIndirectArgs.GetUav()};
    static_assert(kDrawArgsUav == kFinalDispatchUav + 1);
    recorder.StageDescriptors(kUavTable, kFinalDispatchUav, 2, argsUavs);
    const D3D12_CPU_DESCRIPTOR_HANDLE countViews[2] = {s_SpriteVertexBuffer.GetCounterSrv(recorder),
                                                       s_SpriteVertexBuffer.GetSrv()};
    static_assert(kVertexBufferSrv == kCounterSrv + 1);
    // kCounterSrv and the next slot are staged in one call, which is why the assertion above
    // requires them to be adjacent.
    recorder.StageDescriptors(kSrvTable, kCounterSrv, 2, countViews);
    recorder.Dispatch(1, 1, 1);
}

void Shutdown()
{
    // Clearing s_AllSystems destroys every system, and this happens before the shared buffers are
    // destroyed.
    std::lock_guard<std::mutex> lock(s_ListMutex);
    s_ActiveSystems.clear();
    s_AllSystems.clear();
    s_SpriteNames.clear();
    DestroyBuffers();
    s_TextureArray.Destroy();
    // The root signature and the pipelines stay in their caches.
    s_Initialized = false;
}

bool IsInitialized() { return s_Initialized; }
size_t GetSystemCount() { return s_AllSystems.size(); }
size_t GetActiveSystemCount() { return s_ActiveSystems.size(); }
// No bounds check is made: index must be below GetActiveSystemCount().
ParticleSystem& GetActiveSystem(size_t index) { return *s_ActiveSystems[index]; }
const std::vector<std::wstring>& GetSpriteNames() { return s_SpriteNames; }
StructuredBuffer& GetSpriteVertexBuffer() { return s_SpriteVertexBuffer; }
IndirectArgsBuffer& GetDrawIndirectArgs() { return s_DrawIndirectArgs; }
IndirectArgsBuffer& GetFinalDispatchIndirectArgs() { return s_FinalDispatchIndirectArgs; }
GpuResource& GetTextureArray() { return s_TextureArray; }

} // namespace ParticleEffects
