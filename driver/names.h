// Name tables, paths relative to the build script, and the build's messages
// (to standard error and to the build log).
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
    int count = 0;
};

// Returns the index of name in table, entering it first when it is new;
// -1 when it is new and the table is full.
template <std::size_t N>
[[nodiscard]] int store(NameTable<N> &table, const std::string &name)
{
    for (int i = 0; i < table.count; i++) {
        if (table.names[i] == name)
            return i;
    }
    if (table.count == static_cast<int>(N))
        return -1;
    table.names[table.count] = name;
    return table.count++;
}

// The directory part of the script's path: what stands before its last
// slash or backslash, or up to and including its last colon; the first
// character is never taken as a separator. Empty when there is none.
std::string scriptDir(const std::string &scriptPath);

// dir + "/" + name, or name alone when dir is empty or name has a directory
// part or a drive of its own.
std::string makePath(const std::string &dir, const std::string &name);

// The path without its extension. Only the last path component is searched
// for the full stop, and a component's first character never counts as one,
// so "data/game.txt" gives "data/game" while ".txt" and "rel.2/run" stay.
std::string getBaseName(const std::string &path);

// The build log; messages are appended to it once it is set.
extern std::string logFileName;

// Writes the formatted message, whole, to standard error and appends it to
// the log. A log that cannot be opened is skipped silently.
void print(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
