// The dependency file (-M): a make rule that a real Makefile includes, so
// that make rebuilds when a picture changes, and lets the build itself say
// what is wrong when a picture is gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "driver/depfile.h"

namespace {

// The flag passed to makeEscaped chooses between the two places a path can stand in a rule. Space,
// dollar, hash and colon come out the same in both; the percent sign is escaped for a target
// alone, because there make would take it for a pattern rule, as 50%.pgm shows.
TEST(Depfile, EscapesWhatMakeWouldReadOtherwise)
{
    struct Case {
        std::string path;
        std::string prerequisite;
        std::string target;
    };
    const Case cases[] = {
        {"pics/face.pgm", "pics/face.pgm", "pics/face.pgm"},
        {"my face.pgm", "my\\ face.pgm", "my\\ face.pgm"},
        {"cost$1.pgm", "cost$$1.pgm", "cost$$1.pgm"},
        {"no#3.pgm", "no\\#3.pgm", "no\\#3.pgm"},
        {"a:b.pgm", "a\\:b.pgm", "a\\:b.pgm"},
        {"50%.pgm", "50%.pgm", "50\\%.pgm"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(makeEscaped(c.path, false), c.prerequisite) << c.path;
        EXPECT_EQ(makeEscaped(c.path, true), c.target) << c.path;
    }
}

// The first list gives the targets, the second the prerequisites with the script at its head. The
// pictures get an empty rule of their own and the script, g.txt, gets none.
TEST(Depfile, OneRuleAndAnEmptyRulePerPicture)
{
    std::string text;
    ASSERT_TRUE(formatDepfile({"g.ihx", "g_n.txt", "g.log"}, {"g.txt", "a b.pgm", "c.pgm"}, text));
    EXPECT_EQ(text, "g.ihx g_n.txt g.log: \\\n g.txt \\\n a\\ b.pgm \\\n c.pgm\n\na\\ b.pgm:\n\nc.pgm:\n");
    // A line break cannot be escaped in a make rule, so one such path makes the formatter return
    // false instead of a rule that would be read wrongly.
    EXPECT_FALSE(formatDepfile({"g.ihx"}, {"g.txt", "line\nbreak.pgm"}, text));
}

// Changes into dir first, so relative paths in args, and those written to the dependency file, are
// seen from dir and the expected texts need no temporary folder name.
RunResult gamepackIn(const std::string &dir, const std::string &args)
{
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " " + args);
}

// The script lies in sub/ but the program runs one folder above it. A bare face.pgm is therefore
// opened and listed as sub/face.pgm, while ./wide.pgm stays as written, from the working folder.
// The head names pic.pgm before any face, yet sub/face.pgm is expected first: faces come before
// graphics, and repeated names are listed once.
TEST(Depfile, NamesThePathsAsOpenedAndEachFileOnce)
{
    std::string dir = makeTempDir();
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
    writeFlatPgm(dir + "/sub/face.pgm", 12, 8, WHITE);
    writeFlatPgm(dir + "/sub/pic.pgm", 144, 8, BLACK);
    // The face is also a graphic's name elsewhere; a name with a folder part is used as written.
    writeFlatPgm(dir + "/wide.pgm", 144, 8, WHITE);
    writeFile(dir + "/sub/game.txt", "0,0,0,pic.pgm,1,A\n" + scriptRecord(1, "face.pgm", "A", "./wide.pgm") +
                                         scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n");
    // The program does not create output folders, so the same command fails here and succeeds
    // after the two mkdir calls.
    RunResult r = gamepackIn(dir, "-o out/g -M deps/g.d sub/game.txt");
    ASSERT_NE(r.status, 0) << "the folders out/ and deps/ do not exist yet";
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/deps").c_str(), 0700), 0);
    r = gamepackIn(dir, "-o out/g -M deps/g.d sub/game.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir + "/deps/g.d"),
              "out/g.ihx out/g_n.txt out/g.log: \\\n sub/game.txt \\\n sub/face.pgm "
              "\\\n sub/pic.pgm \\\n ./wide.pgm\n\nsub/face.pgm:\n\nsub/pic.pgm:\n\n"
              "./wide.pgm:\n");
}

TEST(Depfile, AFailedBuildLeavesTheEarlierOne)
{
    std::string dir = makeTempDir();
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    writeFlatPgm(dir + "/pic.pgm", 144, 8, WHITE);
    writeFile(dir + "/game.txt",
              "0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n");
    writeFile(dir + "/game.d", "earlier\n");
    // Spoils the face after the good pictures and the earlier game.d are in place, so the build
    // fails on a picture it must open while an old dependency file exists.
    writeFile(dir + "/face.pgm", "not a picture");
    RunResult r = gamepackIn(dir, "-M game.d game.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutPlaces(r.err), "CANNOT OPEN (face.pgm)\n");
    EXPECT_EQ(readFile(dir + "/game.d"), "earlier\n");
    // Without -M the file is not touched either.
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    ASSERT_EQ(gamepackIn(dir, "game.txt").status, 0);
    EXPECT_EQ(readFile(dir + "/game.d"), "earlier\n");
}

// Sets a file's modification time seconds ahead of now, so that the order
// of edits and builds does not hang on the clock's resolution.
void setTimeAhead(const std::string &path, long seconds)
{
    struct timespec times[2];
    // Index 0 is the access time and index 1 the modification time; make compares the latter.
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) + seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // A failed ASSERT returns from this helper alone, so the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A Makefile that builds the example the way the README shows, with
// pictures whose names make reads specially.
TEST(Depfile, DrivesARealMakefile)
{
    if (!haveCommand("make"))
        GTEST_SKIP() << "make is not installed";
    std::string dir = makeTempDir();
    const std::vector<std::string> faces = {"my face.pgm", "cost$1.pgm", "no#3.pgm"};
    const std::vector<std::string> graphics = {"a:b.pgm", "50%.pgm"};
    for (const std::string &face : faces)
        writeFlatPgm(dir + "/" + face, 12, 8, DARK);
    for (const std::string &graphic : graphics)
        writeFlatPgm(dir + "/" + graphic, 144, 8, LIGHT);
    writeFile(dir + "/game.txt", "0,0,0," + graphics[0] + ",1,A\n" + "1," + faces[0] + ",A," + faces[1] +
                                     "," + faces[2] + "," + faces[0] + ",,,,,,,,,,," + graphics[1] + ",2\n" +
                                     scriptRecord(0, faces[2], "B", graphics[0]) + faces[1] + ",C\n");
    // The first run has no game.d yet, and the dash before include lets make pass over that. From
    // then on the pictures are known to make through game.d alone, since the rule here names just
    // game.txt.
    writeFile(dir + "/Makefile", "game.ihx game_n.txt game.log: game.txt\n"
                                 "\t" +
                                     shellQuote(GAMEPACK_EXE) +
                                     " -M game.d game.txt\n"
                                     "-include game.d\n");
    auto make = [&](const std::string &args) {
        return runCommand("cd " + shellQuote(dir) + " && make " + args);
    };

    RunResult r = make("");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // With -q make runs nothing and answers by status: 0 for up to date, 1 for out of date.
    EXPECT_EQ(make("-q game.ihx").status, 0) << "up to date right after the build";

    std::vector<std::string> pictures = faces;
    pictures.insert(pictures.end(), graphics.begin(), graphics.end());
    long ahead = 0;
    for (const std::string &picture : pictures) {
        SCOPED_TRACE(picture);
        // The steps keep one picture at a time newer than the outputs: the first is set to +100
        // and the outputs then to +150, the second picture to +200 and the outputs to +250.
        // Without moving the outputs ahead, a rebuild would stamp them with the present time,
        // older than the picture, and make would never settle.
        ahead += 100;
        setTimeAhead(dir + "/" + picture, ahead);
        EXPECT_EQ(make("-q game.ihx").status, 1) << "a changed picture makes the image out of date";
        r = make("");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const char *output : {"game.ihx", "game_n.txt", "game.log"})
            setTimeAhead(dir + "/" + output, ahead + 50);
        EXPECT_EQ(make("-q game.ihx").status, 0) << "up to date after the rebuild";
    }

    std::string depfile = readFile(dir + "/game.d");
    // With the file gone, its empty rule makes make count it as just updated, so the recipe runs
    // and gamepack itself names the missing picture. Status 2 is make's own for a failed recipe,
    // and the failed build must leave game.d as it was.
    ASSERT_EQ(std::remove((dir + "/" + faces[1]).c_str()), 0);
    r = make("");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("CANNOT OPEN (cost$1.pgm)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No rule to make target"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir + "/game.d"), depfile);
}

}  // namespace
