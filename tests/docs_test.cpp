// Every command the README and the man pages show is run, so that none of
// them can go stale. Each fenced block of the README carries a marker,
// `<!-- test: KIND -->`, on the line before it, saying how it is run:
//
//   examples  the commands, in a fresh copy of examples/ where game.txt is
//             built, with gamepack and gameview on PATH
//   top       the commands, from a scratch top folder holding that copy as
//             examples/ and this build as build/
//   script    a script: built in a copy of examples/
//   example   the shipped example in UTF-8: equal to examples/game.txt
//   make      a Makefile: make builds, and rebuilds when a picture changes
//   cmake     a CMake fragment: it builds the image, and again when a picture
//             changes
//   install   the commands, with HOME in a scratch folder
//   consumer  a program's use of imglib: built against this tree, or
//             against an installed prefix standing for PREFIX
//   tree      the commands, at the top of a fresh clone of the project with
//             this build as build/
//   output    what the programs print: each line is in what building the
//             example and `gameview --check` of it print
//   windows   commands for cmd: run under wine where the Windows zip is
//             unpacked (tests/windows/compare_test.cpp)
//   ci, root  run by .ci/run: the set-up and fuzzing commands verbatim (the
//             fuzzing for every target), the first set-up command
//             and the package's installation in a fresh root (.ci/fresh-root)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE = SOURCE_DIR;

struct Block {
    std::string kind;
    std::string text;
    int line;  // of the opening fence
};

std::vector<Block> readmeBlocks()
{
    std::vector<Block> blocks;
    std::istringstream in(readFile(SOURCE + "/README.md"));
    std::string line, marker;
    int number = 0;
    const std::string open = "<!-- test: ", close = " -->";
    while (std::getline(in, line)) {
        number++;
        if (line.size() > open.size() + close.size() && line.rfind(open, 0) == 0 &&
            line.compare(line.size() - close.size(), close.size(), close) == 0) {
            marker = line.substr(open.size(), line.size() - open.size() - close.size());
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            Block b{marker, "", number};
            while (std::getline(in, line) && (number++, line.rfind("```", 0) != 0))
                b.text += line + "\n";
            blocks.push_back(b);
        }
        marker.clear();
    }
    return blocks;
}

std::vector<Block> blocksOf(const std::string &kind)
{
    std::vector<Block> out;
    for (const Block &b : readmeBlocks()) {
        if (b.kind == kind)
            out.push_back(b);
    }
    EXPECT_FALSE(out.empty()) << "no README block is marked " << kind;
    return out;
}

// The files of examples/ that git tracks, relative to the top; empty when
// the sources are no git checkout (an unpacked archive holds nothing else).
std::vector<std::string> trackedExamples()
{
    std::vector<std::string> files;
    if (!fs::exists(SOURCE + "/.git"))
        return files;
    RunResult r = runCommand("git -C " + shellQuote(SOURCE) + " ls-files -z -- examples");
    if (r.status != 0)
        return files;
    for (std::size_t at = 0; at < r.out.size();) {
        std::size_t end = r.out.find('\0', at);
        if (end == std::string::npos)
            end = r.out.size();
        if (end > at)
            files.push_back(r.out.substr(at, end - at));
        at = end + 1;
    }
    return files;
}

// A scratch top folder: a fresh copy of examples/, this build as build/, and
// bin/ with the two programs, for PATH. The copy holds the tracked files
// alone, so that every block starts from the sources, whatever a command
// (the README's first one builds the example in place) or an editor has
// left beside them.
std::string scratchTop()
{
    std::string top = makeTempDir();
    std::vector<std::string> tracked = trackedExamples();
    if (tracked.empty()) {
        fs::copy(SOURCE + "/examples", top + "/examples", fs::copy_options::recursive);
    } else {
        for (const std::string &file : tracked) {
            fs::create_directories(fs::path(top + "/" + file).parent_path());
            fs::copy_file(SOURCE + "/" + file, top + "/" + file);
        }
    }
    fs::create_directory_symlink(BUILD_DIR, top + "/build");
    fs::create_directory(top + "/bin");
    fs::create_symlink(GAMEPACK_EXE, top + "/bin/gamepack");
    fs::create_symlink(GAMEVIEW_EXE, top + "/bin/gameview");
    return top;
}

