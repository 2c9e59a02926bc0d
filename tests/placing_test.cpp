// What putting files in place promises both programs, gamepack's outputs
// and gameview's folder alike: each staged file is on the disk before the
// first rename and the folder after the last; a view written by two runs at
// once is one run's whole view; an ending signal during the renames waits
// for the whole view; and of what earlier runs left, only the temporary
// files of runs that ended are removed.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "child_run.h"
#include "common/placing.h"
#include "view_fixtures.h"

namespace {

using Files = std::map<std::string, std::string>;

// The files in dir that are not hidden, with their bytes.
Files shownFiles(const std::string &dir)
{
    Files files;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.')
            files[name] = readFile(entry.path().string());
    }
    return files;
}

std::string realPath(const std::string &path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) ? std::string(real) : path;
}

std::string baseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// One system call from strace's log (-f -y): its name, and for a file
// descriptor shown as 3</path> the path, or else the first quoted argument.
struct Call {
    std::string name, path;
};

std::vector<Call> tracedCalls(const std::string &log)
{
    std::vector<Call> calls;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        std::size_t open = line.find('('), space = line.find(' ');
        if (open == std::string::npos || space == std::string::npos || space > open)
            continue;
        Call c;
        c.name = line.substr(line.find_first_not_of(' ', space), open - line.find_first_not_of(' ', space));
        std::size_t from = line.find_first_of("<\"", open);
        if (from != std::string::npos) {
            std::size_t to = line.find(line[from] == '<' ? '>' : '"', from + 1);
            c.path = line.substr(from + 1, to - from - 1);
        }
        calls.push_back(c);
    }
    return calls;
}

// A run of one of the programs in a folder of its own, and where its files land.
struct PlacingRun {
    const char *what;
    std::function<void(const std::string &dir)> setUp;
    std::string program, args;
    std::string landing;  // below the folder: where the files go
};

const std::string SCRIPT = "0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n";

std::vector<PlacingRun> placingRuns()
{
    return {
        {"a build",
         [](const std::string &d) {
             writeFlatPgm(d + "/face.pgm", 12, 8, WHITE);
             writeFlatPgm(d + "/pic.pgm", 144, 16, WHITE);
             writeFile(d + "/game.txt", SCRIPT);
         },
         GAMEPACK_EXE, "-M game.d game.txt", ""},
        {"a view",
         [](const std::string &d) {
             copyExample(d);
             ASSERT_EQ(
                 runCommand("cd " + shellQuote(d) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt").status,
                 0);
         },
         GAMEVIEW_EXE, "game.ihx view", "/view"},
    };
}

// Each staged file is synced before the first rename, so that a power loss
// cannot leave a name on an empty or cut file; the folder is synced after
// the last, so that the new names last.
TEST(Placing, EveryFileIsSyncedBeforeTheRenamesAndTheFolderAfter)
{
    if (!canTrace())
        GTEST_SKIP() << "strace is missing or may not trace here";
    for (const PlacingRun &run : placingRuns()) {
        SCOPED_TRACE(run.what);
        std::string dir = makeTempDir(), trace = makeTempDir() + "/trace";
        run.setUp(dir);
        const std::string landing = dir + run.landing;
        std::size_t before = shownFiles(landing).size();
        RunResult r =
            runCommand("cd " + shellQuote(dir) + " && " + straceCommand() + " -f -y -o " + shellQuote(trace) +
                       " -e trace=fsync,fdatasync,/^rename " + shellQuote(run.program) + " " + run.args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<Call> calls = tracedCalls(readFile(trace));

        std::vector<std::size_t> renames;
        for (std::size_t i = 0; i < calls.size(); i++) {
            if (calls[i].name.rfind("rename", 0) == 0)
                renames.push_back(i);
        }
        ASSERT_EQ(renames.size(), shownFiles(landing).size() - before) << "one rename for each new file";
        ASSERT_GE(renames.size(), 2u);
        for (std::size_t i : renames) {
            std::string staged = baseName(calls[i].path);
            bool synced = false;
            for (std::size_t k = 0; k < renames.front(); k++)
                synced = synced || (calls[k].name.find("sync") != std::string::npos &&
                                    baseName(calls[k].path) == staged);
            EXPECT_TRUE(synced) << staged << " is not synced before the first rename";
        }
        bool folderSynced = false;
        for (std::size_t k = renames.back() + 1; k < calls.size(); k++)
            folderSynced = folderSynced || (calls[k].name == "fsync" && calls[k].path == realPath(landing));
        EXPECT_TRUE(folderSynced) << "the folder is not synced after the last rename";
        EXPECT_EQ(hiddenFiles(landing), std::vector<std::string>());
    }
}

// How many files this process has open.
std::size_t openFiles()
{
    std::error_code error;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         it != std::filesystem::directory_iterator(); it.increment(error))
        n++;
    return n;
}

// A set put in place again and again over itself: each time its files hold
// the new bytes, and nothing of the files it replaced is left open.
TEST(Placing, ASetPutOverItselfLeavesNothingOpen)
{
    if (!std::filesystem::is_directory("/proc/self/fd"))
        GTEST_SKIP() << "no /proc/self/fd to count open files by";
    std::string dir = makeTempDir();
    const std::vector<std::string> names = {"a.ihx", "a_n.txt", "a.log"};
    std::size_t before = openFiles();
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        std::vector<StagedFile> files(names.size());
        for (std::size_t i = 0; i < names.size(); i++) {
            ASSERT_TRUE(stageFile(files[i], dir + "/" + names[i]));
            ASSERT_TRUE(fillStaged(files[i], names[i] + std::to_string(round), 0644));
        }
        std::size_t failed = 0;
        ASSERT_TRUE(placeStaged(files, failed));
        for (const std::string &name : names)
            EXPECT_EQ(readFile(dir + "/" + name), name + std::to_string(round));
        EXPECT_EQ(openFiles(), before);
    }
}

