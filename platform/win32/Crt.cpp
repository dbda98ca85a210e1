// The C runtime as Windows code expects it. The formatter handles every
// conversion itself rather than rewriting the format for glibc, because the
// two disagree on more than %s: %ld is 32-bit on Windows, %p prints bare
// upper-case hex, and %c/%S swap their widths.
#include <corvadel_crt.h>

#include "Utf8.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

// Reach glibc's own functions below, not the remapped names.
#undef rand
#undef srand
#undef vswprintf
#undef swprintf
#undef vwprintf
#undef wprintf

namespace {

// Windows' rand: a 32-bit LCG whose bits 16..30 are the result. The state is
// per thread and every thread starts from seed 1, as in the Windows runtime.
constexpr uint32_t kRandMultiplier = 214013u;
constexpr uint32_t kRandIncrement = 2531011u;
thread_local uint32_t t_randState = 1;

const wchar_t kNullString[] = L"(null)";
constexpr int kPointerDigits = 16;

enum class Length { None, Hh, H, L, Ll, BigL, J, Z, T, I32, I64, W };

struct Field {
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    wchar_t conversion = 0;
};

bool HasFlag(const Field& field, char flag) { return field.flags.find(flag) != std::string::npos; }

void AppendPadded(std::wstring& out, const std::wstring& text, const Field& field) {
    size_t width = field.width > 0 ? static_cast<size_t>(field.width) : 0;
    size_t pad = width > text.size() ? width - text.size() : 0;
    if (HasFlag(field, '-')) {
        out += text;
        out.append(pad, L' ');
        return;
    }
    out.append(pad, L' ');
    out += text;
}

void AppendNarrowNumber(std::wstring& out, const char* text) {
    for (const char* c = text; *c; ++c)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*c));
}

// Numbers are ASCII, so they are formatted by the narrow snprintf with the
// resolved width and precision and then widened.
std::string NumberFormat(const Field& field, const char* lengthAndConversion) {
    std::string f = "%" + field.flags;
    if (field.width >= 0)
        f += std::to_string(field.width);
    if (field.precision >= 0)
        f += "." + std::to_string(field.precision);
    return f + lengthAndConversion;
}

void AppendSigned(std::wstring& out, const Field& field, va_list* args) {
    long long value = 0;
    switch (field.length) {
    case Length::Hh: value = static_cast<signed char>(va_arg(*args, int)); break;
    case Length::H: value = static_cast<short>(va_arg(*args, int)); break;
    // Windows' long is 32 bits: take the low half of whatever was passed.
    case Length::L: value = static_cast<int32_t>(va_arg(*args, long)); break;
    case Length::Ll:
    case Length::I64: value = va_arg(*args, long long); break;
    case Length::J: value = va_arg(*args, intmax_t); break;
    case Length::Z:
    case Length::T: value = va_arg(*args, ptrdiff_t); break;
    default: value = va_arg(*args, int); break;
    }
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, NumberFormat(field, "lld").c_str(), value);
    AppendNarrowNumber(out, buffer);
}

void AppendUnsigned(std::wstring& out, const Field& field, va_list* args) {
    unsigned long long value = 0;
    switch (field.length) {
    case Length::Hh: value = static_cast<unsigned char>(va_arg(*args, unsigned)); break;
    case Length::H: value = static_cast<unsigned short>(va_arg(*args, unsigned)); break;
    case Length::L: value = static_cast<uint32_t>(va_arg(*args, unsigned long)); break;
    case Length::Ll:
    case Length::I64: value = va_arg(*args, unsigned long long); break;
    case Length::J: value = va_arg(*args, uintmax_t); break;
    case Length::Z:
    case Length::T: value = va_arg(*args, size_t); break;
    default: value = va_arg(*args, unsigned); break;
    }
    const char conversion[] = {'l', 'l', static_cast<char>(field.conversion), 0};
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, NumberFormat(field, conversion).c_str(), value);
    AppendNarrowNumber(out, buffer);
}

