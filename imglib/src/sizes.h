// Checked size arithmetic and the 32-bit wrapping arithmetic of the record
// checks and colour conversions. Private to the image library and the
// project's own modules; never on a consumer's include path.
#ifndef IMGLIB_SRC_SIZES_H
#define IMGLIB_SRC_SIZES_H

#include <cstdint>

namespace imgint {

// The largest byte count any buffer of the library may have: an IMG's size
// field is a signed 32-bit int, and the buffer is one byte more than it.
constexpr uint64_t SIZE_LIMIT = 0x7FFFFFFEu;

// Checked size arithmetic: every size that comes from a file header goes
// through these before it allocates, indexes or loops. They return false
// (leaving *result alone) when the exact result would exceed SIZE_LIMIT.
[[nodiscard]] inline bool sizeMul(uint64_t a, uint64_t b, uint64_t *result)
{
    if (a != 0 && b > SIZE_LIMIT / a) {
        return false;
    }
    *result = a * b;
    return true;
}

[[nodiscard]] inline bool sizeAdd(uint64_t a, uint64_t b, uint64_t *result)
{
    if (a > SIZE_LIMIT || b > SIZE_LIMIT - a) {
        return false;
    }
    *result = a + b;
    return true;
}

// Two's-complement 32-bit arithmetic without undefined behaviour: the result
// that plain int arithmetic gives for values in range, wrapped where it would
// overflow.
inline int32_t wrapMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Truncating division; b must not be 0. INT32_MIN / -1 wraps to INT32_MIN.
inline int32_t wrapDiv(int32_t a, int32_t b)
{
    if (b == -1) {
        return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    }
    return a / b;
}

}  // namespace imgint

#endif