// Two builds that give different views: the shipped example and one small
// record.
struct TwoViews {
    std::string big, small;
    Files bigView, smallView;
};

TwoViews twoViews()
{
    TwoViews v{makeTempDir(), makeTempDir(), {}, {}};
    copyExample(v.big);
    writeFile(v.small + "/game.txt",
              "1,2,3,,0,A\n0,f.pbm,B,f.pbm,f.pbm,f.pbm,A,A,A,A,A,A,A,A,A,A,g.pbm,0\nf.pbm,B\n");
    writeFile(v.small + "/f.pbm", "P1\n6 8\n" + std::string(48, '0') + "\n");
    writeFile(v.small + "/g.pbm", "P1\n144 8\n" + std::string(144 * 8, '1') + "\n");
    for (const std::string &dir : {v.big, v.small}) {
        RunResult built =
            runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt");
        EXPECT_EQ(built.status, 0) << built.err;
        RunResult viewed = runCommand(shellQuote(GAMEVIEW_EXE) + " " + shellQuote(dir + "/game.ihx") + " " +
                                      shellQuote(dir + "/alone"));
        EXPECT_EQ(viewed.status, 0) << viewed.err;
    }
    v.bigView = shownFiles(v.big + "/alone");
    v.smallView = shownFiles(v.small + "/alone");
    EXPECT_NE(v.bigView.size(), v.smallView.size());
    return v;
}

std::string viewCommand(const std::string &build, const std::string &out, const std::string &before = "")
{
    return before + shellQuote(GAMEVIEW_EXE) + " " + shellQuote(build + "/game.ihx") + " " + shellQuote(out) +
           " > /dev/null";
}

// Views of two images written into one folder at once take turns: the
// folder holds one of the two views, whole, and nothing temporary. Where
// strace can, each rename is slowed down, so that two runs that did not
// take turns would rename their files in between each other's.
TEST(PlacingView, TwoRunsIntoOneFolderLeaveOneWholeView)
{
    TwoViews v = twoViews();
    const std::string slow =
        canTrace() ? straceCommand() +
                         " -f -o /dev/null -e trace=/^rename -e inject='/^rename(at2?)?$:delay_exit=10000' "
                   : std::string();
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string out = makeTempDir() + "/view";
        // Each round starts from the other view, so that both runs replace files.
        ASSERT_EQ(runCommand(viewCommand(round % 2 ? v.big : v.small, out)).status, 0);
        RunResult both =
            runCommand(viewCommand(v.big, out, slow) + " & first=$!; " + viewCommand(v.small, out, slow) +
                       " & second=$!; wait $first && wait $second");
        EXPECT_EQ(both.status, 0) << both.err;
        Files now = shownFiles(out);
        EXPECT_TRUE(now == v.bigView || now == v.smallView) << "a mix of two views";
        EXPECT_EQ(hiddenFiles(out), std::vector<std::string>());
    }
}

