// Tests of the built-in glyph table fontMisaki and of tools/fontconv, the
// converter that generates it from the Misaki BDF font.
#include "encode/fontmisaki.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Glyph = std::array<unsigned char, FONT_GLYPH_BYTES>;

// Copies one glyph out of the flat table. The high byte of code is the row and the low byte the
// cell, and both must lie in 0x21 to 0x7E as every caller here keeps them: a smaller byte makes
// the index negative, and the cast turns that into a huge offset.
Glyph glyphOf(int code)
{
    const int row = code >> 8, cell = code & 0xFF;
    // Rows follow one another with FONT_CELLS glyphs each, both numbers counted from 0x21. Code
    // 0x2341 is row 2, cell 32, so its bytes start at (2 * FONT_CELLS + 32) * FONT_GLYPH_BYTES.
    const std::size_t at =
        static_cast<std::size_t>((row - 0x21) * FONT_CELLS + (cell - 0x21)) * FONT_GLYPH_BYTES;
    Glyph g{};
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = fontMisaki[at + i];
    return g;
}

// A cell without a glyph is stored as zero bytes, so this cannot tell an unassigned cell from a
// blank character such as the full-width space 0x2121.
bool inked(const Glyph &g)
{
    for (unsigned char b : g)
        if (b)
            return true;
    return false;
}

// Each byte is one column from left to right, with bit 0 as the top row. The fourth byte of A,
// 0x11, sets bit 0 for the apex and bit 4 for the crossbar.
TEST(FontMisaki, GlyphBytes)
{
    struct Case {
        int code;
        Glyph bytes;
    };
    const Case cases[] = {
        {0x2341, {0x60, 0x18, 0x16, 0x11, 0x16, 0x18, 0x60}},  // A, apex at the top
        {0x2330, {0x00, 0x3E, 0x41, 0x41, 0x41, 0x41, 0x3E}},  // 0
        {0x2121, {0, 0, 0, 0, 0, 0, 0}},                       // the full-width space
    };
    for (const Case &c : cases)
        EXPECT_EQ(glyphOf(c.code), c.bytes) << std::hex << c.code;
}

TEST(FontMisaki, RowsHoldingGlyphs)
{
    for (int row = 0x21; row <= 0x7E; ++row) {
        // The rows left out, 0x29 to 0x2C, 0x2E, 0x2F and 0x75 to 0x7E, must be blank in every
        // cell, while a listed row needs just one cell with ink.
        const bool expected = (row >= 0x21 && row <= 0x28) || row == 0x2D || (row >= 0x30 && row <= 0x74);
        bool any = false;
        for (int cell = 0x21; cell <= 0x7E; ++cell)
            any = any || inked(glyphOf(row << 8 | cell));
        EXPECT_EQ(any, expected) << "row " << std::hex << row;
    }
}

// Checks both sides of an edge where a row is partly filled: the last assigned cell must have ink
// and the one after it none. A table shifted by a single cell fails at these pairs even if its
// rows still look filled.
TEST(FontMisaki, LastAssignedCellsAndUnassignedNeighbours)
{
    // The ends of the partly filled rows: an off-by-one in the layout moves them.
    const struct {
        int code;
        bool inked;
    } cases[] = {
        {0x4F53, true},  {0x4F54, false},                   // last kanji of level 1, then a gap
        {0x7426, true},  {0x7427, false},                   // last kanji of level 2
        {0x2D21, true},  {0x2D7C, true},                    // row 13
        {0x2821, true},  {0x2840, true},  {0x2841, false},  // box drawing
        {0x7E7E, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inked(glyphOf(c.code)), c.inked) << std::hex << c.code;
}

TEST(FontMisaki, OnlyBoxDrawingReachesTheBottomRow)
{
    // Bit 7 is the cell's eighth row; a glyph placed a row too low shows there.
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            bool bottom = false;
            // The loop keeps the returned temporary array alive until it ends, so no named copy is
            // needed.
            for (unsigned char b : glyphOf(row << 8 | cell))
                bottom = bottom || (b & 0x80);
            // Row 0x28 is merely exempt: nothing here demands that its glyphs do reach bit 7.
            if (row != 0x28) {
                EXPECT_FALSE(bottom) << std::hex << (row << 8 | cell);
            }
        }
    }
}

