// Error codes that GetLastError reports from this layer (the values Windows
// uses), kept private so they never clash with the interface headers.
#pragma once
#include <windows.h>

namespace platform {

constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorInvalidParameter = 87;
constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr DWORD kErrorClassAlreadyExists = 1410;
constexpr DWORD kErrorCannotFindWndClass = 1407;

} // namespace platform
