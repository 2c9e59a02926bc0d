// The working state of one build and the layout steps that share it: the
// run, the face and graphic sections and the report each fill or read one
// part of it. Only the driver's own modules (and the fuzz target that lays
// out scripts) include this.
#ifndef GAMEPACK_DRIVER_BUILDSTATE_H
#define GAMEPACK_DRIVER_BUILDSTATE_H

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "driver/script.h"
#include "encode/layout.h"
#include "encode/shades.h"
#include "encode/text.h"

// Longest text, in glyphs, that a record's length byte can count.
constexpr int MAX_TEXT_GLYPHS = 255;

struct Build {
    std::string scriptPath;  // as given on the command line
    std::string scriptDir;
    std::string baseName;
    // The written files, paths as written; depPath is empty without one.
    std::string listingPath;
    std::string hexPath;  // the Intel HEX file, as the report names it
    std::string logPath;
    std::string depPath;
    // The files the build reads, paths as written: the script, then every
    // face and graphic picture once, in table order (see listInputs); and
    // the same as the system opens them (picturePath).
    std::vector<std::string> inputs;
    std::vector<std::string> openedInputs;
    Script script;
    CodeTable codeTable;
    Shades shades;  // for every face and graphic

    // Positions in bin; the slot after the last item holds the section's end.
    std::array<std::size_t, MAX_TEXTS + 1> textPos;
    std::array<std::size_t, MAX_FACES + 1> facePos;
    std::array<std::size_t, MAX_GRAPHICS + 1> graphicPos;
    std::array<std::size_t, MAX_GRAPHICS + 1> graphicStart;
    std::array<int, MAX_GRAPHICS> rawSize;  // bytes of each graphic at 2 bits per pixel

    std::array<std::size_t, MAX_CHUNKS> chunkTable;
    std::size_t chunkCount;

    std::size_t fontPos;
    std::size_t gameInitPos;
    std::size_t gamePos;
    std::size_t imageLength;  // bytes of the whole memory image, header to GAME section
    std::array<unsigned char, BIN_SIZE> bin;
};

// Lays out the whole image of a parsed script in b.bin and sets
// b.imageLength. False, after printing why, when an image file cannot be
// loaded or the content does not fit the image or its tables.
[[nodiscard]] bool layoutImage(Build &b);

// The face and graphic sections, from b.facePos[0] and b.graphicStart[0]
// on; each returns false after printing why it failed.
[[nodiscard]] bool layoutFaces(Build &b);
[[nodiscard]] bool layoutGraphics(Build &b);

// What --check does once the script is read: encodes every text and looks
// at every face and graphic as the layout would (their files, formats and
// sizes), reporting every failure with its place and message, and writes
// nothing. False when one was found.
[[nodiscard]] bool checkContent(Build &b);

// Fills b.inputs from the script's path, its face and graphic tables and
// the picture names no table holds: once the layout has succeeded these are
// exactly the files it opened, and both the guard on the outputs and the
// dependency file take them from here.
void listInputs(Build &b);

// Prints the report of a laid-out and written build.
void printReport(const Build &b);

// Room for n more bytes at position pos of bin; prints why not, naming the
// table entry or the section that does not fit, with the place of the value
// that named the entry.
[[nodiscard]] bool haveRoom(const Build &b, std::size_t pos, std::size_t n, Entry entry, std::size_t index);
[[nodiscard]] bool haveRoom(const Build &b, std::size_t pos, std::size_t n, const char *section);

#endif
