// What the system takes as a path: which characters separate its folders,
// in what form a script's names are, and the names a folder holds. One
// definition per system
// (common/paths_posix.cpp, common/paths_windows.cpp).
#ifndef GAMEPACK_COMMON_PATHS_H
#define GAMEPACK_COMMON_PATHS_H

#include <string>
#include <vector>

// Whether a backslash separates folders as a slash does; where it does not,
// it is an ordinary character of a file's name.
[[nodiscard]] bool backslashSeparatesFolders();

// The name of a file as the system's calls take it, from a name written in
// a script (a picture's name), in UTF-8 or else in Shift-JIS: the bytes as
// written on POSIX systems, whose file names are bytes; UTF-8 on Windows,
// whose names are characters (a byte that starts no character becomes
// U+FFFD there).
[[nodiscard]] std::string systemFileName(const std::string &name, bool utf8);

// Whether the system's names are characters held in UTF-8 whatever the
// script's encoding, as systemFileName gives them, rather than the bytes as
// written.
[[nodiscard]] bool namesAreUtf8();

// The names of the files and folders in a folder, but "." and "..", in no
// set order, in the form systemFileName gives; none where the folder cannot
// be read.
[[nodiscard]] std::vector<std::string> folderNames(const std::string &folder);

#endif
