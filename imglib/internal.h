// Private helpers shared by the image library's modules: checked size
// arithmetic, the 32-bit wrapping arithmetic of the record checks, the BMP row
// length and a descriptor that closes itself. Not part of the public interface;
// every module of imglib/ may include it (the readers, the writers, the area
// and fill modules alike), but only the image core's owner changes it.
#ifndef IMGLIB_INTERNAL_H
#define IMGLIB_INTERNAL_H

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "imglib.h"

namespace imgint {

// The largest byte count any buffer of the library may have: an IMG's size
// field is a signed 32-bit int, and the buffer is one byte more than it.
constexpr uint64_t SIZE_LIMIT = 0x7FFFFFFEu;

// Checked size arithmetic: every size that comes from a file header goes
// through these before it allocates, indexes or loops. They return false
// (leaving *result alone) when the exact result would exceed SIZE_LIMIT.
[[nodiscard]] inline bool sizeMul(uint64_t a, uint64_t b, uint64_t *result) {
    if (a != 0 && b > SIZE_LIMIT / a) {
        return false;
    }
    *result = a * b;
    return true;
}

[[nodiscard]] inline bool sizeAdd(uint64_t a, uint64_t b, uint64_t *result) {
    if (a > SIZE_LIMIT || b > SIZE_LIMIT - a) {
        return false;
    }
    *result = a + b;
    return true;
}

// Two's-complement 32-bit arithmetic without undefined behaviour: the result
// that plain int arithmetic gives for values in range, wrapped where it would
// overflow.
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Truncating division; b must not be 0. INT32_MIN / -1 wraps to INT32_MIN.
inline int32_t wrapDiv(int32_t a, int32_t b) {
    if (b == -1) {
        return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    }
    return a / b;
}

// Bytes per row of an uncompressed BMP: width x bitCount bits made up to a
// multiple of 32 bits; 0 when the product is 0. False when the row would not
// fit SIZE_LIMIT (width must not be negative).
[[nodiscard]] inline bool dibStride(uint64_t width, uint64_t bitCount, uint64_t *stride) {
    uint64_t bits = 0;
    if (!sizeMul(width, bitCount, &bits)) {
        return false;
    }
    *stride = bits == 0 ? 0 : (((bits - 1) & ~uint64_t{31}) + 32) / 8;
    return true;
}

// A low-level descriptor closed when it goes out of scope. fd is -1 when the
// open failed.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor(const char *path, int flags, int mode = 0) : fd(::open(path, flags, mode)) {}
    ~FileDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
};

// O_BINARY where the platform distinguishes text and binary descriptors.
#ifdef O_BINARY
constexpr int BINARY_FLAG = O_BINARY;
#else
constexpr int BINARY_FLAG = 0;
#endif

// Reads count bytes, retrying short reads; returns the bytes read (fewer only
// at the end of the file or on an error).
inline uint64_t readFully(int fd, unsigned char *buffer, uint64_t count) {
    uint64_t done = 0;
    while (done < count) {
        uint64_t chunk = count - done;
        if (chunk > 0x40000000u) {
            chunk = 0x40000000u;
        }
        ssize_t got = ::read(fd, buffer + done, static_cast<size_t>(chunk));
        if (got <= 0) {
            break;
        }
        done += static_cast<uint64_t>(got);
    }
    return done;
}

}  // namespace imgint

#endif
