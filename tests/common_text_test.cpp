// The shared text room: hexadecimal digits, the UTF-8 sequence rule, and the
// conversions between UTF-8, Shift-JIS and EUC-JP, whose results every
// system's conversion must give alike.
#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace {

// Holds the shared text functions to tables of input bytes and expected results, each walked by a
// loop whose EXPECT checks let the remaining rows run after one fails. hexDigit and
// utf8SequenceLength are checked alone first, and the latter then serves as a tool in the round
// trip through convertText. The convertText tests look at both the returned status and the output
// string, since a refused text has to leave that string empty. shiftJisToUtf8 is the lenient
// counterpart: it returns no status and puts a replacement where convertText refuses. Each test
// builds its own data, so their order does not matter.
TEST(HexDigit, TakesBothCasesAndNothingBesides)
{
    // The refused characters sit right beside the accepted ranges: '/' and ':' around the digits,
    // '@' and 'G' around the capitals, '`' and 'g' around the small letters. '\xB0' is '0' with
    // the top bit set, and is negative where char is signed, so it catches a lookup that masks the
    // byte or uses it as an index unconverted.
    const struct {
        char c;
        int value;
    } cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'/', -1},    {':', -1},
        {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {' ', -1}, {'\0', -1}, {'\xB0', -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hexDigit(c.c), c.value) << "'" << c.c << "'";
}

