// gameview over real builds: what the builder wrote reads back as its
// sources, the pictures it writes build the same image again, and the
// program's options, files and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "encode/fontmisaki.h"
#include "imglib.h"
#include "testutil.h"
#include "view/view.h"
#include "view_fixtures.h"

namespace {

// Seeds run from 1 to 40 in the first test and from 100 to 111 in the rebuild test, so the two
// draw from separate seed ranges. Raising this count above 99 would make them overlap.
constexpr int ROUND_TRIPS = 40;
constexpr int REBUILDS = 12;

// The shell enters dir before the build, so script and picture names can be relative to it, and
// the test process keeps its own working directory. The image lands beside the script under the
// script's base name: again.txt gives again.ihx.
RunResult gamepack(const std::string &dir, const std::string &script)
{
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " " + shellQuote(script));
}

// args goes into the command line as it is, so that one string can carry several options. Callers
// must pass each path through shellQuote themselves.
RunResult gameview(const std::string &args) { return runCommand(shellQuote(GAMEVIEW_EXE) + " " + args); }

// The built-in glyph of a JIS code, rows 0 to 6 as the font section keeps them.
Glyph builtInGlyph(uint16_t jis)
{
    Glyph g{};
    int row = jis >> 8, cell = jis & 0xFF;
    // Both bytes of the code must lie in 21 to 7E hex, the 94 by 94 grid. Any other code gets the
    // zero-filled glyph, which keeps the table lookup below within the grid.
    if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E)
        return g;
    // Each glyph takes seven bytes, row by row through the grid. Code 2522 hex is row 4, cell 1,
    // counted from 0, so its glyph starts at (4 * 94 + 1) * 7 = 2639.
    std::size_t at = static_cast<std::size_t>(((row - 0x21) * 94 + (cell - 0x21)) * 7);
    for (std::size_t c = 0; c < 7; c++)
        g[c] = static_cast<unsigned char>(fontMisaki[at + c] & 0x7F);
    return g;
}

// The four-level picture of an image file as the builder loads it, at the
// given width (0 keeps the file's), read at (x, y) with the edges repeated.
struct Source {
    // The struct owns these pixels from the constructor to the destructor. The tests keep each
    // Source as a local inside the loop, so one picture is released before the next is loaded.
    IMG img = imgNull;
    Source(const std::string &path, int width)
    {
        // This is a setting of the library, not of one image. It is cleared before the load so
        // that a failure comes back as a result the test can report with the path. The check is an
        // EXPECT because an ASSERT cannot return from a constructor.
        imgParam.exit_on_error = 0;
        EXPECT_TRUE(imgLoadConv(&img, path.c_str(), IMG_GRAY, width, 0)) << path;
    }
    ~Source() { imgFree(&img); }
    int level(int x, int y) const
    {
        // Clamping to the last column and row repeats the edge where the built picture is larger
        // than its source. With a source 46 wide and a picture 48 wide, x = 46 and x = 47 both
        // read column 45. Coordinates must not be negative.
        return quantize(pointg(img, std::min(x, img.width - 1), std::min(y, img.height - 1)));
    }
};

ImageView view(const std::string &hexPath)
{
    ImageView v;
    std::string message;
    // The file must be read first, since checkImage works on the same v. A function that returns a
    // value cannot use ASSERT, so after a failure the caller still gets v and has to check the
    // counts before indexing with them.
    EXPECT_TRUE(readImageFile(hexPath.c_str(), v, message)) << message;
    EXPECT_TRUE(checkImage(v, message)) << message;
    return v;
}

