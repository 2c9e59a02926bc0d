// The build script: comma- or line-separated values with ";" comments, read
// one value at a time and taken as numbers, texts, face names and graphic
// names by their position alone.
#ifndef GAMEPACK_DRIVER_SCRIPT_H
#define GAMEPACK_DRIVER_SCRIPT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/names.h"
#include "encode/layout.h"

// A script holds fewer characters than this.
constexpr std::size_t MAX_SCRIPT = 4096;

// The unread part of the script text.
struct Cursor {
    const char *next;
    const char *end;
};

// Reads the next value into value and moves the cursor past it; gives the
// empty value at the end of the text, however often it is called there.
const std::string &getValue(std::string &value, Cursor &cursor);

// A number value: an optional sign and the digits after it; anything else
// is 0. Numbers wrap as 32-bit integers; the image keeps their low byte.
int32_t toNumber(const std::string &value);

// The script's head. Names are held as their table indexes.
struct GameInit {
    int32_t param0;
    int32_t param1;
    int32_t param2;
    int initGraphic;  // -1 when the head names no graphic
    int initText;
};

struct GameRecord {
    int32_t number;                       // 0 marks the final record
    std::array<int, RECORD_FACES> faces;  // face0 to face3
    std::array<int, RECORD_TEXTS> texts;  // text0 to text10
    int graphic;
};

struct Script {
    GameInit gameInit;
    std::array<GameRecord, MAX_RECORDS> records;
    std::size_t recordCount;  // the final record included
    int endFace;
    int endText;
    NameTable<MAX_TEXTS> textTable;
    NameTable<MAX_FACES> faceTable;
    NameTable<MAX_GRAPHICS> graphicTable;
    std::array<int32_t, MAX_GRAPHICS> graphicParam;
};

// Reads the head, the records up to and including the final one and the two
// end values. False, after printing why, when the script names more texts,
// faces, graphics or records than a build holds. scriptPath only names the
// script in that message.
[[nodiscard]] bool parseScript(Script &script, const char *text, std::size_t length,
                               const std::string &scriptPath);

#endif
