// Graphic chunks: one band of 8 rows of one bit plane, packed into a slack
// byte and run and literal tokens over its column bytes.
#ifndef GAMEPACK_ENCODE_GRAPH_H
#define GAMEPACK_ENCODE_GRAPH_H

#include <array>
#include <cstddef>

#include "encode/layout.h"
#include "imglib.h"

// The highest slack byte a chunk may begin with.
constexpr int MAX_SLACK = 32;

// Longest chunk of a band width: a slack byte and all literals.
constexpr std::size_t maxChunkSize(int width)
{
    return width <= 0 ? 1
                      : 1 + static_cast<std::size_t>(width) + (static_cast<std::size_t>(width) + 112) / 113;
}

// Packs the band of img whose top row is y, in plane 0 or 1, into out, which
// must hold maxChunkSize(img.width) bytes. Returns the chunk's length.
int packLine(unsigned char *out, IMG img, int y, int plane);

// ---- reading graphics back ----

// Bands of the highest graphic.
constexpr int MAX_GRAPHIC_BANDS = (MAX_GRAPHIC_HEIGHT + 7) / 8;

// Bytes of a graphic record of that many bands: height, band figure,
// parameter and two lists of one pointer per band and the last once more.
constexpr std::size_t graphicRecordSize(int bands) { return 3 + 4 * (static_cast<std::size_t>(bands) + 1); }

// A graphic record read back; chunk pointers are device addresses, plane 0's first.
struct GraphicRecord {
    int height;
    int bands;
    int param;
    std::array<std::array<unsigned, MAX_GRAPHIC_BANDS>, 2> chunks;
};

enum class RecordFault {
    NONE,
    CUT_SHORT,    // the record runs past the bytes given
    NO_ROWS,      // a height of 0
    BAND_FIGURE,  // byte 1 is not 2 * (height / 8 + 1)
    LIST_END,     // a list does not end with its last band's pointer again
};

struct RecordRead {
    RecordFault fault;
    int plane;  // the list at fault, for LIST_END
};

// Reads the graphic record at rec, of which room bytes may be read.
[[nodiscard]] RecordRead decodeGraphicRecord(const unsigned char *rec, std::size_t room,
                                             GraphicRecord &graphic);

enum class ChunkFault {
    NONE,
    CUT_SHORT,  // the tokens run past the bytes given
    BAD_SLACK,  // a slack byte above 32
    BAD_TOKEN,  // a token header that is neither a run count nor a literal length
    TOO_WIDE,   // a token that reaches past the band's width
};

struct ChunkRead {
    ChunkFault fault;
    std::size_t offset;  // of the byte at fault
    std::size_t length;  // of the whole chunk, slack byte included, when read
};

// Reads the chunk at chunk, of which room bytes may be read, into the width
// column bytes at columns; its tokens must cover exactly width columns.
[[nodiscard]] ChunkRead decodeChunk(const unsigned char *chunk, std::size_t room, int width,
                                    unsigned char *columns);

#endif
