// Installs a recording device as the graphics device and, after each test,
// takes it down as the program does and checks that the caches released every
// object they held.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "FakeD3D12.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "platform/d3d12/RootSignatureBlob.h"

// Reads every root signature back from its serialised form and refuses what
// the Direct3D 12 layer would refuse.
class RootSignatureReadingDevice : public fake::Device {
public:
    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT nodeMask, const void* blob, SIZE_T size, REFIID iid,
                                                  void** object) override
    {
        *object = nullptr;
        platform::RootSignatureDescription desc;
        std::string error;
        const HRESULT parsed = platform::ParseRootSignatureBlob(blob, size, desc, error);
        if (FAILED(parsed))
            return parsed;
        const HRESULT hr = fake::Device::CreateRootSignature(nodeMask, blob, size, iid, object);
        if (SUCCEEDED(hr))
            m_RootSignatureDescs.push_back(std::move(desc));
        return hr;
    }

    // What each of m_RootSignatures was created from.
    std::vector<platform::RootSignatureDescription> m_RootSignatureDescs;
};

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_LiveAtStart = fake::LiveObjects;
        m_Device = new RootSignatureReadingDevice();
        Graphics::Device = m_Device;
    }

    void TearDown() override
    {
        Graphics::Shutdown();
        m_Device = nullptr;
        EXPECT_EQ(fake::LiveObjects - m_LiveAtStart, m_ObjectsKeptByTest) << "cached objects were not released";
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

    RootSignatureReadingDevice* m_Device = nullptr;
    int m_LiveAtStart = 0;
    int m_ObjectsKeptByTest = 0;
};
