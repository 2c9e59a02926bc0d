// Graphic chunks: one band of 8 rows of one bit plane, packed into a slack
// byte and run and literal tokens over its column bytes.
#ifndef GAMEPACK_ENCODE_GRAPH_H
#define GAMEPACK_ENCODE_GRAPH_H

#include <cstddef>

#include "imglib.h"

// Longest chunk of a band width: a slack byte and all literals.
constexpr std::size_t maxChunkSize(int width)
{
    return width <= 0 ? 1
                      : 1 + static_cast<std::size_t>(width) + (static_cast<std::size_t>(width) + 112) / 113;
}

// Packs the band of img whose top row is y, in plane 0 or 1, into out, which
// must hold maxChunkSize(img.width) bytes. Returns the chunk's length.
int packLine(unsigned char *out, IMG img, int y, int plane);

#endif
