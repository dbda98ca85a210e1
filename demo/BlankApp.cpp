#include "demo/BlankApp.h"

void BlankApp::Startup() {}
void BlankApp::Cleanup() {}
void BlankApp::Update(float, int) {}
void BlankApp::RenderScene(int) {}
void BlankApp::RenderScenePart2(int) {}
void BlankApp::RenderScenePart3(int) {}
void BlankApp::RenderScenePart5(int) {}
