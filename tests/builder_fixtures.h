// Small pictures and scripts for the builder's tests, written as raw PGM
// files so that they do not depend on the library's own writers.
#ifndef GAMEPACK_TESTS_BUILDER_FIXTURES_H
#define GAMEPACK_TESTS_BUILDER_FIXTURES_H

#include <functional>
#include <string>

#include "testutil.h"

// The gray values that fall into the device's four levels.
constexpr int BLACK = 0;
constexpr int DARK = 100;
constexpr int LIGHT = 200;
constexpr int WHITE = 255;

// A raw PGM of the given size whose pixel (x, y) has the gray value gray(x, y).
inline void writePgm(const std::string &path, int width, int height, const std::function<int(int, int)> &gray)
{
    std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            bytes += static_cast<char>(gray(x, y));
    }
    writeFile(path, bytes);
}

inline void writeFlatPgm(const std::string &path, int width, int height, int gray)
{
    writePgm(path, width, height, [gray](int, int) { return gray; });
}

// The Shift-JIS bytes of the i-th two-byte character from JIS row 0x30 on
// (the first kanji), for texts of many distinct characters.
inline std::string kanji(int i)
{
    int row = 0x30 + i / 94, cell = 0x21 + i % 94;
    std::string s(1, static_cast<char>((row + 1) / 2 + 0x70));
    s += static_cast<char>(row % 2 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E);
    return s;
}

// A record of the script: number, four faces, eleven texts, a graphic and its parameter.
inline std::string scriptRecord(int number, const std::string &face, const std::string &text,
                                const std::string &graphic, int param = 0)
{
    std::string r = std::to_string(number) + "," + face + "," + text;
    for (int i = 0; i < 3; i++)
        r += "," + face;
    for (int i = 0; i < 10; i++)
        r += "," + text;
    return r + "," + graphic + "," + std::to_string(param) + "\n";
}

#endif
