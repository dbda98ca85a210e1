// The post effects on the recording device: the passes are recorded, never
// run, and the test reads back which dispatches, root constants, copies and
// clears they recorded. One device for the whole program: each test sets the
// settings and targets it reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FakeD3D12.h"
#include "FloatBits.h"
#include "effects/PostEffects.h"
#include "effects/PostEffectsInternal.h"
#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommandRecorder.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"
#include "engine/resources/GpuBuffer.h"
#include "engine/resources/RenderTargets.h"
#include "engine/resources/TextureManager.h"

namespace postchain {

// Keeps the values of root constants: index, count, first offset, then the
// values' bits.
class ConstantsList : public fake::CommandList {
public:
    using fake::CommandList::CommandList;

    void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT index, UINT count, const void* values,
                                                        UINT offset) override
    {
        std::vector<uint64_t> args = {index, count, offset};
        for (UINT i = 0; i < count; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, static_cast<const uint8_t*>(values) + 4 * i, 4);
            args.push_back(bits);
        }
        Log("SetComputeRoot32BitConstants", std::move(args));
    }
};

// The recording device whose lists keep the values of root constants.
class RecordingDevice : public fake::KeepingDevice<ConstantsList> {
public:
    // The bytes at a GPU address inside one of the buffers made so far.
    std::vector<uint8_t> BytesAt(uint64_t address, size_t count) const
    {
        for (const fake::Resource* resource : m_Resources) {
            const uint64_t start = resource->m_GpuAddress;
            if (address >= start && address + count <= start + resource->m_Memory.size())
                return {resource->m_Memory.begin() + (address - start),
                        resource->m_Memory.begin() + (address - start + count)};
        }
        ADD_FAILURE() << "no buffer holds address " << std::hex << address;
        return {};
    }
    // The buffer of the device behind an engine resource.
    static const fake::Resource& Fake(const GpuResource& resource)
    {
        return *static_cast<const fake::Resource*>(resource.GetResource());
    }
};

inline RecordingDevice* s_Device = nullptr;

// The render targets at the given size; the post effects built once for the
// whole program, unless the suite builds them itself (then it also takes
// them down).
class RecordingEnvironment : public ::testing::Environment {
public:
    RecordingEnvironment(uint32_t width = 1920, uint32_t height = 1080, bool postEffects = true)
        : m_Width(width), m_Height(height), m_PostEffects(postEffects)
    {
    }
    void SetUp() override
    {
        s_Device = new RecordingDevice();
        Graphics::Device = s_Device;
        Graphics::QueueManager.Create(s_Device);
        CommonStates::Initialize();
        RenderTargets::Initialize(m_Width, m_Height);
        if (m_PostEffects)
            PostEffects::Initialize();
    }
    void TearDown() override
    {
        Graphics::Shutdown();
        s_Device = nullptr;
    }

private:
    uint32_t m_Width;
    uint32_t m_Height;
    bool m_PostEffects;
};

// What `passes` recorded on a compute recorder with "Post Effects" bound.
inline std::vector<fake::Command> Record(const std::function<void(ComputeRecorder&)>& passes)
{
    ComputeRecorder& recorder = ComputeRecorder::Begin(L"Post Effects");
    recorder.SetRootSignature(PostEffects::RootSig);
    auto* list = static_cast<fake::CommandList*>(recorder.GetCommandList());
    const size_t first = list->m_Commands.size();
    passes(recorder);
    recorder.FlushBarriers();
    std::vector<fake::Command> recorded(list->m_Commands.begin() + first, list->m_Commands.end());
    recorder.Finish(true);
    return recorded;
}

inline std::vector<fake::Command> Only(const std::vector<fake::Command>& commands, const std::string& name)
{
    std::vector<fake::Command> found;
    for (const fake::Command& command : commands)
        if (command.name == name)
            found.push_back(command);
    return found;
}

inline float FloatArg(const fake::Command& command, size_t index)
{
    return FloatOfBits(static_cast<uint32_t>(command.args.at(index)));
}

// The root constants of one SetComputeRoot32BitConstants command.
inline std::vector<float> Constants(const fake::Command& command)
{
    std::vector<float> values;
    for (size_t i = 3; i < command.args.size(); ++i)
        values.push_back(FloatArg(command, i));
    return values;
}

} // namespace postchain
