// The programs' standard streams and arguments as the system hands them
// over. On POSIX systems they are bytes as they stand; on Windows the
// arguments come from the wide command line as UTF-8 (the form every name
// is held in there: the file room opens UTF-8 names through the wide API),
// the standard streams carry bytes unchanged (no line-end translation), and
// a console shows UTF-8. One implementation per system: common/terminal_posix.cpp and
// common/terminal_windows.cpp.
#ifndef GAMEPACK_COMMON_TERMINAL_H
#define GAMEPACK_COMMON_TERMINAL_H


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

#endif