std::string withPath(const std::string &top)
{
    return "PATH=" + shellQuote(top + "/bin") + ":\"$PATH\" ";
}

RunResult runBlock(const std::string &dir, const std::string &text, const std::string &env = "")
{
    return runCommand("cd " + shellQuote(dir) + " && " + env + "bash -euo pipefail -c " + shellQuote(text));
}

std::string exampleBuilt(const std::string &top)
{
    RunResult r = runCommand("cd " + shellQuote(top + "/examples") + " && " + withPath(top) + "gamepack game.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    return top + "/examples";
}

TEST(Docs, EveryReadmeBlockSaysHowItIsRun)
{
    const std::string kinds[] = {"examples", "top",  "script", "example", "make",   "cmake",  "install",
                                 "consumer", "tree", "ci",     "root",    "output", "windows"};
    std::vector<Block> blocks = readmeBlocks();
    EXPECT_GT(blocks.size(), 10u);
    for (const Block &b : blocks) {
        bool known = false;
        for (const std::string &k : kinds)
            known = known || b.kind == k;
        EXPECT_TRUE(known) << "README.md:" << b.line << ": a block without a known <!-- test: KIND --> marker ("
                           << b.kind << ")";
    }
}

TEST(Docs, ReadmeCommandsRunInTheExamples)
{
    for (const Block &b : blocksOf("examples")) {
        std::string top = scratchTop();
        RunResult r = runBlock(exampleBuilt(top), b.text, withPath(top));
        EXPECT_EQ(r.status, 0) << "README.md:" << b.line << "\n" << b.text << r.out << r.err;
    }
    for (const Block &b : blocksOf("top")) {
        std::string top = scratchTop();
        RunResult r = runBlock(top, b.text, withPath(top));
        EXPECT_EQ(r.status, 0) << "README.md:" << b.line << "\n" << b.text << r.out << r.err;
    }
}

TEST(Docs, ReadmeScriptsBuildAndTheExampleIsTheShippedOne)
{
    for (const Block &b : blocksOf("script")) {
        std::string top = scratchTop();
        writeFile(top + "/examples/readme.txt", b.text);
        RunResult r = runBlock(top + "/examples", "gamepack readme.txt", withPath(top));
        EXPECT_EQ(r.status, 0) << "README.md:" << b.line << "\n" << r.err;
        EXPECT_EQ(r.err.find("warning:"), std::string::npos) << "README.md:" << b.line << "\n" << r.err;
    }
    RunResult utf8 = runCommand("iconv -f CP932 -t UTF-8 " + shellQuote(SOURCE + "/examples/game.txt"));
    ASSERT_EQ(utf8.status, 0);
    for (const Block &b : blocksOf("example"))
        EXPECT_EQ(b.text, utf8.out) << "README.md:" << b.line << " is not examples/game.txt";
}

TEST(Docs, ReadmeOutputIsWhatTheProgramsPrint)
{
    std::string top = scratchTop();
    RunResult r = runBlock(top + "/examples", "gamepack game.txt && gameview --check game.ihx", withPath(top));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Block &b : blocksOf("output")) {
        std::istringstream in(b.text);
        for (std::string line; std::getline(in, line);)
            EXPECT_NE((r.out + r.err).find(line + "\n"), std::string::npos) << "README.md:" << b.line << ": " << line;
    }
}

// The README's picture of the example is what gameview draws of it today.
TEST(Docs, TheReadmeSheetIsTheExamplesOwn)
{
    std::string top = scratchTop();
    RunResult r =
        runBlock(top + "/examples", "gamepack -q game.txt && gameview game.ihx view >/dev/null", withPath(top));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(top + "/examples/view/sheet.png") == readFile(SOURCE + "/docs/sheet.png"))
        << "docs/sheet.png is stale: make it again with gameview (CONTRIBUTING.md's release checklist)";
}

// Makes a picture the build reads newer than everything built, as an edit does.
void touchPicture(const std::string &path)
{
    RunResult r = runCommand("touch -d @$(( $(date +%s) + 10 )) " + shellQuote(path));
    ASSERT_EQ(r.status, 0);
}

