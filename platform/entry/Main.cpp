// The process entry: the programs are written against wmain, so the byte
// arguments are decoded (as UTF-8) into wide strings and handed on.
#include "win32/Utf8.h"

#include <cstring>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv);

int main(int argc, char** argv) {
    std::vector<std::wstring> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(platform::Utf8ToWide(argv[i], std::strlen(argv[i])));
    // argv[argc] is null, as for main.
    std::vector<wchar_t*> wargv;
    wargv.reserve(args.size() + 1);
    for (std::wstring& arg : args)
        wargv.push_back(arg.data());
    wargv.push_back(nullptr);
    return wmain(argc, wargv.data());
}
