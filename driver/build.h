// One build: from the script's path to the memory image, its two HEX files,
// the report and the exit status. The working state of a run is one record.
#ifndef GAMEPACK_DRIVER_BUILD_H
#define GAMEPACK_DRIVER_BUILD_H

#include <array>
#include <cstddef>
#include <string>

#include "driver/script.h"
#include "encode/layout.h"
#include "encode/text.h"

struct Build {
    std::string scriptPath;  // as given on the command line
    std::string scriptDir;
    std::string baseName;
    std::string hexPath;  // the Intel HEX file, as the report names it
    Script script;
    CodeTable codeTable;

    // Positions in bin; the slot after the last item holds the section's end.
    std::array<int, MAX_TEXTS + 1> textPos;
    std::array<int, MAX_FACES + 1> facePos;
    std::array<int, MAX_GRAPHICS + 1> graphicPos;
    std::array<int, MAX_GRAPHICS + 1> graphicStart;
    std::array<int, MAX_GRAPHICS> rawSize;  // bytes of each graphic at 2 bits per pixel

    std::array<int, MAX_CHUNKS> chunkTable;
    int chunkCount;

    int fontPos;
    int gameInitPos;
    int gamePos;
    int length;  // bytes of the whole image
    std::array<unsigned char, BIN_SIZE> bin;
};

// Item numbers of the index: texts, then faces, then graphics.
int textItem(const Build &b, int text);
int faceItem(const Build &b, int face);
int graphicItem(const Build &b, int graphic);

// Runs the build of the script at scriptPath. Returns the exit status: 0
// when both HEX files were written and the report printed, 1 after the one
// message that says why not.
[[nodiscard]] int runBuild(const char *scriptPath);

// Lays out the whole image of a parsed script in b.bin and sets b.length.
// Returns 0, after printing why, when an image file cannot be loaded or the
// content does not fit the image or its tables; else 1.
[[nodiscard]] int layoutImage(Build &b);

// The face and graphic sections, from b.facePos[0] and b.graphicStart[0]
// on; each returns 0 after printing why it failed.
[[nodiscard]] int layoutFaces(Build &b);
[[nodiscard]] int layoutGraphics(Build &b);

// Prints the report of a laid-out and written build.
void printReport(const Build &b);

// Room for n more bytes at position pos of bin; prints why not, naming item.
[[nodiscard]] bool haveRoom(int pos, std::size_t n, const std::string &item);

// Stores the device pointer of a position in bin, low byte first.
void putPointer(unsigned char *at, int pos);

#endif
