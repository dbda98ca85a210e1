// The recording device of the resource tests, keeping the bytes each buffer
// copy carried when it was recorded (upload pages are reused).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ResourceTestDevice.h"

namespace restest {

class UploadRecordingList : public RecordingList {
public:
    UploadRecordingList(D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                        std::map<ID3D12Resource*, std::vector<uint8_t>>& uploads)
        : RecordingList(type, allocator), m_Uploads(uploads)
    {
    }

    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* dest, UINT64 destOffset, ID3D12Resource* source,
                                            UINT64 sourceOffset, UINT64 bytes) override
    {
        RecordingList::CopyBufferRegion(dest, destOffset, source, sourceOffset, bytes);
        const uint8_t* from = Fake(source)->m_Memory.data() + sourceOffset;
        m_Uploads[dest].assign(from, from + bytes);
    }

private:
    std::map<ID3D12Resource*, std::vector<uint8_t>>& m_Uploads;
};

class UploadRecordingDevice : public ViewDevice {
public:
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                                ID3D12PipelineState*, REFIID, void** out) override
    {
        auto* list = new UploadRecordingList(type, allocator, m_Uploads);
        m_Lists.push_back(list);
        *out = static_cast<ID3D12GraphicsCommandList*>(list);
        return S_OK;
    }

    // The bytes the last copy into a resource carried; none when nothing was copied.
    std::vector<uint8_t> Uploaded(ID3D12Resource* resource) const
    {
        auto found = m_Uploads.find(resource);
        return found == m_Uploads.end() ? std::vector<uint8_t>{} : found->second;
    }

    std::map<ID3D12Resource*, std::vector<uint8_t>> m_Uploads;
};

} // namespace restest