long long modified(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

TEST(Docs, ReadmeMakefileBuildsAndRebuildsWhenAPictureChanges)
{
    for (const Block &b : blocksOf("make")) {
        std::string top = scratchTop(), dir = top + "/examples";
        writeFile(dir + "/Makefile", b.text);
        RunResult first = runBlock(dir, "make", withPath(top));
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        long long built = modified(dir + "/game.ihx");
        ASSERT_GT(built, 0);
        RunResult again = runBlock(dir, "make", withPath(top));
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(modified(dir + "/game.ihx"), built) << "nothing changed, yet make built again";
        touchPicture(dir + "/hero.bmp");
        RunResult changed = runBlock(dir, "make", withPath(top));
        EXPECT_EQ(changed.status, 0) << changed.err;
        EXPECT_NE(modified(dir + "/game.ihx"), built) << "a changed picture did not rebuild";

        // An image built by hand, without its make rule, is built again
        // once, since make cannot know what it read; then it stays.
        std::string byHand = makeTempDir() + "/examples";
        fs::create_directories(byHand);
        for (const auto &entry : fs::directory_iterator(dir))
            fs::copy(entry.path(), byHand + "/" + entry.path().filename().string());
        fs::remove(byHand + "/game.d");
        ASSERT_EQ(runBlock(byHand, "gamepack game.txt", withPath(top)).status, 0);
        touchPicture(byHand + "/game.ihx");
        long long manual = modified(byHand + "/game.ihx");
        RunResult missing = runBlock(byHand, "make", withPath(top));
        EXPECT_EQ(missing.status, 0) << missing.out << missing.err;
        EXPECT_NE(modified(byHand + "/game.ihx"), manual) << "without game.d make missed what it reads";
        EXPECT_TRUE(fileExists(byHand + "/game.d"));
        long long rebuilt = modified(byHand + "/game.ihx");
        EXPECT_EQ(runBlock(byHand, "make", withPath(top)).status, 0);
        EXPECT_EQ(modified(byHand + "/game.ihx"), rebuilt) << "the new game.d makes every make build";
    }
}

TEST(Docs, ReadmeCMakeFragmentBuildsAndRebuildsWhenAPictureChanges)
{
    for (const Block &b : blocksOf("cmake")) {
        std::string top = scratchTop(), dir = top + "/examples", out = top + "/out";
        writeFile(dir + "/CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.20)\nproject(game NONE)\n" + b.text);
        RunResult r = runBlock(top, "cmake -S examples -B out >/dev/null && cmake --build out", withPath(top));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::string reference = exampleBuilt(scratchTop());
        EXPECT_EQ(readFile(out + "/game.ihx"), readFile(reference + "/game.ihx"));
        long long built = modified(out + "/game.ihx");
        touchPicture(dir + "/owl.pgm");
        r = runBlock(top, "cmake --build out", withPath(top));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(modified(out + "/game.ihx"), built) << "a changed picture did not rebuild";
    }
}

TEST(Docs, ReadmeInstallPutsTheProgramsUnderHome)
{
    for (const Block &b : blocksOf("install")) {
        std::string home = makeTempDir();
        RunResult r = runBlock(SOURCE, b.text, "HOME=" + shellQuote(home) + " ");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        RunResult v = runCommand(shellQuote(home + "/.local/bin/gamepack") + " --version");
        EXPECT_EQ(v.status, 0) << v.err;
        EXPECT_NE(v.out.find(PROJECT_VERSION), std::string::npos);
    }
}

// text with every from replaced by to.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(Docs, ReadmeLibraryUsesBuild)
{
    std::string prefix = makeTempDir() + "/prefix";
    ASSERT_EQ(runCommand("cmake --install " + shellQuote(BUILD_DIR) + " --prefix " + shellQuote(prefix)).status, 0);
    for (const Block &b : blocksOf("consumer")) {
        SCOPED_TRACE("README.md:" + std::to_string(b.line));
        std::string dir = makeTempDir();
        fs::copy_file(SOURCE + "/tests/consumer/topgm.cpp", dir + "/myprogram.cpp");
        std::string text = replaced(replaced(b.text, "path/to/gamepack", SOURCE), "PREFIX", prefix);
        RunResult r;
        if (text.find("target_link_libraries") != std::string::npos) {
            writeFile(dir + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(p LANGUAGES CXX)\n"
                                               "add_executable(myprogram myprogram.cpp)\n" +
                                                   text);
            r = runCommand("cmake -S " + shellQuote(dir) + " -B " + shellQuote(dir + "/b") +
                           " -DCMAKE_PREFIX_PATH=" + shellQuote(prefix) + " -DCMAKE_CXX_COMPILER=" +
                           shellQuote(CXX_COMPILER) + " -DCMAKE_EXE_LINKER_FLAGS=" + shellQuote(CONSUMER_FLAGS) +
                           " >/dev/null && cmake --build " + shellQuote(dir + "/b") + " -j2 && cp " +
                           shellQuote(dir + "/b/myprogram") + " " + shellQuote(dir + "/myprogram"));
        } else {
            text = replaced("\n" + text, "\nc++ ", "\n" + shellQuote(CXX_COMPILER) + " " + CONSUMER_FLAGS + " ");
            r = runBlock(dir, text);
        }
        ASSERT_EQ(r.status, 0) << text << r.out << r.err;
        RunResult run = runCommand(shellQuote(dir + "/myprogram") + " " +
                                   shellQuote(SOURCE + "/examples/title.bmp") + " " +
                                   shellQuote(dir + "/out.pgm") + " 144");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fileExists(dir + "/out.pgm"));
    }
}

