/*
 * Keeps one recording device for the whole test run. TheDevice builds it on its first call and
 * installs it as Graphics::Device with its queues and common states. A global test environment
 * tears it down after every test: it destroys the modules' objects, then the queues, and releases
 * the device last.
 */
#include "DrawingTestDevice.h"

#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/CpuDescriptorAllocator.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/PipelineState.h"
#include "engine/graphics/RootSignature.h"

namespace drawtest {
namespace {

Device* s_Device = nullptr;

class Environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // No test ever asked for the device, so there is nothing to take down.
        if (s_Device == nullptr)
            return;
        CommonStates::Shutdown();
        CommandRecorder::DestroyAll();
        DestroyAllPipelines();
        DestroyAllRootSignatures();
        CpuDescriptorAllocator::DestroyAll();
        Graphics::QueueManager.Shutdown();
        Graphics::Device = nullptr;
        s_Device->Release();
        s_Device = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

Device& TheDevice()
{
    if (s_Device == nullptr) {
        s_Device = new Device();
        Graphics::Device = s_Device;
        Graphics::QueueManager.Create(s_Device);
        CommonStates::Initialize();
    }
    return *s_Device;
}

} // namespace drawtest
