// Whole builds through the gamepack program: the memory image it writes, its
// report and log, its messages and exit status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "encode/layout.h"
#include "hex/hex.h"

namespace {

using Bytes = std::vector<int>;

// The folder stays with the run's result because most checks open files there after the program
// has ended: the HEX file, the listing and the log.
struct Build {
    std::string dir;
    RunResult run;
};

// Runs gamepack in dir with the given argument.
RunResult gamepack(const std::string &dir, const std::string &arg)
{
    // The program runs from inside dir, so arg and the names in messages are relative to it. If
    // the cd fails, the && keeps gamepack from running in some other folder.
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " " + shellQuote(arg));
}

// Writes the script into a fresh folder (with whatever setup adds) and builds it.
Build build(const std::string &script, const std::function<void(const std::string &)> &setup = nullptr)
{
    Build b;
    b.dir = makeTempDir();
    // setup runs before the script is written, and both come before the run, so a setup can place
    // pictures or put obstacles where an output would go.
    if (setup)
        setup(b.dir);
    writeFile(b.dir + "/game.txt", script);
    b.run = gamepack(b.dir, "game.txt");
    return b;
}

// The memory image in an Intel HEX file, read from LOAD_ADDRESS on.
Bytes image(const std::string &hexPath)
{
    std::vector<unsigned char> buf(BIN_SIZE);
    unsigned lowest = 0;
    unsigned n = readHexAbs(hexPath.c_str(), buf.data(), &lowest, static_cast<unsigned>(buf.size()), 1);
    // Tests index the image by position, which is right only if its first byte is the one for
    // LOAD_ADDRESS. EXPECT is used because ASSERT cannot return from a function that gives a
    // value.
    EXPECT_EQ(lowest, LOAD_ADDRESS);
    return Bytes(buf.begin(), buf.begin() + n);
}

Bytes slice(const Bytes &b, std::size_t from, std::size_t count)
{
    auto first = b.begin() + static_cast<std::ptrdiff_t>(from);
    // A range that runs past the image gives an empty vector, so the caller's EXPECT_EQ fails with
    // a printed difference.
    return from + count <= b.size() ? Bytes(first, first + static_cast<std::ptrdiff_t>(count)) : Bytes();
}

// The device pointer stored at position at of the image.
unsigned pointer(const Bytes &b, std::size_t at) { return static_cast<unsigned>(b[at] | b[at + 1] << 8); }

// The position in the image of a device address.
std::size_t position(unsigned address) { return address - LOAD_ADDRESS; }

// The position of index entry n.
std::size_t entry(std::size_t n) { return INDEX_START + POINTER_SIZE * n; }

// In a flat white picture every band is the same, so its chunks coincide and the byte counts the
// tests expect can be worked out by hand.
void white(const std::string &path, int w, int h) { writeFlatPgm(path, w, h, WHITE); }

// One face and one graphic, both white 12 by 8 pictures.
void pictures(const std::string &dir)
{
    white(dir + "/face.pgm", 12, 8);
    // The graphic is 144 by 16, which is two bands of 8 rows. Its record therefore takes 3 bytes
    // and three 2-byte pointers for each of two planes: 3 + 2 * 3 * 2 = 15.
    white(dir + "/pic.pgm", 144, 16);
}

