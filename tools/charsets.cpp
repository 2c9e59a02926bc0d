// charsets: what the build's conversion does with every character of
// Shift-JIS (code page 932) and EUC-JP.
//
// Usage: charsets --listing   every one- and two-byte sequence of each set
//                             with the code point it reads as, and for
//                             Shift-JIS every code point up to U+FFFF (and a
//                             few past it) with the bytes it is written as,
//                             or "-" where the conversion refuses it; the
//                             same listing from two builds (Linux's iconv,
//                             the tables of the Windows build) means the same
//                             conversions
// EUC-JP is only read by the programs, and only for the font's characters,
// so only its ASCII and two-byte sequences (JIS X 0208 and the half-width
// kana) are listed, as read: the programs never meet its single bytes past
// ASCII (C1 controls) or its three-byte sequences (JIS X 0212).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/terminal.h"
#include "common/text.h"

namespace {

constexpr std::uint32_t NONE = 0xFFFF;  // no character, and no code of either set

struct Set {
    Charset charset;
    const char *name;
    std::vector<unsigned> leads;  // the lead bytes of its two-byte sequences
    unsigned singleEnd;           // the single bytes listed are those below it
};

std::vector<unsigned> range(unsigned first, unsigned last, std::vector<unsigned> more = {})
{
    for (unsigned b = first; b <= last; b++)
        more.push_back(b);
    return more;
}

const std::vector<Set> &sets()
{
    static const std::vector<Set> all = {
        {Charset::Cp932, "CP932", range(0xE0, 0xFC, range(0x81, 0x9F)), 0x100},
        {Charset::EucJp, "EUCJP", range(0xA1, 0xFE, {0x8E}), 0x80},
    };
    return all;
}

std::string utf8Of(std::uint32_t cp)
{
    std::string s;
    appendUtf8(s, cp);
    return s;
}

// The one code point that utf8 holds; NONE when it holds another count.
std::uint32_t codePointOf(const std::string &utf8)
{
    std::uint32_t cp = NONE;
    return !utf8.empty() && utf8Decode(utf8, 0, cp) == utf8.size() ? cp : NONE;
}

std::uint32_t decoded(Charset set, const std::string &bytes)
{
    std::string utf8;
    return convertText(set, Charset::Utf8, bytes, utf8) == Conversion::Done ? codePointOf(utf8) : NONE;
}

// The code of one or two bytes as a number (lead << 8 | trail); NONE when
// refused or longer.
std::uint32_t encoded(Charset set, std::uint32_t cp)
{
    std::string bytes;
    if (convertText(Charset::Utf8, set, utf8Of(cp), bytes) != Conversion::Done || bytes.empty() ||
        bytes.size() > 2)
        return NONE;
    std::uint32_t code = static_cast<unsigned char>(bytes[0]);
    return bytes.size() == 1 ? code : code << 8 | static_cast<unsigned char>(bytes[1]);
}

bool isSurrogate(std::uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Code points past the Basic Multilingual Plane that the listing tries: no
// set here has one, and each stands for its plane.
constexpr std::uint32_t BEYOND[] = {0x10000, 0x1F600, 0x20B9F, 0x2A6B2, 0xE0100, 0x10FFFF};

void listing()
{
    for (const Set &s : sets()) {
        for (unsigned b = 0; b < s.singleEnd; b++) {
            std::uint32_t cp = decoded(s.charset, std::string(1, static_cast<char>(b)));
            cp == NONE ? std::printf("%s %02X -\n", s.name, b) : std::printf("%s %02X U+%04X\n", s.name, b, cp);
        }
        for (unsigned lead : s.leads) {
            for (unsigned trail = 0; trail < 0x100; trail++) {
                std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
                std::uint32_t cp = decoded(s.charset, bytes);
                cp == NONE ? std::printf("%s %02X%02X -\n", s.name, lead, trail)
                           : std::printf("%s %02X%02X U+%04X\n", s.name, lead, trail, cp);
            }
        }
        std::vector<std::uint32_t> points;
        for (std::uint32_t cp = 0; cp < 0x10000; cp++) {
            if (!isSurrogate(cp))
                points.push_back(cp);
        }
        points.insert(points.end(), std::begin(BEYOND), std::end(BEYOND));
        for (std::uint32_t cp : s.charset == Charset::Cp932 ? points : std::vector<std::uint32_t>{}) {
            std::uint32_t code = encoded(s.charset, cp);
            code == NONE ? std::printf("%s U+%04X -\n", s.name, cp)
                         : std::printf("%s U+%04X %0*X\n", s.name, cp, code > 0xFF ? 4 : 2, code);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    terminalStart(argc, argv);
    if (argc != 2 || std::string(argv[1]) != "--listing") {
        std::fputs("usage: charsets --listing\n", stderr);
        return 2;
    }
    listing();
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
