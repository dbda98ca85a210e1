// What the swap-chain tests present with: a device on the default adapter,
// its direct queue and one command list that records the work on a back
// buffer, and the window procedure of their windows.
#pragma once
#include <d3d12.h>
#include <dxgi1_6.h>
#include <dxguids/dxguids.h>
#include <windows.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#define ASSERT_OK(expr) ASSERT_TRUE(SUCCEEDED(expr)) << #expr

inline LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Mixed into a fixture, which calls CreatePresentingDevice in its SetUp and
// Idle before its swap chain goes.
struct PresentingDevice {
    // The factory, the device and its queue, an allocator, a closed list and a fence.
    void CreatePresentingDevice()
    {
        ASSERT_OK(CreateDXGIFactory2(0, IID_PPV_ARGS(&factory)));
        ASSERT_OK(D3D12CreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&device)));
        D3D12_COMMAND_QUEUE_DESC qd{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 1};
        ASSERT_OK(device->CreateCommandQueue(&qd, IID_PPV_ARGS(&queue)));
        ASSERT_OK(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator)));
        ASSERT_OK(device->CreateCommandList(1, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                            IID_PPV_ARGS(&list)));
        ASSERT_OK(list->Close());
        ASSERT_OK(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence)));
    }

    void Idle()
    {
        if (!queue)
            return;
        queue->Signal(fence.Get(), ++fenceValue);
        fence->SetEventOnCompletion(fenceValue, nullptr);
    }

    // Once the queue is idle, records `record` with `back` moved from PRESENT
    // to `state` and back again, and submits it.
    void SubmitOnBackBuffer(ID3D12Resource* back, D3D12_RESOURCE_STATES state,
                            const std::function<void(ID3D12GraphicsCommandList*)>& record)
    {
        Idle();
        ASSERT_OK(allocator->Reset());
        ASSERT_OK(list->Reset(allocator.Get(), nullptr));
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition = {back, 0, D3D12_RESOURCE_STATE_PRESENT, state};
        list->ResourceBarrier(1, &barrier);
        record(list.Get());
        std::swap(barrier.Transition.StateBefore, barrier.Transition.StateAfter);
        list->ResourceBarrier(1, &barrier);
        ASSERT_OK(list->Close());
        ID3D12CommandList* lists[] = {list.Get()};
        queue->ExecuteCommandLists(1, lists);
    }

    Microsoft::WRL::ComPtr<IDXGIFactory4> factory;
    Microsoft::WRL::ComPtr<ID3D12Device> device;
    Microsoft::WRL::ComPtr<ID3D12CommandQueue> queue;
    Microsoft::WRL::ComPtr<ID3D12CommandAllocator> allocator;
    Microsoft::WRL::ComPtr<ID3D12GraphicsCommandList> list;
    Microsoft::WRL::ComPtr<ID3D12Fence> fence;
    UINT64 fenceValue = 0;
};
