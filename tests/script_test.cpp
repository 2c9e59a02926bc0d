// The build script's tokenizer and parser, the name tables and the paths
// that a build derives from the script's path.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/names.h"
#include "driver/script.h"
#include "driver/scriptcheck.h"

namespace {

// Makes count reads through one cursor, whatever the text holds. A count above the number of
// values in the text is allowed: the reads past the end add empty strings, which the tests rely on
// to see what the end gives.
std::vector<std::string> valuesOf(const std::string &text, int count)
{
    // The cursor points into text rather than holding a copy, so text must outlive it.
    Cursor cursor{text.data(), text.data() + text.size()};
    std::string value;
    std::vector<std::string> values;
    for (int i = 0; i < count; i++)
        values.push_back(getValue(value, cursor));
    return values;
}

// The length of values also sets how many reads are made, so the empty strings at the end of a
// list are expected results, not padding.
struct TokenCase {
    std::string text;
    std::vector<std::string> values;
};

TEST(GetValue, SplitsAtCommasAndLineEndsAndSkipsComments)
{
    // A line end closes a value only if something stands before it: "x,\ny" gives x and y with no
    // empty value between. A comma always closes one, so in "x\n,y" the line end closes x and the
    // comma then gives an empty value. Bytes above 0x7F must come through unchanged.
    const TokenCase cases[] = {
        {"1,2,3,,7,Hello", {"1", "2", "3", "", "7", "Hello", "", ""}},
        {"a b  ; comment\nnext", {"a b", "next", ""}},
        {"x,\ny", {"x", "y", ""}},
        {"x\n,y", {"x", "", "y", ""}},
        {"; only a comment\n\n  \nv", {"v", ""}},
        {"1,,3", {"1", "", "3", ""}},
        {"\t lead and trail \t\r\nz", {"lead and trail", "z", ""}},
        {"a;c1\n;c2\r\n,b", {"a", "", "b", ""}},
        {"end", {"end", "", "", ""}},
        {"", {"", ""}},
        {"\x82\xa0\x82\xa2,x", {"\x82\xa0\x82\xa2", "x"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(valuesOf(c.text, static_cast<int>(c.values.size())), c.values) << "script: " << c.text;
    }
}

// Where each value stands: its first character to just past its last, an
// empty value at the comma that ends it, the end of the text after the last.
TEST(GetValue, TellsWhereEachValueStands)
{
    // Offsets: a is at 2 and c at 5, so the first value ends at 6, before the blanks and the
    // comment. The line end is at 10, the comma at 11, y at 12, z at 16, and the text ends at 17.
    const std::string text = "  ab c  ;x\n,y\r\n\tz";
    Cursor cursor{text.data(), text.data() + text.size()};
    std::string value;
    const struct {
        const char *value;
        std::size_t start, end;
    } expected[] = {{"ab c", 2, 6}, {"", 11, 11}, {"y", 12, 13}, {"z", 16, 17}, {"", 17, 17}, {"", 17, 17}};
    for (const auto &e : expected) {
        // This read must come first: it sets the valueStart and valueEnd that the next two checks
        // compare.
        EXPECT_EQ(getValue(value, cursor), e.value);
        EXPECT_EQ(static_cast<std::size_t>(cursor.valueStart - text.data()), e.start) << e.value;
        EXPECT_EQ(static_cast<std::size_t>(cursor.valueEnd - text.data()), e.end) << e.value;
    }
}

TEST(GetValue, KeepsLongValuesWhole)
{
    std::string longText(3000, 'x');
    // The second value is read too, so that a long value cut in two would show its rest in place
    // of y.
    EXPECT_EQ(valuesOf(longText + ",y", 2), (std::vector<std::string>{longText, "y"}));
}

TEST(ToNumber, ReadsASignAndDigits)
{
    // Digits must follow the sign directly, and reading stops at the first other character. A
    // number too large for 32 bits wraps: 4294967297 is 2^32 + 1 and gives 1.
    const std::pair<const char *, int32_t> cases[] = {
        {"12", 12}, {"-1", -1}, {"+7", 7},    {"", 0},    {"abc", 0},
        {"3x4", 3}, {"- 3", 0}, {"300", 300}, {"--1", 0}, {"4294967297", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toNumber(c.first), c.second) << c.first;
}

TEST(Store, InternsNamesInOrderOfFirstAppearance)
{
    // Room for three names, so that the fourth distinct one meets the limit. Case counts, and the
    // empty string takes an entry like any other name.
    NameTable<3> table;
    EXPECT_EQ(store(table, "face.bmp"), 0);
    EXPECT_EQ(store(table, "Face.bmp"), 1);
    EXPECT_EQ(store(table, "face.bmp"), 0);
    EXPECT_EQ(store(table, ""), 2);
    EXPECT_EQ(table.count, 3u);
    EXPECT_EQ(store(table, "one too many"), -1);
    // A full table still finds the names it holds; only a new one gets -1.
    EXPECT_EQ(store(table, ""), 2);
}

TEST(Paths, ScriptDirMakePathAndBaseName)
{
    // The cut is at the last slash, backslash or colon. A slash is dropped but a drive's colon is
    // kept, so "/game.txt" gives the same empty folder as "game.txt".
    const std::pair<const char *, const char *> dirs[] = {
        {"data/game.txt", "data"}, {"a\\b\\game.txt", "a\\b"}, {"C:game.txt", "C:"},
        {"game.txt", ""},          {"/game.txt", ""},          {"x", ""},
        {"a/b/c.txt", "a/b"},
    };
    for (const auto &c : dirs)
        EXPECT_EQ(scriptDir(c.first), c.second) << c.first;

    // The folder is put only before a name that has no folder or drive of its own, and an empty
    // folder adds no slash.
    EXPECT_EQ(makePath("data", "face.bmp"), "data/face.bmp");
    EXPECT_EQ(makePath("data", "img/face.bmp"), "img/face.bmp");
    EXPECT_EQ(makePath("data", "C:face.bmp"), "C:face.bmp");
    EXPECT_EQ(makePath("data", ""), "data/");
    EXPECT_EQ(makePath("", "face.bmp"), "face.bmp");

    // The extension is cut within the last path component only.
    const std::pair<const char *, const char *> bases[] = {
        {"data/game.txt", "data/game"},
        {"a.b.c", "a.b"},
        {"game", "game"},
        {".txt", ".txt"},
        {"dir/.txt", "dir/.txt"},
        {"rel.2/run", "rel.2/run"},
        {"a\\b.c\\d", "a\\b.c\\d"},
        {"C:x.y", "C:x"},
        {"d.x/g.txt", "d.x/g"},
    };
    // A dot that begins the last component starts no extension, so ".txt" stays whole.
    for (const auto &c : bases)
        EXPECT_EQ(getBaseName(c.first), c.second) << c.first;
}

// Reads a Shift-JIS script as a build does, stopping at the first fault,
// which is reported with its place and message.
Script parse(const std::string &text, bool expect = true)
{
    Script s;
    ScriptSource source;
    decodeScript(text, ScriptEncoding::ShiftJis, source);
    (void)readValues(s, std::move(source), "game.txt", false);
    // The reader's own result is dropped because reportScript tells from s whether a fault was
    // met. EXPECT, unlike ASSERT, may stand in a function that returns a value, and the caller
    // gets s even after a refusal.
    EXPECT_EQ(reportScript(s, false), expect);
    return s;
}

TEST(ParseScript, NotesEachValuesSlot)
{
    Script s = parse("1,2,3,,0,Hello\n"
                     "0,face.bmp,Bye,face.bmp,face.bmp,face.bmp,,,,,,,,,,,pic.bmp,5\n"
                     "face.bmp,End\n");
    // Six head values, 18 for the record (number, face, text, three faces, ten texts, graphic,
    // parameter) and two for the end.
    ASSERT_EQ(s.values.size(), 6u + 18 + 2);
    EXPECT_EQ(s.values[3].part, Part::Head);
    EXPECT_EQ(slotName(s.values[3].part, s.values[3].field), std::string("graphic"));
    // Skips the head's six values, then the record's number, first face and first text. Its record
    // field counts from 1, while s.records counts from 0.
    const ScriptValue &face1 = s.values[6 + 3];
    EXPECT_EQ(face1.part, Part::Record);
    EXPECT_EQ(face1.record, 1);
    EXPECT_EQ(slotName(face1.part, face1.field), std::string("face1"));
    EXPECT_EQ(slotKind(face1.part, face1.field), ValueKind::Face);
    EXPECT_EQ(slotKind(Part::Record, RECORD_GRAPHIC + 1), ValueKind::Number);
    EXPECT_EQ(s.values.back().part, Part::End);
    EXPECT_FALSE(s.values.back().missing);
    // The first value that named each entry.
    EXPECT_EQ(s.faceValue[0], 7u);
    // The head's graphic is empty and names no entry, so the record's graphic is the first to do
    // so.
    EXPECT_EQ(s.graphicValue[0], 6u + RECORD_GRAPHIC);
    EXPECT_EQ(s.textWritten[3], "End");
    // A script that ends early: the values still to be read are missing.
    Script early = parse("1,2");
    EXPECT_FALSE(early.values[1].missing);
    EXPECT_TRUE(early.values[2].missing);
    // A missing value is placed at the end of the text, here offset 3.
    EXPECT_EQ(early.values[2].at, 3u);
}

TEST(ParseScript, ReadsHeadRecordsAndEnd)
{
    Script s = parse("1,2,3,,0,Hello\n"
                     "0,face.bmp,Bye,face.bmp,face.bmp,face.bmp,,,,,,,,,,,pic.bmp,5\n"
                     "face.bmp,End\n");
    EXPECT_EQ(s.gameInit.param0, 1);
    EXPECT_EQ(s.gameInit.param1, 2);
    EXPECT_EQ(s.gameInit.param2, 3);
    EXPECT_EQ(s.gameInit.initGraphic, -1);
    EXPECT_EQ(s.gameInit.initText, 0);
    ASSERT_EQ(s.recordCount, 1u);
    const GameRecord &r = s.records[0];
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(r.faces, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(r.texts[0], 1);
    // Hello is text 0 and Bye text 1, so the ten empty texts share the next entry, 2.
    for (std::size_t i = 1; i < RECORD_TEXTS; i++)
        EXPECT_EQ(r.texts[i], 2);
    EXPECT_EQ(r.graphic, 0);
    EXPECT_EQ(s.graphicParam[0], 5);
    EXPECT_EQ(s.endFace, 0);
    EXPECT_EQ(s.endText, 3);
    EXPECT_EQ(s.textTable.count, 4u);
    EXPECT_EQ(s.textTable.names[2], "");
    EXPECT_EQ(s.textTable.names[3], "End");
    EXPECT_EQ(s.faceTable.count, 1u);
    EXPECT_EQ(s.graphicTable.count, 1u);
}

TEST(ParseScript, HeadGraphicIsGraphicZeroAndTheLastParameterWins)
{
    Script s = parse("0,0,0,pic.bmp,3,T\n"
                     "256,f,t,f,f,f,,,,,,,,,,,pic.bmp,9\n"
                     "0,f,t,f,f,f,,,,,,,,,,,other.bmp,1\n"
                     "f,t\nignored,after,the,end");
    EXPECT_EQ(s.gameInit.initGraphic, 0);
    // The head gave pic.bmp the parameter 3, but parameters are kept per graphic, so the record's
    // 9 replaces it.
    EXPECT_EQ(s.graphicParam[0], 9);
    EXPECT_EQ(s.graphicParam[1], 1);
    // 256 does not end the list although its low byte is 0.
    ASSERT_EQ(s.recordCount, 2u);
    EXPECT_EQ(s.records[0].number, 256);
}

TEST(ParseScript, AScriptThatEndsEarlyGivesEmptyValues)
{
    Script s = parse("1,2");
    // The missing record number reads as 0, which ends the list after this one record. Its four
    // faces and the end's are all the empty name, hence one face entry.
    EXPECT_EQ(s.recordCount, 1u);
    EXPECT_EQ(s.records[0].number, 0);
    EXPECT_EQ(s.faceTable.count, 1u);
    EXPECT_EQ(s.faceTable.names[0], "");
    EXPECT_EQ(s.graphicTable.names[0], "");
}

TEST(ParseScript, RefusesMoreItemsThanABuildHolds)
{
    // Uses one face, one text and one graphic throughout, so a record adds at most one new entry
    // to each table.
    auto record = [](int number, const std::string &face, const std::string &text, const std::string &pic) {
        std::string r =
            std::to_string(number) + "," + face + "," + text + "," + face + "," + face + "," + face;
        for (int i = 0; i < 10; i++)
            r += "," + text;
        return r + "," + pic + ",0\n";
    };
    auto script = [&](int records, bool distinctFaces, bool distinctTexts, bool distinctPics) {
        std::string s = "0,0,0,,0,head\n";
        for (int i = 1; i <= records; i++) {
            // Only the last record is numbered 0, since that number ends the list. records
            // therefore counts the final one too.
            s += record(i == records ? 0 : i, distinctFaces ? "f" + std::to_string(i) : "f",
                        distinctTexts ? "t" + std::to_string(i) : "t",
                        distinctPics ? "p" + std::to_string(i) : "p");
        }
        return s + "f,t\n";
    };
    // 31 records ahead of the final one fit; 32 do not.
    EXPECT_EQ(parse(script(32, false, false, false)).recordCount, 32u);
    parse(script(33, false, false, false), false);
    // Texts: the head's, one per record and the end's.
    EXPECT_EQ(parse(script(29, false, true, false)).textTable.count, 31u);
    // The head and the end add two texts to the 30 of the records, making 32, one too many. The
    // record count is within its own limit, so only the text table can refuse.
    parse(script(30, false, true, false), false);
    // Faces: one per record and the end's.
    EXPECT_EQ(parse(script(30, true, false, false)).faceTable.count, 31u);
    parse(script(31, true, false, false), false);
    EXPECT_EQ(parse(script(31, false, false, true)).graphicTable.count, 31u);
    // The head's empty graphic takes no entry and the end has none, so 32 records make 32
    // graphics. As 32 records alone are accepted above, the refusal comes from the graphics.
    parse(script(32, false, false, true), false);
}

}  // namespace