// A signal that comes at the first or the last rename of a view waits until
// the view is whole and the earlier one's leftovers are gone; the run then
// ends by it, and leaves no temporary file.
TEST(PlacingView, AnEndingSignalAtARenameLeavesTheNewViewAlone)
{
    if (!canTrace())
        GTEST_SKIP() << "strace is missing or may not trace here";
    TwoViews v = twoViews();
    std::string trace = makeTempDir() + "/trace";
    for (const char *sig : ENDING_SIGNALS) {
        for (std::size_t n : {std::size_t{1}, v.smallView.size()}) {
            SCOPED_TRACE(std::string(sig) + " at rename " + std::to_string(n));
            std::string out = makeTempDir() + "/view";
            ASSERT_EQ(runCommand(viewCommand(v.big, out)).status, 0);
            runCommand("ulimit -c 0 && exec " + straceCommand() + " -f -o " + shellQuote(trace) +
                       " -e trace=/^rename -e inject='/^rename(at2?)?$:signal=" + sig +
                       ":when=" + std::to_string(n) + "' " + viewCommand(v.small, out));
            EXPECT_EQ(tracedEnd(readFile(trace)), std::string("killed by ") + sig);
            EXPECT_TRUE(shownFiles(out) == v.smallView) << "the folder holds more or less than the new view";
            EXPECT_EQ(hiddenFiles(out), std::vector<std::string>());
        }
    }
}

// An ending signal at moment after moment of a view, from its start to its
// end, while its files are staged on one thread and its pictures drawn on
// others: the folder holds one whole view, the earlier or the new, and
// nothing temporary, and the run ends by the signal or as it would have.
TEST(PlacingView, AnEndingSignalAtAnyMomentLeavesOneViewAndNoTemporary)
{
    TwoViews v = twoViews();
    const std::string out = makeTempDir() + "/view";
    ChildRun run;
    run.program = GAMEVIEW_EXE;
    run.dir = v.big;
    run.args = {"game.ihx", out};
    // An untouched run's time here, so that the signals spread over it.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runChild(run).status, 0);
    auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    constexpr int RUNS = 20;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        int killed = 0;
        for (int i = 0; i <= RUNS; i++) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " at run " + std::to_string(i));
            ASSERT_EQ(runCommand(viewCommand(v.small, out)).status, 0);
            pid_t pid = startChild(run, std::string(), std::string());
            sleepMicroseconds(static_cast<long>(span.count()) * i / RUNS);
            kill(pid, sig);
            ChildResult r = waitChild(pid);
            EXPECT_TRUE(r.signal == sig || r.status == 0) << "status " << r.status << ", signal " << r.signal;
            killed += r.signal == sig ? 1 : 0;
            Files now = shownFiles(out);
            EXPECT_TRUE(now == v.smallView || now == v.bigView) << "a mix of two views";
            EXPECT_EQ(hiddenFiles(out), std::vector<std::string>());
        }
        RecordProperty(std::string("killed_by_") + std::to_string(sig), killed);
    }
}

// What earlier runs left in a view's folder: the temporary files of a run
// that ended go with the next view, and only those; one of a run still
// going, of a name gameview does not write, or in no form gameview makes
// stays. The earlier view's pictures that the new one does not write go.
TEST(PlacingView, OnlyTemporariesOfEndedRunsAreRemoved)
{
    pid_t ended = endedProcessId();
    ASSERT_GT(ended, 0);
    const std::string gone = std::to_string(ended), running = std::to_string(getpid());

    std::string dir = makeTempDir(), out = dir + "/view";
    copyExample(dir);
    ASSERT_EQ(runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt").status,
              0);
    ASSERT_TRUE(std::filesystem::create_directory(out));
    const std::vector<std::string> removed = {
        ".face_00.png." + gone + ".a1B2c3",
        ".index.html." + gone + ".XyZ789",
        ".graphic_31.png." + gone + ".qwert1",
        ".sheet.png." + gone + ".000000",
        "face_30.png",
        ".index.html.lock",
    };
    const std::vector<std::string> kept = {
        ".face_00.png." + running + ".a1B2c3",  // a run still going
        ".notes.txt." + gone + ".a1B2c3",       // no name of a view
        ".face_00.png.a1B2c3",                  // no process id
        ".face_00.png." + gone + ".short",      // not the random part's length
        ".face_00.png.12x4.a1B2c3",             // no process id
        "face_7.png",                           // no name of a view
    };
    for (const std::string &name : removed)
        writeFile(out + "/" + name, "left\n");
    for (const std::string &name : kept)
        writeFile(out + "/" + name, "kept\n");
    RunResult r = runCommand(viewCommand(dir, out));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string &name : removed)
        EXPECT_FALSE(fileExists(out + "/" + name)) << name;
    for (const std::string &name : kept)
        EXPECT_EQ(readFile(out + "/" + name), "kept\n") << name;
}

}  // namespace
