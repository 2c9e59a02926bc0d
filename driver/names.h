// Name tables, and paths relative to the build script.
#ifndef GAMEPACK_DRIVER_NAMES_H
#define GAMEPACK_DRIVER_NAMES_H

#include <array>
#include <cstddef>
#include <string>

// A name table gives every distinct name one number, in order of first
// appearance. Names are compared as byte strings; the empty name is a name.
template <std::size_t N>
struct NameTable {
    std::array<std::string, N> names;
    std::size_t count = 0;
};

// Returns the index of name in table, entering it first when it is new;
// -1 when it is new and the table is full.
template <std::size_t N>
[[nodiscard]] int store(NameTable<N> &table, const std::string &name)
{
    static_assert(N <= 255, "indexes become one-byte item numbers");
    for (std::size_t i = 0; i < table.count; i++) {
        if (table.names[i] == name)
            return static_cast<int>(i);
    }
    if (table.count == N)
        return -1;
    table.names[table.count] = name;
    return static_cast<int>(table.count++);
}

// The directory part of the script's path: what stands before its last
// slash or backslash, or up to and including its last colon; the first
// character is never taken as a separator. Empty when there is none.
std::string scriptDir(const std::string &scriptPath);

// dir + "/" + name, or name alone when dir is empty or name has a directory
// part or a drive of its own.
std::string makePath(const std::string &dir, const std::string &name);

// The path the system opens for a picture a script names: makePath of the
// name in the system's form of file names (systemFileName in
// common/paths.h), which is the name as written except on Windows, where
// a Shift-JIS name becomes UTF-8. Where the system takes names as bytes, a
// Shift-JIS name that names no file, while its UTF-8 form does, gives that
// file: a file system of UTF-8 names holds the picture a Shift-JIS script
// names under that form (viaUtf8, when given, tells). The report and the
// log keep the name as written.
std::string picturePath(const std::string &dir, const std::string &name, bool utf8Script,
                        bool *viaUtf8 = nullptr);

// The path without its extension. Only the last path component is searched
// for the full stop, and a component's first character never counts as one,
// so "data/game.txt" gives "data/game" while ".txt" and "rel.2/run" stay.
std::string getBaseName(const std::string &path);

#endif
