// DirectInput 8 declarations used by the system's code (keyboard and mouse
// devices read as immediate state), implemented over SDL2 in platform/input.
// Only the methods the system calls are declared, in interface order.
#pragma once
#include <windows.h>

#ifndef DIRECTINPUT_VERSION
// The guard lets a build pick its own version before including this header; the default is the
// version-8 value.
#define DIRECTINPUT_VERSION 0x0800
#endif

// ---------------------------------------------------------------- results
#define DI_OK S_OK
// Both no-effect results are S_FALSE, which SUCCEEDED counts as success, so telling them apart
// from DI_OK takes an explicit comparison.
#define DI_NOEFFECT S_FALSE
#define DI_PROPNOEFFECT S_FALSE
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_OTHERAPPHASPRIO E_ACCESSDENIED
// These codes have the high bit set, so FAILED is true for each of them.
#define DIERR_DEVICENOTREG ((HRESULT)0x80040154L)
#define DIERR_NOTINITIALIZED ((HRESULT)0x80070015L)
#define DIERR_ACQUIRED ((HRESULT)0x800700AAL)
#define DIERR_NOTACQUIRED ((HRESULT)0x8007000CL)
#define DIERR_INPUTLOST ((HRESULT)0x8007001EL)
#define DIERR_OLDDIRECTINPUTVERSION ((HRESULT)0x8007047EL)

// ---------------------------------------------------------------- cooperative levels
#define DISCL_EXCLUSIVE 0x00000001
// Each level is a single bit; SetCooperativeLevel takes one of exclusive or nonexclusive ORed with
// one of foreground or background, plus DISCL_NOWINKEY if wanted.
#define DISCL_NONEXCLUSIVE 0x00000002
#define DISCL_FOREGROUND 0x00000004
#define DISCL_BACKGROUND 0x00000008
#define DISCL_NOWINKEY 0x00000010

// ---------------------------------------------------------------- data formats
typedef struct _DIOBJECTDATAFORMAT {
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
} DIOBJECTDATAFORMAT, *LPDIOBJECTDATAFORMAT;
typedef const DIOBJECTDATAFORMAT* LPCDIOBJECTDATAFORMAT;

// dwDataSize is the byte count GetDeviceState fills for this format; dwNumObjs and rgodf describe
// the per-object layout.
typedef struct _DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    LPDIOBJECTDATAFORMAT rgodf;
} DIDATAFORMAT, *LPDIDATAFORMAT;
typedef const DIDATAFORMAT* LPCDIDATAFORMAT;

// Values for DIDATAFORMAT::dwFlags; both standard formats here use relative axes.
#define DIDF_ABSAXIS 0x00000001
#define DIDF_RELAXIS 0x00000002

// Three axes followed by eight button bytes; its size differs from the 256-byte keyboard array,
// which is how the two formats are told apart.
typedef struct _DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
} DIMOUSESTATE2, *LPDIMOUSESTATE2;

// The two standard formats: a 256-byte key array and the extended mouse
// state. Our devices tell them apart by their data size.
inline const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 0,
                                            nullptr};
// Neither standard format lists any objects and rgodf is null, so code that reads these formats
// must not index the object table.
inline const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                          sizeof(DIMOUSESTATE2), 0, nullptr};

// ---------------------------------------------------------------- properties
typedef struct DIPROPHEADER {
    // dwSize is the size of the whole property struct, dwHeaderSize the size of this header, and
    // dwObj with dwHow pick the object the property applies to.
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
} DIPROPHEADER, *LPDIPROPHEADER;
typedef const DIPROPHEADER* LPCDIPROPHEADER;

// The header is the first member, so a pointer to the whole struct can be passed as the
// LPCDIPROPHEADER that SetProperty and GetProperty take.
typedef struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
} DIPROPDWORD, *LPDIPROPDWORD;
typedef const DIPROPDWORD* LPCDIPROPDWORD;

// With DIPH_DEVICE, dwObj is 0 and the property applies to the whole device.
#define DIPH_DEVICE 0
#define DIPH_BYOFFSET 1
#define DIPH_BYID 2

// Property identifiers are small integers in the first word of a GUID.
inline const GUID DIPROP_BUFFERSIZE = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// ---------------------------------------------------------------- devices
inline const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Passed to CreateDevice to select the device; the keyboard and mouse ids differ only in their
// first word.
inline const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Vtable slots follow this declaration, so the implementation has to derive from this same
// interface; reordering or inserting a method shifts every slot after IUnknown.
MIDL_INTERFACE("54D41081-DC15-4833-A41B-748F73A38179")
IDirectInputDevice8W : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetProperty(REFGUID rguidProp, LPDIPROPHEADER pdiph) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProperty(REFGUID rguidProp, LPCDIPROPHEADER pdiph) = 0;
    virtual HRESULT STDMETHODCALLTYPE Acquire() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unacquire() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD cbData, LPVOID lpvData) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT lpdf) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD dwFlags) = 0;
};
// Binds the interface id to the type so that __uuidof, used by the IID_ macros below, resolves.
__CRT_UUID_DECL(IDirectInputDevice8W, 0x54D41081, 0xDC15, 0x4833, 0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79)
typedef IDirectInputDevice8W* LPDIRECTINPUTDEVICE8W;
// The unsuffixed names map to the wide interface, the only one declared here.
typedef IDirectInputDevice8W IDirectInputDevice8;
typedef LPDIRECTINPUTDEVICE8W LPDIRECTINPUTDEVICE8;

