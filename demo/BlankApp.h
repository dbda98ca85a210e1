// An application with an empty scene: the run loop, the display and the
// music, with the scene cleared to one plain colour every frame.
#pragma once

#include "engine/framework/GameCore.h"

class BlankApp : public GameCore::IGameApp {
public:
    void Startup() override;
    void Cleanup() override;
    void Update(float deltaT, int part) override;
    void RenderScene(int part) override;
    void RenderScenePart2(int part) override;
    void RenderScenePart3(int part) override;
    void RenderScenePart5(int part) override;
};
