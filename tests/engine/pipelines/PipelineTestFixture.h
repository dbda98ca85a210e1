// Installs a recording device as the graphics device and, after each test,
// empties the caches and checks that they released every object they held.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "RecordingDevice.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pipelinefake::LiveObjects = 0;
        Graphics::Device = &m_Device;
    }

    void TearDown() override
    {
        DestroyAllPipelines();
        DestroyAllRootSignatures();
        CpuDescriptorAllocator::DestroyAll();
        Graphics::Device = nullptr;
        EXPECT_EQ(pipelinefake::LiveObjects, m_ObjectsKeptByTest) << "cached objects were not released";
    }

    // Runs a finalisation that must not hang (a stale cache entry makes it
    // yield for ever).
    template <class Finalize>
    static bool FinishesInTime(Finalize finalize)
    {
        auto done = std::async(std::launch::async, finalize);
        if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "finalisation waits on an entry nobody fills";
            std::abort(); // the stuck thread cannot be joined
        }
        return done.get();
    }

    pipelinefake::Device m_Device;
    int m_ObjectsKeptByTest = 0;
};
