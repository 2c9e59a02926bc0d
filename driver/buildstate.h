// The working state of one build and the layout steps that share it: the
// run, the face and graphic sections and the report each fill or read one
// part of it. Only the driver's own modules (and the fuzz target that lays
// out scripts) include this.
#ifndef GAMEPACK_DRIVER_BUILDSTATE_H
#define GAMEPACK_DRIVER_BUILDSTATE_H

#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/script.h"
#include "encode/layout.h"
#include "encode/shades.h"
#include "encode/text.h"

// Longest text, in glyphs, that a record's length byte can count.
constexpr int MAX_TEXT_GLYPHS = 255;

// The layout goes on past the device's capacity, so that an image that does
// not fit is measured whole: this many bytes of room, which every script's
// texts, font, records and graphics fit (31 graphics of 255 rows take some
// 300 KB); only faces of many thousand rows pass it.
constexpr std::size_t LAYOUT_SPAN = 16 * BIN_SIZE;
// Distinct chunks the layout keeps past MAX_CHUNKS: every band of both
// planes of every graphic.
constexpr std::size_t LAYOUT_CHUNKS = 2 * MAX_GRAPHICS * MAX_GRAPHIC_BANDS;

// LAYOUT_SPAN zeroed bytes; never null.
inline unsigned char *zeroedLayoutSpan()
{
    void *span = std::calloc(LAYOUT_SPAN, 1);
    if (span == nullptr)
        throw std::bad_alloc();
    return static_cast<unsigned char *>(span);
}

// The bytes the layout is laid out in, zeroed. They come from calloc, whose
// blocks this large are fresh pages of the system, already zero: a build
// keeps in memory only what it writes, the 32 KB of an image that fits,
// not the whole span.
struct LayoutBytes {
    std::unique_ptr<unsigned char[], void (*)(void *)> bytes{zeroedLayoutSpan(), std::free};

    unsigned char &operator[](std::size_t i) { return bytes[i]; }
    const unsigned char &operator[](std::size_t i) const { return bytes[i]; }
    unsigned char *data() { return bytes.get(); }
    const unsigned char *data() const { return bytes.get(); }
};

// What the layout met that keeps the image off the device, in the order it
// met them: the first item or section that passed the capacity, and the
// first graphic that brought one chunk too many.
struct LayoutLimits {
    bool overflowed = false;
    bool chunksFull = false;
    bool chunksFirst = false;  // the chunks ran out before the room did
    // The item that passed the capacity, or the section (entry unused).
    const char *section = nullptr;
    Entry entry = Entry::Text;
    std::size_t index = 0;
    // The span ran out too: the image needs more than LAYOUT_SPAN bytes,
    // and the items after it were not laid out.
    bool spanExhausted = false;
    std::size_t chunkGraphic = 0;
};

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
    // Bytes of each graphic's chunks that were stored before: what sharing saved.
    std::array<std::size_t, MAX_GRAPHICS> sharedBytes;

    std::array<std::size_t, LAYOUT_CHUNKS> chunkTable;
    std::size_t chunkCount;

    std::size_t fontPos;
    std::size_t gameInitPos;
    std::size_t gamePos;
    std::size_t imageLength;  // bytes of the whole memory image, header to GAME section
    LayoutLimits limits;
    // The pictures' warnings were given already (by --check's look at
    // them), so the layout does not give them again.
    bool picturesWarned;
    // The image; only its first BIN_SIZE bytes are ever written out, the
    // rest measures an image that does not fit.
    LayoutBytes bin;
};

// Lays out the whole image of a parsed script in b.bin and sets
// b.imageLength. False, after printing why, when an image file cannot be
// loaded or the content does not fit the image or its tables. An image that
// passes the device's capacity or its chunk table is laid out whole all the
// same, and what it takes is told: the bytes it needs, how far over, its
// largest items and what --dither costs it.
[[nodiscard]] bool layoutImage(Build &b);

// The face and graphic sections, from b.facePos[0] and b.graphicStart[0]
// on; each returns false after printing why it failed.
[[nodiscard]] bool layoutFaces(Build &b);
[[nodiscard]] bool layoutGraphics(Build &b);

// What --check does once the script is read: encodes every text and looks
// at every face and graphic as the layout would (their files, formats and
// sizes) and, when no error was found, lays the image out, reporting every
// failure with its place, and writes nothing. False when one was found.
[[nodiscard]] bool checkContent(Build &b);

// Fills b.inputs from the script's path and its face and graphic tables:
// once the layout has succeeded these are exactly the files it opened, and
// both the guard on the outputs and the dependency file take them from here.
// A failed build's log keeps clear of more: every file any value names.
void listInputs(Build &b);

// Prints the report of a laid-out and written build.
void printReport(const Build &b);

// Room for n more bytes at position pos of bin. Where they pass the
// device's capacity, the first entry or section that does is noted in
// b.limits and the layout goes on; false only when even LAYOUT_SPAN cannot
// hold them.
[[nodiscard]] bool haveRoom(Build &b, std::size_t pos, std::size_t n, Entry entry, std::size_t index);
[[nodiscard]] bool haveRoom(Build &b, std::size_t pos, std::size_t n, const char *section);

// The graphic k brings one chunk past MAX_CHUNKS: noted in b.limits, once.
void noteChunksFull(Build &b, std::size_t k);

// Tells what b.limits holds after a whole layout: the errors with their
// places and notes, then the one message of the limit met first.
void explainLimits(const Build &b, std::size_t withoutDither);

#endif
