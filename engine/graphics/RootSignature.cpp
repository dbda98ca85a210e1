/*
 * A RootSlot holds one root parameter record, zeroed and with an unset type. Each Make call first
 * clears the record, which frees the range array a table owns, then fills only the fields of its
 * kind. ShaderRootSignature::Reset sizes the slots and the static-sampler reserve,
 * AddStaticSampler fills that reserve in order, and Finalize builds the D3D12 description from
 * both. Finalize also derives the table bitmaps and per-table descriptor counts, then looks the
 * description up in a file-wide cache, serializing and creating the device object when it is not
 * found. Calls go in this order: Reset, then slots and samplers, then Finalize.
 */
#include "engine/graphics/RootSignature.h"

#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Hash.h"

using Microsoft::WRL::ComPtr;

namespace {

// A type of -1 matches no D3D12 parameter type, so an unset slot is never taken for a table and
// Clear frees nothing for it.
constexpr auto kUnsetParameterType = static_cast<D3D12_ROOT_PARAMETER_TYPE>(-1);
constexpr UINT kNodeMask = 1;
constexpr float kBorderOne = 1.0f;

DescriptionCache<ID3D12RootSignature> s_RootSignatureCache;

// Static samplers can only use three fixed colours. Without a border address mode the colour is
// never used, and opaque white is returned. With a border mode, any alpha other than 1 gives
// transparent black; with alpha 1 only red is checked. For example, {1,1,1,1} gives opaque white,
// {0,0,0,1} gives opaque black and {1,0,0,1} gives opaque white.
D3D12_STATIC_BORDER_COLOR StaticBorderColor(const D3D12_SAMPLER_DESC& desc)
{
    const bool border = desc.AddressU == D3D12_TEXTURE_ADDRESS_MODE_BORDER ||
                        desc.AddressV == D3D12_TEXTURE_ADDRESS_MODE_BORDER ||
                        desc.AddressW == D3D12_TEXTURE_ADDRESS_MODE_BORDER;
    if (!border)
        return D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
    if (desc.BorderColor[3] != kBorderOne)
        return D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK;
    return desc.BorderColor[0] == kBorderOne ? D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE
                                             : D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK;
}

// Everything that tells two root signatures apart, tables included whole
// (type, visibility, range count and ranges) but without their range pointer.
DescriptionKey MakeKey(const D3D12_ROOT_SIGNATURE_DESC& desc)
{
    DescriptionKey key;
    key.Append(desc.Flags);
    key.Append(desc.NumParameters);
    key.Append(desc.NumStaticSamplers);
    // Samplers are compared by their bytes, which match because AddStaticSampler zeroes each one
    // first. With no samplers the size is zero and nothing is read.
    key.Append(desc.pStaticSamplers, desc.NumStaticSamplers * sizeof(D3D12_STATIC_SAMPLER_DESC));
    for (UINT i = 0; i < desc.NumParameters; ++i) {
        const D3D12_ROOT_PARAMETER& parameter = desc.pParameters[i];
        // Root descriptors and constants hold no pointers, so the whole record goes into the key,
        // union and padding included. RootSlot keeps the unused bytes zero.
        if (parameter.ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            key.Append(parameter);
            continue;
        }
        const D3D12_ROOT_DESCRIPTOR_TABLE& table = parameter.DescriptorTable;
        key.Append(parameter.ParameterType);
        key.Append(parameter.ShaderVisibility);
        key.Append(table.NumDescriptorRanges);
        // The ranges are hashed by content, so two signatures with equal tables share one device
        // object even though each slot owns its own range array.
        key.Append(table.pDescriptorRanges, table.NumDescriptorRanges * sizeof(D3D12_DESCRIPTOR_RANGE));
    }
    return key;
}

void ReportFailure(const std::wstring& name, HRESULT hr, ID3DBlob* error)
{
    // When the serializer returns an error blob, its text is printed; other failures print only
    // the HRESULT.
    const char* reason = "";
    if (error != nullptr && error->GetBufferSize() > 0)
        reason = static_cast<const char*>(error->GetBufferPointer());
    std::fprintf(stderr, "Root signature \"%ls\" could not be created (0x%08X) %s\n", name.c_str(),
                 static_cast<unsigned>(hr), reason);
}

} // namespace

