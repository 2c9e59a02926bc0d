// gameview's JSON listing and its folder: the JSON object, read by Python's
// json module, gives back the text listing line for line and the bytes the
// page shows, for the example and for random builds; a refused image prints
// nothing on standard output. A view written over an earlier one leaves only
// its own files beside the files gameview never wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hex/hex.h"
#include "testutil.h"
#include "view/json.h"
#include "view/view.h"
#include "view_fixtures.h"

namespace {

constexpr int RANDOM_BUILDS = 8;
const std::string LISTING_FROM_JSON = TESTDATA_DIR "/view/listing_from_json.py";

RunResult gameview(const std::string &args) { return runCommand(shellQuote(GAMEVIEW_EXE) + " " + args); }

RunResult build(const std::string &dir, const std::string &script)
{
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " " + shellQuote(script));
}

std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The JSON of a build checked against its listing and its page.
void expectJsonAgrees(const std::string &dir)
{
    std::string hex = shellQuote(dir + "/game.ihx");
    RunResult json = gameview("--json " + hex);
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir + "/game_view")) << "--json writes no file";
    RunResult listing = gameview("--check " + hex);
    ASSERT_EQ(listing.status, 0) << listing.err;
    ASSERT_EQ(gameview(hex).status, 0);

    writeFile(dir + "/game.json", json.out);
    RunResult fromJson =
        runCommand("python3 " + shellQuote(LISTING_FROM_JSON) + " " +
                   shellQuote(dir + "/game_view/index.html") + " < " + shellQuote(dir + "/game.json"));
    ASSERT_EQ(fromJson.status, 0) << fromJson.err;
    EXPECT_EQ(fromJson.out, listing.out);
}

TEST(GameViewJson, AgreesWithTheListingAndThePage)
{
    ASSERT_TRUE(haveCommand("python3"));
    {
        SCOPED_TRACE("the example");
        std::string dir = makeTempDir();
        copyExample(dir);
        ASSERT_EQ(build(dir, "game.txt").status, 0);
        expectJsonAgrees(dir);
    }
    for (unsigned seed = 300; seed < 300 + RANDOM_BUILDS; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string dir = makeTempDir();
        Plan plan = makeRandomPlan(seed, dir);
        writeFile(dir + "/game.txt", planScript(plan));
        RunResult built = build(dir, "game.txt");
        ASSERT_EQ(built.status, 0) << built.err;
        expectJsonAgrees(dir);
    }
}

TEST(GameViewJson, ARefusedImagePrintsNothingOnStandardOutput)
{
    std::string dir = makeTempDir();
    copyExample(dir);
    ASSERT_EQ(build(dir, "game.txt").status, 0);
    std::string hex = readFile(dir + "/game.ihx");
    // The first word of the header made 0001, its record's checksum kept right.
    ASSERT_EQ(hex.substr(0, 13), ":10127E000000");
    std::string damaged = hex;
    damaged.replace(9, 2, "01");
    std::size_t end = damaged.find('\n');
    std::vector<unsigned char> bytes;
    for (std::size_t at = 1; at + 2 < end; at += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(damaged.substr(at, 2), nullptr, 16)));
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", hexChecksum(bytes.data(), bytes.size()));
    damaged.replace(end - 2, 2, checksum);
    writeFile(dir + "/bad.ihx", damaged);
    for (const std::string &name : {std::string("bad.ihx"), std::string("missing.ihx")}) {
        RunResult r = gameview("--json " + shellQuote(dir + "/" + name));
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err, "") << name;
    }
    EXPECT_EQ(gameview("--json " + shellQuote(dir + "/bad.ihx")).err,
              "BAD HEADER at 127E: the first word is 0001, not 0\n");
}

// Any file name comes out as a JSON string: quotes, backslashes and control
// characters escaped, bytes that are no UTF-8 as U+FFFD.
TEST(GameViewJson, AnyFileNameIsAJsonString)
{
    std::string dir = makeTempDir();
    std::string name = std::string("a\"b\\c\x01") + "d\xFF\xE3\x81\x82.ihx";
    writeFile(dir + "/" + name, readFile(TESTDATA_DIR "/example/game.ihx"));
    RunResult json = gameview("--json " + shellQuote(dir + "/" + name));
    ASSERT_EQ(json.status, 0) << json.err;
    writeFile(dir + "/out.json", json.out);
    RunResult file =
        runCommand("python3 -c 'import json, sys; print(ascii(json.load(sys.stdin)[\"file\"]))' < " +
                   shellQuote(dir + "/out.json"));
    ASSERT_EQ(file.status, 0) << file.err;
    std::string quoted = "'" + dir + "/a\"b\\\\c\\x01d\\ufffd\\u3042.ihx'\n";
    EXPECT_EQ(file.out, quoted);
}

