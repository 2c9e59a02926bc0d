// The Windows programs against the Linux ones: the same builds give the same
// exit status, the same closing line on standard error and the same bytes
// in every output, the conversions agree on every character, Windows paths
// work as Windows users write them, and the zip holds programs that run.
// The Windows programs run under wine64, from the cross build named by
// GAMEPACK_WINDOWS_BUILD (the README's Windows block makes it); without it
// these tests are skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

std::string windowsBuild()
{
    const char *dir = std::getenv("GAMEPACK_WINDOWS_BUILD");
    return dir && *dir ? fs::absolute(dir).string() : std::string();
}

#define NEED_WINDOWS_BUILD()                                                                          \
    do {                                                                                              \
        if (windowsBuild().empty())                                                                   \
            GTEST_SKIP() << "set GAMEPACK_WINDOWS_BUILD to the cross build (see the README's Windows part)"; \
        ASSERT_FALSE(wine().empty()) << "wine64 is missing (./setup.sh --windows installs it)";       \
    } while (0)

// Debian's wine64 keeps its programs, wineserver beside wine64, out of PATH.
std::string wine() { return fileExists("/usr/lib/wine/wine64") ? "/usr/lib/wine/wine64" : std::string(); }

// The start of a command line that runs a Windows program under wine, in
// the cross build's own wine prefix (made once, under a lock, for tests that
// run side by side), with Unix names in UTF-8. The prefix's server is kept
// for a minute after its last program, so that tests starting programs
// side by side never meet one that is closing; it must not keep the lock
// (flock -o).
std::string underWine()
{
    const std::string prefix = windowsBuild() + "/wine-prefix";
    const std::string env = "WINEPREFIX=" + shellQuote(prefix) + " WINEDEBUG=-all LC_ALL=C.UTF-8 ";
    const std::string server = fs::path(wine()).parent_path().string() + "/wineserver";
    RunResult ready = runCommand(
        "flock -o " + shellQuote(prefix + ".lock") + " sh -c " +
        shellQuote("[ -f " + shellQuote(prefix + "/.ready") + " ] || { " + env + shellQuote(wine()) +
                   " wineboot -i >/dev/null 2>&1; touch " + shellQuote(prefix + "/.ready") + "; }; " + env +
                   shellQuote(server) + " -p60 >/dev/null 2>&1; true"));
    EXPECT_EQ(ready.status, 0) << ready.err;
    return env + shellQuote(wine()) + " ";
}

std::string exe(const std::string &program) { return windowsBuild() + "/" + program + ".exe"; }

enum class Side { Linux, Windows };

// Runs program ("gamepack" or "gameview") in dir with args: the Linux build's,
// or the Windows build's under wine.
RunResult runIn(const std::string &dir, Side side, const std::string &program, const std::string &args)
{
    const std::string command = side == Side::Linux ? shellQuote(program == "gamepack" ? GAMEPACK_EXE : GAMEVIEW_EXE)
                                                    : underWine() + shellQuote(exe(program));
    return runCommand("cd " + shellQuote(dir) + " && " + command + " " + args);
}

