// Tests of the built-in glyph table fontMisaki, of the font section a build
// makes from it for the characters its texts use, and of tools/fontconv, the
// converter that generates the table from the Misaki BDF font.
#include "encode/fontmisaki.h"
#include "encode/text.h"
#include "testutil.h"
#include "view/view.h"
#include "view_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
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

// Reading a font back names each glyph by the first code, in JIS order,
// that draws it, so every code of a glyph many codes share (the blank one
// above all) reads back as that one; a glyph no code draws reads as none.
TEST(FontMisaki, EachGlyphReadsBackAsItsFirstCode)
{
    std::vector<std::pair<Glyph, uint16_t>> first;
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            auto jis = static_cast<uint16_t>(row << 8 | cell);
            Glyph g = misakiGlyph(jis);
            uint16_t expected = jis;
            for (const auto &seen : first) {
                if (seen.first == g) {
                    expected = seen.second;
                    break;
                }
            }
            if (expected == jis)
                first.emplace_back(g, jis);
            ASSERT_EQ(glyphJis(g), expected) << std::hex << jis;
        }
    }
    for (const Glyph &none : {Glyph{0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F},
                              Glyph{0x01, 0, 0, 0, 0, 0, 0x40}, Glyph{0x80, 0, 0, 0, 0, 0, 0}}) {
        bool drawn = false;
        for (const auto &seen : first)
            drawn = drawn || seen.first == none;
        if (!drawn) {
            EXPECT_EQ(glyphJis(none), 0);
        }
    }
}

// The edges of the font and of Shift-JIS: the first and last row and cell
// of JIS X 0208, each end of the two trail byte ranges, the step from the
// odd to the even row at trail 0x9F, and trail bytes just outside the
// ranges. Characters are given by their Shift-JIS bytes; their UTF-8 forms
// are Python's cp932 codec's.
struct EdgeCase {
    const char *sjis;
    uint16_t jis;         // the code the builder gives the character
    const char *utf8;     // the character gameview names; "" for none
    const char *warning;  // the end of the builder's warning; "" for none
};

const EdgeCase EDGES[] = {
    {"\x81\x40", 0x2121, "\xE3\x80\x80", ""},  // row and cell 0x21, trail 0x40: the blank space
    {"\x81\x7E", 0x215F, "\xC3\x97", ""},      // trail 0x7E, the end of the first range
    {"\x81\x80", 0x2160, "\xC3\xB7", ""},      // trail 0x80, the start of the second
    {"\x81\x9E", 0x217E, "\xE2\x97\x87", ""},  // trail 0x9E: cell 0x7E of the odd row
    {"\x81\x9F", 0x2221, "\xE2\x97\x86", ""},  // trail 0x9F: cell 0x21 of the even row
    {"\x81\xFC", 0x227E, "\xE2\x97\xAF", ""},  // trail 0xFC: cell 0x7E of the even row
    {"\x88\x9F", 0x3021, "\xE4\xBA\x9C", ""},  // the first kanji
    {"\x9F\xFC", 0x5E7E, "\xE6\xBB\x8C", ""},  // the last character before the lead byte gap
    {"\xE0\x40", 0x5F21, "\xE6\xBC\xBE", ""},  // the first one after it
    {"\xEA\x9E", 0x737E, "\xE9\xBE\xA0", ""},
    {"\xEA\xA4", 0x7426, "\xE7\x86\x99", ""},  // the last kanji of JIS X 0208
    {"\xEF\x9E", 0x7D7E, "", "(Shift-JIS EF9E) has no glyph in the font"},
    {"\xEF\x9F", 0x7E21, "", "(Shift-JIS EF9F) has no glyph in the font"},  // row 0x7E, the last of the font
    {"\xEF\xFC", 0x7E7E, "", "(Shift-JIS EFFC) has no glyph in the font"},
    {"\x81\x3F", 0x2120, "", "the bytes 81 3F are no Shift-JIS character"},  // below the trail bytes
    {"\x81\xFD", 0x227F, "", "the bytes 81 FD are no Shift-JIS character"},  // above them
};