// Each section starts where the one before it ends, so the expected addresses are running sums.
// The index at 0x1286 holds three 2-byte entries, text 0 follows at 0x128C with 3 bytes, the font
// at 0x128F with 14, and the face at 0x129D with 13. A change in the size of one section moves
// every address after it.
TEST(Build, OneTextOneFaceOneGraphic)
{
    Build b =
        build("0,0,0,,0,AB\n" + scriptRecord(0, "face.pgm", "AB", "pic.pgm", 7) + "face.pgm,AB\n", pictures);
    ASSERT_EQ(b.run.status, 0) << b.run.err;
    Bytes img = image(b.dir + "/game.ihx");

    EXPECT_EQ(slice(img, 0, 2), (Bytes{0, 0}));
    EXPECT_EQ(slice(img, HEADER_FONT, 2), (Bytes{0x8F, 0x12}));     // the font
    EXPECT_EQ(slice(img, entry(0), 2), (Bytes{0x8C, 0x12}));        // text 0
    EXPECT_EQ(pointer(img, entry(1)), 0x129Du);                     // face 0, behind 14 bytes of font
    EXPECT_EQ(slice(img, entry(3), 3), (Bytes{0x02, 0x00, 0x01}));  // text 0, behind the three entries
    EXPECT_EQ(slice(img, position(0x129D), 13), (Bytes{0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // The white graphic: one chunk, then its record pointing at it three times per plane.
    std::size_t graphicStart = position(0x129D + 13);
    EXPECT_EQ(slice(img, graphicStart, 3), (Bytes{0x19, 0x90, 0x00}));
    // The graphic's index entry points at its record, not at its chunk: the chunk's 3 bytes come
    // first, so the record starts at graphicStart + 3.
    EXPECT_EQ(pointer(img, entry(2)), deviceAddress(graphicStart + 3));
    Bytes record = slice(img, graphicStart + 3, 15);
    auto chunk = static_cast<int>(deviceAddress(graphicStart));
    // The first byte is the height, 0x10 for 16 rows, and the third is the number that follows the
    // graphic's name in the script, here 7. The six pointers come after these, low byte first.
    Bytes expected{0x10, 0x06, 7};
    for (int i = 0; i < 6; i++)
        expected.insert(expected.end(), {chunk & 0xFF, chunk >> 8});
    EXPECT_EQ(record, expected);

    // GAME_INIT, then the GAME section ends the image.
    std::size_t gameInit = position(pointer(img, HEADER_GAME_INIT)),
                game = position(pointer(img, HEADER_GAME));
    // 18 is the 3-byte chunk plus the 15-byte record, the same sum that the report gives for
    // pic.pgm below.
    EXPECT_EQ(gameInit, graphicStart + 18);
    EXPECT_EQ(slice(img, gameInit, 5), (Bytes{0, 0, 0, 0xFF, 0}));
    EXPECT_EQ(game, gameInit + 5);
    // 20 bytes are one game record of 17 and the 3 bytes that close the section. The next test
    // spells them out.
    EXPECT_EQ(img.size(), game + 20);

    const std::string &report = b.run.err;
    EXPECT_NE(report.find("* INDEX *\n\t1286\t128C\tAB\n"), std::string::npos) << report;
    EXPECT_NE(report.find("* TEXT *\n\t128C\t3\tAB\n"), std::string::npos) << report;
    EXPECT_NE(report.find("* FONT *\n\t128F\t14\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\t18(3%)\tpic.pgm\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\ngame.ihx:127E-"), std::string::npos) << report;
}

// Items are numbered through the index in the order texts, faces, graphics. Here Hello is 0, Bye
// 1, the empty text 2, End 3, the face 4 and the graphic 5.
TEST(Build, ThreeLineScriptGivesItsGameRecords)
{
    Build b = build("1,2,3,,7,Hello\n"
                    "0,face.pgm,Bye,face.pgm,face.pgm,face.pgm,,,,,,,,,,,pic.pgm,5\n"
                    "face.pgm,End\n",
                    pictures);
    ASSERT_EQ(b.run.status, 0) << b.run.err;
    Bytes img = image(b.dir + "/game.ihx");
    std::size_t gameInit = position(pointer(img, HEADER_GAME_INIT));
    // The head names no graphic, so its place holds 255 and the 7 after it appears nowhere in
    // these bytes. The last byte, 0, is the item number of Hello.
    EXPECT_EQ(slice(img, gameInit, 5), (Bytes{1, 2, 3, 255, 0}));
    Bytes game{0, 4, 1, 4, 4, 4};
    // The ten empty fields of the script all become item 2, since equal texts share one entry.
    game.insert(game.end(), 10, 2);
    // 5 is the graphic's item number, which only happens to equal the 5 written in the script.
    // After it come 255, the final face (4) and the final text (3).
    game.insert(game.end(), {5, 255, 4, 3});
    EXPECT_EQ(slice(img, gameInit + 5, game.size()), game);
    EXPECT_EQ(img.size(), gameInit + 5 + game.size());
    // The index: four texts, one face, one graphic.
    EXPECT_EQ(position(pointer(img, HEADER_FONT)), 8u + 12 + (1 + 5) + (1 + 3) + 1 + (1 + 3));
}

TEST(Build, ReportMatchesTheImageAndTheLog)
{
    Build b = build("0,0,0,pic.pgm,2,Hi\n" + scriptRecord(3, "face.pgm", "Hi", "pic.pgm", 2) +
                        scriptRecord(0, "face.pgm", "Yo", "pic2.pgm", 3) + "face.pgm,Hi\n",
                    [](const std::string &dir) {
                        pictures(dir);
                        white(dir + "/pic2.pgm", 288, 32);  // scales to 144 by 16: only its record is new
                    });
    ASSERT_EQ(b.run.status, 0) << b.run.err;
    // The log holds the report alone, so it is compared with that part of standard error and not
    // with all of it.
    EXPECT_EQ(readFile(b.dir + "/game.log"), reportPart(b.run.err));
    Bytes img = image(b.dir + "/game.ihx");

    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "* HEADER *\n\t1280\t%04X\tFONT\n\t1282\t%04X\tGAME_INIT\n\t1284\t%04X\tGAME\n",
                  pointer(img, HEADER_FONT), pointer(img, HEADER_GAME_INIT), pointer(img, HEADER_GAME));
    // rfind with position 0 can match only at the very start, so this also proves that nothing is
    // printed ahead of the header section.
    EXPECT_EQ(b.run.err.rfind(expected, 0), 0u) << b.run.err;
    // Two game records of 17 bytes and the 3 closing ones make 37. The last address is that of the
    // final byte, hence size - 1.
    std::snprintf(expected, sizeof expected,
                  "* GAME_INIT *\n\t%04X\t5\n* GAME *\n\t%04X\t37\n\ngame.ihx:127E-%04X\n",
                  pointer(img, HEADER_GAME_INIT), pointer(img, HEADER_GAME), deviceAddress(img.size() - 1));
    EXPECT_NE(b.run.err.find(expected), std::string::npos) << b.run.err;
    // pic2 adds only its 15-byte record.
    std::snprintf(expected, sizeof expected, "\t%04X\t15(2%%)\tpic2.pgm\n", pointer(img, entry(4)));
    // With two texts and one face, the graphics are items 3 and 4, so entry(4) is the one for
    // pic2.pgm.
    EXPECT_NE(b.run.err.find(expected), std::string::npos) << b.run.err;
    // The head's graphic is graphic 0, item T + F.
    EXPECT_EQ(img[position(pointer(img, HEADER_GAME_INIT)) + 3], 3);
}

TEST(Build, ListingAndHexFileHoldTheSameBytesAndObjcopyAgrees)
{
    Build b = build("0,0,0,,0,Text\n" + scriptRecord(0, "face.pgm", "Text", "pic.pgm") + "face.pgm,Text\n",
                    pictures);
    ASSERT_EQ(b.run.status, 0) << b.run.err;
    std::string listing = readFile(b.dir + "/game_n.txt"), hex;
    int line = 1;
    // Each listing line is its decimal line number followed directly by the HEX record, with no
    // padding or separator. The loop checks and removes the number and keeps the newline, so that
    // the joined rest must equal the HEX file byte for byte.
    for (std::size_t at = 0; at < listing.size(); line++) {
        std::string number = std::to_string(line);
        ASSERT_EQ(listing.compare(at, number.size(), number), 0) << "line " << line;
        std::size_t end = listing.find('\n', at);
        hex += listing.substr(at + number.size(), end + 1 - at - number.size());
        at = end + 1;
    }
    EXPECT_EQ(hex, readFile(b.dir + "/game.ihx"));

    // Only the comparison with objcopy depends on the tool. The listing has been checked by now,
    // so a skip here does not lose that result.
    if (!haveCommand("objcopy"))
        GTEST_SKIP() << "objcopy is not installed";
    RunResult r = runCommand("cd " + shellQuote(b.dir) + " && objcopy -I ihex -O binary game.ihx game.bin");
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes img = image(b.dir + "/game.ihx");
    // objcopy starts its binary at the lowest address in the HEX file, so game.bin has no filler
    // in front and lines up with the image from LOAD_ADDRESS on.
    EXPECT_EQ(std::string(img.begin(), img.end()), readFile(b.dir + "/game.bin"));
}

TEST(Build, GraphicRecordsByHeight)
{
    struct Case {
        int rows;
        std::size_t bands;
        int bandFigure;
    };
    // A band is 8 rows and a started one counts in full: 9 rows make 2 bands and 60 make 8.
    // bandFigure is no band count: 8 and 9 rows share the value 4, while 60 and 64 rows have 8
    // bands each but differ in it.
    const Case cases[] = {{8, 1, 4}, {9, 2, 4}, {60, 8, 16}, {64, 8, 18}};
    for (const auto &c : cases) {
        Build b = build("0,0,0,,0,,\n" + scriptRecord(0, "face.pgm", "", "pic.pgm", 1) + "face.pgm,\n",
                        [&](const std::string &dir) {
                            white(dir + "/face.pgm", 6, 8);
                            white(dir + "/pic.pgm", 144, c.rows);
                        });
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        Bytes img = image(b.dir + "/game.ihx");
        // The font lies between the texts and the faces, so when it is empty its address is also
        // that of the first face, entry(1).
        EXPECT_EQ(pointer(img, HEADER_FONT), pointer(img, entry(1)));  // no characters: an empty font
        std::size_t record = position(pointer(img, entry(2)));
        EXPECT_EQ(slice(img, record, 3), (Bytes{c.rows, c.bandFigure, 1})) << c.rows;
        // Every band is white: one chunk, B + 1 pointers per plane, then GAME_INIT.
        EXPECT_EQ(position(pointer(img, HEADER_GAME_INIT)), record + 3 + 4 * (c.bands + 1)) << c.rows;
        // For 9 rows there are 2 * (2 + 1) = 6 pointers, and all must equal the first, because
        // equal bands share one stored chunk.
        unsigned chunk = pointer(img, record + 3);
        for (std::size_t i = 0; i < 2 * (c.bands + 1); i++)
            EXPECT_EQ(pointer(img, record + 3 + 2 * i), chunk);
    }
}

// Usage asked for with --help goes to standard output with status 0. Without an argument it is an
// error, on standard error with status 1.
TEST(Build, MessagesAndExitStatus)
{
    RunResult r = runCommand(shellQuote(GAMEPACK_EXE));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage"), std::string::npos);
    r = runCommand(shellQuote(GAMEPACK_EXE) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage"), std::string::npos);
    r = runCommand(shellQuote(GAMEPACK_EXE) + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("gamepack ", 0), 0u);

    // A script that cannot be opened leaves the old log alone.
    std::string dir = makeTempDir();
    writeFile(dir + "/gone.log", "old log\n");
    r = gamepack(dir, "gone.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutPlaces(r.err), "CANNOT OPEN (gone.txt)\n");
    EXPECT_EQ(readFile(dir + "/gone.log"), "old log\n");

    // 4095 characters are accepted, 4096 are too many.
    std::string script = "0,0,0,,0,,\n" + scriptRecord(0, "face.pgm", "", "pic.pgm") + "face.pgm,;";
    // The x's all follow the semicolon after the final record, so the two builds differ only in
    // length. The script itself must stay shorter than 4095 characters, or the unsigned
    // subtraction wraps.
    Build ok = build(script + std::string(4095 - script.size(), 'x'), pictures);
    EXPECT_EQ(ok.run.status, 0) << ok.run.err;
    Build big = build(script + std::string(4096 - script.size(), 'x'), pictures);
    EXPECT_EQ(big.run.status, 1);
    EXPECT_EQ(withoutPlaces(big.run.err), "TOO LARGE (game.txt)\n");
    // Unlike the refusals checked by expectRefused, a script that is too large leaves no log at
    // all.
    EXPECT_FALSE(fileExists(big.dir + "/game.log"));
}

// The program runs one folder above the script, so the pictures are found beside the script and
// not in the working folder. The messages still name them as the script does, without data/.
TEST(Build, MissingFaceIsReportedByItsNameAndLeavesEarlierOutput)
{
    std::string dir = makeTempDir();
    ASSERT_EQ(runCommand("mkdir " + shellQuote(dir + "/data")).status, 0);
    pictures(dir + "/data");
    writeFile(dir + "/data/game.txt",
              "0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n");
    RunResult first = gamepack(dir, "data/game.txt");
    ASSERT_EQ(first.status, 0) << first.err;
    // The outputs of the good build are kept here to show that a failed one replaces the log but
    // leaves the listing and the HEX file as they were.
    std::string listing = readFile(dir + "/data/game_n.txt"), hex = readFile(dir + "/data/game.ihx");
    EXPECT_FALSE(hex.empty());
    EXPECT_EQ(readFile(dir + "/data/game.log"), reportPart(first.err));

    writeFile(dir + "/data/game.txt",
              "0,0,0,,0,A\n" + scriptRecord(0, "face1.pgm", "A", "pic.pgm") + "face.pgm,A\n");
    RunResult second = gamepack(dir, "data/game.txt");
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(withoutPlaces(second.err), "CANNOT OPEN (face1.pgm)\n");
    EXPECT_EQ(readFile(dir + "/data/game.log"), "CANNOT OPEN (face1.pgm)\n");
    EXPECT_EQ(readFile(dir + "/data/game_n.txt"), listing);
    EXPECT_EQ(readFile(dir + "/data/game.ihx"), hex);

    // A script that ends before its final record: the empty face name.
    writeFile(dir + "/data/game.txt", "0,0,0,,0,A\n0");
    RunResult early = gamepack(dir, "data/game.txt");
    EXPECT_EQ(early.status, 1);
    EXPECT_EQ(withoutPlaces(early.err), "CANNOT OPEN ()\n");
}

TEST(Build, EveryOutputLandsBesideItsScript)
{
    std::string dir = makeTempDir();
    ASSERT_EQ(runCommand("mkdir " + shellQuote(dir + "/rel.2")).status, 0);
    pictures(dir + "/rel.2");
    // The script has no suffix but its folder's name has a dot. Cutting the path at its last dot
    // would turn rel.2/run into rel and write rel.log outside the folder, which is what the check
    // for that file rules out.
    writeFile(dir + "/rel.2/run",
              "0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n");
    RunResult r = gamepack(dir, "rel.2/run");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fileExists(dir + "/rel.2/run_n.txt"));
    EXPECT_TRUE(fileExists(dir + "/rel.2/run.ihx"));
    EXPECT_TRUE(fileExists(dir + "/rel.2/run.log"));
    EXPECT_FALSE(fileExists(dir + "/rel.log"));
    EXPECT_NE(r.err.find("\nrel.2/run.ihx:127E-"), std::string::npos) << r.err;
}

// The log is one of the build's outputs: when it cannot be written the
// build fails and puts none of its HEX files in place.
TEST(Build, ALogThatCannotBeWrittenFailsTheBuild)
{
    Build b = build("0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n",
                    [](const std::string &dir) {
                        pictures(dir);
                        // A folder that cannot be deleted stands where the log goes.
                        ASSERT_EQ(runCommand("mkdir " + shellQuote(dir + "/game.log")).status, 0);
                        // The file inside keeps the folder from being removed as an empty one
                        // could be. That it is still there afterwards shows that the build did not
                        // clear the folder away.
                        writeFile(dir + "/game.log/keep", "x");
                    });
    EXPECT_EQ(b.run.status, 1);
    EXPECT_EQ(withoutPlaces(b.run.err), "CANNOT WRITE (game.log)\n");
    EXPECT_FALSE(fileExists(b.dir + "/game.ihx"));
    EXPECT_FALSE(fileExists(b.dir + "/game_n.txt"));
    EXPECT_EQ(readFile(b.dir + "/game.log/keep"), "x");
}

TEST(Build, AFullDiskIsAFailure)
{
    Build b = build("0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n",
                    [](const std::string &dir) {
                        pictures(dir);
                        ASSERT_EQ(symlink("/dev/full", (dir + "/game.ihx").c_str()), 0);
                    });
    EXPECT_EQ(b.run.status, 1);
    EXPECT_EQ(b.run.err,
              "game.txt: error: cannot write the HEX file 'game.ihx': it is no regular file, or may "
              "not be written\nCANNOT WRITE (game.ihx)\n");
    EXPECT_EQ(readFile(b.dir + "/game.log"), "CANNOT WRITE (game.ihx)\n");
}

// Every refusal: one message, also in the log, status 1 and no HEX file.
// Standard error adds where and why in front of it.
void expectRefused(const Build &b, const std::string &message)
{
    EXPECT_EQ(b.run.status, 1);
    EXPECT_EQ(withoutPlaces(b.run.err), message);
    // The text with places removed must equal the message, and the raw text must end in it, so
    // details may stand only in front.
    EXPECT_TRUE(endsWith(b.run.err, message)) << b.run.err;
    EXPECT_EQ(readFile(b.dir + "/game.log"), message);
    EXPECT_FALSE(fileExists(b.dir + "/game.ihx"));
    EXPECT_FALSE(fileExists(b.dir + "/game_n.txt"));
}

// Graphics 144 by 248 whose every band and plane is a different small chunk:
// column 0 holds one byte, the other columns another, so both planes of
// each band are chosen freely through the four gray levels.
void distinctBands(const std::string &path, int &next)
{
    int first = next;
    // One graphic uses 62 numbers: 31 bands of 8 rows, each with 2 planes. The caller's counter
    // moves on, so the next graphic continues with fresh numbers and no chunk repeats between
    // files.
    next += 2 * 31;
    writePgm(path, 144, 248, [first](int x, int y) {
        int band = y / 8, k = y % 8;
        auto column = [&](int plane) {
            // The number is split over the columns so that each gives a different pair of bytes.
            // For 300, column 0 holds 300 & 0xFF = 44 and every other column (300 >> 8) + 1 = 2.
            int n = first + 2 * band + plane;
            return x == 0 ? n & 0xFF : (n >> 8) + 1;
        };
        // Bit k of a column's byte belongs to row k of the band, the lowest bit at the top. Plane
        // 0 alone gives DARK, plane 1 alone LIGHT, both BLACK and neither WHITE.
        bool p0 = (column(0) >> k) & 1, p1 = (column(1) >> k) & 1;
        return p0 ? (p1 ? BLACK : DARK) : (p1 ? LIGHT : WHITE);
    });
}

using Pictures = std::function<void(const std::string &)>;

// A white face of the given width (8 rows) and a graphic the given setup writes.
Pictures faceAnd(int faceWidth, const Pictures &graphic)
{
    // Both values are captured by copy, since the returned function runs after faceAnd has ended.
    return [faceWidth, graphic](const std::string &dir) {
        white(dir + "/face.pgm", faceWidth, 8);
        graphic(dir + "/pic.pgm");
    };
}

Pictures whiteGraphic(int width, int height)
{
    return [width, height](const std::string &path) { white(path, width, height); };
}

// what only labels a failure. message is the whole expected text with its newline, as
// expectRefused compares it exactly.
struct Refusal {
    const char *what;
    std::string script;
    Pictures pictures;
    std::string message;
};

TEST(Build, RefusesContentBeyondTheLimits)
{
    const std::string tail = scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n";

    std::string many, more;
    for (int i = 0; i < 200; i++)
        many += kanji(i);
    for (int i = 200; i < 257; i++)
        more += kanji(i);
    const std::string ok255(255, 'a'), bad256(256, 'a');
    std::string texts = "0,0,0,,0,t0\n";
    for (int i = 1; i <= 30; i++)
        texts += scriptRecord(i, "face.pgm", "t" + std::to_string(i), "pic.pgm");

    // 16 graphics hold 992 chunks; the 17th overflows the table of 1023.
    std::string chunks = "0,0,0,,0,A\n";
    for (int k = 0; k < 16; k++)
        chunks += scriptRecord(k + 1, "face.pgm", "A", "g" + std::to_string(k) + ".pgm");
    chunks += scriptRecord(0, "face.pgm", "A", "g16.pgm") + "face.pgm,A\n";
    auto distinct = [](const std::string &dir) {
        white(dir + "/face.pgm", 6, 8);
        int next = 0;
        for (int k = 0; k <= 16; k++)
            distinctBands(dir + "/g" + std::to_string(k) + ".pgm", next);
    };

    // Each noisy graphic needs some 9 KB: the fourth does not fit.
    std::string full = "0,0,0,,0,A\n" + scriptRecord(1, "face.pgm", "A", "n0.pgm") +
                       scriptRecord(2, "face.pgm", "A", "n1.pgm") +
                       scriptRecord(3, "face.pgm", "A", "n2.pgm") +
                       scriptRecord(0, "face.pgm", "A", "n3.pgm") + "face.pgm,A\n";
    auto noisy = [](const std::string &dir) {
        white(dir + "/face.pgm", 6, 8);
        std::mt19937 noise(1);
        for (int k = 0; k < 4; k++)
            writePgm(dir + "/n" + std::to_string(k) + ".pgm", 144, 248,
                     [&](int, int) { return static_cast<int>(noise() & 0xFF); });
    };

    const Refusal refusals[] = {
        {"257 distinct characters",
         "0,0,0,,0," + many + "\n" + scriptRecord(0, "face.pgm", more, "pic.pgm") + "face.pgm,A\n", pictures,
         "TOO MANY CHARACTERS (" + more + ")\n"},
        {"a text of 256 characters", "0,0,0,,0," + bad256 + "\n" + tail, pictures,
         "TOO LONG (" + bad256 + ")\n"},
        {"32 texts", texts + tail, pictures, "TOO MANY TEXTS (A)\n"},
        {"a face of 128 groups", "0,0,0,,0,A\n" + tail, faceAnd(6 * 128, whiteGraphic(144, 8)),
         "BAD SIZE (face.pgm)\n"},
        {"a graphic too tall once scaled", "0,0,0,,0,A\n" + tail, faceAnd(6, whiteGraphic(100, 200)),
         "BAD SIZE (pic.pgm)\n"},
        {"a graphic too wide to be scaled", "0,0,0,,0,A\n" + tail, faceAnd(6, whiteGraphic(1000, 5)),
         "BAD SIZE (pic.pgm)\n"},
        {"a graphic without pixels", "0,0,0,,0,A\n" + tail,
         faceAnd(6, [](const std::string &path) { writeFile(path, "P5\n144 8\n255\n"); }),
         "CANNOT OPEN (pic.pgm)\n"},
        {"1024 distinct chunks", chunks, distinct, "TOO MANY CHUNKS (g16.pgm)\n"},
        {"an image beyond its capacity", full, noisy, "IMAGE TOO LARGE (n3.pgm)\n"},
        {"a face whose pattern passes all the layout measures", "0,0,0,,0,A\n" + tail,
         [](const std::string &dir) {
             writePgm(dir + "/face.pgm", 762, 3000, [](int x, int y) { return (7 * x + 13 * y) % 256; });
             white(dir + "/pic.pgm", 144, 8);
         },
         "IMAGE TOO LARGE (face.pgm)\n"},
        {"a character without a Shift-JIS form", "0,0,0,,0,Caf\xC3\xA9\n" + tail, pictures,
         "BAD CHARACTER (Caf\xC3\xA9)\n"},
        {"a record line of 17 values", "0,0,0,,0,A\n" + tail.substr(0, tail.find(",A,A")) +
             tail.substr(tail.find(",A,A") + 2), pictures, "BAD VALUE COUNT (record 1)\n"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        Build b = build(r.script, r.pictures);
        expectRefused(b, r.message);
        // What fails a build, --check finds: the image too large and the
        // chunks too many included, which only a layout meets.
        RunResult check = runCommand("cd " + shellQuote(b.dir) + " && " + shellQuote(GAMEPACK_EXE) +
                                     " --check game.txt");
        EXPECT_EQ(check.status, 1) << check.err;
        EXPECT_EQ(check.err.find("0 errors"), std::string::npos) << check.err;
        EXPECT_EQ(check.err.find(r.message), std::string::npos) << "the log's message stays out: " << check.err;
    }

    // The longest text is taken.
    EXPECT_EQ(build("0,0,0,,0," + ok255 + "\n" + tail, pictures).run.status, 0);
}

// A noisy graphic of the given height: no chunk of it equals another.
void noisy(const std::string &path, int height, unsigned seed)
{
    std::mt19937 noise(seed);
    writePgm(path, 144, height, [&](int, int) { return static_cast<int>(noise() & 0xFF); });
}

// The figures an overflow's lines give: the bytes the image needs, how far
// over, and each largest item's kind, name and bytes.
struct Overflow {
    std::size_t needs = 0;
    std::size_t over = 0;
    std::vector<std::string> largest;  // "graphic 'g0.pgm' 9245"
    std::vector<std::size_t> bytes;
    std::vector<std::string> lines;  // every place line
};

Overflow overflowOf(const std::string &err)
{
    Overflow o;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("game.txt", 0) != 0)
            continue;
        o.lines.push_back(line);
        unsigned long long needs = 0, over = 0;
        std::size_t at = line.find("the image needs ");
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "the image needs %llu bytes, %llu more", &needs, &over) == 2) {
            o.needs = needs;
            o.over = over;
        }
        at = line.find("largest item ");
        if (at != std::string::npos) {
            std::size_t kind = line.find(": the ", at) + 6, comma = line.rfind(", ");
            unsigned long long n = 0;
            EXPECT_EQ(std::sscanf(line.c_str() + comma, ", %llu bytes", &n), 1) << line;
            o.largest.push_back(line.substr(kind, comma - kind));
            o.bytes.push_back(n);
        }
    }
    return o;
}

