// What a build tells beyond the failure itself: the hints that name the
// likely fix, names looked up in the file system's own encoding, and the
// warning on pixel art that the device's width scales unevenly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder_fixtures.h"

namespace {

RunResult gamepack(const std::string &dir, const std::string &args)
{
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " " + args);
}

// A script whose head names the graphic, with a plain face and graphic beside it.
std::string scriptWithGraphic(const std::string &dir, const std::string &graphic)
{
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    writeFlatPgm(dir + "/pic.pgm", 144, 8, BLACK);
    return "0,0,0," + graphic + ",0,A\n" + scriptRecord(0, "face.pgm", "B", "pic.pgm") + "face.pgm,C\n";
}

// A checker of cells cell pixels square, in two grays.
void writeChecker(const std::string &path, int width, int height, int cell)
{
    writePgm(path, width, height,
             [cell](int x, int y) { return (x / cell + y / cell) % 2 ? BLACK : LIGHT; });
}

// A script of one record whose graphic and text0 are given, with the face
// and pictures beside it.
std::string recordScript(const std::string &head0, const std::string &text0, const std::string &graphic)
{
    return head0 + ",0,0,,0,A\n0,face.pgm," + text0 + ",face.pgm,face.pgm,face.pgm,,,,,,,,,,," + graphic +
           ",0\nface.pgm,C\n";
}

struct Hint {
    const char *what;
    std::string script;
    std::string note;    // the start of a line, or empty
    std::string absent = "";  // what no line holds, or empty
};

TEST(Hints, NotesNameTheLikelyFix)
{
    const std::string one = "\x82\x50", twelve = "\x82\x50\x82\x51";  // full-width digits in Shift-JIS
    const std::string so = "\x83\x5C";                                   // a character whose second byte is '\\'
    const Hint hints[] = {
        {"a misspelt name", recordScript("0", "B", "ghots.pgm"), "game.txt:2:51: note: did you mean 'ghost.pgm'?"},
        {"a name one letter off", recordScript("0", "B", "gost.pgm"), "game.txt:2:51: note: did you mean 'ghost.pgm'?"},
        {"another extension", recordScript("0", "B", "ghost.png"), "game.txt:2:51: note: did you mean 'ghost.pgm'?"},
        {"in a folder", recordScript("0", "B", "pics/hreo.pgm"),
         "game.txt:2:51: note: did you mean 'pics/hero.pgm'?"},
        {"no name near", recordScript("0", "B", "dragon.pgm"), "", "did you mean"},
        {"a short name two letters off", recordScript("0", "B", "x.pgm"), "", "did you mean"},
        {"two names", recordScript("0", "B", "ghost.pgm hero.pgm"),
         "game.txt:2:60: note: is a comma missing between 'ghost.pgm' and 'hero.pgm'?"},
        {"a backslash", recordScript("0", "B", "pics\\hero.pgm"),
         "game.txt:2:51: note: on this system only '/' separates folders: write 'pics/hero.pgm'"},
        {"a Shift-JIS character ending in the backslash's byte", recordScript("0", "B", so + ".pgm"), "",
         "separates folders"},
        {"a full-width digit", recordScript(one, "B", "ghost.pgm"),
         "game.txt:1:1: note: '" + one + "' is a full-width digit; write 1"},
        {"full-width digits", recordScript(twelve, "B", "ghost.pgm"),
         "game.txt:1:1: note: '" + twelve + "' is written in full-width digits; write 12"},
        {"full-width digits in UTF-8", recordScript("\xEF\xBC\x91\xEF\xBC\x92", "B\xE3\x81\x82", "ghost.pgm"),
         "game.txt:1:1: note: '\xEF\xBC\x91\xEF\xBC\x92' is written in full-width digits; write 12"},
        {"a comma in a text", recordScript("0", "Hello, world", "ghost.pgm"),
         "game.txt:2:17: note: this ',' ends a value; if it belongs to the text, write the full-width '\x81\x43': "
         "'Hello\x81\x43 world'"},
        {"a comma in a UTF-8 text", recordScript("0", "\xE3\x81\x82,\xE3\x81\x84", "ghost.pgm"),
         "game.txt:2:13: note: this ',' ends a value; if it belongs to the text, write the full-width "
         "'\xEF\xBC\x8C': '\xE3\x81\x82\xEF\xBC\x8C\xE3\x81\x84'"},
        {"a semicolon in a text",
         "0,0,0,,0,A\n1,face.pgm,Hello;world,face.pgm,face.pgm,face.pgm,,,,,,,,,,,ghost.pgm,0\n" +
             scriptRecord(0, "face.pgm", "B", "ghost.pgm") + "face.pgm,C\n",
         "game.txt:2:17: note: this ';' starts a comment and ends the text 'Hello' here; for a ';' in the text "
         "write the full-width '\x81\x47'"},
        {"a comment after a text", recordScript("0", "Hello ; a comment", "ghost.pgm"), "", "starts a comment"},
    };
    for (const Hint &h : hints) {
        SCOPED_TRACE(h.what);
        std::string dir = makeTempDir();
        writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
        writeFlatPgm(dir + "/ghost.pgm", 144, 8, BLACK);
        writeFlatPgm(dir + "/hero.pgm", 144, 8, BLACK);
        writeFlatPgm(dir + "/ac.pgm", 144, 8, BLACK);
        ASSERT_EQ(runCommand("mkdir " + shellQuote(dir + "/pics")).status, 0);
        writeFlatPgm(dir + "/pics/hero.pgm", 144, 8, BLACK);
        writeFile(dir + "/game.txt", h.script);
        RunResult r = gamepack(dir, "--check game.txt");
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; at < r.err.size(); at = end + 1) {
            end = r.err.find('\n', at);
            lines.push_back(r.err.substr(at, end - at));
        }
        bool found = false, absent = true;
        for (const std::string &line : lines) {
            found = found || line.rfind(h.note, 0) == 0;
            absent = absent && (h.absent.empty() || line.find(h.absent) == std::string::npos);
        }
        EXPECT_TRUE(found) << h.note << "\n" << r.err;
        EXPECT_TRUE(absent) << h.absent << "\n" << r.err;
        // The build says the same as --check.
        RunResult build = gamepack(dir, "game.txt");
        EXPECT_NE(build.err.find(h.note), std::string::npos) << build.err;
        EXPECT_EQ(readFile(dir + "/game.log").find("note:"), std::string::npos) << "notes stay out of the log";
    }
}

