// Graphic chunks: one band of 8 rows of one bit plane, packed into a slack
// byte and run and literal tokens over its column bytes.
#ifndef GAMEPACK_ENCODE_GRAPH_H
#define GAMEPACK_ENCODE_GRAPH_H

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

// The same from the band's width column bytes at cols (columnByte's).
int packColumns(unsigned char *out, const unsigned char *cols, int width);

// ---- reading chunks back ----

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
