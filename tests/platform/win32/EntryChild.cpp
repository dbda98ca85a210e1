// A program on the process entry: prints the wide arguments it was given.
// With "--signal", it opens SDL's event subsystem first and then raises
// SIGTERM at itself, which must still end it.
#include <windows.h>

#include <SDL.h>

#include <csignal>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"--signal") == 0) {
        // Any window call links the window layer, as in the programs.
        IsWindowVisible(0);
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        std::raise(SIGTERM);
        SDL_Delay(1000);
        return 3;
    }
    wprintf(L"%d", argc);
    for (int i = 1; i < argc; ++i)
        wprintf(L"|%s", argv[i]);
    wprintf(L"|%s\n", argv[argc] ? L"not null" : L"null");
    return 0;
}