// A Shift-JIS script names 勇者.png; the file system holds its name in
// UTF-8. The build finds it, while the report, the log and the messages keep
// the name as written; a file of the name as written wins where both are.
TEST(Hints, AShiftJisNameFindsItsUtf8File)
{
    const std::string hero = "\x97\x45\x8E\xD2.pgm";           // 勇者.pgm in Shift-JIS
    const std::string heroUtf8 = "\xE5\x8B\x87\xE8\x80\x85.pgm";  // and in UTF-8
    struct Case {
        const char *what;
        std::string face, graphic;
        bool bothForms;  // a file of the Shift-JIS name too
    };
    const Case cases[] = {
        {"as a face", hero, "pic.pgm", false},
        {"as a graphic", "face.pgm", hero, false},
        {"both forms on disk", hero, "pic.pgm", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = makeTempDir();
        writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
        writeFlatPgm(dir + "/pic.pgm", 144, 8, BLACK);
        // Twelve pixels wide as a face, and as a graphic twelve times as tall.
        writeFlatPgm(dir + "/" + heroUtf8, 12, 8, DARK);
        if (c.bothForms)
            writeFlatPgm(dir + "/" + hero, 12, 8, LIGHT);
        std::string script = "0,0,0,,0,\x82\xA0\n" + scriptRecord(0, c.face, "\x82\xA2", c.graphic) + "face.pgm,E\n";
        writeFile(dir + "/game.txt", script);
        RunResult check = gamepack(dir, "--check game.txt");
        EXPECT_EQ(check.status, 0) << check.err;
        RunResult r = gamepack(dir, "-M game.d game.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string log = readFile(dir + "/game.log");
        EXPECT_NE(log.find("\t" + hero + "\n"), std::string::npos) << "the report names it as written:\n" << log;
        EXPECT_EQ(log.find(heroUtf8), std::string::npos) << log;
        // The make rule names the file the build read.
        std::string rule = readFile(dir + "/game.d");
        EXPECT_NE(rule.find(c.bothForms ? hero : heroUtf8), std::string::npos) << rule;

        // The same picture under its UTF-8 name in a UTF-8 script builds the same image.
        std::string twin = makeTempDir();
        writeFlatPgm(twin + "/face.pgm", 12, 8, WHITE);
        writeFlatPgm(twin + "/pic.pgm", 144, 8, BLACK);
        writeFlatPgm(twin + "/" + heroUtf8, 12, 8, c.bothForms ? LIGHT : DARK);
        RunResult utf8 = runCommand("iconv -f CP932 -t UTF-8 " + shellQuote(dir + "/game.txt"));
        ASSERT_EQ(utf8.status, 0);
        writeFile(twin + "/game.txt", utf8.out);
        ASSERT_EQ(gamepack(twin, "game.txt").status, 0);
        EXPECT_EQ(readFile(dir + "/game.ihx"), readFile(twin + "/game.ihx"));
    }

    // Where neither form is there, the message names it as written.
    std::string dir = makeTempDir();
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    writeFile(dir + "/game.txt", "0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "B", hero) + "face.pgm,E\n");
    RunResult missing = gamepack(dir, "game.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(endsWith(missing.err, "CANNOT OPEN (" + hero + ")\n")) << missing.err;
}

TEST(Hints, PixelArtThatScalesUnevenlyWarns)
{
    struct Case {
        const char *what;
        int width, height, cell;
        std::string words;  // in the warning; empty for none
    };
    const Case cases[] = {
        {"100 wide, 4-pixel cells", 100, 40, 4, "is 100 pixels wide and looks like pixel art"},
        {"the widths that scale evenly, below and above", 100, 40, 4, "a width of 72 or 144 scales evenly"},
        {"wider than the device", 200, 40, 4, "a width of 144 or 288 scales evenly"},
        {"narrow", 10, 4, 2, "a width of 9 or 12 scales evenly"},
        {"narrower than any width but 1", 1, 1, 1, ""},
        {"a whole part of the device's width", 72, 24, 4, ""},
        {"a sixth of it", 24, 24, 4, ""},
        {"twice it", 288, 40, 4, ""},
        {"the device's width", 144, 16, 4, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = makeTempDir();
        writeFile(dir + "/game.txt", scriptWithGraphic(dir, "art.pgm"));
        writeChecker(dir + "/art.pgm", c.width, c.height, c.cell);
        RunResult r = gamepack(dir, "game.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string place = "game.txt:1:7: warning: head, graphic: 'art.pgm' ";
        if (c.words.empty()) {
            EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(r.err.rfind(place, 0), 0u) << r.err;
        std::string line = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(line.find(c.words), std::string::npos) << line;
        EXPECT_TRUE(endsWith(line, " [-Wuneven-scale]")) << line;
        EXPECT_EQ(readFile(dir + "/game.log"), withoutPlaces(reportPart(r.err))) << "the log keeps the report";

        // --check finds it too; -Wno- leaves it out; -Werror= fails the build.
        RunResult check = gamepack(dir, "--check game.txt");
        EXPECT_NE(check.err.find(place), std::string::npos) << check.err;
        EXPECT_TRUE(endsWith(check.err, "0 errors, 1 warning\n")) << check.err;
        RunResult off = gamepack(dir, "-Wno-uneven-scale game.txt");
        EXPECT_EQ(off.status, 0);
        EXPECT_EQ(off.err.find("warning:"), std::string::npos) << off.err;
        std::string before = readFile(dir + "/game.ihx");
        RunResult strict = gamepack(dir, "-Werror=uneven-scale game.txt");
        EXPECT_EQ(strict.status, 1);
        EXPECT_NE(strict.err.find("error: head, graphic: 'art.pgm' is "), std::string::npos) << strict.err;
        EXPECT_TRUE(endsWith(strict.err, "WARNINGS TREATED AS ERRORS (game.txt)\n")) << strict.err;
        EXPECT_EQ(readFile(dir + "/game.log"), "WARNINGS TREATED AS ERRORS (game.txt)\n");
        EXPECT_EQ(readFile(dir + "/game.ihx"), before) << "a failed build leaves the earlier image";
        RunResult strictCheck = gamepack(dir, "-Werror --check game.txt");
        EXPECT_EQ(strictCheck.status, 1);
        EXPECT_TRUE(endsWith(strictCheck.err, "1 error, 0 warnings\n")) << strictCheck.err;
    }
}

// Pictures that are no pixel art: a photograph (ImageMagick's own rose, 70
// pixels wide), a smooth ramp, one in runs but of many grays, and one of two
// grays but no runs (as a dithered photograph is) never warn.
TEST(Hints, PhotographsDoNotWarnOfUnevenScale)
{
    std::string dir = makeTempDir();
    writePgm(dir + "/ramp.pgm", 100, 40, [](int x, int y) { return (x * 2 + y) % 256; });
    writePgm(dir + "/bands.pgm", 100, 40, [](int x, int y) { return (x / 4 * 5 + y * 3) % 256; });
    writePgm(dir + "/dots.pgm", 100, 40, [](int x, int y) { return ((x * 7 + y * 3) * (x + 5)) % 3 ? WHITE : BLACK; });
    std::vector<std::string> names = {"ramp.pgm", "bands.pgm", "dots.pgm"};
    if (haveCommand("convert")) {
        ASSERT_EQ(runCommand("convert rose: " + shellQuote(dir + "/rose.png")).status, 0);
        names.push_back("rose.png");
    }
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        writeFile(dir + "/game.txt", scriptWithGraphic(dir, name));
        RunResult r = gamepack(dir, "-Werror game.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("uneven"), std::string::npos) << r.err;
    }
}

}  // namespace
