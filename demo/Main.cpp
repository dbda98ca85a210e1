/*
 * Runs a TimelineApp through GameCore::Run, then deletes it.
 */
#include "demo/TimelineApp.h"

int wmain(int, wchar_t**)
{
    GameCore::IGameApp* app = new TimelineApp();
    GameCore::Run(*app, L"Corvadel");
    delete app;
    return 0;
}