// The sizes of the report's items and sections, summed with the header and
// the index: the bytes of the whole image.
std::size_t reportTotal(const std::string &report)
{
    const std::string sized[] = {"* TEXT *", "* FONT *", "* FACE *", "* GRAPHIC *", "* GAME_INIT *", "* GAME *"};
    std::size_t total = INDEX_START;
    std::string section;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        unsigned address = 0, size = 0;
        if (line.rfind("* ", 0) == 0)
            section = line;
        else if (section == "* INDEX *" && !line.empty())
            total += POINTER_SIZE;
        else if (std::find(std::begin(sized), std::end(sized), section) != std::end(sized) &&
                 std::sscanf(line.c_str(), "\t%x\t%u", &address, &size) == 2)
            total += size;
    }
    return total;
}

// An image past the capacity is laid out whole: the build and --check give
// the same bytes, excess and largest items, and these agree with the build
// that fits once the largest item is gone.
TEST(Build, AnOverflowSaysWhatToCut)
{
    const int heights[] = {120, 248, 64, 200, 232, 96};
    auto pictures = [&](const std::string &dir) {
        white(dir + "/face.pgm", 6, 8);
        for (std::size_t k = 0; k < std::size(heights); k++)
            noisy(dir + "/g" + std::to_string(k) + ".pgm", heights[k], static_cast<unsigned>(k + 1));
        // A flat gray between two shades: its bands are shared, unless dithered.
        writeFlatPgm(dir + "/g2.pgm", 144, heights[2], 120);
    };
    auto script = [&](std::size_t without) {
        std::string s = "0,0,0,,0,Title\n";
        for (std::size_t k = 0; k < std::size(heights); k++) {
            std::size_t g = k == without ? (k + 1) % std::size(heights) : k;
            s += scriptRecord(k + 1 < std::size(heights) ? static_cast<int>(k + 1) : 0, "face.pgm",
                              "T" + std::to_string(k), "g" + std::to_string(g) + ".pgm");
        }
        return s + "face.pgm,End\n";
    };
    const std::size_t none = std::size(heights);
    Build over = build(script(none), pictures);
    ASSERT_EQ(over.run.status, 1) << over.run.err;
    EXPECT_TRUE(endsWith(over.run.err, "IMAGE TOO LARGE (g5.pgm)\n")) << over.run.err;
    EXPECT_EQ(readFile(over.dir + "/game.log"), "IMAGE TOO LARGE (g5.pgm)\n");
    Overflow figures = overflowOf(over.run.err);
    EXPECT_EQ(figures.needs, figures.over + BIN_SIZE) << over.run.err;
    ASSERT_EQ(figures.largest.size(), 5u) << over.run.err;
    const std::vector<std::string> order = {"graphic 'g1.pgm'", "graphic 'g4.pgm'", "graphic 'g3.pgm'",
                                            "graphic 'g0.pgm'", "graphic 'g5.pgm'"};
    EXPECT_EQ(figures.largest, order);
    EXPECT_TRUE(std::is_sorted(figures.bytes.rbegin(), figures.bytes.rend()));
    EXPECT_NE(over.run.err.find("(sharing chunks saved 0)"), std::string::npos) << over.run.err;

    // --check lays the image out: the same lines, and the count.
    RunResult checked = runCommand("cd " + shellQuote(over.dir) + " && " + shellQuote(GAMEPACK_EXE) +
                                   " --check game.txt");
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(overflowOf(checked.err).lines, figures.lines) << checked.err;
    EXPECT_TRUE(endsWith(checked.err, "\n1 error, 0 warnings\n")) << checked.err;

    // A warning that -Werror turns into an error leaves the rest sound: the
    // check lays the image out all the same and finds the overflow too.
    std::string warned = script(none);
    warned.replace(0, 6, "0,0,x,");
    Build strict = build(warned, pictures);
    RunResult strictCheck = runCommand("cd " + shellQuote(strict.dir) + " && " + shellQuote(GAMEPACK_EXE) +
                                       " --check -Werror game.txt");
    EXPECT_EQ(strictCheck.status, 1);
    EXPECT_NE(strictCheck.err.find("game.txt:1:5: error: "), std::string::npos) << strictCheck.err;
    EXPECT_EQ(overflowOf(strictCheck.err).needs, figures.needs) << strictCheck.err;
    EXPECT_TRUE(endsWith(strictCheck.err, "\n2 errors, 0 warnings\n")) << strictCheck.err;

    // Without the largest graphic the build fits: its report's items sum to
    // the image, which is the overflow's less that graphic and its index entry.
    Build fit = build(script(1), pictures);
    ASSERT_EQ(fit.run.status, 0) << fit.run.err;
    std::size_t used = reportTotal(readFile(fit.dir + "/game.log"));
    EXPECT_NE(fit.run.err.find("gamepack: " + std::to_string(used) + " of 32768 bytes used"), std::string::npos)
        << fit.run.err;
    EXPECT_EQ(figures.needs, used + figures.bytes[0] + POINTER_SIZE);
    RunResult fitCheck = runCommand("cd " + shellQuote(fit.dir) + " && " + shellQuote(GAMEPACK_EXE) +
                                    " --check game.txt");
    EXPECT_EQ(fitCheck.status, 0) << fitCheck.err;
    EXPECT_EQ(fitCheck.err, "0 errors, 0 warnings\n");

    // Dithered, each figure is the dithered image's, and a note tells what
    // dithering costs against the plain build's figure.
    RunResult dithered = runCommand("cd " + shellQuote(over.dir) + " && " + shellQuote(GAMEPACK_EXE) +
                                    " --dither diffusion game.txt");
    Overflow d = overflowOf(dithered.err);
    ASSERT_EQ(dithered.status, 1);
    std::size_t at = dithered.err.find("note: --dither costs this build ");
    ASSERT_GT(d.needs, figures.needs) << "the flat gray graphic shares fewer chunks dithered";
    {
        ASSERT_NE(at, std::string::npos) << dithered.err;
        unsigned long long cost = 0, plain = 0;
        ASSERT_EQ(std::sscanf(dithered.err.c_str() + at, "note: --dither costs this build %llu byte%*[s]: "
                                                         "without it the image needs %llu",
                              &cost, &plain),
                  2)
            << dithered.err;
        EXPECT_EQ(plain, figures.needs);
        EXPECT_EQ(cost, d.needs - figures.needs);
    }
    // A graphic that repeats another's picture adds only its record: sharing
    // saved it all its chunks, the bytes the other takes beyond its record.
    std::string shared = "0,0,0,,0,A\n";
    for (int k = 0; k < 5; k++)
        shared += scriptRecord(k < 4 ? k + 1 : 0, "face.pgm", "A", "s" + std::to_string(k) + ".pgm");
    Build copy = build(shared + "face.pgm,A\n", [](const std::string &dir) {
        white(dir + "/face.pgm", 6, 8);
        for (int k = 0; k < 4; k++)
            noisy(dir + "/s" + std::to_string(k) + ".pgm", 248, static_cast<unsigned>(10 + k));
        writeFile(dir + "/s4.pgm", readFile(dir + "/s0.pgm"));
    });
    Overflow c = overflowOf(copy.run.err);
    ASSERT_EQ(c.largest.size(), 5u) << copy.run.err;
    EXPECT_EQ(c.largest[4], "graphic 's4.pgm'") << copy.run.err;
    const std::size_t record = 3 + 2 * POINTER_SIZE * (31 + 1);
    EXPECT_EQ(c.bytes[4], record);
    auto first = static_cast<std::size_t>(std::find(c.largest.begin(), c.largest.end(), "graphic 's0.pgm'") -
                                          c.largest.begin());
    ASSERT_LT(first, 4u) << copy.run.err;
    EXPECT_NE(copy.run.err.find("'s4.pgm', " + std::to_string(record) + " bytes (sharing chunks saved " +
                                std::to_string(c.bytes[first] - record) + ")\n"),
              std::string::npos)
        << copy.run.err;

    // Where dithering costs nothing, no note says it does.
    Build plain = build(script(none), pictures);
    RunResult noDither = runCommand("cd " + shellQuote(plain.dir) + " && " + shellQuote(GAMEPACK_EXE) +
                                    " --dither none game.txt");
    EXPECT_EQ(noDither.err.find("--dither costs"), std::string::npos) << noDither.err;
}

