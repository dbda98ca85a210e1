// The lite program with "Graphics/HDR/Enable" switched off right after
// start-up (which forces it on), as stepping the setting would: every frame
// takes the SDR path of the post effects. Otherwise the program as built.
#include "demo/Corvadel.h"
#include "effects/PostEffects.h"

namespace {

class CorvadelWithoutHdr : public Corvadel {
public:
    void Startup() override
    {
        Corvadel::Startup();
        PostEffects::HdrEnable = false;
    }
};

} // namespace

int wmain(int, wchar_t**)
{
    GameCore::IGameApp* app = new CorvadelWithoutHdr();
    GameCore::Run(*app, L"Corvadel");
    delete app;
    return 0;
}