TEST(GameView, RandomBuildsReadBackAsTheirSources)
{
    for (unsigned seed = 1; seed <= ROUND_TRIPS; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string dir = makeTempDir();
        Plan plan = makeRandomPlan(seed, dir);
        writeFile(dir + "/game.txt", planScript(plan));
        RunResult built = gamepack(dir, "game.txt");
        ASSERT_EQ(built.status, 0) << built.err;
        ImageView v = view(dir + "/game.ihx");
        // These four counts are ASSERTs because the loops below run to the image's counts while
        // indexing the plan's lists. A larger count in the image would read past the end of a
        // list.
        ASSERT_EQ(v.texts, static_cast<int>(plan.texts.size()));
        ASSERT_EQ(v.faces, static_cast<int>(plan.faceFiles.size()));
        ASSERT_EQ(v.graphics, static_cast<int>(plan.graphicFiles.size()));
        ASSERT_EQ(v.records, static_cast<int>(plan.records.size()));

        for (int i = 0; i < v.texts; i++) {
            const auto &chars = plan.texts[static_cast<std::size_t>(i)];
            ASSERT_EQ(v.text[static_cast<std::size_t>(i)].glyphs, static_cast<int>(chars.size()))
                << "text " << i;
            // A text is a run of indices into the image's own glyph table, and the same index
            // finds the glyph's recovered JIS code in glyphJis. That code is compared by its
            // drawing, so a different code that looks the same is accepted.
            const unsigned char *glyphs = textGlyphs(v, i);
            for (std::size_t j = 0; j < chars.size(); j++) {
                EXPECT_EQ(v.glyph[glyphs[j]], builtInGlyph(chars[j].jis))
                    << "text " << i << " character " << j;
                // The recovered character draws the same glyph.
                EXPECT_EQ(builtInGlyph(v.glyphJis[glyphs[j]]), builtInGlyph(chars[j].jis));
            }
        }

        for (int j = 0; j < v.faces; j++) {
            Source src(dir + "/" + plan.faceFiles[static_cast<std::size_t>(j)], 0);
            const LevelPicture &pic = v.face[static_cast<std::size_t>(j)].picture;
            // A face is padded to whole cells of 6 by 8 pixels: a 46x30 source becomes 48x32. The
            // padded pixels are compared too, through the repeated edges of level().
            ASSERT_EQ(pic.width, (src.img.width + 5) / 6 * 6) << "face " << j;
            ASSERT_EQ(pic.height, (src.img.height + 7) / 8 * 8) << "face " << j;
            // Wrong pixels are counted and checked once, so that a bad picture gives one failure
            // with a total instead of one for each pixel.
            int wrong = 0;
            for (int y = 0; y < pic.height; y++) {
                for (int x = 0; x < pic.width; x++)
                    wrong += pic.levels[static_cast<std::size_t>(y * pic.width + x)] != src.level(x, y);
            }
            EXPECT_EQ(wrong, 0) << "face " << j;
        }

        for (int k = 0; k < v.graphics; k++) {
            // Graphics have a fixed width of 144, so the source is loaded at that width and its
            // resulting height is the one expected. Unlike a face's, this height is not rounded up
            // to whole cells.
            Source src(dir + "/" + plan.graphicFiles[static_cast<std::size_t>(k)], 144);
            const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
            ASSERT_EQ(g.picture.width, 144) << "graphic " << k;
            ASSERT_EQ(g.picture.height, src.img.height) << "graphic " << k;
            // Only the low byte of the parameter is expected back: a planned 260 reads as 4.
            EXPECT_EQ(g.record.param, plan.graphicParam[static_cast<std::size_t>(k)] & 0xFF)
                << "graphic " << k;
            int wrong = 0;
            for (int y = 0; y < g.picture.height; y++) {
                for (int x = 0; x < 144; x++)
                    wrong += g.picture.levels[static_cast<std::size_t>(y * 144 + x)] != src.level(x, y);
            }
            EXPECT_EQ(wrong, 0) << "graphic " << k;
        }

        // Every record's items resolve to the plan's.
        int t = v.texts, f = v.faces;
        // A record names its items in one numbering: texts first, then faces, then graphics. With
        // 11 texts and 3 faces, face 0 is item 11 and graphic 2 is item 11 + 3 + 2 = 16. Text
        // numbers therefore need no offset.
        for (int r = 0; r < v.records; r++) {
            const PlannedRecord &want = plan.records[static_cast<std::size_t>(r)];
            const unsigned char *rec = gameRecord(v, r);
            EXPECT_EQ(rec[0], want.number & 0xFF);
            for (std::size_t n = 0; n < RECORD_FACE_AT.size(); n++)
                EXPECT_EQ(rec[RECORD_FACE_AT[n]], t + want.faces[n]);
            for (std::size_t n = 0; n < RECORD_TEXT_AT.size(); n++)
                EXPECT_EQ(rec[RECORD_TEXT_AT[n]], want.texts[n]);
            EXPECT_EQ(rec[RECORD_GRAPHIC_AT], t + f + want.graphic);
        }
    }
}

