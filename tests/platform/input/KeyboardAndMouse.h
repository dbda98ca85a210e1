// The DirectInput keyboard and mouse as the engine makes them, with the data
// formats it sets, for the input tests to read.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>
#include <dinput.h>

// Mixed into a fixture, which calls CreateKeyboardAndMouse in its SetUp and
// ReleaseKeyboardAndMouse in its TearDown.
struct KeyboardAndMouse {
    void CreateKeyboardAndMouse()
    {
        void* di = nullptr;
        ASSERT_EQ(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W, &di, nullptr),
                  DI_OK);
        m_di = static_cast<IDirectInput8W*>(di);
        ASSERT_EQ(m_di->CreateDevice(GUID_SysKeyboard, &m_keyboard, nullptr), DI_OK);
        ASSERT_EQ(m_di->CreateDevice(GUID_SysMouse, &m_mouse, nullptr), DI_OK);
        ASSERT_EQ(m_keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(m_mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    }

    void ReleaseKeyboardAndMouse()
    {
        if (m_keyboard)
            m_keyboard->Release();
        if (m_mouse)
            m_mouse->Release();
        if (m_di)
            m_di->Release();
    }

    IDirectInput8W* m_di = nullptr;
    IDirectInputDevice8W* m_keyboard = nullptr;
    IDirectInputDevice8W* m_mouse = nullptr;
};
