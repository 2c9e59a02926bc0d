// The text toolkit's rules that hold on every system.
#include "common/text.h"

#include <cstdint>

namespace {

// The cast keeps bytes from 0x80 up positive; where char is signed, they would otherwise come out
// as huge unsigned values and miss the range tests below.
unsigned byteAt(const std::string &s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

std::size_t utf8SequenceLength(const std::string &text, std::size_t at)
{
    std::uint32_t ignored;
    return utf8Decode(text, at, ignored);
}

// codePoint is written only on success, so after a return of 0 the caller's value is unchanged.
std::size_t utf8Decode(const std::string &text, std::size_t at, std::uint32_t &codePoint)
{
    unsigned b = byteAt(text, at);
    if (b < 0x80) {
        codePoint = b;
        return 1;
    }
    std::size_t n;
    uint32_t cp;
    // C0 and C1 could lead only overlong forms of ASCII, so starting at C2 leaves the overlong
    // test below just the longer sequences.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // Subtracting cannot wrap while at is inside the text, and it keeps the loop from reading past
    // the end.
    if (text.size() - at < n)
        return 0;
    for (std::size_t k = 1; k < n; k++) {
        unsigned c = byteAt(text, at + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
        cp = cp << 6 | (c & 0x3F);
    }
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    codePoint = cp;
    return n;
}

void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16ToUtf8(const std::string &bytes, bool bigEndian)
{
    constexpr char NOT_A_CHARACTER = '\xFF';
    auto unitAt = [&](std::size_t i) {
        unsigned first = byteAt(bytes, i), second = byteAt(bytes, i + 1);
        return bigEndian ? first << 8 | second : second << 8 | first;
    };
    std::string out;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        unsigned unit = unitAt(i);
        // Both bytes of the second unit must be there before it is read. If it is no low surrogate
        // it is not consumed, and the next round judges it by itself.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            unsigned low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and with 0x10000 added U+1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10 | (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            out += NOT_A_CHARACTER;
        else
            appendUtf8(out, unit);
    }
    if (i < bytes.size())
        out += NOT_A_CHARACTER;
    return out;
}

std::string shiftJisToUtf8(const std::string &text)
{
    std::string out, piece;
    for (std::size_t i = 0; i < text.size();) {
        // A character is one byte or two; a lead byte alone is a cut-off
        // one, so the pair is tried only when the byte alone is refused.
        Conversion one = convertText(Charset::Cp932, Charset::Utf8, text.substr(i, 1), piece);
        // The whole input goes back rather than what out holds, so the result never mixes two
        // encodings.
        if (one == Conversion::Unavailable)
            return text;
        std::size_t used = 1;
        if (one != Conversion::Done) {
            used = 2;
            if (i + 1 >= text.size() ||
                convertText(Charset::Cp932, Charset::Utf8, text.substr(i, 2), piece) != Conversion::Done) {
                // Only the first byte is given up, so the second gets its own try: 81 20 becomes
                // U+FFFD and a space.
                piece = UTF8_REPLACEMENT;
                used = 1;
            }
        }
        out += piece;
        i += used;
    }
    return out;
}
