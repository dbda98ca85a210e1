// Root signatures in a serialised form of our own: D3D12SerializeRootSignature
// writes it, the device's CreateRootSignature reads it back with
// ParseRootSignatureBlob. The blob holds the whole version 1.0 description;
// parsing trusts none of its counts and re-validates what it rebuilds.
//
// Validation follows D3D12's rules (value ranges, no overlapping registers
// for stages that see each other, root cost of at most 64 DWORDs) plus the
// limits of the binding convention (ShaderBindings.h): register spaces and
// registers must map to a descriptor set and binding, and descriptor ranges
// must be bounded (the Vulkan devices we run on have no descriptor indexing).
#pragma once

#include <d3d12.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// An ID3DBlob over bytes it owns.
class MemoryBlob final : public ID3D10Blob {
public:
    static HRESULT Create(const void* data, size_t size, ID3DBlob** blob);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override;
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override;

private:
    explicit MemoryBlob(const void* data, size_t size);
    virtual ~MemoryBlob() = default;

    std::atomic<ULONG> m_references{1};
    std::vector<unsigned char> m_bytes;
};

// A root signature description that owns its parameter, range and sampler arrays.
class RootSignatureDescription {
public:
    RootSignatureDescription() = default;
    RootSignatureDescription(const RootSignatureDescription& other);
    RootSignatureDescription& operator=(const RootSignatureDescription& other);

    // Deep copy of a (validated) description.
    void Assign(const D3D12_ROOT_SIGNATURE_DESC& desc);
    // Pointers into this object; valid until it is changed or destroyed.
    D3D12_ROOT_SIGNATURE_DESC Desc() const;

    std::vector<D3D12_ROOT_PARAMETER> parameters;
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges; // the tables' ranges, in parameter order
    std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
    D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;

private:
    void LinkTables();
};

// S_OK, or E_INVALIDARG with the first reason in `error`.
HRESULT ValidateRootSignatureDesc(const D3D12_ROOT_SIGNATURE_DESC& desc, std::string& error);
HRESULT SerializeRootSignatureDesc(const D3D12_ROOT_SIGNATURE_DESC& desc, std::vector<unsigned char>& bytes,
                                   std::string& error);
HRESULT ParseRootSignatureBlob(const void* data, size_t size, RootSignatureDescription& out, std::string& error);

} // namespace platform