// Runs the converter twice on the same font, once with an output path and once without, and both
// results must match the committed source byte for byte. The output goes to a temporary folder, so
// the committed table is never overwritten.
TEST(Fontconv, ReproducesTheCommittedTable)
{
    if (!fileExists(FONT_BDF))
        GTEST_SKIP() << "font not present: " << FONT_BDF;
    const std::string committed = readFile(SOURCE_DIR "/encode/fontmisaki.cpp");
    // Without this, an empty committed text would equal an empty conversion and the comparisons
    // would pass.
    ASSERT_FALSE(committed.empty());

    const std::string out = makeTempDir() + "/fontmisaki.cpp";
    RunResult r = runCommand(shellQuote(FONTCONV_EXE) + " " + shellQuote(FONT_BDF) + " " + shellQuote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole tables, as EXPECT_EQ
    // would.
    EXPECT_TRUE(readFile(out) == committed) << "regenerate encode/fontmisaki.cpp and review the diff";

    r = runCommand(shellQuote(FONTCONV_EXE) + " " + shellQuote(FONT_BDF));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == committed) << "standard output differs from the file output";
}

// The table's own regenerate line, run from the top of the source tree, and
// fontconv's default font there both find the font carried in the tree.
TEST(Fontconv, RunsFromTheTopOfTheTree)
{
    const std::string committed = readFile(SOURCE_DIR "/encode/fontmisaki.cpp");
    const std::string marker = "// source tree: fontconv ";
    std::size_t at = committed.find(marker);
    ASSERT_NE(at, std::string::npos);
    // The marker ends in a space, so the font path runs from there to the next space. A path that
    // itself holds a space would be cut short, and the check of the rest of the line would fail.
    std::size_t end = committed.find(' ', at + marker.size());
    ASSERT_NE(end, std::string::npos);
    const std::string bdf = committed.substr(at + marker.size(), end - at - marker.size());
    EXPECT_EQ(committed.substr(end + 1, committed.find('\n', end) - end - 1), "encode/fontmisaki.cpp");

    // The font path taken from the comment is relative to the source tree, hence the change of
    // folder before the converter starts.
    const std::string top = "cd " + shellQuote(SOURCE_DIR) + " && " + shellQuote(FONTCONV_EXE);
    const std::string out = makeTempDir() + "/fontmisaki.cpp";
    RunResult r = runCommand(top + " " + shellQuote(bdf) + " " + shellQuote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(out) == committed) << "the regenerate line does not reproduce the table";

    // With no arguments at all, the converter picks its default font and writes to standard
    // output.
    r = runCommand(top);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == committed) << "the default font does not reproduce the table";
}

// A small font: the letter A in a tight box (no blank bottom row or right
// column stored), a dot placed by its box offsets, a glyph whose ink reaches
// the eighth column, and a glyph outside the JIS rows.
const char SMALL_BDF[] = "STARTFONT 2.1\n"
                         "COMMENT a test font\n"
                         "FONT -Test-Small\n"
                         "SIZE 8 75 75\n"
                         "FONTBOUNDINGBOX 8 8 0 -2\n"
                         "STARTPROPERTIES 1\n"
                         "COPYRIGHT \"Nobody\"\n"
                         "ENDPROPERTIES\n"
                         "CHARS 4\n"
                         "STARTCHAR A\n"
                         "ENCODING 9025\n"
                         "SWIDTH 960 0\n"
                         "DWIDTH 8 0\n"
                         "BBX 7 7 0 -1\n"
                         "BITMAP\n"
                         "10\n28\n28\n44\n7C\n82\n82\n"
                         "ENDCHAR\n"
                         "STARTCHAR dot\n"
                         "ENCODING 9026\n"
                         "BBX 1 1 3 3\n"
                         "BITMAP\n"
                         "80\n"
                         "ENDCHAR\n"
                         "STARTCHAR bar\n"
                         "ENCODING 9027\n"
                         "BBX 8 1 0 -2\n"
                         "BITMAP\n"
                         "FF\n"
                         "ENDCHAR\n"
                         "STARTCHAR ascii\n"
                         "ENCODING 65\n"
                         "BBX 8 8 0 -2\n"
                         "BITMAP\n"
                         "FF\nFF\nFF\nFF\nFF\nFF\nFF\nFF\n"
                         "ENDCHAR\n"
                         "ENDFONT\n";

// Converts `bdf` from a file in `dir`; an empty `out` means standard output.
RunResult convert(const std::string &dir, const std::string &bdf, const std::string &out)
{
    // Each call overwrites in.bdf, so one folder can serve many cases in turn.
    writeFile(dir + "/in.bdf", bdf);
    std::string command = shellQuote(FONTCONV_EXE) + " " + shellQuote(dir + "/in.bdf");
    if (!out.empty())
        command += " " + shellQuote(out);
    return runCommand(command);
}

