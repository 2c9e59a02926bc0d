// What a build says about its script: the place and cause of each failure
// (file:line:column, as editors match them) in front of the message the log
// keeps, the warnings on what builds but is probably not meant, -Werror,
// and --check, which reports everything and writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "builder_fixtures.h"

namespace {

// A small script whose every line holds one part, as the usual layout has it.
const std::string SCRIPT = "1,2,3,pic.pgm,5,Title\n"
                           "1,face.pgm,Hi,face.pgm,face.pgm,face.pgm,A,,,,,,,,,,pic.pgm,5\n"
                           "0,face.pgm,Bye,face.pgm,face.pgm,face.pgm,,,,,,,,,,,pic.pgm,5\n"
                           "face.pgm,End\n";

// The two pictures SCRIPT names. Tests that need another size or content overwrite them, or add
// files, in the setup passed to buildIn.
void pictures(const std::string &dir)
{
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    writeFlatPgm(dir + "/pic.pgm", 144, 8, BLACK);
}

// The script with its first occurrence of from replaced by to.
std::string changed(const std::string &from, const std::string &to)
{
    // Only the first match is replaced, so from must carry enough context to pick its place:
    // "pic.pgm,5\n0" reaches the graphic of record 1, because the head's pic.pgm,5 is followed by
    // a comma and that of record 2 by the end line. Text that is not found records a failure and
    // gives back the script unchanged.
    std::string s = SCRIPT;
    std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

// Runs inside dir so that messages begin with plain game.txt, which the expected places rely on.
RunResult gamepack(const std::string &dir, const std::string &args)
{
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " " + args);
}

// The folder is kept beside the result so that a test can look afterwards at the log and image
// written, or not written, there.
struct Built {
    std::string dir;
    RunResult result;
};

// Setup runs after the usual pictures are written, so it can replace them, and before the program
// starts. An empty function skips it. The script is always saved as game.txt, so args must name
// that file.
Built buildIn(const std::string &script, const std::function<void(const std::string &)> &setup = nullptr,
              const std::string &args = "game.txt")
{
    Built r;
    r.dir = makeTempDir();
    pictures(r.dir);
    if (setup)
        setup(r.dir);
    writeFile(r.dir + "/game.txt", script);
    r.result = gamepack(r.dir, args);
    return r;
}

// The lines of standard error that start with prefix.
std::vector<std::string> linesStarting(const std::string &err, const std::string &prefix)
{
    std::vector<std::string> lines;
    // The last line counts even without a newline, and a newline at the very end adds no empty
    // line: "a\nb\n" gives two lines, as at reaches the size after b. An empty prefix matches at
    // every start, which the tests use to count lines.
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos)
            end = err.size();
        if (err.compare(at, prefix.size(), prefix) == 0)
            lines.push_back(err.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// One script with one mistake and what the build must say of it. A null setup means the usual
// pictures are enough.
struct Slip {
    const char *what;
    std::string script;
    std::function<void(const std::string &)> setup;
    std::string place;               // "game.txt:2:41: error: "
    std::vector<std::string> words;  // in that line, in this order
    std::string message;             // the last line, and the log, for a failure
};

// Builds a slip's script: it fails with the message last, and one error line
// at the place holds the words in order.
Built expectSlip(const Slip &s)
{
    Built r = buildIn(s.script, s.setup);
    EXPECT_EQ(r.result.status, 1);
    EXPECT_TRUE(endsWith(r.result.err, s.message)) << r.result.err;
    std::vector<std::string> errors = linesStarting(r.result.err, s.place);
    // Exactly one line may start with the place, so an error told twice there fails as well.
    EXPECT_EQ(errors.size(), 1u) << r.result.err;
    std::size_t at = 0;
    for (const std::string &word : s.words) {
        if (errors.empty())
            break;
        // The search goes on from where the last word was found, which enforces the order but lets
        // two words overlap. After a miss at is npos, so the words that follow are reported
        // missing too.
        at = errors[0].find(word, at);
        EXPECT_NE(at, std::string::npos) << word << " in " << errors[0];
    }
    return r;
}

TEST(Diagnostics, EverySlipIsToldWhereItIs)
{
    std::string comments;
    while (SCRIPT.size() + comments.size() + 70 <= 4200)
        comments += ";" + std::string(68, '-') + "\n";
    comments += ";" + std::string(4200 - SCRIPT.size() - comments.size() - 2, '-') + "\n";
    ASSERT_EQ(SCRIPT.size() + comments.size(), 4200u);

    const Slip slips[] = {
        {"a comma missing between text0 and face1",
         changed("Hi,face.pgm", "Hiface.pgm"),
         nullptr,
         "game.txt:2:1: error: ",
         {"record 1 holds 17 values", "a record holds 18 (its number, face0, text0"},
         "BAD VALUE COUNT (record 1)\n"},
        {"an extra comma in the head",
         changed("3,pic.pgm", "3,,pic.pgm"),
         nullptr,
         "game.txt:1:1: error: ",
         {"the head holds 7 values", "a head holds 6 (param0 to param2"},
         "BAD VALUE COUNT (head)\n"},
        {"a record of 17 values",
         changed(",A,", ","),
         nullptr,
         "game.txt:2:1: error: ",
         {"record 1 holds 17 values", "a record holds 18"},
         "BAD VALUE COUNT (record 1)\n"},
        {"a record of 19 values",
         changed(",A,", ",A,B,"),
         nullptr,
         "game.txt:2:1: error: ",
         {"record 1 holds 19 values", "a record holds 18"},
         "BAD VALUE COUNT (record 1)\n"},
        {"a forgotten end line",
         changed("face.pgm,End\n", ""),
         nullptr,
         "game.txt:4:1: error: ",
         {"end, face: ''", "empty"},
         "CANNOT OPEN ()\n"},
        {"a picture name in the wrong case",
         changed("1,face.pgm,Hi", "1,Face.pgm,Hi"),
         nullptr,
         "game.txt:2:3: error: ",
         {"record 1 (number 1), face0: 'Face.pgm'", "no such file", "'face.pgm'", "case"},
         "CANNOT OPEN (Face.pgm)\n"},
        {"a TIFF",
         changed(",,pic.pgm,5\n0", ",,pic.tif,5\n0"),
         [](const std::string &dir) {
             writeFile(dir + "/pic.tif", std::string("II*\0\x08\0\0\0", 8) + "rest");
         },
         "game.txt:2:53: error: ",
         {"record 1 (number 1), graphic: 'pic.tif'", "TIFF", "does not read"},
         "CANNOT OPEN (pic.tif)\n"},
        {"a face 800 wide",
         changed("0,face.pgm", "0,wide.pgm"),
         [](const std::string &dir) { writeFlatPgm(dir + "/wide.pgm", 800, 8, WHITE); },
         "game.txt:3:3: error: ",
         {"record 2 (number 0), face0: 'wide.pgm'", "800", "at most 762"},
         "BAD SIZE (wide.pgm)\n"},
        {"a graphic too tall",
         changed("0,face.pgm", "0,face.pgm"),
         [](const std::string &dir) { writeFlatPgm(dir + "/pic.pgm", 72, 200, WHITE); },
         "game.txt:1:7: error: ",
         {"head, graphic: 'pic.pgm'", "72 by 200", "400 rows", "1 to 255"},
         "BAD SIZE (pic.pgm)\n"},
        {"a script of 4200 characters, most of them comments",
         SCRIPT + comments,
         nullptr,
         "game.txt: error: ",
         {"4200 characters", "at most 4095", "comments"},
         "TOO LARGE (game.txt)\n"},
    };
    for (const Slip &s : slips) {
        SCOPED_TRACE(s.what);
        Built r = expectSlip(s);
        EXPECT_EQ(linesStarting(r.result.err, "game.txt:").size() + 1, linesStarting(r.result.err, "").size())
            << "every line but the message says where: " << r.result.err;
        // The log keeps the message alone; a script too large to read has none.
        bool read = s.message.rfind("TOO LARGE", 0) != 0;
        EXPECT_EQ(readFile(r.dir + "/game.log"), read ? s.message : "");
        EXPECT_FALSE(fileExists(r.dir + "/game.ihx"));
    }
}

// The script with one value on each line, an empty value written as its
// comma: no line holds a whole part, so the values alone tell the slots.
std::string onePerLine(const std::string &script)
{
    std::string out;
    for (std::size_t at = 0; at < script.size();) {
        std::size_t end = script.find('\n', at);
        std::string line = script.substr(at, end - at);
        for (std::size_t from = 0;;) {
            std::size_t comma = line.find(',', from);
            std::string value = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            out += value.empty() ? ",\n" : value + "\n";
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        at = end + 1;
    }
    return out;
}

// Values that fill the wrong slot get a note on the comma that moved them;
// in the usual layout the line that holds too many or too few values says
// where the slip likely is.
TEST(Diagnostics, NotesSuggestTheLikelySlip)
{
    Built missing = buildIn(onePerLine(changed("Hi,face.pgm", "Hiface.pgm")));
    EXPECT_NE(missing.result.err.find(": note: 'A' has no picture extension and reads like a text; "
                                      "it would fit the next slot, record 1 (number 1), text1: is a comma "
                                      "missing before it?\n"),
              std::string::npos)
        << missing.result.err;
    Built extra = buildIn(onePerLine(changed("Hi,face.pgm", "Hi,,face.pgm")));
    EXPECT_NE(extra.result.err.find(": error: record 1 (number 1), face1: '' cannot be opened"),
              std::string::npos)
        << extra.result.err;
    // A missing end line: the note says so.
    Built end = buildIn(changed("face.pgm,End\n", ""));
    EXPECT_NE(end.result.err.find("note: the script ends before this value; the end line"), std::string::npos)
        << end.result.err;

    const struct {
        const char *what;
        std::string script;
        std::string note;  // the whole note line
    } lines[] = {
        {"a comma missing within a value", changed("Hi,face.pgm", "Hiface.pgm"),
         "game.txt:2:12: note: is a value missing here, or a comma before or within 'Hiface.pgm'?"},
        {"a comma too many in a run of commas", changed("A,,", "A,,,"),
         "game.txt:2:44: note: is there a comma too many in this run of commas?"},
        {"a comma too few in a run of commas", changed("A,,", "A,"),
         "game.txt:2:44: note: is a comma missing in this run of commas?"},
        {"two picture names in one value", changed("face.pgm,face.pgm,A", "face.pgm face.pgm,A"),
         "game.txt:2:32: note: is a comma missing between 'face.pgm' and 'face.pgm'?"},
        {"a text cut in two by its comma", changed(",A,", ",Hello, world,"),
         "game.txt:2:47: note: this ',' ends a value; if it belongs to the text, write the full-width '\x81\x43': "
         "'Hello\x81\x43 world'"},
        {"a value too many at the end", changed("pic.pgm,5\n0", "pic.pgm,5,pic.pgm\n0"),
         "game.txt:2:63: note: is 'pic.pgm' a value too many?"},
        {"the end without its text", changed("face.pgm,End\n", "face.pgm\n;\n"),
         ""},
        {"an empty last value written as a comma on the next line", changed("5,Title\n1,", "5\n,1,"), ""},
    };
    for (const auto &c : lines) {
        SCOPED_TRACE(c.what);
        Built r = buildIn(c.script);
        if (c.note.empty()) {
            // No slip: the script ends within its last part, and what is
            // missing reads as empty; or a line's empty last value stands as
            // a comma at the start of the next.
            EXPECT_EQ(r.result.status, 0) << r.result.err;
            EXPECT_EQ(r.result.err.find("error"), std::string::npos) << r.result.err;
            continue;
        }
        std::vector<std::string> notes = linesStarting(r.result.err, "game.txt:2:");
        ASSERT_EQ(notes.size(), 2u) << r.result.err;
        EXPECT_EQ(notes[1], c.note);
    }
}

// Record 1's line with its values changed: one more or one fewer in any of
// its 18 slots.
std::vector<std::pair<std::string, std::string>> slotSlips()
{
    const std::string line = "1,face.pgm,Hi,face.pgm,face.pgm,face.pgm,A,,,,,,,,,,pic.pgm,5";
    std::vector<std::string> values;
    for (std::size_t from = 0;;) {
        std::size_t comma = line.find(',', from);
        values.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    auto join = [](const std::vector<std::string> &v) {
        std::string out;
        for (std::size_t i = 0; i < v.size(); i++)
            out += (i ? "," : "") + v[i];
        return out;
    };
    std::vector<std::pair<std::string, std::string>> slips;
    for (std::size_t slot = 0; slot < values.size(); slot++) {
        std::vector<std::string> extra = values, fewer = values;
        extra.insert(extra.begin() + static_cast<std::ptrdiff_t>(slot), slot % 2 ? "" : "Oops");
        slips.emplace_back("a value more before slot " + std::to_string(slot), join(extra));
        if (slot + 1 < values.size()) {
            // The comma after the slot forgotten: two values run together.
            fewer[slot] += fewer[slot + 1];
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(slot) + 1);
        } else {
            fewer.pop_back();
        }
        slips.emplace_back("a value fewer at slot " + std::to_string(slot), join(fewer));
    }
    slips.emplace_back("an empty value more at the end", line + ",,");
    return slips;
}

// Whatever the slot, a record's line of the wrong count is one error at the
// line with its count, and nothing that its shift brings follows: the build
// says it and stops with its message, --check says it once and goes on with
// the other lines.
TEST(Diagnostics, ALineOfTheWrongCountIsOneError)
{
    const std::string record = SCRIPT.substr(SCRIPT.find('\n') + 1, SCRIPT.find("\n0,") - SCRIPT.find('\n') - 1);
    for (const auto &slip : slotSlips()) {
        SCOPED_TRACE(slip.first + ": " + slip.second);
        std::string script = changed(record, slip.second);
        auto commas = static_cast<std::size_t>(std::count(slip.second.begin(), slip.second.end(), ','));
        std::size_t count = commas + 1 - (endsWith(slip.second, ",,") ? 1 : 0);
        std::string error = "game.txt:2:1: error: record 1 holds " + std::to_string(count) +
                            " values; a record holds 18 (its number, face0, text0, face1 to face3, text1 to "
                            "text10, the graphic and its parameter)";
        Built r = buildIn(script);
        EXPECT_EQ(r.result.status, 1);
        std::vector<std::string> lines = linesStarting(r.result.err, "");
        ASSERT_GE(lines.size(), 2u) << r.result.err;
        EXPECT_EQ(lines[0], error);
        EXPECT_EQ(lines.back(), "BAD VALUE COUNT (record 1)");
        for (std::size_t i = 1; i + 1 < lines.size(); i++)
            EXPECT_EQ(lines[i].rfind("game.txt:2:", 0) == 0 && lines[i].find(": note: ") != std::string::npos,
                      true)
                << lines[i];
        EXPECT_EQ(readFile(r.dir + "/game.log"), "BAD VALUE COUNT (record 1)\n");

        Built check = buildIn(script, nullptr, "--check game.txt");
        EXPECT_EQ(check.result.status, 1);
        EXPECT_EQ(linesStarting(check.result.err, "game.txt:2:1: error: "), std::vector<std::string>{error});
        EXPECT_EQ(withoutPlaces(check.result.err), "1 error, 0 warnings\n") << check.result.err;
        EXPECT_EQ(linesStarting(check.result.err, "game.txt:").size(), lines.size() - 1) << check.result.err;
    }
}

// --check lists every problem once, in the order of the lines, each line of
// the wrong count once and nothing its shift brings.
TEST(Diagnostics, CheckListsTheLinesInOrder)
{
    std::string script = "1,2,3,pic.pgm,5,Title,Extra\n"                                       // 7 values
                         "1,face.pgm,Hi,face.pgm,face.pgm,gone.pgm,A,,,,,,,,,,pic.pgm,5\n"     // gone.pgm
                         "2,face.pgm,Hi,face.pgm,face.pgm,face.pgm,A,,,,,,,,,pic.pgm,5\n"       // 17 values
                         "3,face.pgm,Hi\xFB\xFC,face.pgm,face.pgm,face.pgm,A,,,,,,,,,,pic.pgm,5\n"  // no glyph
                         "0,face.pgm,Bye,face.pgm,face.pgm,face.pgm,,,,,,,,,,,,pic.pgm,5\n"     // 19 values
                         "face.pgm,End\n";
    Built r = buildIn(script, nullptr, "--check game.txt");
    EXPECT_EQ(r.result.status, 1);
    std::vector<std::string> heads;
    for (const std::string &line : linesStarting(r.result.err, "game.txt:")) {
        std::size_t severity = std::min(line.find(": error: "), line.find(": warning: "));
        if (severity != std::string::npos)
            heads.push_back(line.substr(0, line.find(':', severity + 2) + 1));
    }
    const std::vector<std::string> expected = {
        "game.txt:1:1: error:", "game.txt:2:33: error:", "game.txt:3:1: error:",
        "game.txt:4:14: warning:", "game.txt:5:1: error:",
    };
    EXPECT_EQ(heads, expected) << r.result.err;
    EXPECT_TRUE(endsWith(r.result.err, "\n4 errors, 1 warning\n")) << r.result.err;
    EXPECT_EQ(linesStarting(r.result.err, "BAD").size() + linesStarting(r.result.err, "CANNOT").size(), 0u);
}

// A record number that is no number reads as 0 and ends the records, so the
// next record's line is read as the end: its note names that number, not a
// value of the line as one too many.
TEST(Diagnostics, ARecordReadAsTheEndNamesTheNumberThatEndedTheRecords)
{
    const std::string because = "game.txt:3:1: note: this line holds 18 values, as a record does; it is read as "
                                "the end because record 1's number ";
    const struct {
        const char *what;
        std::string number;
        std::string note;
    } cases[] = {
        {"a full-width digit", "\xEF\xBC\x91", because + "'\xEF\xBC\x91' reads as 0"},
        {"a letter for a digit", "l", because + "'l' reads as 0"},
        {"no number", "", because + "is empty and reads as 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string script = changed("1,face.pgm,Hi", c.number + ",face.pgm,Hi");
        for (const char *args : {"game.txt", "--check game.txt"}) {
            Built r = buildIn(script, nullptr, args);
            EXPECT_EQ(r.result.status, 1);
            EXPECT_EQ(linesStarting(r.result.err, "game.txt:3:"),
                      (std::vector<std::string>{
                          "game.txt:3:1: error: the end holds 18 values; an end holds 2 (a face and a text)",
                          c.note}))
                << r.result.err;
            // Each line holds its part's count, so no slip moved a value
            // across a line's end: no note offers the slot on the line before.
            EXPECT_EQ(r.result.err.find("fit the slot before, head"), std::string::npos) << r.result.err;
        }
    }
}

struct Warning {
    const char *what;
    std::string script;
    std::string place;  // "game.txt:2:14: warning: "
    std::string words;
    bool builds;
    std::string name;  // its -W name
};

TEST(Diagnostics, WarningsPointAtWhatIsProbablyNotMeant)
{
    const std::string taka = "\xFB\xFC";     // an IBM extension character, no glyph
    const std::string user = "\xF0\x40";     // the user-defined area
    const std::string circled = "\x87\x40";  // NEC row 13, which the font draws
    const Warning warnings[] = {
        {"an IBM extension character", changed(",A,", ",A" + taka + ","), "game.txt:2:43: warning: ",
         "record 1 (number 1), text1: '" + taka + "' (Shift-JIS FBFC) has no glyph", true, "missing-glyph"},
        {"the user-defined area", changed("Title", "T" + user),
         "game.txt:1:18: warning: ", "head, text: '" + user + "' (Shift-JIS F040) has no glyph", true, "missing-glyph"},
        {"a byte that is no Shift-JIS character", changed("Bye", "B\x80y"),
         "game.txt:3:13: warning: ", "the bytes 80 79 are no Shift-JIS character", true, "missing-glyph"},
        {"a full-width digit in a number slot", changed("1,2,3", "\x82\x50,2,3"),
         "game.txt:1:1: warning: ", "head, param0: '\x82\x50' is not a number and reads as 0", true, "not-a-number"},
        {"a picture name in the final record's number", changed("0,face.pgm,Bye", "x.bmp,face.pgm,Bye"),
         "game.txt:3:1: warning: ", "record 2, number: 'x.bmp' is not a number and reads as 0, which makes",
         true, "not-a-number"},
        {"a record and the end on one line", changed("pic.pgm,5\nface.pgm,End", "pic.pgm,5,face.pgm,End"),
         "game.txt:3:63: warning: ", "this line holds values of record 2 and of the end", true, "two-records"},
        {"a graphic named again with another parameter", changed("pic.pgm,5\n0", "pic.pgm,6\n0"),
         "game.txt:2:61: warning: ", "'pic.pgm' is given the parameter 6 here and 5 at line 1, column 15",
         true, "graphic-parameter"},
        {"a text that ends in a picture extension", changed(",A,", ",a.bmp,"), "game.txt:2:42: warning: ",
         "record 1 (number 1), text1: the text 'a.bmp' ends in a picture extension", true, "text-extension"},
    };
    for (const Warning &w : warnings) {
        SCOPED_TRACE(w.what);
        Built r = buildIn(w.script);
        std::vector<std::string> lines = linesStarting(r.result.err, w.place);
        ASSERT_FALSE(lines.empty()) << r.result.err;
        EXPECT_NE(lines[0].find(w.words), std::string::npos) << lines[0];
        EXPECT_TRUE(endsWith(lines[0], " [-W" + w.name + "]")) << lines[0];
        if (w.builds) {
            EXPECT_EQ(r.result.status, 0) << r.result.err;
            // Warnings stand before the report and stay out of the log.
            EXPECT_EQ(r.result.err.rfind(w.place, 0), 0u) << r.result.err;
            EXPECT_EQ(readFile(r.dir + "/game.log"), withoutPlaces(reportPart(r.result.err)));
        }

        Built strict = buildIn(w.script, nullptr, "-Werror game.txt");
        EXPECT_EQ(strict.result.status, 1);
        EXPECT_NE(strict.result.err.find(w.place.substr(0, w.place.size() - 9) + "error: "),
                  std::string::npos)
            << strict.result.err;
        EXPECT_NE(strict.result.err.find(" [-Werror=" + w.name + "]\n"), std::string::npos) << strict.result.err;
        EXPECT_TRUE(endsWith(strict.result.err, "WARNINGS TREATED AS ERRORS (game.txt)\n"))
            << strict.result.err;
        EXPECT_EQ(readFile(strict.dir + "/game.log"), "WARNINGS TREATED AS ERRORS (game.txt)\n");
        EXPECT_FALSE(fileExists(strict.dir + "/game.ihx"));

        // -Werror=NAME fails on that kind alone, as -Werror does.
        Built named = buildIn(w.script, nullptr, "-Werror=" + w.name + " game.txt");
        EXPECT_EQ(named.result.status, 1);
        EXPECT_EQ(linesStarting(named.result.err, w.place.substr(0, w.place.size() - 9) + "error: ").size(), 1u)
            << named.result.err;
        EXPECT_TRUE(endsWith(named.result.err, "WARNINGS TREATED AS ERRORS (game.txt)\n")) << named.result.err;
        const char *other = w.name == "two-records" ? "uneven-scale" : "two-records";
        Built elsewhere = buildIn(w.script, nullptr, std::string("-Werror=") + other + " game.txt");
        EXPECT_EQ(elsewhere.result.status, w.builds ? 0 : 1) << elsewhere.result.err;
        EXPECT_EQ(linesStarting(elsewhere.result.err, w.place).size(), lines.size()) << elsewhere.result.err;

        // -Wno-NAME leaves it out with its notes, uncounted; -Werror then
        // finds nothing to fail on, and the option given last wins.
        Built off = buildIn(w.script, nullptr, "-Wno-" + w.name + " --check game.txt");
        EXPECT_EQ(linesStarting(off.result.err, w.place).size(), 0u) << off.result.err;
        Built again = buildIn(w.script, nullptr, "-Wno-" + w.name + " -Werror=" + w.name + " --check game.txt");
        EXPECT_EQ(again.result.status, 1) << again.result.err;
        if (w.builds) {
            EXPECT_EQ(off.result.err, "0 errors, 0 warnings\n") << "no line, no note";
            Built quiet = buildIn(w.script, nullptr, "-Werror -Wno-" + w.name + " game.txt");
            EXPECT_EQ(quiet.result.status, 0) << quiet.result.err;
            EXPECT_EQ(linesStarting(quiet.result.err, "game.txt:").size(), 0u) << quiet.result.err;
        }
    }

    // NEC row 13 has glyphs: no warning, and -Werror builds.
    Built drawn = buildIn(changed("Title", circled), nullptr, "-Werror game.txt");
    EXPECT_EQ(drawn.result.status, 0) << drawn.result.err;
    EXPECT_EQ(drawn.result.err.find("warning"), std::string::npos) << drawn.result.err;
}

// A Shift-JIS script without a slip says nothing new: standard error is the
// report, exactly the log, and the closing line.
TEST(Diagnostics, AScriptWithoutSlipsKeepsItsStandardError)
{
    std::string kana = "\x82\xA0\x83\x41\x88\x9F\xB1";
    Built r = buildIn(changed("Bye", kana));
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    // Compared without withoutPlaces, unlike in the warnings test: with no slip there must be no
    // place to take off.
    EXPECT_EQ(reportPart(r.result.err), readFile(r.dir + "/game.log"));
    EXPECT_EQ(linesStarting(r.result.err, "game.txt:").size(), 0u) << r.result.err;
    EXPECT_EQ(closingLine(r.result.err).rfind("gamepack: ", 0), 0u);
    Built strict = buildIn(changed("Bye", kana), nullptr, "-Werror game.txt");
    // With nothing to promote, -Werror must not change a byte, the closing line included.
    EXPECT_EQ(strict.result.err, r.result.err);
}

// A limit passed names the value that passed it and the limit.
TEST(Diagnostics, CapacitiesNameTheValueAndTheLimit)
{
    std::string texts = "0,0,0,,0,t0\n", records = "0,0,0,,0,A\n";
    for (int i = 1; i <= 30; i++)
        texts += scriptRecord(i, "face.pgm", "t" + std::to_string(i), "pic.pgm");
    for (int i = 1; i <= 32; i++)
        records += scriptRecord(i, "face.pgm", "A", "pic.pgm");
    std::string tail = scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n";
    // The text starts at column 10 and its characters count one column each, so character 257
    // stands at 10 + 256 = 266. At 257 long it also passes the 255 allowed for one text, yet the
    // failure expected is the one on distinct characters.
    std::string many;
    for (int i = 0; i < 257; i++)
        many += kanji(i);
    const Slip limits[] = {
        {"32 texts",
         texts + tail,
         nullptr,
         "game.txt:32:12: error: ",
         {"record 31 (number 0), text0: 'A'", "text 32", "at most 31"},
         "TOO MANY TEXTS (A)\n"},
        {"33 records",
         records + tail,
         nullptr,
         "game.txt:34:1: error: ",
         {"record 33", "at most 32 records"},
         "TOO MANY RECORDS (game.txt)\n"},
        {"a text of 256 characters",
         "0,0,0,,0," + std::string(256, 'a') + "\n" + tail,
         nullptr,
         "game.txt:1:10: error: ",
         {"head, text:", "256 characters", "at most 255"},
         "TOO LONG (" + std::string(256, 'a') + ")\n"},
        {"257 distinct characters",
         "0,0,0,,0," + many + "\n" + tail,
         nullptr,
         "game.txt:1:266: error: ",
         {"head, text: '" + kanji(256) + "'", "character 257", "at most 256"},
         "TOO MANY CHARACTERS (" + many + ")\n"},
    };
    // The pictures here are good, so the capacity alone fails the build, and the log must hold the
    // message without the place or the limit.
    for (const Slip &s : limits) {
        SCOPED_TRACE(s.what);
        Built r = expectSlip(s);
        EXPECT_EQ(readFile(r.dir + "/game.log"), s.message);
    }
}

// -q leaves the report out, never a warning.
TEST(Diagnostics, QuietKeepsTheWarnings)
{
    // The parameters of pic.pgm run 5 in the head, 6 in record 1 and 5 again in record 2, so two
    // namings are warned about. Those two lines are the whole output: -q drops the closing line as
    // well as the report.
    Built r = buildIn(changed("pic.pgm,5\n0", "pic.pgm,6\n0"), nullptr, "-q game.txt");
    EXPECT_EQ(r.result.status, 0);
    EXPECT_EQ(r.result.err.rfind("game.txt:2:61: warning: ", 0), 0u) << r.result.err;
    EXPECT_EQ(linesStarting(r.result.err, "").size(), 2u)
        << r.result.err;  // both namings of pic.pgm after the first
}

TEST(Diagnostics, CheckReportsEverySlipAndWritesNothing)
{
    std::string script = changed("Hi,face.pgm", "Hi,gone.pgm");            // an error at 2:15
    script = script.replace(script.find("Bye"), 3, "B\xFB\xFC");           // a warning at 3:13
    script = script.replace(script.find("0,face.pgm"), 10, "0,wide.pgm");  // an error at 3:3
    auto wide = [](const std::string &dir) { writeFlatPgm(dir + "/wide.pgm", 800, 8, WHITE); };
    Built r = buildIn(script, wide, "--check game.txt");
    EXPECT_EQ(r.result.status, 1);
    std::vector<std::string> errors = linesStarting(r.result.err, "game.txt:");
    std::vector<std::string> expected = {
        "game.txt:2:15: error: record 1 (number 1), face1: 'gone.pgm' cannot be opened: no such file",
        "game.txt:3:3: error: record 2 (number 0), face0: 'wide.pgm' is 800 pixels wide",
        "game.txt:3:13: warning: record 2 (number 0), text0: '\xFB\xFC' (Shift-JIS FBFC) has no glyph",
    };
    ASSERT_EQ(errors.size(), expected.size()) << r.result.err;
    for (std::size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(errors[i].rfind(expected[i], 0), 0u) << errors[i];
    EXPECT_EQ(withoutPlaces(r.result.err), "2 errors, 1 warning\n")
        << "in the order of the script, without the log's messages";
    EXPECT_EQ(r.result.out, "");
    for (const char *name : {"game.ihx", "game_n.txt", "game.log"})
        EXPECT_FALSE(fileExists(r.dir + "/" + name)) << name;

    // A clean script: status 0 and the count of nothing.
    Built clean = buildIn(SCRIPT, nullptr, "--check game.txt");
    EXPECT_EQ(clean.result.status, 0);
    EXPECT_EQ(clean.result.err, "0 errors, 0 warnings\n");
    EXPECT_FALSE(fileExists(clean.dir + "/game.log"));
    // -Werror makes the warning count as an error.
    Built strict = buildIn(changed("Bye", "B\xFB\xFC"), nullptr, "--check -Werror game.txt");
    EXPECT_EQ(strict.result.status, 1);
    EXPECT_TRUE(endsWith(strict.result.err, "\n1 error, 0 warnings\n")) << strict.result.err;
}

// A script that cannot be read at all is --check's worst finding: its place
// line comes first and the count still ends the output, so that a tool
// reading the count finds one error.
TEST(Diagnostics, CheckCountsAScriptThatCannotBeRead)
{
    struct Unreadable {
        const char *what;
        std::function<void(const std::string &)> make;  // makes game.txt in the folder, or not
        std::string message;
    };
    const std::vector<Unreadable> cases = {
        {"missing", [](const std::string &) {}, "CANNOT OPEN (game.txt)\n"},
        {"a folder", [](const std::string &dir) { ASSERT_EQ(0, mkdir((dir + "/game.txt").c_str(), 0755)); },
         "TOO LARGE (game.txt)\n"},
        {"4096 characters",
         [](const std::string &dir) {
             writeFile(dir + "/game.txt", SCRIPT + std::string(4096 - SCRIPT.size(), ';'));
         },
         "TOO LARGE (game.txt)\n"},
        {"more bytes than any script holds",
         [](const std::string &dir) { writeFile(dir + "/game.txt", std::string(20000, ' ')); },
         "TOO LARGE (game.txt)\n"},
    };
    for (const Unreadable &c : cases) {
        std::string dir = makeTempDir();
        c.make(dir);
        RunResult r = gamepack(dir, "--check game.txt");
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(linesStarting(r.err, "game.txt: error: the script ").size(), 1u) << c.what << ":\n"
                                                                                   << r.err;
        EXPECT_EQ(withoutPlaces(r.err), "1 error, 0 warnings\n") << c.what;
        RunResult built = gamepack(dir, "game.txt");
        EXPECT_TRUE(endsWith(built.err, c.message)) << c.what << ":\n" << built.err;
        EXPECT_FALSE(fileExists(dir + "/game.log")) << c.what;
    }
}

}  // namespace