TEST(Docs, ReadmeContributorCommandsRunInAFreshClone)
{
    if (!fs::exists(SOURCE + "/.git"))
        GTEST_SKIP() << "not a git checkout";
    for (const Block &b : blocksOf("tree")) {
        std::string tree = makeTempDir() + "/tree";
        ASSERT_EQ(runCommand("git clone -q " + shellQuote(SOURCE) + " " + shellQuote(tree)).status, 0);
        fs::create_directory_symlink(BUILD_DIR, tree + "/build");
        RunResult r = runBlock(tree, b.text);
        EXPECT_EQ(r.status, 0) << "README.md:" << b.line << "\n" << b.text << r.out << r.err;
        // What they remake from committed sources comes out as committed.
        RunResult diff = runCommand("git -C " + shellQuote(tree) + " status --porcelain -- encode tests/data");
        EXPECT_EQ(diff.out, "") << "README.md:" << b.line << " changed committed files";
    }
}

// The set-up commands and the package's installation are what CI runs: the
// test command verbatim in .ci/run, the first command and the installation
// (without sudo, as root) by .ci/fresh-root, which reads them from here.
TEST(Docs, ReadmeSetUpCommandsAreWhatCiRuns)
{
    std::string ci = readFile(SOURCE + "/.ci/run"), freshRoot = readFile(SOURCE + "/.ci/fresh-root");
    std::vector<Block> setUp = blocksOf("ci");
    ASSERT_GE(setUp.size(), 2u);
    EXPECT_NE(setUp[0].text.find("./setup.sh &&"), std::string::npos) << setUp[0].text;
    EXPECT_NE(setUp[1].text.find("./setup.sh --tests &&"), std::string::npos) << setUp[1].text;
    EXPECT_NE(ci.find(setUp[1].text), std::string::npos) << "the README's test command is not in .ci/run";
    EXPECT_NE(ci.find(".ci/fresh-root"), std::string::npos);
    // The fuzzing commands: CI runs them for every target.
    for (size_t i = 2; i < setUp.size(); i++) {
        std::istringstream in(setUp[i].text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("fuzz/run.sh ", 0) == 0)
                EXPECT_NE(ci.find("fuzz/run.sh \"$target\""), std::string::npos) << line;
            else
                EXPECT_NE(ci.find(line + "\n"), std::string::npos) << "README.md:" << setUp[i].line << ": " << line;
        }
    }
    EXPECT_NE(freshRoot.find("Set-up on a fresh machine"), std::string::npos);
    EXPECT_NE(freshRoot.find("test: root"), std::string::npos);
    ASSERT_EQ(blocksOf("root").size(), 1u);
}

// ---- the man pages' examples ----

