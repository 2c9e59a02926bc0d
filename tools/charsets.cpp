// charsets: what the build's conversion does with every character of
// Shift-JIS (code page 932) and EUC-JP, both ways.
//
// Usage: charsets --listing   every one- and two-byte sequence of each set
//                             with the code point it reads as, and every code
//                             point up to U+FFFF (and a few past it) with
//                             the bytes it is written as, or "-" where the
//                             conversion refuses it; the same listing from
//                             two builds means the same conversions
//        charsets --table     the same as the C++ tables the Windows build
//                             converts with (common/charset_tables.h), made
//                             by the Linux build over its iconv
// EUC-JP's three-byte sequences (JIS X 0212) are not listed: the tables
// leave them out and the programs never meet them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"

namespace {

constexpr std::uint32_t NONE = 0xFFFF;  // no character, and no code of either set

struct Set {
    Charset charset;
    const char *name;
    std::vector<unsigned> leads;  // the lead bytes of its two-byte sequences
    unsigned firstTrail, lastTrail;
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
        {Charset::Cp932, "CP932", range(0xE0, 0xFC, range(0x81, 0x9F)), 0x40, 0xFC},
        {Charset::EucJp, "EUCJP", range(0xA1, 0xFE, {0x8E}), 0xA1, 0xFE},
    };
    return all;
}

std::string utf8Of(std::uint32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The one code point that utf8 holds; NONE when it holds another count.
std::uint32_t codePointOf(const std::string &utf8)
{
    if (utf8.empty() || utf8SequenceLength(utf8, 0) != utf8.size())
        return NONE;
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])); };
    switch (utf8.size()) {
    case 1: return byte(0);
    case 2: return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3: return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default: return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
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
        for (unsigned b = 0; b < 0x100; b++) {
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
        for (std::uint32_t cp : points) {
            std::uint32_t code = encoded(s.charset, cp);
            code == NONE ? std::printf("%s U+%04X -\n", s.name, cp)
                         : std::printf("%s U+%04X %0*X\n", s.name, cp, code > 0xFF ? 4 : 2, code);
        }
    }
}

void printNumbers(const std::vector<std::uint32_t> &numbers)
{
    for (std::size_t i = 0; i < numbers.size(); i++)
        std::printf("%s0x%04X,%s", i % 12 == 0 ? "    " : "", numbers[i], i % 12 == 11 ? "\n" : " ");
    if (numbers.size() % 12 != 0)
        std::printf("\n");
}

void table()
{
    std::printf("// Generated by tools/charsets --table from the Linux build's conversions\n"
                "// (iconv); tests/charsets_test.cpp checks that it still is what they do.\n"
                "// For each set: the code point of every single byte and of every\n"
                "// two-byte sequence (lead byte by lead byte, trails TRAIL_FIRST to\n"
                "// TRAIL_LAST), 0xFFFF for none; then the code points whose written form\n"
                "// is not the first sequence in that order that reads as them, with\n"
                "// theirs (0xFFFF: refused).\n"
                "#ifndef GAMEPACK_COMMON_CHARSET_TABLES_H\n#define GAMEPACK_COMMON_CHARSET_TABLES_H\n\n"
                "#include <cstdint>\n\nnamespace charset_tables {\n\n"
                "constexpr std::uint16_t NONE = 0xFFFF;\n\n"
                "struct Exception {\n    std::uint16_t codePoint;\n    std::uint16_t code;\n};\n");
    for (const Set &s : sets()) {
        std::vector<std::uint32_t> singles, doubles;
        std::vector<std::uint32_t> first(0x10000, NONE);
        for (unsigned b = 0; b < 0x100; b++) {
            std::uint32_t cp = decoded(s.charset, std::string(1, static_cast<char>(b)));
            singles.push_back(cp);
            if (cp != NONE && first[cp] == NONE)
                first[cp] = b;
        }
        for (unsigned lead : s.leads) {
            for (unsigned trail = s.firstTrail; trail <= s.lastTrail; trail++) {
                std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
                std::uint32_t cp = decoded(s.charset, bytes);
                doubles.push_back(cp);
                if (cp != NONE && cp < 0x10000 && first[cp] == NONE)
                    first[cp] = lead << 8 | trail;
            }
        }
        std::vector<std::uint32_t> exceptions;
        for (std::uint32_t cp = 0; cp < 0x10000; cp++) {
            if (isSurrogate(cp))
                continue;
            std::uint32_t code = encoded(s.charset, cp);
            if (code != first[cp]) {
                exceptions.push_back(cp);
                exceptions.push_back(code);
            }
        }
        std::printf("\nnamespace %s {\n\n", s.name);
        std::printf("constexpr unsigned TRAIL_FIRST = 0x%02X, TRAIL_LAST = 0x%02X;\n", s.firstTrail, s.lastTrail);
        std::printf("constexpr unsigned char LEADS[] = {");
        for (std::size_t i = 0; i < s.leads.size(); i++)
            std::printf("%s0x%02X", i ? ", " : "", s.leads[i]);
        std::printf("};\n\nconstexpr std::uint16_t SINGLES[] = {\n");
        printNumbers(singles);
        std::printf("};\n\nconstexpr std::uint16_t DOUBLES[] = {\n");
        printNumbers(doubles);
        std::printf("};\n\nconstexpr Exception EXCEPTIONS[] = {\n");
        for (std::size_t i = 0; i < exceptions.size(); i += 2)
            std::printf("    {0x%04X, 0x%04X},\n", exceptions[i], exceptions[i + 1]);
        std::printf("};\n\n}  // namespace %s\n", s.name);
    }
    std::printf("\n}  // namespace charset_tables\n\n#endif\n");
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "--listing") {
        listing();
    } else if (mode == "--table") {
        table();
    } else {
        std::fputs("usage: charsets --listing | --table\n", stderr);
        return 2;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