RootSlot::RootSlot()
{
    // The record is zeroed first so the bytes a Make call does not set hash the same in every
    // slot.
    std::memset(&m_Parameter, 0, sizeof(m_Parameter));
    m_Parameter.ParameterType = kUnsetParameterType;
}

RootSlot::~RootSlot()
{
    Clear();
}

void RootSlot::Clear()
{
    if (IsTable())
        delete[] m_Parameter.DescriptorTable.pDescriptorRanges;
    std::memset(&m_Parameter, 0, sizeof(m_Parameter));
    m_Parameter.ParameterType = kUnsetParameterType;
}

void RootSlot::MakeConstantBuffer(UINT shaderRegister, D3D12_SHADER_VISIBILITY visibility)
{
    // Clearing first means a slot that changes from a table to another kind frees its ranges and
    // keeps no old union bytes.
    Clear();
    m_Parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
    m_Parameter.Descriptor.ShaderRegister = shaderRegister;
    m_Parameter.ShaderVisibility = visibility;
}

void RootSlot::MakeBufferSrv(UINT shaderRegister, D3D12_SHADER_VISIBILITY visibility)
{
    Clear();
    m_Parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_SRV;
    m_Parameter.Descriptor.ShaderRegister = shaderRegister;
    m_Parameter.ShaderVisibility = visibility;
}

void RootSlot::MakeConstants(UINT shaderRegister, UINT valueCount, D3D12_SHADER_VISIBILITY visibility)
{
    Clear();
    m_Parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
    m_Parameter.Constants.ShaderRegister = shaderRegister;
    m_Parameter.Constants.Num32BitValues = valueCount;
    m_Parameter.ShaderVisibility = visibility;
}

void RootSlot::MakeRangeTable(D3D12_DESCRIPTOR_RANGE_TYPE rangeType, UINT baseRegister, UINT descriptorCount,
                              D3D12_SHADER_VISIBILITY visibility)
{
    Clear();
    auto* range = new D3D12_DESCRIPTOR_RANGE[1];
    range->RangeType = rangeType;
    range->NumDescriptors = descriptorCount;
    range->BaseShaderRegister = baseRegister;
    range->RegisterSpace = 0;
    // APPEND places the range right after the previous one; as the only range, this one starts at
    // offset 0 of the table.
    range->OffsetInDescriptorsFromTableStart = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND;
    m_Parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    m_Parameter.DescriptorTable.NumDescriptorRanges = 1;
    m_Parameter.DescriptorTable.pDescriptorRanges = range;
    m_Parameter.ShaderVisibility = visibility;
}

void ShaderRootSignature::Reset(UINT parameterCount, UINT staticSamplerCount)
{
    if (parameterCount > kMaxRootParameters) {
        std::fprintf(stderr, "Root signature: %u parameters cut to %u\n", parameterCount, kMaxRootParameters);
        parameterCount = kMaxRootParameters;
    }
    // Replacing the arrays destroys the old slots, which frees their table ranges.
    m_Slots.reset(parameterCount > 0 ? new RootSlot[parameterCount] : nullptr);
    m_SamplerArray.reset(staticSamplerCount > 0 ? new D3D12_STATIC_SAMPLER_DESC[staticSamplerCount] : nullptr);
    m_NumParameters = parameterCount;
    m_NumSamplers = staticSamplerCount;
    m_NumInitializedStaticSamplers = 0;
    // A new description: what an earlier one was finalized into may be gone
    // with the cache, so the next Finalize looks it up again.
    m_Finalized = false;
    m_Signature = nullptr;
    m_DescriptorTableBitMap = 0;
    m_SamplerTableBitMap = 0;
}

