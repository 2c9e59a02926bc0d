// Texts to glyph numbers, the glyph code table, and the font section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "encode/fontmisaki.h"
#include "encode/text.h"

namespace {

// Encodes the text into a fresh table and looks each glyph number up in it again, which gives the
// character codes in text order. A result of 0 or -1 from encodeText gives an empty list.
std::vector<uint16_t> codesOf(const std::string &text)
{
    CodeTable table{};
    std::vector<unsigned char> out(text.size() + 1);
    int n = encodeText(out.data(), table, text.c_str());
    std::vector<uint16_t> codes;
    for (std::size_t i = 0; n > 0 && i < static_cast<std::size_t>(n); i++)
        codes.push_back(table[out[i]]);
    return codes;
}

struct CodingCase {
    const char *text;
    std::vector<uint16_t> codes;
};

TEST(CharacterCoding, GivesFullWidthJisCodes)
{
    // The codes are JIS row and cell bytes. Single bytes map to full-width forms, and a half-width
    // voicing mark stays a glyph of its own: B6 DE gives 252B and 212B. Two-byte characters are
    // Shift JIS, as 82 A0 for 2422. A line feed or carriage return ends the text.
    const CodingCase cases[] = {
        {"A", {0x2341}},
        {"a", {0x2361}},
        {"0", {0x2330}},
        {" ", {0x2121}},
        {"\t", {0x2121}},
        {"\x7f", {0x2121}},
        {"\\", {0x216F}},
        {"~", {0x2141}},
        {"-", {0x215D}},
        {"\"'", {0x2149, 0x2147}},
        {"\xb6", {0x252B}},
        {"\xb6\xde", {0x252B, 0x212B}},
        {"\xa1\xdf", {0x2123, 0x212C}},
        {"\xa7\xb0", {0x2521, 0x213C}},
        {"\x82\xa0", {0x2422}},
        {"\x88\x9f", {0x3021}},
        {"\x83\x41", {0x2522}},
        {"\xe0\x40", {0x5F21}},
        {"\xa0\x40", {0x5F21}},
        {"\x82\x60", {0x2341}},
        {"\x81\x40", {0x2121}},
        {"", {}},
        {"AB\nCD", {0x2341, 0x2342}},
        {"AB\rCD", {0x2341, 0x2342}},
        // A lead byte with nothing behind it ends the text.
        {"A\x82", {0x2341}},
        {"A\x82\nB", {0x2341}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(codesOf(c.text), c.codes) << "text: " << c.text;
}

TEST(TextEncoder, NumbersGlyphsFirstComeFirstServedAcrossTexts)
{
    CodeTable table{};
    unsigned char out[8] = {};
    // A is new and takes 0, B takes 1, and the second A finds entry 0 again. The next call gets
    // the same table, so B keeps 1 and C takes 2.
    ASSERT_EQ(encodeText(out, table, "ABA"), 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(table[0], 0x2341);
    EXPECT_EQ(table[1], 0x2342);
    ASSERT_EQ(encodeText(out, table, "BC"), 2);
    EXPECT_EQ(std::vector<int>(out, out + 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(table[2], 0x2343);
    EXPECT_EQ(table[3], 0);
    // Half-width and full-width forms share one glyph.
    ASSERT_EQ(encodeText(out, table, "\x82\x60"), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(encodeText(out, table, ""), 0);
}

TEST(TextEncoder, FullTableStillEncodesKnownCharactersAndRefusesNewOnes)
{
    CodeTable table{};
    // 256 distinct two-byte characters: rows 0x30 to 0x32, cells 0x21 and up.
    std::string all;
    // Rows hold 94 cells, so character 255 is the 68th of the third row: 255 - 2 * 94 = 67, and
    // 0x21 + 67 = 0x64, hence 0x3264 below.
    for (int i = 0; i < CODE_TABLE_SIZE; i++)
        all += kanji(i);
    std::vector<unsigned char> out(all.size());
    ASSERT_EQ(encodeText(out.data(), table, all.c_str()), CODE_TABLE_SIZE);
    EXPECT_EQ(table[0], 0x3021);
    EXPECT_EQ(table[255], 0x3264);
    // Twenty bytes are ten characters already in the table, so no free entry is needed; "A" would
    // need a 257th.
    EXPECT_EQ(encodeText(out.data(), table, all.substr(0, 20).c_str()), 10);
    EXPECT_EQ(encodeText(out.data(), table, "A"), -1);
}

TEST(FontTable, MatchesTheMisakiGlyphs)
{
    auto glyph = [](int code) {
        auto at = static_cast<std::size_t>((((code >> 8) - 0x21) * FONT_CELLS + ((code & 0xFF) - 0x21)) *
                                           FONT_GLYPH_BYTES);
        return std::vector<int>(fontMisaki.begin() + at, fontMisaki.begin() + at + FONT_GLYPH_BYTES);
    };
    // Each byte is a column, left to right, with bit 0 at the top: the A has its tip in column 3
    // (0x11) and its feet in columns 0 and 6 (0x60).
    EXPECT_EQ(glyph(0x2341), (std::vector<int>{0x60, 0x18, 0x16, 0x11, 0x16, 0x18, 0x60}));
    EXPECT_EQ(glyph(0x2330), (std::vector<int>{0x00, 0x3E, 0x41, 0x41, 0x41, 0x41, 0x3E}));
}

std::vector<int> fontOf(const std::vector<uint16_t> &codes, std::size_t bytes)
{
    CodeTable table{};
    for (std::size_t i = 0; i < codes.size(); i++)
        table[i] = codes[i];
    // The eight spare zero bytes show whether makeFont writes past the size it returns.
    std::vector<unsigned char> out(bytes + 8, 0);
    int n = makeFont(out.data(), table);
    EXPECT_EQ(n, static_cast<int>(bytes));
    for (std::size_t i = bytes; i < out.size(); i++)
        EXPECT_EQ(out[i], 0) << "byte " << i << " written past the font";
    return std::vector<int>(out.begin(), out.begin() + n);
}

TEST(FontBuilder, LaysGlyphsOutAsBottomUpRowGroups)
{
    EXPECT_EQ(fontOf({}, 0), std::vector<int>{});
    // The columns of the A above become rows, bottom row first, with column 0 in bit 0. Bit 6 is
    // set in columns 0 and 6 only, so the first byte is 0x41; the tip in column 3 gives the last,
    // 0x08.
    EXPECT_EQ(fontOf({0x2341}, 7), (std::vector<int>{0x41, 0x41, 0x3E, 0x22, 0x14, 0x14, 0x08}));

    // Glyph 1's first column is bit 7 of group 0, its other columns bits 0 to 5 of group 1.
    const int a[7] = {0x41, 0x41, 0x3E, 0x22, 0x14, 0x14, 0x08};
    std::vector<int> two = fontOf({0x2341, 0x2341}, 14);
    for (std::size_t i = 0; i < 7; i++) {
        // Glyphs are seven columns wide and groups eight, so glyph 1 starts in bit 7 of group 0: a
        // row of 0x41 gives 0xC1 there and 0x20 in group 1.
        EXPECT_EQ(two[i], a[i] | (a[i] & 1) << 7) << "row " << i;
        EXPECT_EQ(two[7 + i], a[i] >> 1) << "row " << i;
    }

    // Columns are rounded up to whole groups of seven bytes: 8 glyphs take 56 columns, 7 groups
    // and 49 bytes; 9 take 63 columns, 8 groups and 56 bytes; 256 take 1792 columns, 224 groups
    // and 1568 bytes.
    EXPECT_EQ(fontOf(std::vector<uint16_t>(8, 0x2330), 49).size(), 49u);
    EXPECT_EQ(fontOf(std::vector<uint16_t>(9, 0x2330), 56).size(), 56u);
    EXPECT_EQ(fontOf(std::vector<uint16_t>(256, 0x2341), 1568).size(), 1568u);
}

TEST(FontBuilder, CodesOutsideTheFontDrawBlankGlyphs)
{
    // A cell above 0x7E, a cell below 0x21 and a row below 0x21: each still takes its seven bytes,
    // so later glyphs keep their places.
    EXPECT_EQ(fontOf({0x7F7F}, 7), std::vector<int>(7, 0));
    EXPECT_EQ(fontOf({0x2120}, 7), std::vector<int>(7, 0));
    EXPECT_EQ(fontOf({0x0141}, 7), std::vector<int>(7, 0));
}

TEST(FontBuilder, ClearsDrawnBitsAndKeepsTheRest)
{
    CodeTable table{};
    table[0] = 0x2121;  // the ideographic space is blank
    unsigned char out[7];
    std::fill(out, out + 7, 0xFF);
    ASSERT_EQ(makeFont(out, table), 7);
    for (unsigned char byte : out)
        EXPECT_EQ(byte, 0x80);  // seven columns cleared, the eighth untouched
}

}  // namespace
