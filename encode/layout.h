// The memory image as the device sees it: where it is loaded, how large it
// may grow, where the header's pointers and the index stand, the sizes of
// the fixed records and the capacities of its item tables. The builder lays
// images out by these figures and a reader of built images checks them by
// the same ones.
#ifndef GAMEPACK_ENCODE_LAYOUT_H
#define GAMEPACK_ENCODE_LAYOUT_H

#include <cstddef>

// The device addresses the image from here on.
constexpr unsigned LOAD_ADDRESS = 0x127E;
// The memory image's capacity, which also keeps every address within 16 bits.
constexpr std::size_t BIN_SIZE = 32768;

// Offsets of the header's pointers (the word at 0 is always 0) and of the index.
constexpr int HEADER_FONT = 2;
constexpr int HEADER_GAME_INIT = 4;
constexpr int HEADER_GAME = 6;
constexpr int INDEX_START = 8;
// A device pointer is a 16-bit device address stored low byte first; the
// header's pointers and every index entry are one each.
constexpr int POINTER_SIZE = 2;

// Capacities of a build. One slot of each position table holds the end of
// its section, so a build has at most 31 texts, faces and graphics, and
// every item number stays below NO_ITEM.
constexpr int MAX_TEXTS = 31;
constexpr int MAX_FACES = 31;
constexpr int MAX_GRAPHICS = 31;
// Game records, the final record (number 0) included.
constexpr int MAX_RECORDS = 32;
// Distinct packed chunks of all graphics of a build.
constexpr int MAX_CHUNKS = 1023;

// Faces and texts of one game record.
constexpr int RECORD_FACES = 4;
constexpr int RECORD_TEXTS = 11;

// Graphics are stored this many pixels wide, at most this many rows high
// (the record holds the height in one byte).
constexpr int GRAPHIC_WIDTH = 144;
constexpr int MAX_GRAPHIC_HEIGHT = 255;

// A graphic record starts with its height, band figure and parameter; two
// lists of chunk pointers follow, one per plane.
constexpr int GRAPHIC_HEAD_SIZE = 3;

constexpr int GAME_INIT_SIZE = 5;
constexpr int GAME_RECORD_SIZE = 17;
constexpr int GAME_END_SIZE = 3;
// The item number of "no graphic" in GAME_INIT, and the byte that ends the
// list of game records.
constexpr unsigned char NO_ITEM = 0xFF;

// The device address of position pos of the image: the low 16 bits of
// LOAD_ADDRESS + pos.
constexpr unsigned deviceAddress(std::size_t pos)
{
    return static_cast<unsigned>((LOAD_ADDRESS + pos) & 0xFFFFu);
}

#endif
