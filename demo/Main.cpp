#include "demo/BlankApp.h"

int wmain(int, wchar_t**)
{
    GameCore::IGameApp* app = new BlankApp();
    GameCore::Run(*app, L"Corvadel");
    delete app;
    return 0;
}
