// The parts of the C runtime whose Windows behaviour the system's code relies
// on and glibc does not share, implemented in platform/win32/Crt.cpp:
// - rand/srand with the 15-bit range (RAND_MAX 32767) and Windows' sequence;
// - wide printf where %s and %ws take a wide string and %hs/%S a narrow one,
//   written to stdout as UTF-8 so that narrow and wide output share one stream;
// - _time64.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <ctime>

extern "C" {
int CorvadelCrt_rand(void);
void CorvadelCrt_srand(unsigned int seed);
int CorvadelCrt_vswprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args);
int CorvadelCrt_swprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...);
int CorvadelCrt_vwprintf(const wchar_t* format, va_list args);
int CorvadelCrt_wprintf(const wchar_t* format, ...);
int64_t _time64(int64_t* timer);
}
typedef int64_t __time64_t;

namespace std {
using ::CorvadelCrt_rand;
using ::CorvadelCrt_srand;
using ::CorvadelCrt_vswprintf;
using ::CorvadelCrt_swprintf;
using ::CorvadelCrt_vwprintf;
using ::CorvadelCrt_wprintf;
}

#undef RAND_MAX
#define RAND_MAX 0x7fff
#define rand CorvadelCrt_rand
#define srand CorvadelCrt_srand
#define vswprintf CorvadelCrt_vswprintf
#define swprintf CorvadelCrt_swprintf
#define vwprintf CorvadelCrt_vwprintf
#define wprintf CorvadelCrt_wprintf
