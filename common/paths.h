// What the system takes as a path: which characters separate its folders.
// One definition per system (common/paths_posix.cpp, common/paths_windows.cpp).
#ifndef GAMEPACK_COMMON_PATHS_H
#define GAMEPACK_COMMON_PATHS_H

// Whether a backslash separates folders as a slash does; where it does not,
// it is an ordinary character of a file's name.
[[nodiscard]] bool backslashSeparatesFolders();

#endif
