// The programs' standard streams, arguments and file names as the system
// hands them over and takes them. On POSIX systems they are bytes as they
// stand; on Windows every name is UTF-8 (the arguments come from the wide
// command line so, and the file room opens UTF-8 names through the wide
// API), the standard streams carry bytes unchanged (no line-end
// translation), and a console shows UTF-8. One implementation per system: common/terminal_posix.cpp and
// common/terminal_windows.cpp.
#ifndef GAMEPACK_COMMON_TERMINAL_H
#define GAMEPACK_COMMON_TERMINAL_H

#include <string>

// Readies the standard streams and gives the program's arguments in the
// form every name is held in (UTF-8 on Windows): argc and argv are replaced
// where the system's own differ, by storage that lasts the whole run. Call
// it first in main.
void terminalStart(int &argc, char **&argv);

// True when standard error is a terminal (on Windows, a console), which
// shows colours.
[[nodiscard]] bool stderrIsTerminal();

// True when standard error is a terminal that shows UTF-8: on POSIX systems
// when the user's locale has the UTF-8 character set (it sets the program's
// LC_CTYPE from the environment), on Windows when it is a console.
[[nodiscard]] bool stderrExpectsUtf8();

// The name of a file as the system's calls take it, from a name written in
// a script (a picture's name), in UTF-8 or else in Shift-JIS: the bytes as
// written on POSIX systems, whose file names are bytes; UTF-8 on Windows,
// whose names are characters (a byte that starts no character becomes
// U+FFFD there).
[[nodiscard]] std::string systemFileName(const std::string &name, bool utf8);

#endif
