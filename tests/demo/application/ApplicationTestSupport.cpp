/*
 * Sets up and tears down the graphics device and demo application state around each drawing test.
 * StartDevice makes a new Device and publishes it through Graphics; StartApplication builds render
 * targets, scene lights, root signature and pipelines on it, noting the pipeline count first.
 * TearDown undoes this in reverse order and restores the global lighting settings, and
 * LastDrawingList picks the list with the latest draw.
 */
#include "ApplicationTestSupport.h"

#include "engine/graphics/CommandListManager.h"
#include "engine/graphics/CommonStates.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/RootSignature.h"
#include "demo/LightManager.h"
#include "demo/SkyPass.h"
#include "engine/resources/RenderTargets.h"

namespace drawtest {
namespace {

Device* s_Device = nullptr;

} // namespace

Device& StartDevice()
{
    s_Device = new Device();
    // Set before the queue manager and common states are created, so they find this device.
    Graphics::Device = s_Device;
    Graphics::QueueManager.Create(s_Device);
    CommonStates::Initialize();
    return *s_Device;
}

void StopDevice()
{
    // A second call, or one without StartDevice, does nothing.
    if (s_Device == nullptr)
        return;
    Graphics::Shutdown();
    s_Device = nullptr;
}

void ApplicationTest::StartApplication(uint32_t width, uint32_t height)
{
    m_Device = &StartDevice();
    RenderTargets::Initialize(width, height);
    m_Scene = std::make_unique<Scene>();
    m_Scene->GetLightManager().CreateLights({-100, 0, -100}, {100, 50, 100});
    m_App.CreateRootSignature();
    // Each test's device is new and the pipeline cache empty, so the ten are
    // created on it from here on.
    m_FirstPipeline = m_Device->m_GraphicsPipelines.size();
    m_App.CreatePipelines();
    SkyPass::Initialize();
    LightingModel = kLightingForwardPlus;
    ShowWaveTileCounts = false;
}

void ApplicationTest::TearDown()
{
    // Reset so one test's lighting choice does not carry into the next test.
    LightingModel = kLightingForwardPlus;
    ShowWaveTileCounts = false;
    SkyPass::Shutdown();
    m_Scene->GetLightManager().Shutdown();
    m_Scene.reset();
    StopDevice();
}

const List& ApplicationTest::LastDrawingList() const
{
    const List* found = nullptr;
    for (const fake::CommandList* list : m_Device->m_Lists) {
        const auto* drawing = static_cast<const List*>(list);
        // Strict comparison keeps the earlier list when two share the same m_LastDraw.
        if (found == nullptr || drawing->m_LastDraw > found->m_LastDraw)
            found = drawing;
    }
    return *found;
}

} // namespace drawtest
