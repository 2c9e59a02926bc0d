// The text toolkit the modules share: hexadecimal digits, the rule of a
// well-formed UTF-8 sequence, and conversions between the character sets a
// build meets (UTF-8, Shift-JIS as Microsoft's code page 932, EUC-JP).
// convertText is the one place that asks the system to convert; it is
// defined per system (common/text_posix.cpp over the C library's iconv),
// and everything else here is built on it.
#ifndef GAMEPACK_COMMON_TEXT_H
#define GAMEPACK_COMMON_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

// The value of a hexadecimal digit of either case, or -1 for any other
// character.
constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// U+FFFD in UTF-8, which stands for bytes that are no character.
constexpr char UTF8_REPLACEMENT[] = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence that starts at offset at of
// text, or 0 when none does. Overlong forms, surrogates and code points past
// U+10FFFF are not well formed; at < text.size().
[[nodiscard]] std::size_t utf8SequenceLength(const std::string &text, std::size_t at);

// The same, with the sequence's code point in codePoint when it is well
// formed.
[[nodiscard]] std::size_t utf8Decode(const std::string &text, std::size_t at, std::uint32_t &codePoint);

// Appends the UTF-8 form of a code point (at most U+10FFFF, no surrogate).
void appendUtf8(std::string &out, std::uint32_t codePoint);

// UTF-16 text (without its byte-order mark) in UTF-8, little-endian or
// big-endian. What is no character there (an unpaired surrogate, a last
// byte alone) becomes the byte 0xFF, which starts no UTF-8 character, so
// that a reader of the UTF-8 finds it at the same character.
[[nodiscard]] std::string utf16ToUtf8(const std::string &bytes, bool bigEndian);

enum class Charset {
    Utf8,
    Cp932,  // Shift-JIS with Microsoft's extensions
    EucJp,  // JIS X 0208 as the standard maps it
};

enum class Conversion {
    Done,
    Refused,      // some of the input is not of its set, is cut off, or has no form in the other
    Unavailable,  // the system cannot convert between the two sets
};

// Converts the whole of in from one set to the other into out, which is
// left empty unless the conversion is Done.
[[nodiscard]] Conversion convertText(Charset from, Charset to, const std::string &in, std::string &out);

// Shift-JIS text in UTF-8. A byte that starts no character shows as
// U+FFFD and the conversion goes on at the next byte; without a conversion
// on the system the text comes back as it is.
[[nodiscard]] std::string shiftJisToUtf8(const std::string &text);

#endif
