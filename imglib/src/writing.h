// What the BMP and PNM writers share: the test that a record can be walked
// without reading outside its buffer, and their work buffers. Private to the
// image library.
#ifndef IMGLIB_SRC_WRITING_H
#define IMGLIB_SRC_WRITING_H

#include <cstdint>
#include <memory>
#include <new>

#include "imglib.h"
#include "sizes.h"

namespace imgint {

// A record the writers can walk without reading outside its buffer.
inline bool isWritable(const IMG &img)
{
    if (img.width < 0 || img.height < 0 || imgIsWrong(img))
        return false;
    return img.image != nullptr || img.width == 0 || img.height == 0;
}

using Buffer = std::unique_ptr<unsigned char[]>;

// A zeroed work buffer of size bytes (at least one), or null when it would
// exceed SIZE_LIMIT or cannot be had.
inline Buffer makeBuffer(uint64_t size)
{
    if (size > SIZE_LIMIT)
        return nullptr;
    return Buffer(new (std::nothrow) unsigned char[size == 0 ? 1 : size]());
}

}  // namespace imgint

#endif
