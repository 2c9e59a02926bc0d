// The command line: options before the script, the usage after a wrong
// one, --help, -o, which puts the outputs under another base name, and the
// grammar of the --levels and --dither values.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "child_run.h"
#include "driver/messages.h"
#include "driver/options.h"

namespace {

// The smallest script these tests build from. It names face.pgm and pic.pgm without a folder, so
// scriptIn must write both pictures under exactly these names next to it. The program tests share
// one path: scriptIn fills a fresh temporary folder, gamepack runs the program there, and the
// status, both streams and writtenFiles are then compared.
const std::string SCRIPT = "0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n";

// A script with its pictures in dir/sub (or dir itself for an empty sub).
std::string scriptIn(const std::string &dir, const std::string &sub = "")
{
    // An empty sub means dir itself, which already exists. Otherwise one folder is made, and mkdir
    // creates only the last part of a path, so sub must be a single new name.
    std::string folder = sub.empty() ? dir : dir + "/" + sub;
    if (!sub.empty()) {
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not
        // compile in a function that returns a string.
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    writeFlatPgm(folder + "/face.pgm", 12, 8, WHITE);
    writeFlatPgm(folder + "/pic.pgm", 144, 8, BLACK);
    writeFile(folder + "/game.txt", SCRIPT);
    return folder;
}

// Runs the program with dir as its working folder, so relative names in args, and the outputs
// named after them, resolve inside the test's own folder.
ChildResult gamepack(const std::string &dir, const std::vector<std::string> &args)
{
    ChildRun run;
    run.dir = dir;
    run.args = args;
    return runChild(run);
}

// What a build writes, besides the script and its pictures.
std::vector<std::string> writtenFiles(const std::string &dir)
{
    // Looks for a fixed list of names and does not scan the folder, so a file under another name
    // goes unnoticed: a test that uses a new base name must add it here. "x" and "d" are the
    // values the wrong command lines give to -o and -M. An empty result means that none of the
    // listed files exists.
    std::vector<std::string> names;
    for (const char *name : {"game.ihx", "game_n.txt", "game.log", "x.ihx", "x.log", "d", "x"}) {
        if (fileExists(dir + "/" + name))
            names.push_back(name);
    }
    return names;
}

TEST(Options, AWrongCommandLineSaysWhatIsWrongThenGivesTheUsage)
{
    // An empty why, as for the run without arguments, expects the usage alone.
    struct Case {
        std::vector<std::string> args;
        std::string why;  // the line in front of the usage
    };
    // Options are also read behind the script, so a trailing "-M" lacks its value there. After
    // "--" they are not: in {"game.txt", "--", "-o"} the "-o" counts as a second script, not as an
    // option without a value.
    const Case cases[] = {
        {{}, ""},
        {{"-x", "game.txt"}, "gamepack: unknown option '-x'\n"},
        {{"game.txt", "--bogus"}, "gamepack: unknown option '--bogus'\n"},
        {{"-qx", "game.txt"}, "gamepack: unknown option '-qx'\n"},
        {{"--quiet=yes", "game.txt"}, "gamepack: unknown option '--quiet=yes'\n"},
        {{"-o"}, "gamepack: option '-o' needs a value\n"},
        {{"game.txt", "-M"}, "gamepack: option '-M' needs a value\n"},
        {{"-o", "x"}, "gamepack: no script given\n"},
        {{"-M", "d"}, "gamepack: no script given\n"},
        {{"--"}, "gamepack: no script given\n"},
        {{"game.txt", "other.txt"}, "gamepack: one script at a time: 'other.txt' after 'game.txt'\n"},
        {{"game.txt", "--", "-o"}, "gamepack: one script at a time: '-o' after 'game.txt'\n"},
        {{"-Wno-glyph", "game.txt"},
         "gamepack: unknown warning 'glyph' (missing-glyph, not-a-number, two-records, graphic-parameter, "
         "text-extension, uneven-scale)\n"},
        {{"-Werror=Missing-Glyph", "game.txt"},
         "gamepack: unknown warning 'Missing-Glyph' (missing-glyph, not-a-number, two-records, "
         "graphic-parameter, text-extension, uneven-scale)\n"},
        // A warning's name is joined to its option, never taken from the next word.
        {{"-Wno-", "missing-glyph", "game.txt"}, "gamepack: unknown option '-Wno-'\n"},
        {{"-Werror=", "game.txt"}, "gamepack: unknown option '-Werror='\n"},
        {{"-Wmissing-glyph", "game.txt"}, "gamepack: unknown option '-Wmissing-glyph'\n"},
        {{"--color=yes", "game.txt"}, "gamepack: --color 'yes': give auto, always or never\n"},
        {{"game.txt", "--color"}, "gamepack: option '--color' needs a value\n"},
        // The first fault stops the reading.
        {{"-x", "--help"}, "gamepack: unknown option '-x'\n"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &arg : c.args)
            line += " " + arg;
        SCOPED_TRACE("gamepack" + line);
        std::string dir = makeTempDir();
        scriptIn(dir);
        // The second script exists and is valid, so the complaint about two scripts cannot stem
        // from a file that is not there.
        writeFile(dir + "/other.txt", SCRIPT);
        ChildResult r = gamepack(dir, c.args);
        EXPECT_EQ(r.status, 1);
        // Compares the whole of standard error, so text between the message and the usage, or
        // after it, fails the case too.
        EXPECT_EQ(r.err, c.why + USAGE);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(writtenFiles(dir), std::vector<std::string>());
    }
}

TEST(Options, HelpListsEveryOption)
{
    // The vector type is spelled out because a range-for cannot deduce an element type from nested
    // braces. The last case has two scripts, a fault by itself, yet the later -h wins: surplus
    // scripts must not be reported before the options behind them are read.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
          std::vector<std::string>{"-o", "x", "--help", "game.txt"},
          std::vector<std::string>{"game.txt", "other.txt", "-h"}}) {
        std::string dir = makeTempDir();
        scriptIn(dir);
        ChildResult r = gamepack(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // rfind with position 0 can match only at the start, so this asks whether the help begins
        // with the usage.
        EXPECT_EQ(r.out.rfind(USAGE, 0), 0u) << r.out;
        // The two blanks after "--" tie the match to that option's own entry; a bare "--" would be
        // found inside "--help" as well.
        for (const char *option :
             {"-o BASE", "-M DEPFILE", "-q, --quiet", "-h, --help", "-V, --version", "--  "})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        EXPECT_EQ(writtenFiles(dir), std::vector<std::string>());
    }
}

TEST(Options, OutputBaseNamesEveryWrittenFile)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string base;  // where the outputs land, from the working folder
    };
    // The base is used as given, with no extension taken off: "out/run.v2" gives out/run.v2.ihx,
    // not out/run.ihx.
    const Case cases[] = {
        {"-o and its value apart", {"-o", "out/run", "sub/game.txt"}, "out/run"},
        {"-o with its value joined", {"-oout/run", "sub/game.txt"}, "out/run"},
        {"a base beside the working folder", {"-o", "run", "sub/game.txt"}, "run"},
        {"a base with an extension of its own", {"-o", "out/run.v2", "sub/game.txt"}, "out/run.v2"},
        {"-o after the other options", {"-M", "out/run.d", "-o", "out/run", "sub/game.txt"}, "out/run"},
        {"-o after the script", {"sub/game.txt", "-o", "out/run"}, "out/run"},
        {"-o between options after the script", {"sub/game.txt", "-M", "out/run.d", "-oout/run"}, "out/run"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = makeTempDir();
        std::string sub = scriptIn(dir, "sub");
        // Made for every case, since most of them write into out; the case with base "run" leaves
        // it unused.
        ASSERT_EQ(mkdir((dir + "/out").c_str(), 0700), 0);
        ChildResult r = gamepack(dir, c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fileExists(dir + "/" + c.base + ".ihx"));
        EXPECT_TRUE(fileExists(dir + "/" + c.base + "_n.txt"));
        EXPECT_EQ(readFile(dir + "/" + c.base + ".log"), reportPart(r.err));
        // The report names the output by the base from the command line, on a line that follows an
        // empty one.
        EXPECT_NE(r.err.find("\n\n" + c.base + ".ihx:127E-"), std::string::npos) << r.err;
        // Nothing lands beside the script, whose pictures were still found there.
        EXPECT_EQ(writtenFiles(sub), std::vector<std::string>());
    }
}

