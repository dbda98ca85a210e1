#include "demo/Corvadel.h"

int wmain(int, wchar_t**)
{
    GameCore::IGameApp* app = new Corvadel();
    GameCore::Run(*app, L"Corvadel");
    delete app;
    return 0;
}
