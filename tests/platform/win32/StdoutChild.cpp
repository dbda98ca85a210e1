// Writes narrow and wide text alternately to stdout, which the parent test
// captures through a pipe (fully buffered, unlike a terminal).
#include <windows.h>

int main() {
    std::printf("narrow 1\n");
    const int wideCount = wprintf(L"wide %s\n", L"2");
    std::printf("narrow %d\n", 3);
    std::fputs("fputs 4\n", stdout);
    wprintf(L"%hs \u00e9\u20ac\n", "wide 5");
    std::printf("count %d\n", wideCount);
    return 0;
}