// No output is ever written into a picture the script names, the log
// included, however early the build stops: the names behind the point where
// reading stopped are known too. game.log is made a symbolic or a hard link
// to a picture named before or after the place where each early failure
// stops the build; the picture keeps its bytes in every case.
TEST(Build, AFailedBuildNeverWritesItsLogIntoAPicture)
{
    const std::string face = "face.pgm", pic = "pic.pgm", victim = "victim.pgm";
    auto records = [&](int count) {
        std::string r;
        for (int n = 1; n < count; n++)
            r += scriptRecord(n, face, "T", pic);
        return r + scriptRecord(0, face, "T", pic);
    };
    struct Failure {
        const char *what;
        std::string head;     // the head's text
        std::string records;  // the records
        std::string message;
    };
    const std::vector<Failure> failures = {
        {"a missing face in record 1", "T", scriptRecord(0, "missing.pgm", "T", pic),
         "CANNOT OPEN (missing.pgm)\n"},
        {"a bad character in the head", "\xC3\xA9", records(1), "BAD CHARACTER (\xC3\xA9)\n"},
        {"too many records", "T", records(MAX_RECORDS + 1), "TOO MANY RECORDS (game.txt)\n"},
    };
    for (const Failure &f : failures) {
        for (bool before : {true, false}) {
            for (bool symbolic : {true, false}) {
                std::string name = std::string(f.what) + (before ? ", named before" : ", named after") +
                                   (symbolic ? ", symbolic link" : ", hard link");
                // Named in the head ahead of anything that fails, or as the end's face, the last value.
                std::string script = (before ? "0,0,0," + victim + ",1," : std::string("0,0,0,,0,")) +
                                     f.head + "\n" + f.records + (before ? face : victim) + ",T\n";
                Build b = build(script, [&](const std::string &dir) {
                    pictures(dir);
                    writeFlatPgm(dir + "/" + pic, 144, 8, WHITE);
                    writeFlatPgm(dir + "/" + victim, 12, 8, BLACK);
                    std::string target = dir + "/" + victim, log = dir + "/game.log";
                    ASSERT_EQ(0, symbolic ? symlink(victim.c_str(), log.c_str())
                                          : link(target.c_str(), log.c_str()));
                });
                EXPECT_EQ(b.run.status, 1) << name;
                EXPECT_TRUE(endsWith(b.run.err, f.message)) << name << ":\n" << b.run.err;
                std::string expected = makeTempDir() + "/" + victim;
                writeFlatPgm(expected, 12, 8, BLACK);
                EXPECT_EQ(readFile(b.dir + "/" + victim), readFile(expected)) << name;
            }
        }
    }
}

