// The recording device of the graphics tests, extended to remember every view
// written into a CPU descriptor handle, the clear value of each committed
// resource and the output-merger and rasteriser calls of the shadow pass; it
// can also be told to refuse resource creation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "tests/support/FakeD3D12.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/GpuBuffer.h"

namespace restest {

// Says which Create*View call wrote a view, and so which of the four description members of View
// holds the data.
enum class ViewKind { Srv, Uav, Rtv, Dsv };

// The last view written into one CPU handle.
struct View {
    // Has no default value; Record always sets it, while the zero-initialised kNone in ViewAt
    // reads as the first enumerator, Srv.
    ViewKind kind;
    ID3D12Resource* resource = nullptr;
    // Set only by CreateUnorderedAccessView; null for every other kind of view.
    ID3D12Resource* counter = nullptr;
    // False when the engine passed a null description; all four description members then stay
    // zeroed.
    bool hasDesc = false;
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
    D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
    D3D12_DEPTH_STENCIL_VIEW_DESC dsv = {};
};

class RecordingList : public fake::CommandList {
public:
    using fake::CommandList::CommandList;

    // Rect count and rects are dropped; only the handle, flags, depth and stencil are recorded.
    void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE dsv, D3D12_CLEAR_FLAGS flags, FLOAT depth,
                                                 UINT8 stencil, UINT, const D3D12_RECT*) override
    {
        // The float depth is stored as its raw bit pattern so it fits the integer argument list of
        // a command, e.g. a depth of 1.0f records as 0x3F800000.
        uint32_t depthBits = 0;
        std::memcpy(&depthBits, &depth, sizeof(depthBits));
        m_Commands.push_back({"ClearDepthStencilView", {dsv.ptr, static_cast<uint64_t>(flags), depthBits, stencil}});
    }
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE*, BOOL,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* dsv) override
    {
        // Only the target count and the depth handle's ptr are kept, 0 when no depth view is
        // bound; the render-target handles themselves are not recorded.
        m_Commands.push_back({"OMSetRenderTargets", {count, dsv ? dsv->ptr : 0}});
    }
    void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) override
    {
        // assign replaces the list, so only the last call's viewports survive; a count of zero
        // leaves it empty.
        m_Viewports.assign(viewports, viewports + count);
        m_Commands.push_back({"RSSetViewports", {count}});
    }
    void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D12_RECT* rects) override
    {
        m_Scissors.assign(rects, rects + count);
        m_Commands.push_back({"RSSetScissorRects", {count}});
    }

    // These keep the full arguments of the last call, while m_Commands records just the count of
    // each call.
    std::vector<D3D12_VIEWPORT> m_Viewports;
    std::vector<D3D12_RECT> m_Scissors;
};

class ViewDevice : public fake::Device {
public:
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                                ID3D12PipelineState*, REFIID, void** out) override
    {
        // Every list the engine creates is a RecordingList, so all of its depth-clear,
        // output-merger and rasteriser calls are recorded; the node mask, initial pipeline and
        // requested interface are ignored.
        auto* list = new RecordingList(type, allocator);
        m_Lists.push_back(list);
        *out = static_cast<ID3D12GraphicsCommandList*>(list);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS flags,
                                                      const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES state,
                                                      const D3D12_CLEAR_VALUE* clear, REFIID iid, void** out) override
    {
        // Checked before the base call, so a refused creation hands back null with E_OUTOFMEMORY
        // and adds no clear-value entry.
        if (m_RefuseResources) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        const HRESULT result = fake::Device::CreateCommittedResource(heap, flags, desc, state, clear, iid, out);
        // Keyed by the created resource; when no clear value is given a zeroed one is stored, so
        // each created resource still gets an entry.
        m_ClearValues[static_cast<ID3D12Resource*>(*out)] = clear ? *clear : D3D12_CLEAR_VALUE{};
        return result;
    }
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        // Record resets the slot first, so a description from an earlier view at the same handle
        // never carries over into this one.
        View& view = Record(ViewKind::Srv, resource, handle, desc != nullptr);
        if (desc)
            view.srv = *desc;
    }
    void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                                     const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        View& view = Record(ViewKind::Uav, resource, handle, desc != nullptr);
        // Stored even when null, which then reads the same as the default.
        view.counter = counter;
        if (desc)
            view.uav = *desc;
    }
    void STDMETHODCALLTYPE CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        View& view = Record(ViewKind::Rtv, resource, handle, desc != nullptr);
        if (desc)
            view.rtv = *desc;
    }
    void STDMETHODCALLTYPE CreateDepthStencilView(ID3D12Resource* resource, const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                                  D3D12_CPU_DESCRIPTOR_HANDLE handle) override
    {
        View& view = Record(ViewKind::Dsv, resource, handle, desc != nullptr);
        if (desc)
            view.dsv = *desc;
    }

    // The view last written at a handle; fails the test when there is none.
    const View& ViewAt(D3D12_CPU_DESCRIPTOR_HANDLE handle) const
    {
        // Static so the returned reference outlives the call; it is returned only after EXPECT_NE
        // has already failed the test, and it lets the caller go on reading zeroed fields.
        static const View kNone = {};
        auto found = m_Views.find(handle.ptr);
        EXPECT_NE(found, m_Views.end()) << "no view at handle " << std::hex << handle.ptr;
        return found == m_Views.end() ? kNone : found->second;
    }

    // Public so a test can switch refusal on and off between calls; it affects only
    // CreateCommittedResource.
    bool m_RefuseResources = false;
    // Holds only the latest view at each handle, whereas m_ViewWrites counts every write; writing
    // an SRV and then a UAV into one handle leaves one entry and a count of 2.
    std::map<SIZE_T, View> m_Views;
    std::map<ID3D12Resource*, D3D12_CLEAR_VALUE> m_ClearValues;
    int m_ViewWrites = 0;

private:
    View& Record(ViewKind kind, ID3D12Resource* resource, D3D12_CPU_DESCRIPTOR_HANDLE handle, bool hasDesc)
    {
        ++m_ViewWrites;
        // operator[] creates the entry on the first write to a handle, and assigning View{} clears
        // whatever an earlier view left there.
        View& view = m_Views[handle.ptr];
        view = View{};
        view.kind = kind;
        view.resource = resource;
        view.hasDesc = hasDesc;
        return view;
    }
};

// Puts a fresh device behind Graphics::Device and the queues; StopDevice
// takes it down as the program does, with every pool and retired resource.
template <class Device = ViewDevice>
Device* StartDevice()
{
    // The template argument lets a test start a ViewDevice subclass such as UploadRecordingDevice.
    auto* device = new Device();
    Graphics::Device = device;
    Graphics::QueueManager.Create(device);
    return device;
}

inline void StopDevice() { Graphics::Shutdown(); }

// The fake behind an engine-owned resource pointer.
inline fake::Resource* Fake(ID3D12Resource* resource) { return static_cast<fake::Resource*>(resource); }

// Lets the GPU reach everything submitted on the direct queue so far.
inline void CompleteDirectQueue(ViewDevice* device)
{
    // The device's first fence is taken to be the direct queue's.
    fake::Fence& fence = *device->m_Fences[0];
    // max keeps the completed value from moving backwards: completed 3 with submitted 5 becomes 5,
    // and completed 5 with submitted 5 stays 5.
    fence.m_Completed = std::max(fence.m_Completed, fence.m_Submitted);
}

} // namespace restest
