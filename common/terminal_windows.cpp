// The standard streams and arguments on Windows. The narrow argv holds the
// arguments in the ANSI code page, which cannot say every name, so they are
// taken from the wide command line instead. The streams are switched to
// binary so that "\n" stays one byte, as on Linux, when they go to a file or
// a pipe; a console is set to show UTF-8 and the messages' colours.
#include "common/terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "widename.h"

namespace {

bool isConsole(DWORD which)
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void terminalStart(int &argc, char **&argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE))
        SetConsoleOutputCP(CP_UTF8);
    // The colours of the messages are ANSI sequences, which a console shows
    // once asked to (Windows 10 on).
    DWORD mode = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(err, &mode))
        SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);

    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide || count < 1)
        return;
    static std::vector<std::string> text;
    static std::vector<char *> pointers;
    text.clear();
    for (int i = 0; i < count; i++)
        text.push_back(imgint::utf8Name(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string &arg : text)
        pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

bool stderrIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

bool stderrExpectsUtf8() { return isConsole(STD_ERROR_HANDLE); }