template <typename T>
void AppendFloatValue(std::wstring& out, const std::string& format, T value) {
    // %f of a large value can be long: measure first, then format.
    const int size = std::snprintf(nullptr, 0, format.c_str(), value);
    if (size <= 0)
        return;
    std::string buffer(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    AppendNarrowNumber(out, buffer.c_str());
}

void AppendFloat(std::wstring& out, const Field& field, va_list* args) {
    const std::string conversion(1, static_cast<char>(field.conversion));
    if (field.length == Length::BigL) {
        AppendFloatValue(out, NumberFormat(field, ("L" + conversion).c_str()), va_arg(*args, long double));
        return;
    }
    AppendFloatValue(out, NumberFormat(field, conversion.c_str()), va_arg(*args, double));
}

bool IsWideArgument(const Field& field) {
    // Windows wide functions: %s/%c are wide, %S/%C narrow; h forces narrow,
    // l and w force wide.
    if (field.length == Length::H)
        return false;
    if (field.length == Length::L || field.length == Length::W)
        return true;
    return field.conversion == L's' || field.conversion == L'c';
}

void AppendString(std::wstring& out, const Field& field, va_list* args) {
    std::wstring text;
    if (IsWideArgument(field)) {
        const wchar_t* s = va_arg(*args, const wchar_t*);
        if (!s)
            s = kNullString;
        size_t n = field.precision >= 0 ? wcsnlen(s, static_cast<size_t>(field.precision)) : std::wcslen(s);
        text.assign(s, n);
    } else {
        const char* s = va_arg(*args, const char*);
        text = s ? platform::Utf8ToWide(s, std::strlen(s)) : std::wstring(kNullString);
        if (field.precision >= 0 && text.size() > static_cast<size_t>(field.precision))
            text.resize(static_cast<size_t>(field.precision));
    }
    AppendPadded(out, text, field);
}

void AppendChar(std::wstring& out, const Field& field, va_list* args) {
    wchar_t c = 0;
    if (IsWideArgument(field)) {
        c = static_cast<wchar_t>(va_arg(*args, wint_t));
    } else {
        c = static_cast<wchar_t>(static_cast<unsigned char>(va_arg(*args, int)));
    }
    AppendPadded(out, std::wstring(1, c), field);
}

void AppendPointer(std::wstring& out, const Field& field, va_list* args) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llX", kPointerDigits,
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(*args, void*))));
    std::wstring text;
    AppendNarrowNumber(text, buffer);
    AppendPadded(out, text, field);
}

// Parses flags, width, precision and length after a '%'. Returns the index
// of the conversion character.
size_t ParseField(const wchar_t* f, size_t i, Field& field, va_list* args) {
    while (f[i] && std::wcschr(L"-+ #0", f[i]))
        field.flags += static_cast<char>(f[i++]);
    if (f[i] == L'*') {
        field.width = va_arg(*args, int);
        if (field.width < 0) {
            field.flags += '-';
            field.width = -field.width;
        }
        ++i;
    } else {
        for (; f[i] >= L'0' && f[i] <= L'9'; ++i)
            field.width = (field.width < 0 ? 0 : field.width) * 10 + (f[i] - L'0');
    }
    if (f[i] == L'.') {
        ++i;
        field.precision = 0;
        if (f[i] == L'*') {
            field.precision = va_arg(*args, int);
            if (field.precision < 0)
                field.precision = -1;
            ++i;
        } else {
            for (; f[i] >= L'0' && f[i] <= L'9'; ++i)
                field.precision = field.precision * 10 + (f[i] - L'0');
        }
    }
    auto startsWith = [&](const wchar_t* s) { return std::wcsncmp(f + i, s, std::wcslen(s)) == 0; };
    if (startsWith(L"I64")) {
        field.length = Length::I64;
        i += 3;
    } else if (startsWith(L"I32")) {
        field.length = Length::I32;
        i += 3;
    } else if (f[i] == L'I') {
        field.length = Length::Z;
        ++i;
    } else if (startsWith(L"hh")) {
        field.length = Length::Hh;
        i += 2;
    } else if (startsWith(L"ll")) {
        field.length = Length::Ll;
        i += 2;
    } else if (f[i] && std::wcschr(L"hlLjztw", f[i])) {
        switch (f[i]) {
        case L'h': field.length = Length::H; break;
        case L'l': field.length = Length::L; break;
        case L'L': field.length = Length::BigL; break;
        case L'j': field.length = Length::J; break;
        case L'z': field.length = Length::Z; break;
        case L't': field.length = Length::T; break;
        default: field.length = Length::W; break;
        }
        ++i;
    }
    return i;
}