MIDL_INTERFACE("BF798031-483A-4DA2-AA99-5D64ED369700")
IDirectInput8W : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID rguid, LPDIRECTINPUTDEVICE8W* lplpDirectInputDevice,
                                                   LPUNKNOWN pUnkOuter) = 0;
};
__CRT_UUID_DECL(IDirectInput8W, 0xBF798031, 0x483A, 0x4DA2, 0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00)
typedef IDirectInput8W* LPDIRECTINPUT8W;
typedef IDirectInput8W IDirectInput8;
typedef LPDIRECTINPUT8W LPDIRECTINPUT8;

#define IID_IDirectInput8W __uuidof(IDirectInput8W)
#define IID_IDirectInput8 IID_IDirectInput8W
#define IID_IDirectInputDevice8W __uuidof(IDirectInputDevice8W)
#define IID_IDirectInputDevice8 IID_IDirectInputDevice8W

// Hands back through ppvOut the interface that riidltf names, in practice IID_IDirectInput8.
EXTERN_C HRESULT WINAPI DirectInput8Create(HINSTANCE hinst, DWORD dwVersion, REFIID riidltf, LPVOID* ppvOut,
                                           LPUNKNOWN punkOuter);

// ---------------------------------------------------------------- keyboard scan codes
#define DIK_ESCAPE 0x01
#define DIK_1 0x02
#define DIK_2 0x03
#define DIK_3 0x04
#define DIK_4 0x05
#define DIK_5 0x06
#define DIK_6 0x07
#define DIK_7 0x08
#define DIK_8 0x09
#define DIK_9 0x0A
#define DIK_0 0x0B
#define DIK_MINUS 0x0C
#define DIK_EQUALS 0x0D
#define DIK_BACK 0x0E
#define DIK_TAB 0x0F
#define DIK_Q 0x10
#define DIK_W 0x11
#define DIK_E 0x12
#define DIK_R 0x13
#define DIK_T 0x14
#define DIK_Y 0x15
#define DIK_U 0x16
#define DIK_I 0x17
#define DIK_O 0x18
#define DIK_P 0x19
#define DIK_LBRACKET 0x1A
#define DIK_RBRACKET 0x1B
#define DIK_RETURN 0x1C
#define DIK_LCONTROL 0x1D
#define DIK_A 0x1E
#define DIK_S 0x1F
#define DIK_D 0x20
#define DIK_F 0x21
#define DIK_G 0x22
#define DIK_H 0x23
#define DIK_J 0x24
#define DIK_K 0x25
#define DIK_L 0x26
#define DIK_SEMICOLON 0x27
#define DIK_APOSTROPHE 0x28
#define DIK_GRAVE 0x29
#define DIK_LSHIFT 0x2A
#define DIK_BACKSLASH 0x2B
#define DIK_Z 0x2C
#define DIK_X 0x2D
#define DIK_C 0x2E
#define DIK_V 0x2F
#define DIK_B 0x30
#define DIK_N 0x31
#define DIK_M 0x32
#define DIK_COMMA 0x33
#define DIK_PERIOD 0x34
#define DIK_SLASH 0x35
#define DIK_RSHIFT 0x36
#define DIK_MULTIPLY 0x37
#define DIK_LMENU 0x38
#define DIK_SPACE 0x39
#define DIK_CAPITAL 0x3A
#define DIK_F1 0x3B
#define DIK_F2 0x3C
#define DIK_F3 0x3D
#define DIK_F4 0x3E
#define DIK_F5 0x3F
#define DIK_F6 0x40
#define DIK_F7 0x41
#define DIK_F8 0x42
#define DIK_F9 0x43
#define DIK_F10 0x44
#define DIK_NUMLOCK 0x45
#define DIK_SCROLL 0x46
#define DIK_NUMPAD7 0x47
#define DIK_NUMPAD8 0x48
#define DIK_NUMPAD9 0x49
#define DIK_SUBTRACT 0x4A
#define DIK_NUMPAD4 0x4B
#define DIK_NUMPAD5 0x4C
#define DIK_NUMPAD6 0x4D
#define DIK_ADD 0x4E
#define DIK_NUMPAD1 0x4F
#define DIK_NUMPAD2 0x50
#define DIK_NUMPAD3 0x51
#define DIK_NUMPAD0 0x52
#define DIK_DECIMAL 0x53
// F11 and F12 follow a gap; 0x54 to 0x56 have no name here.
#define DIK_F11 0x57
#define DIK_F12 0x58
// Extended keys are the plain code plus 0x80: numpad Enter 0x9C is Return 0x1C | 0x80, and right
// Control 0x9D is 0x1D | 0x80.
#define DIK_NUMPADENTER 0x9C
#define DIK_RCONTROL 0x9D
#define DIK_DIVIDE 0xB5
#define DIK_SYSRQ 0xB7
#define DIK_RMENU 0xB8
#define DIK_PAUSE 0xC5
#define DIK_HOME 0xC7
// The navigation keys are the extended forms of the numpad keys: Up 0xC8 is numpad 8 (0x48) |
// 0x80, and Delete 0xD3 is the numpad decimal 0x53 | 0x80.
#define DIK_UP 0xC8
#define DIK_PRIOR 0xC9
#define DIK_LEFT 0xCB
#define DIK_RIGHT 0xCD
#define DIK_END 0xCF
#define DIK_DOWN 0xD0
#define DIK_NEXT 0xD1
#define DIK_INSERT 0xD2
#define DIK_DELETE 0xD3
// The Windows and application keys are extended codes too, and have no plain counterpart in this
// table.
#define DIK_LWIN 0xDB
#define DIK_RWIN 0xDC
#define DIK_APPS 0xDD