// A comma slip moves a picture's name into a text slot; the author still
// means the file, so a failed build's log is never written into it.
TEST(Build, AFailedBuildNeverWritesItsLogIntoAPictureASlipMovedIntoAText)
{
    const std::string victim = "victim.pgm";
    std::string shortRecord = scriptRecord(1, "face.pgm", "T", victim);
    shortRecord.erase(shortRecord.find(",T,"), 2);  // text0 left out
    std::string tail = scriptRecord(0, "face.pgm", "T", "pic.pgm") + "face.pgm,T\n";
    std::string usual = "0,0,0,pic.pgm,0,T\n" + shortRecord + tail;
    std::string oneValuePerLine = usual;
    for (char &c : oneValuePerLine) {
        if (c == ',')
            c = '\n';
    }
    struct Case {
        const char *what;
        std::string script;
    };
    const std::vector<Case> cases = {
        {"a line a value short", usual},
        {"a value short, one value per line", oneValuePerLine},
    };
    for (const Case &c : cases) {
        for (bool symbolic : {true, false}) {
            std::string name = std::string(c.what) + (symbolic ? ", symbolic link" : ", hard link");
            Build b = build(c.script, [&](const std::string &dir) {
                pictures(dir);
                writeFlatPgm(dir + "/" + victim, 144, 8, BLACK);
                std::string target = dir + "/" + victim, log = dir + "/game.log";
                ASSERT_EQ(0, symbolic ? symlink(victim.c_str(), log.c_str()) : link(target.c_str(), log.c_str()));
            });
            EXPECT_EQ(b.run.status, 1) << name << ":\n" << b.run.err;
            std::string expected = makeTempDir() + "/" + victim;
            writeFlatPgm(expected, 144, 8, BLACK);
            EXPECT_TRUE(readFile(b.dir + "/" + victim) == readFile(expected)) << name << ":\n" << b.run.err;
        }
    }
}

}  // namespace
