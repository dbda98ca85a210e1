// Shared fixture of the Direct3D 12 layer tests: a device on the default
// adapter (lavapipe here), one queue of each type, and helpers that submit a
// list and wait for it. Every test ends by asserting that the validation
// layer stayed quiet.
#pragma once
#include <d3d12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "HresultChecks.h"
#include "d3d12/Validation.h"

#include <cstring>
#include <functional>
#include <vector>

using Microsoft::WRL::ComPtr;

// Gives each Direct3D 12 test a device on the default adapter, a direct, a compute and a copy
// queue, and one fence for waits. SetUp creates them in that order; TearDown drains the queues,
// releases everything and then requires that no validation message was counted. Run is the only
// path to the GPU here: it records a fresh list, submits it to the chosen queue and blocks in
// WaitIdle, so every helper that reads results back sees finished work. Buffer, Texture and Heap
// create committed resources and descriptor heaps, and ReadSubresource and ReadDefaultBuffer copy
// GPU data into readback buffers through Run.
class D3D12Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A null adapter picks the default one, and 11_0 is the minimum feature level the device
        // must support.
        ASSERT_HRESULT_SUCCEEDED(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)));
        for (D3D12_COMMAND_LIST_TYPE type :
             {D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_LIST_TYPE_COMPUTE, D3D12_COMMAND_LIST_TYPE_COPY}) {
            // Normal priority, no flags, node mask 1 for the single GPU.
            D3D12_COMMAND_QUEUE_DESC desc{type, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 1};
            // Queue returns a reference into queues, so the new queue lands in the slot that Queue
            // maps this type to.
            ASSERT_HRESULT_SUCCEEDED(device->CreateCommandQueue(&desc, IID_PPV_ARGS(&Queue(type))));
        }
        ASSERT_HRESULT_SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&idleFence)));
    }

    void TearDown() override
    {
        // Once the device reports removal the queues are not drained, so WaitIdle's asserts add
        // nothing on top of that failure.
        bool removed = device && device->GetDeviceRemovedReason() != S_OK;
        // Every queue is drained first so that the releases below happen with no submitted work
        // still in flight.
        for (auto& q : queues)
            if (q && !removed)
                WaitIdle(q.Get());
        idleFence.Reset();
        for (auto& q : queues)
            q.Reset();
        // The device goes before the count is read, so messages raised while objects are destroyed
        // are counted too.
        device.Reset();
        EXPECT_EQ(platform::VulkanValidationMessageCount(), 0u);
    }

    ComPtr<ID3D12CommandQueue>& Queue(D3D12_COMMAND_LIST_TYPE type)
    {
        // Direct maps to 0, compute to 1, and every other type, copy included, to 2.
        return queues[type == D3D12_COMMAND_LIST_TYPE_DIRECT ? 0 : type == D3D12_COMMAND_LIST_TYPE_COMPUTE ? 1 : 2];
    }

    void WaitIdle(ID3D12CommandQueue* queue)
    {
        // The one fence serves all three queues, so each wait signals a value above every earlier
        // one: the first wait signals 1, the next 2, whichever queue they use.
        UINT64 value = ++idleValue;
        ASSERT_HRESULT_SUCCEEDED(queue->Signal(idleFence.Get(), value));
        // A null event makes this call block until the fence reaches value, so no event handle is
        // needed.
        ASSERT_HRESULT_SUCCEEDED(idleFence->SetEventOnCompletion(value, nullptr));
        ASSERT_GE(idleFence->GetCompletedValue(), value);
    }

    // Records with `record`, executes on the queue of `type` and waits.
    void Run(D3D12_COMMAND_LIST_TYPE type, const std::function<void(ID3D12GraphicsCommandList*)>& record)
    {
        // A new allocator and list per call; both are released on return, which is sound only
        // because WaitIdle below has already finished their work.
        ComPtr<ID3D12CommandAllocator> allocator;
        ComPtr<ID3D12GraphicsCommandList> list;
        ASSERT_HRESULT_SUCCEEDED(device->CreateCommandAllocator(type, IID_PPV_ARGS(&allocator)));
        // The list comes back open for recording, with no initial pipeline state.
        ASSERT_HRESULT_SUCCEEDED(device->CreateCommandList(1, type, allocator.Get(), nullptr, IID_PPV_ARGS(&list)));
        record(list.Get());
        ASSERT_HRESULT_SUCCEEDED(list->Close());
        ID3D12CommandList* lists[] = {list.Get()};
        Queue(type)->ExecuteCommandLists(1, lists);
        WaitIdle(Queue(type).Get());
    }
    void Run(const std::function<void(ID3D12GraphicsCommandList*)>& record)
    {
        Run(D3D12_COMMAND_LIST_TYPE_DIRECT, record);
    }

    ComPtr<ID3D12Resource> Buffer(D3D12_HEAP_TYPE heap, UINT64 size,
                                  D3D12_RESOURCE_FLAGS flags = D3D12_RESOURCE_FLAG_NONE)
    {
        D3D12_HEAP_PROPERTIES props{heap, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        // Buffers must be row-major with one sample; width is the size in bytes.
        D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER, 0, size, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
                                 D3D12_TEXTURE_LAYOUT_ROW_MAJOR, flags};
        // Upload heaps start in GENERIC_READ, readback heaps in COPY_DEST, and default-heap
        // buffers in COMMON.
        D3D12_RESOURCE_STATES state = heap == D3D12_HEAP_TYPE_UPLOAD     ? D3D12_RESOURCE_STATE_GENERIC_READ
                                      : heap == D3D12_HEAP_TYPE_READBACK ? D3D12_RESOURCE_STATE_COPY_DEST
                                                                         : D3D12_RESOURCE_STATE_COMMON;
        ComPtr<ID3D12Resource> resource;
        // EXPECT rather than ASSERT because a value must be returned; on failure the returned
        // pointer is empty.
        EXPECT_HRESULT_SUCCEEDED(
            device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                            IID_PPV_ARGS(&resource)));
        return resource;
    }

    ComPtr<ID3D12Resource> Upload(const void* data, UINT64 size)
    {
        ComPtr<ID3D12Resource> buffer = Buffer(D3D12_HEAP_TYPE_UPLOAD, size);
        void* mapped = nullptr;
        // A null read range maps the whole buffer; exactly size bytes are copied, so data must
        // hold at least that many.
        EXPECT_HRESULT_SUCCEEDED(buffer->Map(0, nullptr, &mapped));
        std::memcpy(mapped, data, size_t(size));
        buffer->Unmap(0, nullptr);
        return buffer;
    }

    ComPtr<ID3D12Resource> Texture(D3D12_RESOURCE_DIMENSION dimension, DXGI_FORMAT format, UINT64 width, UINT height,
                                   UINT16 depthOrArray, UINT16 mips, D3D12_RESOURCE_FLAGS flags)
    {
        D3D12_HEAP_PROPERTIES props{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                    D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
        // UNKNOWN layout lets the driver choose the texture's memory arrangement; one sample,
        // quality 0.
        D3D12_RESOURCE_DESC desc{dimension, 0, width, height, depthOrArray, mips, format, {1, 0},
                                 D3D12_TEXTURE_LAYOUT_UNKNOWN, flags};
        ComPtr<ID3D12Resource> resource;
        EXPECT_HRESULT_SUCCEEDED(device->CreateCommittedResource(&props, D3D12_HEAP_FLAG_NONE, &desc,
                                                                 D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                                 IID_PPV_ARGS(&resource)));
        return resource;
    }

    // Copies one subresource into a readback buffer laid out as D3D12's
    // footprint and returns the bytes with the footprint.
    std::vector<uint8_t> ReadSubresource(ID3D12Resource* texture, UINT subresource,
                                         D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint, UINT* rows = nullptr)
    {
        D3D12_RESOURCE_DESC desc = texture->GetDesc();
        UINT64 total = 0;
        UINT numRows = 0;
        // The footprint is placed at offset 0; its row pitch can exceed a tightly packed row, and
        // total is the byte size of that padded layout.
        device->GetCopyableFootprints(&desc, subresource, 1, 0, footprint, &numRows, nullptr, &total);
        if (rows)
            *rows = numRows;
        ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, total);
        // Runs on the direct queue and waits, so the readback is complete before it is mapped.
        Run([&](ID3D12GraphicsCommandList* list) {
            D3D12_TEXTURE_COPY_LOCATION dst{readback.Get(), D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT, {}};
            dst.PlacedFootprint = *footprint;
            D3D12_TEXTURE_COPY_LOCATION src{texture, D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX, {}};
            src.SubresourceIndex = subresource;
            list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        });
        // The bytes keep the footprint's row padding, so callers step rows by
        // footprint->Footprint.RowPitch.
        return ReadBuffer(readback.Get(), total);
    }

    std::vector<uint8_t> ReadBuffer(ID3D12Resource* readback, UINT64 size)
    {
        void* mapped = nullptr;
        EXPECT_HRESULT_SUCCEEDED(readback->Map(0, nullptr, &mapped));
        // The bytes are copied out before Unmap, so the vector stays valid after the mapping ends.
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(mapped), static_cast<uint8_t*>(mapped) + size);
        readback->Unmap(0, nullptr);
        return bytes;
    }

    // Copies a default-heap buffer to a readback buffer and returns it.
    std::vector<uint8_t> ReadDefaultBuffer(ID3D12Resource* buffer, UINT64 size)
    {
        ComPtr<ID3D12Resource> readback = Buffer(D3D12_HEAP_TYPE_READBACK, size);
        Run([&](ID3D12GraphicsCommandList* list) {
            // No barrier is recorded; the source buffer is copied from whatever state it is in.
            list->CopyBufferRegion(readback.Get(), 0, buffer, 0, size);
        });
        return ReadBuffer(readback.Get(), size);
    }

    ComPtr<ID3D12DescriptorHeap> Heap(D3D12_DESCRIPTOR_HEAP_TYPE type, UINT count, bool shaderVisible = false)
    {
        D3D12_DESCRIPTOR_HEAP_DESC desc{type, count,
                                        shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE
                                                      : D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                        1};
        ComPtr<ID3D12DescriptorHeap> heap;
        EXPECT_HRESULT_SUCCEEDED(device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap)));
        return heap;
    }

    ComPtr<ID3D12Device> device;
    // Slots follow Queue's mapping: direct, compute, copy.
    ComPtr<ID3D12CommandQueue> queues[3];
    ComPtr<ID3D12Fence> idleFence;
    // The last value signalled on idleFence; it grows by one per WaitIdle.
    UINT64 idleValue = 0;
};
