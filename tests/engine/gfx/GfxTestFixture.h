// A recording device behind Graphics::Device and the process-wide queues,
// torn down with every pool so that each test starts empty.
#pragma once

#include <gtest/gtest.h>

#include "FakeD3D12.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"

class GfxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Device = new fake::Device();
        Graphics::Device = m_Device;
        Graphics::QueueManager.Create(m_Device);
    }

    void TearDown() override
    {
        Graphics::Shutdown();
        m_Device = nullptr;
        EXPECT_EQ(fake::LiveObjects, 0);
    }

    // The fence of the queue that signals this value (direct, compute, copy).
    fake::Fence& FenceOf(uint64_t fenceValue)
    {
        switch (FenceTypeOf(fenceValue)) {
        case D3D12_COMMAND_LIST_TYPE_COMPUTE:
            return *m_Device->m_Fences[1];
        case D3D12_COMMAND_LIST_TYPE_COPY:
            return *m_Device->m_Fences[2];
        default:
            return *m_Device->m_Fences[0];
        }
    }

    // Lets the GPU reach a value that its queue signalled.
    void Complete(uint64_t fenceValue) { FenceOf(fenceValue).Complete(fenceValue); }

    // A fence value of the direct queue, signalled but not yet reached.
    uint64_t SignalDirect() { return Graphics::QueueManager.GetGraphicsQueue().SignalNextFence(); }

    fake::Device* m_Device = nullptr;
};