TEST(GameView, PicturesAtScaleOneBuildTheSameImage)
{
    for (unsigned seed = 100; seed < 100 + REBUILDS; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string dir = makeTempDir();
        Plan plan = makeRandomPlan(seed, dir);
        writeFile(dir + "/game.txt", planScript(plan));
        ASSERT_EQ(gamepack(dir, "game.txt").status, 0);
        // Scale 1 writes one pixel for each pixel of the item. An enlarged picture would have
        // another size and could not stand in for the source.
        RunResult viewed =
            gameview("--scale 1 " + shellQuote(dir + "/game.ihx") + " " + shellQuote(dir + "/seen"));
        ASSERT_EQ(viewed.status, 0) << viewed.err;

        // The same plan is written again with the viewer's pictures in place of the face and
        // graphic files. The names must match the viewer's two-digit numbering, 7 as 07 and 12 as
        // 12, and are relative because the build runs inside dir.
        std::string again = planScript(
            plan,
            [](int j) { return "seen/face_" + std::string(j < 10 ? "0" : "") + std::to_string(j) + ".png"; },
            [](int k) {
                return "seen/graphic_" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".png";
            });
        writeFile(dir + "/again.txt", again);
        RunResult rebuilt = gamepack(dir, "again.txt");
        ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
        // The two hex files are compared byte for byte, so a change in layout or in the order of
        // items fails as well as a changed pixel.
        EXPECT_EQ(readFile(dir + "/again.ihx"), readFile(dir + "/game.ihx"));
    }
}

// The shipped example, built into a fresh folder.
std::string buildExample()
{
    // Every call builds in a folder of its own, so the extra and damaged files one test writes
    // there cannot reach another test.
    std::string dir = makeTempDir();
    copyExample(dir);
    EXPECT_EQ(gamepack(dir, "game.txt").status, 0);
    return dir;
}

