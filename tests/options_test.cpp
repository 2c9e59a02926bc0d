// The command line: options before the script, the usage after a wrong
// one, --help, and -o, which puts the outputs under another base name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "child_run.h"
#include "driver/messages.h"

namespace {

const std::string SCRIPT = "0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n";

// A script with its pictures in dir/sub (or dir itself for an empty sub).
std::string scriptIn(const std::string &dir, const std::string &sub = "")
{
    std::string folder = sub.empty() ? dir : dir + "/" + sub;
    if (!sub.empty()) {
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    writeFlatPgm(folder + "/face.pgm", 12, 8, WHITE);
    writeFlatPgm(folder + "/pic.pgm", 144, 8, BLACK);
    writeFile(folder + "/game.txt", SCRIPT);
    return folder;
}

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
    std::vector<std::string> names;
    for (const char *name : {"game.ihx", "game_n.txt", "game.log", "x.ihx", "x.log", "d", "x"}) {
        if (fileExists(dir + "/" + name))
            names.push_back(name);
    }
    return names;
}

TEST(Options, AWrongCommandLineGivesTheUsageAndStatus1)
{
    const std::vector<std::vector<std::string>> wrong = {
        {}, {"-x", "game.txt"}, {"--bogus", "game.txt"}, {"-o"}, {"-M"}, {"-o", "x"}, {"-M", "d"}, {"--"},
    };
    for (const auto &args : wrong) {
        std::string line;
        for (const std::string &arg : args)
            line += " " + arg;
        SCOPED_TRACE("gamepack" + line);
        std::string dir = makeTempDir();
        scriptIn(dir);
        ChildResult r = gamepack(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, USAGE);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(writtenFiles(dir), std::vector<std::string>());
    }
}

TEST(Options, HelpListsEveryOption)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"-o", "x", "--help", "game.txt"}}) {
        std::string dir = makeTempDir();
        scriptIn(dir);
        ChildResult r = gamepack(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(USAGE, 0), 0u) << r.out;
        for (const char *option : {"-o BASE", "-M DEPFILE", "--help", "--version", "--  "})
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
    const Case cases[] = {
        {"-o and its value apart", {"-o", "out/run", "sub/game.txt"}, "out/run"},
        {"-o with its value joined", {"-oout/run", "sub/game.txt"}, "out/run"},
        {"a base beside the working folder", {"-o", "run", "sub/game.txt"}, "run"},
        {"a base with an extension of its own", {"-o", "out/run.v2", "sub/game.txt"}, "out/run.v2"},
        {"-o after the other options", {"-M", "out/run.d", "-o", "out/run", "sub/game.txt"}, "out/run"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = makeTempDir();
        std::string sub = scriptIn(dir, "sub");
        ASSERT_EQ(mkdir((dir + "/out").c_str(), 0700), 0);
        ChildResult r = gamepack(dir, c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fileExists(dir + "/" + c.base + ".ihx"));
        EXPECT_TRUE(fileExists(dir + "/" + c.base + "_n.txt"));
        EXPECT_EQ(readFile(dir + "/" + c.base + ".log"), r.err);
        EXPECT_NE(r.err.find("\n\n" + c.base + ".ihx:127E-"), std::string::npos) << r.err;
        // Nothing lands beside the script, whose pictures were still found there.
        EXPECT_EQ(writtenFiles(sub), std::vector<std::string>());
    }
}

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

    // What follows the script is not read as options.
    r = gamepack(dir, {"game.txt", "-o", "x"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(dir + "/game.ihx"));
    EXPECT_FALSE(fileExists(dir + "/x.ihx"));
}

}  // namespace