// "--" is what ends the options here, and it makes a script whose name starts with a dash
// reachable. The default base is the script's name without .txt, so "-g.txt" gives -g.ihx, while
// "-" has no extension to lose and gives -.ihx.
TEST(Options, TheScriptEndsTheOptions)
{
    std::string dir = makeTempDir();
    scriptIn(dir);
    writeFile(dir + "/-g.txt", SCRIPT);
    ChildResult r = gamepack(dir, {"--", "-g.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(dir + "/-g.ihx"));

    // "-" alone names a file.
    writeFile(dir + "/-", SCRIPT);
    r = gamepack(dir, {"-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(dir + "/-.ihx"));

    // After "--" an option's spelling is the script; options before it still count.
    r = gamepack(dir, {"-o", "x", "--", "-g.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(dir + "/x.ihx"));
}

// The option stands behind a valid script, so the empty list of written files shows that asking
// for the version replaces the build.
TEST(Options, VersionGoesToStandardOutput)
{
    for (const char *option : {"-V", "--version"}) {
        SCOPED_TRACE(option);
        std::string dir = makeTempDir();
        scriptIn(dir);
        ChildResult r = gamepack(dir, {"game.txt", option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("gamepack ") + PROJECT_VERSION + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(writtenFiles(dir), std::vector<std::string>());
    }
}

// -q leaves only the report and its closing line out: the log keeps the
// report, the written files are the same, and a failure still speaks.
TEST(Options, QuietLeavesTheReportToTheLog)
{
    // The loud run is the reference for both spellings of the option. Its closing line must not be
    // empty, or its absence from the quiet runs would show nothing.
    std::string loud = makeTempDir();
    scriptIn(loud);
    ChildResult full = gamepack(loud, {"game.txt"});
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_NE(closingLine(full.err), "");

    for (const char *option : {"-q", "--quiet"}) {
        SCOPED_TRACE(option);
        std::string dir = makeTempDir();
        scriptIn(dir);
        ChildResult r = gamepack(dir, {"game.txt", option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        // The quiet log is held against the report the loud run printed. Both runs name the script
        // as plain game.txt from their own folder, which keeps the two texts comparable.
        EXPECT_EQ(readFile(dir + "/game.log"), reportPart(full.err));
        EXPECT_EQ(readFile(dir + "/game.ihx"), readFile(loud + "/game.ihx"));

        // Taking a picture away makes the second build fail. The option now stands before the
        // script, so both positions are covered.
        std::remove((dir + "/face.pgm").c_str());
        r = gamepack(dir, {option, "game.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWith(r.err, "CANNOT OPEN (face.pgm)\n")) << r.err;
    }
}

TEST(Options, ReadsTheLevelsValue)
{
    struct Case {
        const char *text;
        LevelsFault fault;
        Cutoffs cutoffs;  // when read
    };
    // A value is three rising numbers from 1 to 255 or four #rrggbb colours, never a mixture.
    // Leading zeros are allowed: "0050" reads as 50. The twenty-digit number exceeds 64 bits and
    // must still come out as OutOfRange, not wrap into the range. ColoursFlat covers falling lists
    // as well as equal neighbours. In the last case #4c4c4c is a grey of 76, and pure red weighs
    // about 0.299 * 255 = 76.2, so the third colour is no lighter than the second.
    const Case cases[] = {
        {"64,160,224", LevelsFault::None, {64, 160, 224}},
        {"1,2,255", LevelsFault::None, {1, 2, 255}},
        {"0050,100,200", LevelsFault::None, {50, 100, 200}},
        {"", LevelsFault::BadForm, {}},
        {"64,160", LevelsFault::BadForm, {}},
        {"64,160,224,250", LevelsFault::BadForm, {}},
        {"64,,224", LevelsFault::BadForm, {}},
        {"64,160,224,", LevelsFault::BadForm, {}},
        {"64, 160,224", LevelsFault::BadForm, {}},
        {"-1,160,224", LevelsFault::BadForm, {}},
        {"+64,160,224", LevelsFault::BadForm, {}},
        {"64,160,2x4", LevelsFault::BadForm, {}},
        {"0,160,224", LevelsFault::OutOfRange, {}},
        {"64,160,256", LevelsFault::OutOfRange, {}},
        {"64,160,99999999999999999999", LevelsFault::OutOfRange, {}},
        {"64,64,224", LevelsFault::NotRising, {}},
        {"224,160,64", LevelsFault::NotRising, {}},
        {"#000000,#555555,#aaaaaa", LevelsFault::BadForm, {}},
        {"#000000,#555555,#aaaaaa,#ffffff,#ffffff", LevelsFault::BadForm, {}},
        {"#000000,#555555,#aaaaaa,#fffff", LevelsFault::BadForm, {}},
        {"#000000,#555555,#aaaaaa,#fffffff", LevelsFault::BadForm, {}},
        {"#000000,#555555,#aaaaaa,#gggggg", LevelsFault::BadForm, {}},
        {"#000000,85,170,#ffffff", LevelsFault::BadForm, {}},
        {"0,#555555,#aaaaaa,#ffffff", LevelsFault::BadForm, {}},
        {"000000,555555,aaaaaa,ffffff", LevelsFault::BadForm, {}},
        {"#ffffff,#aaaaaa,#555555,#000000", LevelsFault::ColoursFlat, {}},
        {"#000000,#555555,#555555,#ffffff", LevelsFault::ColoursFlat, {}},
        // Different colours of the same luminance.
        {"#000000,#ff0000,#4c4c4c,#ffffff", LevelsFault::ColoursFlat, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from the defaults so that the check below can tell that a refused value leaves
        // the caller's cutoffs untouched.
        Cutoffs cutoffs = DEFAULT_CUTOFFS;
        std::array<int, SHADES> luminances{};
        EXPECT_EQ(readLevels(c.text, cutoffs, luminances), c.fault);
        EXPECT_EQ(cutoffs, c.fault == LevelsFault::None ? c.cutoffs : DEFAULT_CUTOFFS);
    }
}

TEST(Options, ReadsTheDitherValue)
{
    struct Case {
        const char *text;
        bool ok;
        Dither dither;
    };
    // Names match exactly: a capital, a trailing blank or a missing last letter is refused. The
    // dither of a refused row is only a filler.
    const Case cases[] = {
        {"none", true, Dither::None},
        {"ordered", true, Dither::Ordered},
        {"diffusion", true, Dither::Diffusion},
        {"", false, {}},
        {"Ordered", false, {}},
        {"floyd", false, {}},
        {"ordered ", false, {}},
        {"diffusio", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Dither d = Dither::None;
        EXPECT_EQ(readDither(c.text, d), c.ok);
        // After a refusal only the return value is checked; what d then holds is left open.
        if (c.ok) {
            EXPECT_EQ(d, c.dither);
        }
    }
}

}  // namespace