// The .EX blocks of a page's EXAMPLE section, with roff's escapes undone.
std::vector<std::string> manExamples(const std::string &page)
{
    std::vector<std::string> blocks;
    std::istringstream in(readFile(SOURCE + "/man/" + page));
    bool inSection = false, inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0)
            inSection = line == ".SH EXAMPLE" || line == ".SH EXAMPLES";
        else if (inSection && line == ".EX")
            inBlock = true, blocks.emplace_back();
        else if (line == ".EE")
            inBlock = false;
        else if (inBlock) {
            std::string plain;
            for (size_t i = 0; i < line.size(); i++) {
                if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-')
                    plain += '-', i++;
                else if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'e')
                    plain += '\\', i++;
                else
                    plain += line[i];
            }
            EXPECT_EQ(plain.find('\\'), std::string::npos) << page << ": an escape the test does not undo";
            blocks.back() += plain + "\n";
        }
    }
    return blocks;
}

// The lines of a failure's place that the README's table and the man page
// show are what the example prints with a face's name a letter off.
TEST(Docs, TheFailuresPlaceShownIsWhatTheExamplePrints)
{
    std::string top = scratchTop(), dir = top + "/examples";
    std::string script = readFile(dir + "/game.txt");
    const std::string faces = "owl.pgm,owl.pgm,hero.bmp";
    const std::size_t at = script.find(faces);
    ASSERT_NE(at, std::string::npos);
    script.replace(at, faces.size(), "owl.pgm,owl.pgm,hero.png");
    writeFile(dir + "/game.txt", script);
    RunResult r = runBlock(dir, "gamepack game.txt", withPath(top));
    ASSERT_EQ(r.status, 1) << r.err;

    std::vector<std::string> shown;
    const std::string readme = readFile(SOURCE + "/README.md");
    std::size_t from = readme.find("### Where a failure comes from");
    ASSERT_NE(from, std::string::npos);
    std::istringstream table(readme.substr(from, readme.find("\n\n", readme.find("| line on", from)) - from));
    for (std::string line; std::getline(table, line);) {
        if (line.rfind("| `", 0) == 0)
            shown.push_back(line.substr(3, line.find("` |") - 3));
    }
    EXPECT_EQ(shown.size(), 3u) << "README.md's table of a failure's place";

    const std::string page = readFile(SOURCE + "/man/gamepack.1");
    from = page.find(".SH DIAGNOSTICS");
    ASSERT_NE(from, std::string::npos);
    from = page.find(".EX\n", from);
    ASSERT_NE(from, std::string::npos);
    std::istringstream block(page.substr(from + 4, page.find(".EE", from) - from - 4));
    std::size_t manLines = 0;
    for (std::string line; std::getline(block, line); manLines++) {
        for (std::size_t q; (q = line.find("\\(aq")) != std::string::npos;)
            line.replace(q, 4, "'");
        shown.push_back(line);
    }
    EXPECT_EQ(manLines, 3u) << "man/gamepack.1's example of a failure's place";

    for (const std::string &line : shown)
        EXPECT_NE(("\n" + r.err).find("\n" + line + "\n"), std::string::npos) << line << "\nnot in:\n" << r.err;
}

TEST(Docs, GamepackManExampleBuildsAndItsMakefileWorks)
{
    std::vector<std::string> ex = manExamples("gamepack.1");
    ASSERT_EQ(ex.size(), 3u) << "the script, its build command and the Makefile";
    std::string top = scratchTop(), dir = top + "/examples";
    writeFile(dir + "/game.txt", ex[0]);
    RunResult r = runBlock(dir, ex[1], withPath(top));
    ASSERT_EQ(r.status, 0) << ex[1] << r.err;
    EXPECT_EQ(r.err.find("warning:"), std::string::npos) << r.err;
    EXPECT_TRUE(fileExists(dir + "/game.d"));

    fs::remove(dir + "/game.ihx");
    writeFile(dir + "/Makefile", ex[2]);
    r = runBlock(dir, "make", withPath(top));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fileExists(dir + "/game.ihx"));
}

TEST(Docs, GameviewManExampleRuns)
{
    std::vector<std::string> ex = manExamples("gameview.1");
    ASSERT_EQ(ex.size(), 1u);
    std::string top = scratchTop();
    RunResult r = runBlock(top + "/examples", ex[0], withPath(top));
    EXPECT_EQ(r.status, 0) << ex[0] << r.out << r.err;
    EXPECT_TRUE(fileExists(top + "/examples/preview/index.html"));
}

}  // namespace
