// What the texture manager's CPU tests put under it: the recording device of
// the graphics tests (extended to record views and to answer format checks),
// a file system held in memory that counts reads, and a texture upload that
// keeps a copy of the pixels it was handed.
#pragma once

#include <d3d12.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RecordingD3D12.h"

namespace textest {

struct View {
    ID3D12Resource* resource;
    bool hasDesc;
    D3D12_SHADER_RESOURCE_VIEW_DESC desc;
};

class Device : public gfxfake::Device {
public:
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) override
    {
        if (feature != D3D12_FEATURE_FORMAT_SUPPORT || size != sizeof(D3D12_FEATURE_DATA_FORMAT_SUPPORT))
            return E_INVALIDARG;
        auto* support = static_cast<D3D12_FEATURE_DATA_FORMAT_SUPPORT*>(data);
        support->Support1 = D3D12_FORMAT_SUPPORT1(D3D12_FORMAT_SUPPORT1_TEXTURE2D | D3D12_FORMAT_SUPPORT1_TEXTURECUBE |
                                                  D3D12_FORMAT_SUPPORT1_SHADER_LOAD);
        return S_OK;
    }
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        m_Views[handle.ptr] = {resource, desc != nullptr, desc ? *desc : D3D12_SHADER_RESOURCE_VIEW_DESC{}};
    }

    std::map<SIZE_T, View> m_Views;
};

// One call of CommandRecorder::UploadTexture.
struct Upload {
    ID3D12Resource* resource;
    D3D12_RESOURCE_STATES usageState;
    std::vector<D3D12_SUBRESOURCE_DATA> records;
    std::vector<uint8_t> firstRecordBytes; // SlicePitch bytes of record 0
};

inline std::vector<Upload> Uploads;
// Runs inside each upload; a test may throw from it.
inline std::function<void()> OnUpload;

// Files by path as the manager asks for them (root + key).
inline std::map<std::wstring, std::vector<uint8_t>> Files;
inline std::map<std::wstring, int> Reads;

} // namespace textest