std::vector<std::string> filesIn(const std::string &dir)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that is missing gives an empty list instead of an exception,
    // and the comparison in the test then reports it. Directory order is unspecified, hence the
    // sort.
    for (const auto &entry : std::filesystem::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GameView, WritesEveryPictureAndThePageIntoTheDefaultFolder)
{
    std::string dir = buildExample();
    // Without a second argument the pictures go to game_view beside the image, not into the
    // current directory.
    RunResult r = gameview(shellQuote(dir + "/game.ihx"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> want{"face_00.png",    "face_01.png",    "face_02.png", "graphic_00.png",
                                  "graphic_01.png", "graphic_02.png", "index.html",  "sheet.png"};
    for (int i = 0; i <= 10; i++)
        want.push_back("text_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(filesIn(dir + "/game_view"), want);

    // Every picture is a PNG file.
    for (const std::string &name : want) {
        if (name != "index.html") {
            EXPECT_EQ(readFile(dir + "/game_view/" + name).substr(0, 8), "\x89PNG\r\n\x1A\n") << name;
        }
    }

    // Each picture is its item's size times the scale.
    IMG img = imgNull;
    imgParam.exit_on_error = 0;
    ASSERT_TRUE(imgLoad(&img, (dir + "/game_view/face_00.png").c_str()));
    // No scale was given, so these sizes also pin the default of 3: the 48x32 face becomes 144x96.
    EXPECT_EQ(img.width, 48 * 3);
    EXPECT_EQ(img.height, 32 * 3);
    imgFree(&img);
    ASSERT_TRUE(imgLoad(&img, (dir + "/game_view/text_00.png").c_str()));
    EXPECT_EQ(img.width, 7 * 8 * 3);  // seven characters in 8x8 cells
    EXPECT_EQ(img.height, 8 * 3);
    imgFree(&img);
}

// The contact sheet frames every tile in a colour, so that a white edge
// shows; everything else on it is drawn in the device's four grays.
TEST(GameView, TheSheetFramesEachTileInAColour)
{
    std::string dir = buildExample();
    // Scale 1 keeps the frames one pixel wide, which the pixel count below relies on.
    ASSERT_EQ(gameview("--scale 1 " + shellQuote(dir + "/game.ihx")).status, 0);
    IMG sheet = imgNull;
    imgParam.exit_on_error = 0;
    ASSERT_TRUE(imgLoad(&sheet, (dir + "/game_view/sheet.png").c_str()));
    int framed = 0, other = 0;
    for (int y = 0; y < sheet.height; y++) {
        for (int x = 0; x < sheet.width; x++) {
            pix c = pointc(sheet, x, y);
            unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            bool gray = r == g && g == b && (r == 0 || r == 85 || r == 170 || r == 255);
            // A pixel outside the four grays counts as frame when its red is more than twice its
            // green. Any other one, even a gray such as 100, 100, 100, goes to other, which must
            // stay at zero.
            if (!gray && r > 2 * g)
                framed++;
            else if (!gray)
                other++;
        }
    }
    imgFree(&sheet);
    EXPECT_EQ(other, 0);
    // At scale 1 a frame is one pixel around each of the 17 pictures, the
    // smallest of them, an empty text, 8 by 8.
    EXPECT_GE(framed, 17 * 4 * 9);

    // The pictures themselves stay gray, for they build the same item again.
    ASSERT_TRUE(imgLoad(&sheet, (dir + "/game_view/face_00.png").c_str()));
    EXPECT_EQ(sheet.type, IMG_GRAY);
    imgFree(&sheet);
}

TEST(GameView, ListsTheImageWithItsItemsResolved)
{
    std::string dir = buildExample();
    RunResult r = gameview("--check " + shellQuote(dir + "/game.ihx"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Each entry is searched for by itself, so the order of the lines is not checked. Addresses
    // are hexadecimal and sizes decimal: the glyphs at 1313 take 434 bytes and end at 14C5, where
    // face 0 begins.
    for (const char *line : {
             "\t1280\t1313\tFONT\n",
             "\t0\t12A8\t8\ttext 0\t0 1 2 3 4 5 "
             "6\t\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x83\x91\xE3\x83\x83"
             "\xE3\x82\xAF\xEF\xBC\x81\n",  // ゲームパック！
             "\t1313\t434\t70 glyphs\n",
             "\t11\t14C5\t388\tface 0\t48x32\n",
             "\t16\t1811\t34\tgraphic 2\t144x48\tparameter 4\t12 chunks, 1 new, 11 shared\n",
             "\t1830\t1 0 3\tgraphic 0, parameter 3\ttext 0\n",
             "\t1846\tnumber 2\tface 1\tface 0\tface 2\tface 1\ttext 5\ttext 6\ttext 7\ttext 8\ttext 4",
             "\t1868\tend\tface 1\ttext 10\n",
         })
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    EXPECT_FALSE(std::filesystem::exists(dir + "/game_view")) << "--check writes no file";
}

TEST(GameView, OptionsAndExitStatus)
{
    std::string dir = buildExample();
    std::string hex = shellQuote(dir + "/game.ihx");
    struct Case {
        std::string args;
        int status;
        std::string err;  // the start of the message on standard error
    };
    // Scales 0 and 9 lie just outside the accepted range, and the last row shows that 8 is still
    // inside it.
    const Case cases[] = {
        {"--help", 0, ""},
        {"--version", 0, ""},
        {"", 1, "usage: gameview"},
        {"--scale 0 " + hex, 1, "BAD SCALE (0)"},
        {"--scale 9 " + hex, 1, "BAD SCALE (9)"},
        {"--scale x " + hex, 1, "BAD SCALE (x)"},
        {"--scale", 1, "BAD SCALE ()"},
        {"--frobnicate " + hex, 1, "usage: gameview"},
        {hex + " a b", 1, "usage: gameview"},
        {shellQuote(dir + "/missing.ihx"), 1, "CANNOT OPEN (" + dir + "/missing.ihx)"},
        {shellQuote(dir + "/game.txt"), 1, "BAD HEX FILE (" + dir + "/game.txt)"},
        {"--scale 8 --check " + hex, 0, ""},
    };
    for (const Case &c : cases) {
        RunResult r = gameview(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // Only the start of the message is compared, so an empty err accepts any output.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.args;
        if (c.status == 1) {
            // The first newline must be the last character, which means exactly one line. For
            // empty output both sides would equal npos, so every row with status 1 needs a
            // non-empty err for the check above.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one message: " << r.err;
        }
    }
    EXPECT_EQ(gameview("--version").out, "gameview 1.0.0\n");
    // Searching backwards from position 0 can match only at the very start, so the usage line must
    // come first while the rest of the help text stays free.
    EXPECT_EQ(gameview("--help").out.rfind("usage: gameview [--scale N] [--check | --json] GAME.ihx [OUTDIR]\n", 0),
              0u);

    // An image that does not start at the load address.
    std::string moved = readFile(dir + "/game.ihx");
    // The added record is valid Intel HEX: one data byte 00 at address 1200, with checksum ED
    // because 01 + 12 + ED is 100 hex. The refusal therefore comes from the address and not from a
    // malformed line.
    writeFile(dir + "/moved.ihx", ":0112000000ED\n" + moved);
    RunResult r = gameview("--check " + shellQuote(dir + "/moved.ihx"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "NOT AT LOAD ADDRESS (" + dir + "/moved.ihx): the image starts at 1200, not 127E\n");

    // An image cut off after a whole line: every record before the cut is
    // sound, and only the missing end record tells.
    std::string whole = readFile(dir + "/game.ihx");
    // Every record starts with a colon, so the last one marks the start of the end record. Cutting
    // there keeps the newline before it.
    std::size_t lastLine = whole.rfind(':');
    ASSERT_NE(lastLine, std::string::npos);
    writeFile(dir + "/cut.ihx", whole.substr(0, lastLine));
    r = gameview("--check " + shellQuote(dir + "/cut.ihx"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "NO END RECORD (" + dir +
                         "/cut.ihx): the file stops without its end record, so the image "
                         "may be cut off\n");

    // Anything but a regular file is refused at once: a FIFO without a
    // writer would hold the open for ever.
    ASSERT_EQ(mkfifo((dir + "/fifo.ihx").c_str(), 0600), 0);
    r = gameview("--check " + shellQuote(dir + "/fifo.ihx"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "CANNOT OPEN (" + dir + "/fifo.ihx)\n");
    r = gameview("--check " + shellQuote(dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "CANNOT OPEN (" + dir + ")\n");

    // A folder that cannot be made.
    writeFile(dir + "/file", "x");
    // The parent of the wanted folder is a regular file, so creating it fails even for root, whom
    // a folder without write permission would not stop.
    r = gameview(hex + " " + shellQuote(dir + "/file/sub"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "CANNOT WRITE (" + dir + "/file/sub)\n");
}

// The pictures hold only the device's four grays, and the sheet those and
// its frame colour: each file stores no more bits than they need (2-bit
// gray, a 4-bit palette), and ImageMagick reads the same levels from them.
TEST(GameView, PicturesTakeTheBitsTheirLevelsNeed)
{
    std::string dir = buildExample();
    ASSERT_EQ(gameview(shellQuote(dir + "/game.ihx")).status, 0);
    const struct {
        const char *name;
        int depth;
        int colorType;
    } files[] = {
        {"face_00.png", 2, 0}, {"graphic_01.png", 2, 0}, {"text_03.png", 2, 0}, {"sheet.png", 4, 3}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        std::string path = dir + "/game_view/" + f.name;
        std::string bytes = readFile(path);
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(bytes[24], f.depth);
        EXPECT_EQ(bytes[25], f.colorType);
        // Every colour ImageMagick finds is a level or the frame's.
        RunResult r = runCommand("/usr/bin/convert " + shellQuote(path) + " -depth 8 -unique-colors txt:-");
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        int colours = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            std::size_t hash = line.find('#');
            ASSERT_NE(hash, std::string::npos) << line;
            std::string hex = line.substr(hash + 1, 6);
            EXPECT_TRUE(hex == "000000" || hex == "555555" || hex == "AAAAAA" || hex == "FFFFFF" ||
                        (f.colorType == 3 && hex == "D6336C"))
                << line;
            colours++;
        }
        EXPECT_GE(colours, 2);
    }
}

}  // namespace
