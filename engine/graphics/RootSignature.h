// Root signatures described slot by slot, finalised once into a device
// object that equal descriptions share, with the table layout the staged
// descriptor tables of the recorders read.
#pragma once

#include <d3d12.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The per-table descriptor counts hold this many entries, and the table
// bitmaps one bit per parameter.
constexpr uint32_t kMaxRootParameters = 16;

// One root parameter. Every byte of the record that no Make operation fills
// stays zero, so equal parameters hash alike.
class RootSlot {
public:
    RootSlot();
    ~RootSlot();
    RootSlot(const RootSlot&) = delete;
    RootSlot& operator=(const RootSlot&) = delete;

    void MakeConstantBuffer(UINT shaderRegister, D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL);
    void MakeBufferSrv(UINT shaderRegister, D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL);
    void MakeConstants(UINT shaderRegister, UINT valueCount,
                       D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL);
    // A table of one range; the slot owns the range array.
    void MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE rangeType, UINT baseRegister, UINT descriptorCount,
                        D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL);

    const D3D12_ROOT_PARAMETER& Parameter() const { return m_Parameter; }
    bool IsTable() const { return m_Parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE; }

private:
    // Frees a table's ranges and leaves the record zero with the type unset.
    void Clear();

    D3D12_ROOT_PARAMETER m_Parameter;
};

class ShaderRootSignature {
public:
    ShaderRootSignature() = default;
    ~ShaderRootSignature() = default;
    ShaderRootSignature(const ShaderRootSignature&) = delete;
    ShaderRootSignature& operator=(const ShaderRootSignature&) = delete;

    // A parameter count above kMaxRootParameters is cut to it (with a message
    // on standard error): the table layout has room for no more.
    void Reset(UINT parameterCount, UINT staticSamplerCount = 0);

    RootSlot& operator[](size_t index) { return m_Slots[index]; }
    const RootSlot& operator[](size_t index) const { return m_Slots[index]; }

    // A sampler beyond the count reserved by Reset is dropped (with a message
    // on standard error).
    void AddStaticSampler(UINT shaderRegister, const D3D12_SAMPLER_DESC& desc,
                          D3D12_SHADER_VISIBILITY visibility = D3D12_SHADER_VISIBILITY_ALL);

    // Finds or creates the root signature; once it succeeded later calls do
    // nothing. False (with a message on standard error, and no signature)
    // when the device rejects the description.
    bool Finalize(const std::wstring& name, D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE);

    ID3D12RootSignature* GetSignature() const { return m_Signature; }
    bool IsFinalized() const { return m_Finalized; }
    uint32_t GetParameterCount() const { return m_NumParameters; }
    uint32_t GetStaticSamplerCount() const { return m_NumSamplers; }
    uint32_t GetStaticSamplersAdded() const { return m_NumInitializedStaticSamplers; }
    const D3D12_STATIC_SAMPLER_DESC* GetStaticSamplers() const { return m_SamplerArray.get(); }

    // Bit i: parameter i is a table of CBV/SRV/UAV ranges.
    uint32_t GetDescriptorTableBitmap() const { return m_DescriptorTableBitMap; }
    // Bit i: parameter i is a table of sampler ranges.
    uint32_t GetSamplerTableBitmap() const { return m_SamplerTableBitMap; }
    // kMaxRootParameters counts, indexed by parameter; 0 for non-tables.
    const uint32_t* GetDescriptorTableSizes() const { return m_DescriptorTableSize; }

private:
    bool m_Finalized = false;
    uint32_t m_NumParameters = 0;
    uint32_t m_NumSamplers = 0;
    uint32_t m_NumInitializedStaticSamplers = 0;
    uint32_t m_DescriptorTableBitMap = 0;
    uint32_t m_SamplerTableBitMap = 0;
    uint32_t m_DescriptorTableSize[kMaxRootParameters] = {};
    std::unique_ptr<RootSlot[]> m_Slots;
    std::unique_ptr<D3D12_STATIC_SAMPLER_DESC[]> m_SamplerArray;
    ID3D12RootSignature* m_Signature = nullptr;
};

// Releases every cached root signature; no root signature is used after it.
void DestroyAllRootSignatures();