TEST(Utf8Sequence, WellFormedSequencesOnly)
{
    // A length of 0 means that no well-formed sequence starts there. The second byte's range
    // depends on the lead byte: E0 needs at least A0, ED at most 9F, F0 at least 90 and F4 at most
    // 8F, so the rows stand on both sides of these limits. C1 BF, for instance, would decode to
    // 7F, which fits in one byte. The NUL is built with a count because a string made from the
    // literal alone would be empty.
    const struct {
        const char *what;
        std::string bytes;
        std::size_t length;
    } cases[] = {
        {"ASCII", "A", 1},
        {"NUL", std::string(1, '\0'), 1},
        {"two bytes", "\xC3\xA9", 2},
        {"the first two-byte form", "\xC2\x80", 2},
        {"an overlong two-byte form", "\xC1\xBF", 0},
        {"three bytes", "\xE3\x81\x82", 3},
        {"an overlong three-byte form", "\xE0\x9F\xBF", 0},
        {"the first three-byte form", "\xE0\xA0\x80", 3},
        {"the last before the surrogates", "\xED\x9F\xBF", 3},
        {"a surrogate", "\xED\xA0\x80", 0},
        {"the last surrogate", "\xED\xBF\xBF", 0},
        {"after the surrogates", "\xEE\x80\x80", 3},
        {"four bytes", "\xF0\x9F\x98\x80", 4},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", 0},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"a lead byte past F4", "\xF5\x80\x80\x80", 0},
        {"a continuation byte alone", "\x80", 0},
        {"FF", "\xFF", 0},
        {"cut off", "\xE3\x81", 0},
        {"a continuation byte missing", "\xE3\x41\x82", 0},
        {"a Shift-JIS pair", "\x82\xA0", 0},
        {"more after a whole sequence", "\xC3\xA9\x80", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(utf8SequenceLength(c.bytes, 0), c.length) << c.what;
    // The length counts from the given offset, not from the start of the text: 3 here, although
    // the string has 4 bytes.
    EXPECT_EQ(utf8SequenceLength("a\xE3\x81\x82", 1), 3u);
    // E3 calls for three bytes and only two remain.
    EXPECT_EQ(utf8SequenceLength("a\xE3\x81", 1), 0u) << "the end of the text cuts it off";
}

// One row of the table below; out is what the output string must hold afterwards, which is empty
// for a refused text.
struct ConversionCase {
    const char *what;
    Charset from, to;
    std::string in;
    Conversion result;
    std::string out;
};

TEST(ConvertText, CharactersBothWaysAndThoseWithoutAForm)
{
    const Charset U = Charset::Utf8, S = Charset::Cp932, E = Charset::EucJp;
    const Conversion DONE = Conversion::Done, REFUSED = Conversion::Refused;
    // Not every pair reverses: the wave dash and the full-width tilde both become 81 60. A refusal
    // covers the whole text, so "A\x82" yields nothing, not even the A that converts. Row 13
    // depends on the encoding: its first cell is accepted as 87 40 in Shift-JIS but refused as AD
    // A1 in EUC-JP.
    const ConversionCase cases[] = {
        {"hiragana", U, S, "\xE3\x81\x82", DONE, "\x82\xA0"},
        {"hiragana back", S, U, "\x82\xA0", DONE, "\xE3\x81\x82"},
        {"a text", U, S, "A\xE6\xBC\xA2\xE5\xAD\x97", DONE, "A\x8A\xBF\x8E\x9A"},
        {"half-width katakana", S, U, "\xB1", DONE, "\xEF\xBD\xB1"},
        {"half-width katakana to Shift-JIS", U, S, "\xEF\xBD\xB1", DONE, "\xB1"},
        {"the wave dash as Japanese editors write it", U, S, "\xE3\x80\x9C", DONE, "\x81\x60"},
        {"the full-width tilde", U, S, "\xEF\xBD\x9E", DONE, "\x81\x60"},
        {"the yen sign", U, S, "\xC2\xA5", DONE, "\x5C"},
        {"a circled number (NEC row 13)", S, U, "\x87\x40", DONE, "\xE2\x91\xA0"},
        {"an IBM extension", S, U, "\xFA\x40", DONE, "\xE2\x85\xB0"},
        {"the user-defined area", S, U, "\xF0\x40", DONE, "\xEE\x80\x80"},
        {"the euro sign", U, S, "\xE2\x82\xAC", REFUSED, ""},
        {"an accented letter, with no nearest form taken", U, S, "\xC3\xA9", REFUSED, ""},
        {"beyond the basic plane", U, S, "\xF0\x9F\x98\x80", REFUSED, ""},
        {"invalid UTF-8", U, S, "\xC0\x80", REFUSED, ""},
        {"a lead byte cut off", S, U, "A\x82", REFUSED, ""},
        {"a trail byte out of range", S, U, "\x81\x7F", REFUSED, ""},
        {"an unassigned pair", S, U, "\x85\x40", REFUSED, ""},
        {"a byte that starts nothing", S, U, "\xFD", REFUSED, ""},
        {"EUC-JP", E, U, "\xA4\xA2", DONE, "\xE3\x81\x82"},
        {"EUC-JP half-width katakana", E, U, "\x8E\xB1", DONE, "\xEF\xBD\xB1"},
        {"EUC-JP has no NEC row 13", E, U, "\xAD\xA1", REFUSED, ""},
        {"nothing", U, S, "", DONE, ""},
    };
    for (const ConversionCase &c : cases) {
        // Starts non-empty so that a conversion which leaves the output untouched, on a refusal or
        // on empty input, fails the comparison.
        std::string out = "left over";
        EXPECT_EQ(convertText(c.from, c.to, c.in, out), c.result) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(ConvertText, ALongTextComesOutWhole)
{
    // The output outgrows the input, 2000 bytes becoming 3000, so a buffer sized by the input's
    // length would cut it short.
    std::string utf8, sjis;
    for (int i = 0; i < 1000; i++) {
        utf8 += "\xE3\x81\x82";
        sjis += "\x82\xA0";
    }
    std::string out;
    ASSERT_EQ(convertText(Charset::Cp932, Charset::Utf8, sjis, out), Conversion::Done);
    EXPECT_EQ(out, utf8);
}

TEST(ConvertText, TheInputMayBeTheOutput)
{
    // Input and output are the same string, so the conversion must not clear or overwrite the
    // output while it still needs the input.
    std::string text = "\xE3\x81\x82";
    ASSERT_EQ(convertText(Charset::Utf8, Charset::Cp932, text, text), Conversion::Done);
    EXPECT_EQ(text, "\x82\xA0");
}

// Every Shift-JIS character that has a UTF-8 form converts back to a
// character that reads as the same UTF-8 again: what an author writes in
// either encoding builds the same.
TEST(ConvertText, ShiftJisReadsBackThroughUtf8)
{
    // Counts the pairs that were really checked; without it the test would pass even if every
    // conversion were refused and every pair skipped.
    int characters = 0;
    for (unsigned lead = 0; lead < 0x100; lead++) {
        for (unsigned trail = 0; trail < 0x100; trail++) {
            std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
            std::string utf8, back, again;
            // Keeps a pair only if its whole output is one UTF-8 sequence. The bytes 41 42 give
            // "AB", where the first sequence has length 1 but the text has size 2, so they are
            // skipped.
            if (convertText(Charset::Cp932, Charset::Utf8, sjis, utf8) != Conversion::Done ||
                utf8SequenceLength(utf8, 0) != utf8.size())
                continue;  // two characters of one byte, or no character
            characters++;
            // The bytes in back are not compared with sjis, because code page 932 holds some
            // characters at more than one code and only one of them can come back. What must agree
            // is the UTF-8 read from them.
            ASSERT_EQ(convertText(Charset::Utf8, Charset::Cp932, utf8, back), Conversion::Done)
                << std::hex << lead << " " << trail;
            ASSERT_EQ(convertText(Charset::Cp932, Charset::Utf8, back, again), Conversion::Done);
            EXPECT_EQ(again, utf8) << std::hex << lead << " " << trail;
        }
    }
    // JIS X 0208's 6,879 characters, NEC row 13, the NEC and IBM
    // extensions and the 1,880 of the user-defined area.
    EXPECT_GT(characters, 9000);
}

TEST(ShiftJisToUtf8, BytesThatStartNoCharacterShowAsTheReplacement)
{
    const std::string R = UTF8_REPLACEMENT;
    // A bad lead byte uses up only itself, and reading resumes at the next byte: 85 41 gives the
    // replacement and then "A". The literal "\x82\x20" is split from "B" because a hexadecimal
    // escape takes in every hex digit that follows it.
    const struct {
        const char *what;
        std::string sjis;
        std::string utf8;
    } cases[] = {
        {"a text", "A\x82\xA0\xB1", "A\xE3\x81\x82\xEF\xBD\xB1"},
        {"nothing", "", ""},
        {"a lead byte at the end", "A\x82", "A" + R},
        {"a lead byte before a byte that is no trail",
         "\x82\x20"
         "B",
         R + " B"},
        {"a trail byte out of range, then read alone", "\x81\x7F", R + "\x7F"},
        {"an unassigned pair: the second byte is read again", "\x85\x41", R + "A"},
        {"bytes that start nothing", "\x80\xA0\xFD\xFE\xFF", R + R + R + R + R},
        {"a line end after a character", "\x82\xA0\n", "\xE3\x81\x82\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shiftJisToUtf8(c.sjis), c.utf8) << c.what;
}

}  // namespace