// The glyph of a JIS code in a built image: rows 0 to 6 of the table's
// glyph, blank beyond the table.
Glyph builtGlyph(uint16_t jis)
{
    Glyph g{};
    const int row = jis >> 8, cell = jis & 0xFF;
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E)
        return g;
    Glyph table = glyphOf(jis);
    for (std::size_t c = 0; c < g.size(); c++)
        g[c] = static_cast<unsigned char>(table[c] & 0x7F);
    return g;
}

TEST(FontEdges, EachShiftJisCharacterGetsItsCode)
{
    for (const EdgeCase &e : EDGES) {
        CodeTable table{};
        unsigned char out[4] = {};
        ASSERT_EQ(encodeText(out, table, e.sjis), 1) << std::hex << e.jis;
        EXPECT_EQ(table[out[0]], e.jis) << std::hex << e.jis;
        EXPECT_EQ(jisUtf8(e.jis), e.utf8) << std::hex << e.jis;
    }
}

// A build of one text holding every edge character: its font section draws
// each from the table (the assigned ones inked), the builder warns of the
// ones without a glyph, and gameview names each character back.
TEST(FontEdges, ABuildDrawsAndNamesEveryEdgeCharacter)
{
    const std::string dir = makeTempDir();
    Plan plan;
    plan.texts.emplace_back();
    for (const EdgeCase &e : EDGES)
        plan.texts[0].push_back(PlannedChar{e.sjis, e.jis});
    plan.faceFiles = {"face.pgm"};
    plan.graphicFiles = {"pic.pgm"};
    plan.graphicParam = {0};
    plan.records.push_back(PlannedRecord{0, {0, 0, 0, 0}, {}, 0, 0});  // number 0: the final record
    writeFile(dir + "/face.pgm", "P5\n6 8\n255\n" + std::string(48, '\0'));
    writeFile(dir + "/pic.pgm", "P5\n144 8\n255\n" + std::string(144 * 8, '\xFF'));
    writeFile(dir + "/game.txt", planScript(plan));
    RunResult built = runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt");
    ASSERT_EQ(built.status, 0) << built.err;
    std::size_t warnings = 0, warned = 0;
    for (std::size_t at = 0; (at = built.err.find(": warning: ", at)) != std::string::npos; at++)
        warnings++;
    std::string shown;
    for (const EdgeCase &e : EDGES) {
        if (*e.warning) {
            warned++;
            EXPECT_NE(built.err.find(std::string(e.warning) + "; the device shows a blank cell"),
                      std::string::npos)
                << e.warning << "\n"
                << built.err;
        }
        shown += *e.utf8 ? e.utf8 : "\xE3\x80\x80";  // a blank glyph reads as the space
    }
    EXPECT_EQ(warnings, warned) << built.err;

    ImageView v;
    std::string message;
    ASSERT_TRUE(readImageFile((dir + "/game.ihx").c_str(), v, message)) << message;
    ASSERT_TRUE(checkImage(v, message)) << message;
    ASSERT_EQ(v.texts, 1);
    ASSERT_EQ(v.text[0].glyphs, static_cast<int>(std::size(EDGES)));
    const unsigned char *glyphs = textGlyphs(v, 0);
    for (std::size_t j = 0; j < std::size(EDGES); j++) {
        const EdgeCase &e = EDGES[j];
        const Glyph &drawn = v.glyph[glyphs[j]];
        EXPECT_EQ(drawn, builtGlyph(e.jis)) << std::hex << e.jis;
        bool inked = false;
        for (unsigned char column : drawn)
            inked = inked || column != 0;
        EXPECT_EQ(inked, *e.utf8 && e.jis != 0x2121) << std::hex << e.jis;
    }
    EXPECT_EQ(textUtf8(v, 0), shown);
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