void ShaderRootSignature::AddStaticSampler(UINT shaderRegister, const D3D12_SAMPLER_DESC& desc,
                                           D3D12_SHADER_VISIBILITY visibility)
{
    if (m_NumInitializedStaticSamplers >= m_NumSamplers) {
        std::fprintf(stderr, "Root signature: static sampler s%u dropped, only %u reserved\n", shaderRegister,
                     m_NumSamplers);
        return;
    }
    D3D12_STATIC_SAMPLER_DESC& sampler = m_SamplerArray[m_NumInitializedStaticSamplers++];
    // The sampler is zeroed so that equal samplers also have equal padding in the key.
    std::memset(&sampler, 0, sizeof(sampler));
    sampler.Filter = desc.Filter;
    sampler.AddressU = desc.AddressU;
    sampler.AddressV = desc.AddressV;
    sampler.AddressW = desc.AddressW;
    sampler.MipLODBias = desc.MipLODBias;
    sampler.MaxAnisotropy = desc.MaxAnisotropy;
    sampler.ComparisonFunc = desc.ComparisonFunc;
    sampler.BorderColor = StaticBorderColor(desc);
    sampler.MinLOD = desc.MinLOD;
    sampler.MaxLOD = desc.MaxLOD;
    sampler.ShaderRegister = shaderRegister;
    sampler.RegisterSpace = 0;
    sampler.ShaderVisibility = visibility;
}

bool ShaderRootSignature::Finalize(const std::wstring& name, D3D12_ROOT_SIGNATURE_FLAGS flags)
{
    if (m_Finalized)
        return true;

    // This is a shallow copy: the range pointers still point at the arrays the slots own, and
    // those arrays live through this call.
    std::vector<D3D12_ROOT_PARAMETER> parameters(m_NumParameters);
    m_DescriptorTableBitMap = 0;
    m_SamplerTableBitMap = 0;
    for (uint32_t i = 0; i < m_NumParameters; ++i) {
        const D3D12_ROOT_PARAMETER& parameter = m_Slots[i].Parameter();
        parameters[i] = parameter;
        m_DescriptorTableSize[i] = 0;
        if (!m_Slots[i].IsTable())
            continue;
        const D3D12_ROOT_DESCRIPTOR_TABLE& table = parameter.DescriptorTable;
        // An empty table sets neither bitmap and keeps a size of 0.
        if (table.NumDescriptorRanges == 0)
            continue;
        // The first range decides which bitmap gets the bit; a table made by MakeRangeTable has
        // only one range. For example, a table of one 8-descriptor SRV range in parameter 2 sets
        // bit 2 of the descriptor bitmap and a size of 8 for entry 2.
        if (table.pDescriptorRanges[0].RangeType == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
            m_SamplerTableBitMap |= 1u << i;
        else
            m_DescriptorTableBitMap |= 1u << i;
        for (UINT r = 0; r < table.NumDescriptorRanges; ++r)
            m_DescriptorTableSize[i] += table.pDescriptorRanges[r].NumDescriptors;
    }

    // Only the samplers added are described; the rest of the reserve holds nothing.
    D3D12_ROOT_SIGNATURE_DESC desc = {};
    desc.NumParameters = m_NumParameters;
    desc.pParameters = parameters.empty() ? nullptr : parameters.data();
    desc.NumStaticSamplers = m_NumInitializedStaticSamplers;
    desc.pStaticSamplers = m_NumInitializedStaticSamplers > 0 ? m_SamplerArray.get() : nullptr;
    desc.Flags = flags;

    // The key covers the flags and only the samplers actually added, matching the description
    // handed to the device.
    const DescriptionKey key = MakeKey(desc);
    auto create = [&](ComPtr<ID3D12RootSignature>& created) {
        ComPtr<ID3DBlob> blob;
        ComPtr<ID3DBlob> error;
        // The description is serialized as version 1.0. If that fails, the error blob explains why
        // and CreateRootSignature is skipped.
        HRESULT hr = D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error);
        if (SUCCEEDED(hr))
            hr = Graphics::Device->CreateRootSignature(kNodeMask, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                       IID_PPV_ARGS(&created));
        if (FAILED(hr)) {
            ReportFailure(name, hr, error.Get());
            return hr;
        }
        // The name is set only at creation, so a later signature that matches in the cache keeps
        // the name of the one that created it.
        created->SetName(name.c_str());
        return hr;
    };
    const auto result = s_RootSignatureCache.FindOrCreate(key.Hash(), key.Bytes(), create);
    m_Signature = result.object;
    // This stays false after a failed creation, so the next Finalize looks the description up
    // again instead of returning early.
    m_Finalized = m_Signature != nullptr;
    return m_Finalized;
}

void DestroyAllRootSignatures()
{
    s_RootSignatureCache.Clear();
}
