#include "engine/framework/Console.h"

#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {
constexpr size_t kConsoleBufferChars = 256;
}

void ConsolePrintf(const wchar_t* format, ...)
{
    wchar_t buffer[kConsoleBufferChars];
    buffer[0] = L'\0';
    va_list args;
    va_start(args, format);
    vswprintf(buffer, kConsoleBufferChars, format, args);
    va_end(args);
    // A cut message leaves the buffer unterminated on some runtimes.
    buffer[kConsoleBufferChars - 1] = L'\0';
    wprintf(L"%ws", buffer);
}

void ExitOnFatalError(const char* reason)
{
    std::fprintf(stderr, "Fatal: %s\n", reason);
    std::fflush(stdout);
    std::fflush(stderr);
    // Skip static destructors: the objects they release may be half made.
    std::_Exit(EXIT_FAILURE);
}
