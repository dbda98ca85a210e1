// Console output: the few lines the program prints on standard output.
#pragma once

// Wide printf conventions ("%s" takes a wide string); output longer than the
// 255 characters of the buffer is cut.
void ConsolePrintf(const wchar_t* format, ...);

// Ends the process with a non-zero exit after one line on standard error;
// for start-up steps the program cannot run without.
[[noreturn]] void ExitOnFatalError(const char* reason);