// The cell spans heights -2 to 5, top row first. The dot at offsets 3, 3 therefore lands in column
// 3, row 5 - 3 = 2, giving 0x04 as the fourth byte. The bar at height -2 is row 7, or 0x80, in the
// seven stored columns; its eighth column is dropped. Code 65 lies outside the rows, so three of
// the four glyphs are stored.
TEST(Fontconv, PlacesGlyphBoxesInTheCell)
{
    const std::string dir = makeTempDir();
    RunResult r = convert(dir, SMALL_BDF, dir + "/out.cpp");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("glyph ascii left out"), std::string::npos) << r.err;
    const std::string src = readFile(dir + "/out.cpp");
    const char *lines[] = {
        " 0x60, 0x18, 0x16, 0x11, 0x16, 0x18, 0x60,  // 0x2341\n",
        " 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // 0x2342\n",
        " 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,  // 0x2343\n",
        " 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0x2121\n",
    };
    for (const char *line : lines)
        EXPECT_NE(src.find(line), std::string::npos) << line;
    EXPECT_NE(src.find("Glyphs stored: 3\n"), std::string::npos);
    EXPECT_NE(src.find("from in.bdf."), std::string::npos);
}

// Changes the first match only. The text must occur in s: otherwise find gives npos and replace
// throws std::out_of_range.
std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    s.replace(s.find(from), from.size(), to);
    return s;
}

TEST(Fontconv, RejectsBrokenFonts)
{
    const std::string small = SMALL_BDF;
    const struct {
        const char *what;
        std::string bdf;
        const char *message;
    } cases[] = {
        {"empty", "", "no STARTFONT"},
        {"bad hex", replaced(small, "7C\n", "7G\n"), ":20: glyph A: BITMAP row '7G' is not hexadecimal"},
        {"short row", replaced(small, "7C\n", "7\n"), "is not 2 hex digits"},
        {"too few rows", replaced(small, "82\n82\n", "82\n"), "glyph A: BITMAP has 6 rows but BBX gives 7"},
        {"too many rows", replaced(small, "82\n82\n", "82\n82\n82\n"),
         "expected ENDCHAR after 7 BITMAP rows"},
        {"box below the cell", replaced(small, "BBX 1 1 3 3", "BBX 1 1 3 -3"), "lies outside the 8x8 cell"},
        {"box right of the cell", replaced(small, "BBX 1 1 3 3", "BBX 1 1 8 3"), "lies outside the 8x8 cell"},
        {"not an 8x8 cell", replaced(small, "FONTBOUNDINGBOX 8 8", "FONTBOUNDINGBOX 16 16"),
         "not an 8x8 cell"},
        {"same code twice", replaced(small, "ENCODING 9026", "ENCODING 9025"),
         "code 0x2341 is already defined"},
        {"wrong CHARS", replaced(small, "CHARS 4", "CHARS 5"), "CHARS gives 5 glyphs but the font has 4"},
        {"huge number", replaced(small, "ENCODING 9025", "ENCODING 99999999999999999999"),
         "not a number in range"},
        {"no BBX", replaced(small, "BBX 1 1 3 3\n", ""), "glyph dot has no BBX"},
        {"no ENDFONT", replaced(small, "ENDFONT\n", ""), "ends before ENDFONT"},
    };
    const std::string dir = makeTempDir();
    for (const auto &c : cases) {
        const std::string out = dir + "/out.cpp";
        // Clears whatever an earlier case may have left, so that the check for a missing file
        // speaks for this run alone.
        std::remove(out.c_str());
        RunResult r = convert(dir, c.bdf, out);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fileExists(out)) << c.what << ": no output on failure";
    }

    RunResult r = runCommand(shellQuote(FONTCONV_EXE) + " " + shellQuote(dir + "/missing.bdf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open the font"), std::string::npos) << r.err;
}

TEST(Fontconv, EveryTruncationFailsCleanly)
{
    // Cut the font at every line end and in the middle of every line: each
    // cut must end in status 1 and a message, never a crash or a table.
    const std::string small = SMALL_BDF;
    std::vector<std::size_t> cuts;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < small.size(); ++i) {
        if (small[i] == '\n') {
            // For the first line, whose newline is at offset 13, the cuts are 6 and 13: "STARTF",
            // and the full line without its newline.
            cuts.push_back((lineStart + i) / 2);
            cuts.push_back(i);
            lineStart = i + 1;
        }
    }
    const std::size_t endfont = small.rfind("ENDFONT");
    const std::string dir = makeTempDir();
    for (std::size_t cut : cuts) {
        // Seven is the length of ENDFONT. The cut at the final newline keeps that whole word, and
        // a missing last newline does not make the font incomplete.
        if (cut >= endfont + 7)
            continue;  // the font is whole
        // The empty name sends the table to standard output, where the check below would see even
        // a partly written one.
        RunResult r = convert(dir, small.substr(0, cut), "");
        EXPECT_EQ(r.status, 1) << "cut at " << cut;
        EXPECT_NE(r.err.find("fontconv: "), std::string::npos) << "cut at " << cut;
        EXPECT_EQ(r.out, "") << "cut at " << cut;
    }
}

}  // namespace
