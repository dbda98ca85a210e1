// The application the programs run until the demo's own one takes over: it
// builds the scene, lets the flight camera fly the timeline's parts and
// shots, advances the animated instances of each part, and draws only the
// sky, over cleared colour and depth, in every part's render path.
#pragma once

#include <d3d12.h>

#include <vector>

#include "demo/AnimatedInstance.h"
#include "engine/framework/GameCore.h"

class Scene;

class TimelineApp : public GameCore::IGameApp {
public:
    void Startup() override;
    void Cleanup() override;
    void Update(float deltaT, int part) override;
    void RenderScene(int part) override;
    void RenderScenePart2(int part) override;
    void RenderScenePart3(int part) override;
    void RenderScenePart5(int part) override;

private:
    void RenderSky();

    D3D12_VIEWPORT m_MainViewport = {};
    D3D12_RECT m_MainScissor = {};
    // Lives until the process ends, as the models and textures it holds.
    Scene* m_Scene = nullptr;
    std::vector<AnimatedInstance> m_MinionInstances;
    std::vector<AnimatedInstance> m_MonitorInstances;
    std::vector<AnimatedInstance> m_TorusInstances;
    std::vector<AnimatedInstance> m_TorusRowInstances;
};