// The Windows form of a Unix path: wine shows the root as drive Z:.
std::string windowsPath(const std::string &unixPath)
{
    std::string path = "Z:" + fs::absolute(unixPath).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

void copyFolder(const std::string &from, const std::string &to)
{
    fs::create_directories(to);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

const char *const OUTPUTS[] = {"game.ihx", "game_n.txt", "game.log", "game.d"};

// ---- the shipped example ----

TEST(WindowsPrograms, BuildTheExampleAndViewItAsLinuxDoes)
{
    NEED_WINDOWS_BUILD();
    const std::string linux = makeTempDir(), windows = makeTempDir();
    copyFolder(std::string(SOURCE_DIR) + "/examples", linux);
    copyFolder(std::string(SOURCE_DIR) + "/examples", windows);
    RunResult l = runIn(linux, Side::Linux, "gamepack", "game.txt");
    RunResult w = runIn(windows, Side::Windows, "gamepack", "game.txt");
    ASSERT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.err, l.err);
    for (const char *file : {"game.ihx", "game_n.txt", "game.log"}) {
        EXPECT_TRUE(readFile(windows + "/" + file) == readFile(std::string(TESTDATA_DIR) + "/example/" + file))
            << file;
    }

    RunResult lj = runIn(linux, Side::Linux, "gameview", "--json game.ihx");
    RunResult wj = runIn(windows, Side::Windows, "gameview", "--json game.ihx");
    ASSERT_EQ(lj.status, 0) << lj.err;
    EXPECT_EQ(wj.status, 0) << wj.err;
    EXPECT_TRUE(wj.out == lj.out) << wj.out;

    // The pictures and the page, through the folder's own placing.
    RunResult lv = runIn(linux, Side::Linux, "gameview", "game.ihx");
    RunResult wv = runIn(windows, Side::Windows, "gameview", "game.ihx");
    ASSERT_EQ(lv.status, 0) << lv.err;
    EXPECT_EQ(wv.status, 0) << wv.err;
    EXPECT_TRUE(wv.out == lv.out) << wv.out;
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(linux + "/game_view"))
        names.push_back(entry.path().filename().string());
    EXPECT_GT(names.size(), 5u);
    for (const std::string &name : names)
        EXPECT_TRUE(readFile(windows + "/game_view/" + name) == readFile(linux + "/game_view/" + name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(windows + "/game_view"), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(names.size()))
        << "no temporary file or lock is left";

    // Into a folder with a Japanese name, given as Windows users write it.
    RunResult named =
        runIn(windows, Side::Windows, "gameview", "game.ihx " + shellQuote(windowsPath(windows) + "\\表示"));
    EXPECT_EQ(named.status, 0) << named.err;
    for (const std::string &name : names)
        EXPECT_TRUE(readFile(windows + "/表示/" + name) == readFile(linux + "/game_view/" + name)) << name;
}

// ---- random builds ----

// A pool of pictures in every format the library reads, of the sizes faces
// and graphics take and of some they do not, drawn at random; JPEG and GIF
// are made from the same pixels by ImageMagick.
struct Picture {
    std::string name;
    bool graphic;
};

std::vector<Picture> makePictures(const std::string &dir, std::mt19937 &rng)
{
    std::vector<Picture> pool;
    const char *const formats[] = {"pgm", "ppm", "pbm", "png", "bmp", "jpg", "gif"};
    struct Size {
        int width, height;
        bool graphic;
    };
    const Size sizes[] = {{24, 24, false}, {48, 32, false}, {16, 40, false}, {144, 48, true},
                          {288, 64, true}, {144, 8, true},  {100, 30, true}};
    int n = 0;
    for (const char *format : formats) {
        for (const Size &size : sizes) {
            // Smooth areas and sharp edges both: a gradient, bands and noise.
            std::string ppm = "P6\n" + std::to_string(size.width) + " " + std::to_string(size.height) + "\n255\n";
            const int style = static_cast<int>(rng() % 3);
            for (int y = 0; y < size.height; y++) {
                for (int x = 0; x < size.width; x++) {
                    int v = style == 0 ? (x * 255) / size.width : style == 1 ? ((x / 6 + y / 4) % 4) * 85
                                                                             : static_cast<int>(rng() % 256);
                    ppm += static_cast<char>(v);
                    ppm += static_cast<char>((v + static_cast<int>(rng() % 40)) % 256);
                    ppm += static_cast<char>(255 - v);
                }
            }
            std::string name = "p" + std::to_string(n++) + "." + format;
            writeFile(dir + "/source.ppm", ppm);
            if (std::string(format) == "ppm") {
                fs::rename(dir + "/source.ppm", dir + "/" + name);
            } else {
                RunResult made = runCommand("cd " + shellQuote(dir) + " && convert source.ppm " +
                                            (std::string(format) == "pbm" ? "-threshold 50% " : "") + name);
                EXPECT_EQ(made.status, 0) << made.err;
            }
            pool.push_back({name, size.graphic});
        }
    }
    fs::remove(dir + "/source.ppm");
    return pool;
}

// Texts in UTF-8: kanji, kana, half-width katakana, full-width forms and
// ASCII, and now and then a character without a Shift-JIS form.
std::string randomText(std::mt19937 &rng)
{
    const char *const words[] = {"勇者", "こんにちは", "ﾎｳｷﾞｮｸ", "ＡＢＣ", "Level 2", "森へ行こう!", "～", "ソ表",
                                 "「ホー」", "30/30", "ﾃｽﾄ", "旅人さん。", "~$&#%", "㈱", "①"};
    std::string text;
    for (unsigned k = rng() % 4; k > 0; k--)
        text += words[rng() % (sizeof words / sizeof *words)];
    if (rng() % 300 == 0)
        text += "é";
    return text;
}

struct Case {
    std::string script;  // UTF-8
    bool shiftJis;
    std::vector<std::string> args;

    // The arguments as a shell's command line takes them, and as cmd's does
    // (which needs no quotes for these).
    std::string shellArgs() const
    {
        std::string line;
        for (const std::string &a : args)
            line += shellQuote(a) + " ";
        return line;
    }
    std::string cmdArgs() const
    {
        std::string line;
        for (const std::string &a : args)
            line += a + " ";
        return line;
    }
};

Case randomCase(const std::vector<Picture> &pool, std::mt19937 &rng)
{
    auto pick = [&](bool graphic) {
        for (;;) {
            const Picture &p = pool[rng() % pool.size()];
            if (p.graphic == graphic || rng() % 25 == 0)
                return p.name;
        }
    };
    Case c;
    std::string s = "; a random build\n";
    s += std::to_string(rng() % 4) + "," + std::to_string(rng() % 4) + "," + std::to_string(rng() % 6) + "," +
         pick(true) + "," + std::to_string(rng() % 5) + "," + randomText(rng) + "\n";
    // Records numbered from 1 on; number 0 makes a record the last.
    for (unsigned records = 1 + rng() % 4; records > 0; records--) {
        s += std::to_string(records == 1 ? 0 : 1 + rng() % 7);
        s += "," + pick(false) + "," + randomText(rng);
        for (int f = 0; f < 3; f++)
            s += "," + pick(false);
        for (int t = 0; t < 10; t++)
            s += "," + (rng() % 3 == 0 ? randomText(rng) : std::string());
        s += "," + pick(true) + "," + std::to_string(rng() % 5) + "\n";
    }
    s += pick(false) + "," + randomText(rng) + "\n";
    if (rng() % 30 == 0)
        s += "9,9\n";  // a line that is no record
    if (rng() % 30 == 0)
        s.replace(s.find(".p"), 2, ".x");  // a picture that is missing
    c.script = s;
    c.shiftJis = rng() % 2 == 0;
    // Dithering goes with the default levels only; now and then both come,
    // and so do levels out of order.
    const char *const levels[] = {"", "", "64,160,224", "40,120,200", "#000000,#555555,#aaaaaa,#ffffff",
                                  "#102030,#506070,#a0b0c0,#f0f0f0", "10,5,3"};
    const char *const dithers[] = {"", "ordered", "diffusion", "none"};
    std::string level = levels[rng() % 7], dither = dithers[rng() % 4];
    if (!level.empty() && rng() % 8 != 0)
        dither.clear();
    if (!level.empty())
        c.args.insert(c.args.end(), {"--levels", level});
    if (!dither.empty())
        c.args.insert(c.args.end(), {"--dither", dither});
    if (rng() % 4 == 0)
        c.args.insert(c.args.end(), {"-M", "game.d"});
    if (rng() % 10 == 0)
        c.args.push_back("--check");
    if (rng() % 10 == 0)
        c.args.push_back("-Werror");
    if (rng() % 5 == 0)
        c.args.push_back("-q");
    return c;
}

TEST(WindowsPrograms, RandomBuildsAgreeWithLinux)
{
    NEED_WINDOWS_BUILD();
    ASSERT_TRUE(haveCommand("convert")) << "ImageMagick is missing (./setup.sh --tests installs it)";
    constexpr int CASES = 240;
    std::mt19937 rng(20270104);
    const std::string top = makeTempDir(), pictures = top + "/pictures";
    fs::create_directories(pictures);
    const std::vector<Picture> pool = makePictures(pictures, rng);

    std::string batch = "@echo off\r\n";
    std::vector<Case> cases;
    for (int i = 0; i < CASES; i++) {
        Case c = randomCase(pool, rng);
        std::string bytes = c.script;
        if (c.shiftJis) {
            // A character without a Shift-JIS form stays as it is: such a
            // script is no Shift-JIS, and both systems refuse it alike.
            std::string sjis;
            if (convertText(Charset::Utf8, Charset::Cp932, bytes, sjis) == Conversion::Done)
                bytes = sjis;
        }
        for (const char *side : {"linux", "windows"}) {
            const std::string dir = top + "/" + side + "/" + std::to_string(i);
            copyFolder(pictures, dir);
            writeFile(dir + "/game.txt", bytes);
        }
        const std::string dir = windowsPath(top + "/windows/" + std::to_string(i));
        batch += "cd /d " + dir + "\r\n" + windowsPath(exe("gamepack")) + " " + c.cmdArgs() +
                 "game.txt 2> err.txt\r\n>status.txt echo %ERRORLEVEL%\r\n";
        cases.push_back(c);
    }
    writeFile(top + "/run.bat", batch);
    // One wine start for all of them: the last build's status is cmd's.
    RunResult w = runCommand("cd " + shellQuote(top) + " && " + underWine() + "cmd /c run.bat");
    ASSERT_TRUE(fileExists(top + "/windows/" + std::to_string(CASES - 1) + "/status.txt")) << w.err;

    int failures = 0, shiftJis = 0;
    for (int i = 0; i < CASES; i++) {
        const Case &c = cases[static_cast<std::size_t>(i)];
        SCOPED_TRACE("case " + std::to_string(i) + ": gamepack " + c.shellArgs() + "\n" + c.script);
        const std::string l = top + "/linux/" + std::to_string(i), win = top + "/windows/" + std::to_string(i);
        RunResult r = runCommand("cd " + shellQuote(l) + " && " + shellQuote(GAMEPACK_EXE) + " " + c.shellArgs() + "game.txt");
        std::string status = readFile(win + "/status.txt");
        while (!status.empty() && (status.back() == '\n' || status.back() == '\r' || status.back() == ' '))
            status.pop_back();
        EXPECT_EQ(status, std::to_string(r.status));
        const std::string err = readFile(win + "/err.txt");
        EXPECT_EQ(lastLine(err), lastLine(r.err));
        EXPECT_EQ(err, r.err);
        for (const char *file : OUTPUTS) {
            EXPECT_EQ(fileExists(win + "/" + file), fileExists(l + "/" + file)) << file;
            EXPECT_TRUE(readFile(win + "/" + file) == readFile(l + "/" + file)) << file;
        }
        failures += r.status != 0;
        shiftJis += c.shiftJis;
    }
    // The draw covers both ends.
    EXPECT_GT(failures, CASES / 10);
    EXPECT_LT(failures, CASES * 9 / 10);
    EXPECT_GT(shiftJis, CASES / 4);
}

// ---- paths as Windows users write them ----

// A script naming 勇者.png and ﾃｽﾄ.bmp in UTF-8; the pictures' names on the
// disk are the same characters (wine keeps names in UTF-8).
const char JAPANESE_SCRIPT[] = "1,0,3,ﾃｽﾄ.bmp,1,勇者\n"
                               "0,勇者.png,こんにちは,勇者.png,勇者.png,勇者.png,,,,,,,,,,,ﾃｽﾄ.bmp,1\n"
                               "勇者.png,ＥＮＤ\n";

struct PathCase {
    const char *what;
    const char *script;    // where the script is written, below the case's folder
    bool shiftJis;         // the script in Shift-JIS, else UTF-8
    const char *command;   // after the program; {dir} is the case's folder as Windows names it
    bool viaCmd;           // run by cmd, for its redirections
    int status;
    const char *written;   // a file the build writes, below the case's folder; "" for none
    const char *lastLine;  // of standard error; "" for the report's
};

TEST(WindowsPrograms, TakePathsAsWindowsUsersWriteThem)
{
    NEED_WINDOWS_BUILD();
    const PathCase cases[] = {
        {"a Shift-JIS script naming Japanese pictures", "game.txt", true, "game.txt", false, 0, "game.ihx", ""},
        {"a UTF-8 script naming them", "game.txt", false, "game.txt", false, 0, "game.ihx", ""},
        {"backslashes, the pictures beside the script", "sub\\game.txt", true, "sub\\game.txt", false, 0,
         "sub/game.ihx", ""},
        {"forward slashes", "sub/game.txt", false, "sub/game.txt", false, 0, "sub/game.ihx", ""},
        {"drive letters for the script, -o and -M", "sub/game.txt", true,
         "-o {dir}\\out\\built -M {dir}\\out\\built.d {dir}\\sub\\game.txt", false, 0, "out/built.d", ""},
        {"-o into a folder with a Japanese name", "game.txt", true, "-o 出力\\ゲーム game.txt", false, 0,
         "出力/ゲーム.ihx", ""},
        {"an output another program holds open", "game.txt", true, "game.txt < game.ihx", true, 1, "",
         "CANNOT WRITE (game.ihx)"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = makeTempDir();
        std::string scriptPath = c.script;
        std::replace(scriptPath.begin(), scriptPath.end(), '\\', '/');
        const std::string folder = fs::path(dir + "/" + scriptPath).parent_path().string();
        fs::create_directories(folder);
        fs::create_directories(dir + "/out");
        fs::create_directories(dir + "/出力");
        fs::copy_file(std::string(SOURCE_DIR) + "/examples/slime.png", folder + "/勇者.png");
        fs::copy_file(std::string(SOURCE_DIR) + "/examples/field.bmp", folder + "/ﾃｽﾄ.bmp");
        std::string script = JAPANESE_SCRIPT;
        if (c.shiftJis) {
            ASSERT_EQ(convertText(Charset::Utf8, Charset::Cp932, JAPANESE_SCRIPT, script), Conversion::Done);
        }
        writeFile(dir + "/" + scriptPath, script);
        // An earlier build, for the case that keeps it.
        const std::string earlier = "earlier\n";
        writeFile(dir + "/game.ihx", earlier);
        writeFile(dir + "/game_n.txt", earlier);

        std::string command = c.command;
        for (std::size_t at; (at = command.find("{dir}")) != std::string::npos;)
            command.replace(at, 5, windowsPath(dir));
        // The words as the shell hands them on, or the line as cmd reads it.
        std::string words;
        for (std::size_t from = 0; from <= command.size();) {
            std::size_t to = std::min(command.find(' ', from), command.size());
            words += " " + shellQuote(command.substr(from, to - from));
            from = to + 1;
        }
        const std::string program = windowsPath(exe("gamepack"));
        RunResult r = runCommand("cd " + shellQuote(dir) + " && " + underWine() +
                                 (c.viaCmd ? "cmd /c " + shellQuote(program + " " + command)
                                           : shellQuote(exe("gamepack")) + words));
        EXPECT_EQ(r.status, c.status) << r.err;
        if (*c.written) {
            EXPECT_TRUE(fileExists(dir + "/" + c.written)) << c.written;
        }
        if (*c.lastLine) {
            EXPECT_EQ(lastLine(r.err), c.lastLine) << r.err;
            EXPECT_NE(r.err.find("game.ihx': another program holds it open"), std::string::npos) << r.err;
            EXPECT_EQ(readFile(dir + "/game.ihx"), earlier) << "the earlier build stays whole";
            EXPECT_EQ(readFile(dir + "/game_n.txt"), earlier) << "the earlier build stays whole";
        } else {
            EXPECT_NE(lastLine(r.err).find(" of 32768 bytes used"), std::string::npos) << r.err;
        }
        // Both encodings of the script, and every way of naming it, build
        // the same image.
        if (c.status == 0 && std::string(c.written).find(".ihx") != std::string::npos) {
            EXPECT_TRUE(readFile(dir + "/" + c.written) ==
                        readFile(std::string(TESTDATA_DIR) + "/windows/japanese.ihx"));
        }
        for (const auto &entry : fs::recursive_directory_iterator(dir)) {
            EXPECT_EQ(entry.path().filename().string().find(".game"), std::string::npos)
                << entry.path() << " is left behind";
        }
    }
}

// A picture's name a character off: the note names the file beside it in
// the script's own encoding, as on Linux, though the folder's names come to
// the Windows program in UTF-16.
TEST(WindowsPrograms, NameTheNearPictureAsLinuxDoes)
{
    NEED_WINDOWS_BUILD();
    struct NearCase {
        const char *what;
        const char *folder;  // of the pictures, below the script's
        bool shiftJis;
    };
    const NearCase cases[] = {
        {"beside a UTF-8 script", "", false},
        {"beside a Shift-JIS script", "", true},
        {"in a folder with a Japanese name", "絵/", false},
    };
    for (const NearCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string results[2];
        for (int side = 0; side < 2; side++) {
            const std::string dir = makeTempDir();
            // The pictures the other values name stay beside the script.
            for (const std::string &folder : {std::string(), std::string(c.folder)}) {
                fs::create_directories(dir + "/" + folder);
                fs::copy_file(std::string(SOURCE_DIR) + "/examples/slime.png", dir + "/" + folder + "勇者.png",
                              fs::copy_options::skip_existing);
                fs::copy_file(std::string(SOURCE_DIR) + "/examples/field.bmp", dir + "/" + folder + "ﾃｽﾄ.bmp",
                              fs::copy_options::skip_existing);
            }
            std::string script = JAPANESE_SCRIPT;
            const std::string face = "0,勇者.png";
            script.replace(script.find(face), face.size(), std::string("0,") + c.folder + "勇著.png");
            if (c.shiftJis) {
                std::string sjis;
                ASSERT_EQ(convertText(Charset::Utf8, Charset::Cp932, script, sjis), Conversion::Done);
                script = sjis;
            }
            writeFile(dir + "/game.txt", script);
            RunResult r = runIn(dir, side == 0 ? Side::Linux : Side::Windows, "gamepack", "game.txt");
            results[side] = std::to_string(r.status) + "\n" + r.err;
        }
        std::string note = std::string("note: did you mean '") + c.folder + "勇者.png'?";
        if (c.shiftJis) {
            std::string sjis;
            ASSERT_EQ(convertText(Charset::Utf8, Charset::Cp932, note, sjis), Conversion::Done);
            note = sjis;
        }
        EXPECT_NE(results[0].find(note), std::string::npos) << results[0];
        EXPECT_EQ(results[1], results[0]);
    }
}

// An output that may not be written is refused, and one that may is
// replaced, as on Linux (where root may write any file).
TEST(WindowsPrograms, TreatAReadOnlyOutputAsLinuxDoes)
{
    NEED_WINDOWS_BUILD();
    std::string results[2];
    for (int side = 0; side < 2; side++) {
        const std::string dir = makeTempDir();
        copyFolder(std::string(SOURCE_DIR) + "/examples", dir);
        writeFile(dir + "/game.ihx", "earlier\n");
        ASSERT_EQ(chmod((dir + "/game.ihx").c_str(), 0444), 0);
        RunResult r = runIn(dir, side == 0 ? Side::Linux : Side::Windows, "gamepack", "-q game.txt");
        results[side] = std::to_string(r.status) + " " + lastLine(r.err) + " " + readFile(dir + "/game.ihx");
    }
    EXPECT_EQ(results[1], results[0]);
}

// FlushFileBuffers of each staged output, then MoveFileExW over its name:
// under wine these are fsync(2) and rename(2), which strace shows.
TEST(WindowsPrograms, FlushEachOutputBeforeTheRenames)
{
    NEED_WINDOWS_BUILD();
    if (!canTrace())
        GTEST_SKIP() << "strace cannot trace here";
    const std::string dir = makeTempDir();
    copyFolder(std::string(SOURCE_DIR) + "/examples", dir);
    const std::string trace = dir + "/trace.txt";
    // Wine renames files in its server, which serves every program of a
    // prefix: a prefix of the test's own, made first, has its server started
    // by the traced run, and traced too.
    const std::string prefix = "WINEPREFIX=" + shellQuote(makeTempDir() + "/prefix") + " WINEDEBUG=-all ";
    const std::string server = fs::path(wine()).parent_path().string() + "/wineserver";
    RunResult made = runCommand(prefix + shellQuote(wine()) + " wineboot -i && " + prefix + shellQuote(server) + " -w");
    ASSERT_EQ(made.status, 0) << made.err;
    RunResult r = runCommand("cd " + shellQuote(dir) + " && " + prefix + straceCommand() +
                             " -f -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o " + shellQuote(trace) +
                             " " + shellQuote(wine()) + " " + shellQuote(exe("gamepack")) + " -q game.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> calls;
    std::istringstream in(readFile(trace));
    for (std::string line; std::getline(in, line);) {
        if (line.find("unfinished") != std::string::npos)
            continue;
        if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos)
            calls.push_back("sync");
        else if (line.find("rename(") != std::string::npos && line.find("/.game") != std::string::npos)
            calls.push_back("rename");  // wine's own (its registry's) are not the build's
    }
    const auto firstRename = std::find(calls.begin(), calls.end(), "rename") - calls.begin();
    EXPECT_GE(firstRename, 3) << "a flush of each of the three outputs before the first rename";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rename"), 3);
    const std::string traced = readFile(trace);
    for (const char *file : {"game.ihx", "game_n.txt", "game.log"})
        EXPECT_NE(traced.find(std::string("/.") + file + "."), std::string::npos) << file << " staged beside itself";
}

// ---- the conversions ----

TEST(WindowsPrograms, ConvertEveryCharacterAsLinuxDoes)
{
    NEED_WINDOWS_BUILD();
    RunResult l = runCommand(shellQuote(std::string(BUILD_DIR) + "/charsets") + " --listing");
    RunResult w = runCommand(underWine() + shellQuote(exe("charsets")) + " --listing");
    ASSERT_EQ(l.status, 0) << l.err;
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_GT(l.out.size(), 1000000u);
    EXPECT_TRUE(w.out == l.out) << "the first difference is at byte "
                                << std::mismatch(w.out.begin(), w.out.end(), l.out.begin(), l.out.end()).first -
                                       w.out.begin();
}

// ---- the zip ----

TEST(WindowsPrograms, TheZipHoldsProgramsThatRun)
{
    NEED_WINDOWS_BUILD();
    const std::string zip = windowsBuild() + "/gamepack-" + PROJECT_VERSION + "-win64.zip";
    ASSERT_TRUE(fileExists(zip)) << "cpack -G ZIP in the cross build makes it";
    RunResult list = runCommand("unzip -Z1 " + shellQuote(zip));
    ASSERT_EQ(list.status, 0) << list.err;
    const std::string top = std::string("gamepack-") + PROJECT_VERSION + "-win64/";
    for (const char *file : {"gamepack.exe", "gameview.exe", "README.md", "doc/gamepack.html", "doc/gameview.html",
                             "licences/misaki-font.txt", "licences/libspng.txt", "licences/libjpeg-turbo.txt",
                             "licences/giflib.txt", "licences/zlib.txt", "examples/game.txt", "examples/hero.bmp"})
        EXPECT_NE(list.out.find(top + file + "\n"), std::string::npos) << file;
    const std::string dir = makeTempDir();
    RunResult unpacked = runCommand("cd " + shellQuote(dir) + " && unzip -q " + shellQuote(zip));
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    for (const char *program : {"gamepack", "gameview"}) {
        RunResult version = runCommand(underWine() + shellQuote(dir + "/" + top + program + ".exe") + " --version");
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, std::string(program) + " " + PROJECT_VERSION + "\n");
    }
    // Nothing but Windows's own libraries beside them.
    RunResult dlls = runCommand("x86_64-w64-mingw32-objdump -p " + shellQuote(dir + "/" + top + "gamepack.exe") +
                                " | grep 'DLL Name'");
    for (const char *own : {"KERNEL32.dll", "msvcrt.dll"})
        EXPECT_NE(dlls.out.find(own), std::string::npos) << dlls.out;
    for (const char *foreign : {"zlib", "libstdc++", "libgcc", "pthread", "spng", "jpeg", "gif"})
        EXPECT_EQ(dlls.out.find(foreign), std::string::npos) << dlls.out;

    // The README's commands for cmd, where the zip was unpacked: the example
    // builds as the shipped one does, and gameview draws it.
    const std::string readme = readFile(std::string(SOURCE_DIR) + "/README.md");
    const std::string marker = "<!-- test: windows -->\n```\n";
    const std::size_t start = readme.find(marker);
    ASSERT_NE(start, std::string::npos) << "no README block marked windows";
    const std::size_t from = start + marker.size(), to = readme.find("```", from);
    std::string commands;
    for (char ch : readme.substr(from, to - from))
        commands += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    writeFile(dir + "/readme.bat", "@echo off\r\n" + commands);
    RunResult built = runCommand("cd " + shellQuote(dir) + " && " + underWine() + "cmd /c readme.bat");
    EXPECT_EQ(built.status, 0) << commands << built.out << built.err;
    EXPECT_TRUE(readFile(dir + "/" + top + "examples/game.ihx") ==
                readFile(std::string(TESTDATA_DIR) + "/example/game.ihx"));
    EXPECT_TRUE(fileExists(dir + "/" + top + "examples/game_view/index.html"));
}

}  // namespace