// The code points Python's json module reads as the "file" of a JSON
// listing, in decimal; a control character left raw in a string makes the
// module refuse the whole text.
std::string fileCodePoints(const std::string &json, const std::string &dir)
{
    writeFile(dir + "/out.json", json);
    RunResult r =
        runCommand("python3 -c 'import json, sys; print(*map(ord, json.load(sys.stdin)[\"file\"]))' < " +
                   shellQuote(dir + "/out.json"));
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string codePoints(const std::string &ascii)
{
    std::string out;
    for (char c : ascii)
        out += (out.empty() ? "" : " ") + std::to_string(static_cast<unsigned char>(c));
    return out + "\n";
}

TEST(GameViewJson, EveryControlCharacterIsEscaped)
{
    ASSERT_TRUE(haveCommand("python3"));
    std::string dir = makeTempDir();
    std::string controls;
    for (int c = 0x01; c < 0x20; c++)
        controls += static_cast<char>(c);
    // A file name may hold every control character but NUL.
    std::string path = dir + "/" + controls + ".ihx";
    writeFile(path, readFile(TESTDATA_DIR "/example/game.ihx"));
    RunResult json = gameview("--json " + shellQuote(path));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(fileCodePoints(json.out, dir), codePoints(path));

    // NUL too, which only a caller of the listing can hand it.
    ImageView v;
    std::string message;
    ASSERT_TRUE(readImageFile(path.c_str(), v, message)) << message;
    ASSERT_TRUE(checkImage(v, message)) << message;
    std::string withNul = std::string(1, '\0') + controls;
    EXPECT_EQ(fileCodePoints(imageJson(v, withNul), dir), codePoints(withNul));
}

// A view of a larger build, then of a smaller one into the same folder.
TEST(GameViewFolder, AViewReplacesTheEarlierOneAndKeepsOtherFiles)
{
    std::string big = makeTempDir(), small = makeTempDir(), out = makeTempDir() + "/view";
    copyExample(big);
    ASSERT_EQ(build(big, "game.txt").status, 0);
    // A small build: one record naming few items.
    std::string script = "1,2,3,,0,A\n0,f.pbm,B,f.pbm,f.pbm,f.pbm,A,A,A,A,A,A,A,A,A,A,g.pbm,0\nf.pbm,B\n";
    writeFile(small + "/game.txt", script);
    writeFile(small + "/f.pbm", "P1\n6 8\n" + std::string(48, '0') + "\n");
    writeFile(small + "/g.pbm", "P1\n144 8\n" + std::string(144 * 8, '1') + "\n");
    RunResult built = build(small, "game.txt");
    ASSERT_EQ(built.status, 0) << built.err;

    ASSERT_EQ(gameview(shellQuote(big + "/game.ihx") + " " + shellQuote(out)).status, 0);
    writeFile(out + "/notes.txt", "mine");
    writeFile(out + "/text_00.png.bak", "mine too");
    writeFile(out + "/text_7.png", "not a name gameview writes");
    std::vector<std::string> before = filesIn(out);
    ASSERT_GT(before.size(), 12u);

    RunResult r = gameview(shellQuote(small + "/game.ihx") + " " + shellQuote(out));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> want{"face_00.png", "graphic_00.png",  "index.html",
                                  "notes.txt",   "sheet.png",       "text_00.png",
                                  "text_01.png", "text_00.png.bak", "text_7.png"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(filesIn(out), want);
    EXPECT_EQ(readFile(out + "/notes.txt"), "mine");
    EXPECT_NE(readFile(out + "/index.html").find("graphic_00.png"), std::string::npos);
    EXPECT_EQ(readFile(out + "/index.html").find("face_01.png"), std::string::npos);

    // A view that cannot be put in place leaves the earlier one whole: here
    // a folder stands where the larger build's third face would go.
    std::filesystem::create_directory(out + "/face_02.png");
    std::vector<std::string> placed = filesIn(out);
    std::string page = readFile(out + "/index.html"), face = readFile(out + "/face_00.png");
    RunResult failed = gameview(shellQuote(big + "/game.ihx") + " " + shellQuote(out));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "CANNOT WRITE (" + out + "/face_02.png)\n");
    EXPECT_EQ(filesIn(out), placed) << "no file replaced or left behind";
    EXPECT_EQ(readFile(out + "/index.html"), page);
    EXPECT_EQ(readFile(out + "/face_00.png"), face);
}

}  // namespace
