// The recording device of the resource tests, keeping the bytes each buffer
// copy carried when it was recorded (upload pages are reused).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "ResourceTestDevice.h"

namespace scenetest {

class UploadRecordingDevice;

// Stands in for the recording list so that each buffer copy snapshots its source bytes into a map
// the device owns, keyed by the destination resource; a second copy to the same destination
// replaces the first one's bytes.
class UploadRecordingList : public restest::RecordingList {
public:
    UploadRecordingList(D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                        std::map<ID3D12Resource*, std::vector<uint8_t>>& uploads)
        : restest::RecordingList(type, allocator), m_Uploads(uploads)
    {
    }

    void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* dest, UINT64, ID3D12Resource* source,
                                            UINT64 sourceOffset, UINT64 bytes) override
    {
        // The bytes are read now, while the list records, rather than when it executes, so the
        // snapshot holds what the source memory held at record time.
        const uint8_t* from = restest::Fake(source)->m_Memory.data() + sourceOffset;
        m_Uploads[dest].assign(from, from + bytes);
    }

private:
    // Refers to the device's map, so the device must outlive every list it creates.
    std::map<ID3D12Resource*, std::vector<uint8_t>>& m_Uploads;
};

class UploadRecordingDevice : public restest::ViewDevice {
public:
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                                ID3D12PipelineState*, REFIID, void** out) override
    {
        // Every list from this device writes into the same m_Uploads, so Uploaded sees copies
        // recorded on any list.
        auto* list = new UploadRecordingList(type, allocator, m_Uploads);
        m_Lists.push_back(list);
        *out = static_cast<ID3D12GraphicsCommandList*>(list);
        return S_OK;
    }

    std::vector<uint8_t> Uploaded(ID3D12Resource* resource) const
    {
        auto found = m_Uploads.find(resource);
        // Returns a copy, and an empty vector for a resource that no recorded copy ever targeted.
        return found == m_Uploads.end() ? std::vector<uint8_t>{} : found->second;
    }

    std::map<ID3D12Resource*, std::vector<uint8_t>> m_Uploads;
};

inline UploadRecordingDevice* StartDevice()
{
    auto* device = new UploadRecordingDevice();
    // The global device is set before the queue manager is created on it.
    Graphics::Device = device;
    Graphics::QueueManager.Create(device);
    return device;
}

} // namespace scenetest
