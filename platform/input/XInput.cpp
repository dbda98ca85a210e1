// XInput over SDL2's game controller API: user 0 is the first connected game
// controller. The subsystem is started on first use, beside whatever the
// window layer started.
#include <windows.h>
#include <xinput.h>

#include <SDL.h>

#include <cstring>
#include <mutex>

namespace {

constexpr int kAxisMax = 32767;
constexpr int kTriggerMax = 255;

struct ButtonBit {
    SDL_GameControllerButton button;
    WORD bit;
};

constexpr ButtonBit kButtonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
    {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
    {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
    {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
};

struct Pad {
    std::mutex lock;
    bool triedInit = false;
    bool initialised = false;
    SDL_GameController* controller = nullptr;
    XINPUT_GAMEPAD last = {};
    DWORD packet = 0;
};

Pad& GetPad()
{
    static Pad pad;
    return pad;
}

bool EnsureSubsystem(Pad& pad)
{
    if (!pad.triedInit) {
        pad.triedInit = true;
        // XInput reports the pad whichever window has the focus; SDL would
        // otherwise freeze controller state while none of ours has it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        pad.initialised = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    return pad.initialised;
}

SDL_GameController* OpenFirstController()
{
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i))
            continue;
        if (SDL_GameController* c = SDL_GameControllerOpen(i))
            return c;
    }
    return nullptr;
}

SDL_GameController* CurrentController(Pad& pad)
{
    if (pad.controller && !SDL_GameControllerGetAttached(pad.controller)) {
        SDL_GameControllerClose(pad.controller);
        pad.controller = nullptr;
    }
    if (!pad.controller)
        pad.controller = OpenFirstController();
    return pad.controller;
}

// SDL reports down as positive; XInput reports up as positive.
SHORT StickY(Sint16 sdl)
{
    return SHORT(sdl == -32768 ? kAxisMax : -sdl);
}

BYTE Trigger(Sint16 sdl)
{
    if (sdl <= 0)
        return 0;
    return BYTE((int(sdl) * kTriggerMax + kAxisMax / 2) / kAxisMax);
}

XINPUT_GAMEPAD ReadGamepad(SDL_GameController* c)
{
    XINPUT_GAMEPAD g = {};
    for (const ButtonBit& b : kButtonBits)
        if (SDL_GameControllerGetButton(c, b.button))
            g.wButtons |= b.bit;
    g.bLeftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    g.bRightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    g.sThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    g.sThumbLY = StickY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    g.sThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    g.sThumbRY = StickY(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return g;
}

} // namespace

EXTERN_C DWORD WINAPI XInputGetState(DWORD dwUserIndex, XINPUT_STATE* pState)
{
    if (dwUserIndex >= XUSER_MAX_COUNT || !pState)
        return ERROR_BAD_ARGUMENTS;

    Pad& pad = GetPad();
    std::lock_guard<std::mutex> guard(pad.lock);
    // Only the first pad is backed by a controller.
    if (dwUserIndex != 0 || !EnsureSubsystem(pad))
        return ERROR_DEVICE_NOT_CONNECTED;

    // Brings controller state up to date even when nobody pumps events.
    SDL_GameControllerUpdate();
    SDL_GameController* c = CurrentController(pad);
    if (!c)
        return ERROR_DEVICE_NOT_CONNECTED;

    XINPUT_GAMEPAD g = ReadGamepad(c);
    if (std::memcmp(&g, &pad.last, sizeof(g)) != 0)
        ++pad.packet;
    pad.last = g;
    pState->dwPacketNumber = pad.packet;
    pState->Gamepad = g;
    return ERROR_SUCCESS;
}
