// The state of one checking walk over one image, shared by its steps: the
// walk itself (check.cpp) and the chunk check (chunks.cpp). Only gameview's
// own modules include this.
#ifndef GAMEPACK_VIEW_WALK_H
#define GAMEPACK_VIEW_WALK_H

#include <string>
#include <utility>

#include "view/view.h"

// fail() keeps the first message and makes every step after it give up.
struct Walk {
    ImageView &v;
    std::string &message;
    const unsigned char *bin;
    int length;

    int byte(int pos) const { return bin[pos]; }
    unsigned word(int pos) const { return readPointer(bin + pos); }

    bool fail(std::string text)
    {
        message = std::move(text);
        return false;
    }
};

// The graphic section from graphicsStart, graphic 0's first chunk, to
// GAME_INIT: every chunk decoded, packed as the builder packs it and stored
// once, and each graphic's picture drawn from its chunks. The graphic
// records must have been read.
[[nodiscard]] bool checkChunks(Walk &w, int graphicsStart);

#endif