void FormatWide(std::wstring& out, const wchar_t* format, va_list* args) {
    for (size_t i = 0; format[i];) {
        if (format[i] != L'%') {
            out += format[i++];
            continue;
        }
        const size_t start = i;
        Field field;
        i = ParseField(format, i + 1, field, args);
        field.conversion = format[i];
        switch (field.conversion) {
        case L'%': out += L'%'; break;
        case L'd':
        case L'i': AppendSigned(out, field, args); break;
        case L'u':
        case L'o':
        case L'x':
        case L'X': AppendUnsigned(out, field, args); break;
        case L'e':
        case L'E':
        case L'f':
        case L'F':
        case L'g':
        case L'G':
        case L'a':
        case L'A': AppendFloat(out, field, args); break;
        case L's':
        case L'S': AppendString(out, field, args); break;
        case L'c':
        case L'C': AppendChar(out, field, args); break;
        case L'p': AppendPointer(out, field, args); break;
        // Writing through %n is refused by the Windows runtime's default
        // settings; the pointer is consumed and nothing is written.
        case L'n': (void)va_arg(*args, void*); break;
        case 0: out.append(format + start, i - start); return;
        default: out.append(format + start, i + 1 - start); break;
        }
        ++i;
    }
}

std::wstring FormatToString(const wchar_t* format, va_list args) {
    std::wstring out;
    va_list copy;
    va_copy(copy, args);
    FormatWide(out, format, &copy);
    va_end(copy);
    return out;
}

} // namespace

extern "C" {

int CorvadelCrt_rand(void) {
    t_randState = t_randState * kRandMultiplier + kRandIncrement;
    return static_cast<int>((t_randState >> 16) & RAND_MAX);
}

void CorvadelCrt_srand(unsigned int seed) { t_randState = seed; }

// Always NUL-terminates; when the text does not fit, it is cut to
// count - 1 characters and -1 is returned.
int CorvadelCrt_vswprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
    if (!buffer || count == 0 || !format)
        return -1;
    const std::wstring text = FormatToString(format, args);
    if (text.size() < count) {
        std::wmemcpy(buffer, text.data(), text.size());
        buffer[text.size()] = 0;
        return static_cast<int>(text.size());
    }
    std::wmemcpy(buffer, text.data(), count - 1);
    buffer[count - 1] = 0;
    return -1;
}

int CorvadelCrt_swprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = CorvadelCrt_vswprintf(buffer, count, format, args);
    va_end(args);
    return result;
}

// Wide output goes through the narrow stdout as UTF-8: a glibc stream takes
// one orientation for life, and wide-orienting stdout would silently drop
// every later narrow printf.
int CorvadelCrt_vwprintf(const wchar_t* format, va_list args) {
    if (!format)
        return -1;
    const std::wstring text = FormatToString(format, args);
    const std::string bytes = platform::WideToUtf8(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        return -1;
    return static_cast<int>(text.size());
}

int CorvadelCrt_wprintf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = CorvadelCrt_vwprintf(format, args);
    va_end(args);
    return result;
}

// CORVADEL_FIXED_TIME=<seconds> pins the clock for reproducible runs: the
// demo seeds its instance placement with the time.
int64_t _time64(int64_t* timer) {
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (const char* fixed = std::getenv("CORVADEL_FIXED_TIME")) {
        char* end = nullptr;
        const long long value = std::strtoll(fixed, &end, 10);
        if (end != fixed && *end == '\0')
            now = static_cast<int64_t>(value);
    }
    if (timer)
        *timer = now;
    return now;
}

} // extern "C"
