// What a build leaves on disk when it fails, is killed or meets odd files:
// every output is the earlier one or the new one, whole; inputs are never
// replaced; only regular files are read; the log counts like the HEX files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "child_run.h"
#include "encode/layout.h"
#include "hex/hex.h"

namespace {

// The outputs of a build of game.txt with -M game.d, in the order they are
// written: the HEX file, the listing, the dependency file, the log.
const std::vector<std::string> OUTPUTS = {"game.ihx", "game_n.txt", "game.d", "game.log"};

using Files = std::map<std::string, std::string>;

Files readOutputs(const std::string &dir)
{
    Files files;
    for (const std::string &name : OUTPUTS) {
        if (fileExists(dir + "/" + name))
            files[name] = readFile(dir + "/" + name);
    }
    return files;
}

void writeOutputs(const std::string &dir, const Files &files)
{
    for (const auto &[name, bytes] : files)
        writeFile(dir + "/" + name, bytes);
}

ChildRun buildIn(const std::string &dir, std::vector<std::string> args = {"-M", "game.d", "game.txt"})
{
    ChildRun run;
    run.dir = dir;
    run.args = std::move(args);
    return run;
}

// A name of the given length for picture n, so that the names, which the
// dependency file and the report both repeat, make those files large.
std::string longName(int n, std::size_t length)
{
    std::string tail = "-" + std::to_string(n) + ".pgm";
    return std::string(length - tail.size(), 'p') + tail;
}

// A build whose outputs grow in the order they are written: a small image,
// eight faces with long names (in the dependency file twice and in the
// report twice, with more besides).
struct GrowingBuild {
    std::vector<std::string> faces;
    std::string script(int number) const
    {
        std::string s = std::to_string(number) + ",0,0,,0,A\n";
        s += "1," + faces[0] + ",A," + faces[1] + "," + faces[2] + "," + faces[3] + ",,,,,,,,,,,pic.pgm,1\n";
        s += "0," + faces[4] + ",A," + faces[5] + "," + faces[6] + "," + faces[7] + ",,,,,,,,,,,pic.pgm,1\n";
        return s + faces[0] + ",A\n";
    }
    void setUp(const std::string &dir, int number) const
    {
        for (const std::string &face : faces)
            writeFlatPgm(dir + "/" + face, 6, 8, WHITE);
        writeFlatPgm(dir + "/pic.pgm", 144, 8, BLACK);
        writeFile(dir + "/game.txt", script(number));
    }
};

GrowingBuild growingBuild()
{
    GrowingBuild g;
    for (int i = 0; i < 8; i++)
        g.faces.push_back(longName(i, 150));
    return g;
}

// A full disk at each write in turn: a file-size limit makes the write of
// the first file that does not fit fail part-way. Whatever fails, the
// earlier outputs stay byte for byte, nothing temporary is left, and the
// build ends with status 1 and one message, which the log takes when it
// fits.
TEST(Outputs, AFullDiskAtAnyWriteLeavesTheEarlierOutputs)
{
    const GrowingBuild g = growingBuild();

    // The sizes of the new outputs, from a build that has room.
    std::string sizing = makeTempDir();
    g.setUp(sizing, 2);
    ChildResult ok = runChild(buildIn(sizing));
    ASSERT_EQ(ok.status, 0) << ok.err;
    std::vector<long long> sizes;
    for (const std::string &name : OUTPUTS)
        sizes.push_back(static_cast<long long>(readFile(sizing + "/" + name).size()));
    for (std::size_t k = 1; k < sizes.size(); k++)
        ASSERT_LT(sizes[k - 1], sizes[k]) << "the fixture must make each output larger than the one before";

    const Files earlier = {{"game.ihx", ":00000001FF\n"},
                           {"game_n.txt", "1:00000001FF\n"},
                           {"game.d", "old: rule\n"},
                           {"game.log", "the earlier report\n"}};
    for (std::size_t k = 0; k < OUTPUTS.size(); k++) {
        // Standard error goes to a file too, so even the first limit leaves
        // room for the message and the line that says why in front of it.
        constexpr long long STDERR_ROOM = 128;
        ASSERT_LT(STDERR_ROOM, sizes[0]);
        long long below = k == 0 ? STDERR_ROOM : sizes[k - 1];
        for (long long limit : {below, (below + sizes[k]) / 2, sizes[k] - 1}) {
            SCOPED_TRACE(OUTPUTS[k] + " does not fit under a limit of " + std::to_string(limit));
            std::string dir = makeTempDir();
            g.setUp(dir, 2);
            writeOutputs(dir, earlier);
            ChildRun run = buildIn(dir);
            run.fileSizeLimit = limit;
            ChildResult r = runChild(run);

            const std::string message = "CANNOT WRITE (" + OUTPUTS[k] + ")\n";
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(withoutPlaces(r.err), message);
            // The line in front says why: the file-size limit, as the system words it.
            EXPECT_EQ(r.err.rfind("game.txt: error: cannot write ", 0), 0u) << r.err;
            Files after = readOutputs(dir);
            for (const char *name : {"game.ihx", "game_n.txt", "game.d"})
                EXPECT_EQ(after[name], earlier.at(name)) << name;
            // A failed log keeps the earlier one, which still describes the HEX files there.
            bool logTakesMessage =
                OUTPUTS[k] != "game.log" && static_cast<long long>(message.size()) <= limit;
            EXPECT_EQ(after["game.log"], logTakesMessage ? message : earlier.at("game.log"));
            EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>());
        }
    }
}

// Two versions of a build that differ in every output: the graphic and the
// head's numbers change.
struct TwoVersions {
    std::string dir;
    Files before, after;
};

TwoVersions twoVersions()
{
    auto setUp = [](const std::string &dir, const std::string &graphic) {
        std::mt19937 noise(7);
        for (const char *name : {"a.pgm", "b.pgm"})
            writePgm(dir + "/" + name, 144, 248, [&](int, int) { return static_cast<int>(noise() & 0xFF); });
        writeFlatPgm(dir + "/face.pgm", 12, 8, DARK);
        writeFile(dir + "/game.txt",
                  "1,2,3,,0,A\n" + scriptRecord(0, "face.pgm", "Text", graphic) + "face.pgm,A\n");
    };
    TwoVersions v;
    std::string newer = makeTempDir();
    setUp(newer, "b.pgm");
    EXPECT_EQ(runChild(buildIn(newer)).status, 0);
    v.after = readOutputs(newer);
    v.dir = makeTempDir();
    setUp(v.dir, "a.pgm");
    EXPECT_EQ(runChild(buildIn(v.dir)).status, 0);
    v.before = readOutputs(v.dir);
    setUp(v.dir, "b.pgm");
    for (const std::string &name : OUTPUTS)
        EXPECT_NE(v.before[name], v.after[name]) << name;
    return v;
}

// A build killed at moment after moment of its run, from its start until it
// runs to its end untouched: every output is always there, whole, either
// the earlier one or the new one; the HEX file always has its end record;
// and an output is new only when those renamed before it are new too.
TEST(Outputs, AKilledBuildLeavesEveryOutputWholeOldOrNew)
{
    TwoVersions v = twoVersions();
    ASSERT_EQ(v.before.size(), OUTPUTS.size());
    const std::vector<std::string> placeOrder = {"game_n.txt", "game.ihx", "game.d", "game.log"};

    constexpr int MAX_RUNS = 2000;
    constexpr int FINISHED_RUNS_TO_STOP = 5;
    int killed = 0, finished = 0, mixed = 0, whileWriting = 0;
    for (int i = 0; i < MAX_RUNS && finished < FINISHED_RUNS_TO_STOP; i++) {
        writeOutputs(v.dir, v.before);
        for (const std::string &name : hiddenFiles(v.dir))
            std::remove((v.dir + "/" + name).c_str());

        pid_t pid = startChild(buildIn(v.dir), std::string(), std::string());
        sleepMicroseconds(50L * i);
        kill(pid, SIGKILL);
        ChildResult r = waitChild(pid);
        if (r.signal == SIGKILL) {
            killed++;
        } else {
            finished++;
            EXPECT_EQ(r.status, 0);
        }

        Files now = readOutputs(v.dir);
        std::vector<int> isNew;  // 1 for the new version
        for (const std::string &name : placeOrder) {
            ASSERT_EQ(now.count(name), 1u) << name << " missing after " << 50 * i << " us";
            bool before = now[name] == v.before[name], after = now[name] == v.after[name];
            ASSERT_TRUE(before || after) << name << " is cut or mixed after " << 50 * i << " us";
            isNew.push_back(after ? 1 : 0);
        }
        for (std::size_t k = 1; k < isNew.size(); k++)
            ASSERT_TRUE(!isNew[k] || isNew[k - 1]) << placeOrder[k] << " is new before " << placeOrder[k - 1];
        if (isNew.front() != isNew.back())
            mixed++;
        if (!hiddenFiles(v.dir).empty())
            whileWriting++;  // killed with its temporary files made
        bool end = false;
        std::vector<unsigned char> buf(BIN_SIZE);
        EXPECT_NE(readHexAbs((v.dir + "/game.ihx").c_str(), buf.data(), nullptr,
                             static_cast<unsigned>(buf.size()), 1, &end),
                  0u);
        EXPECT_TRUE(end) << "after " << 50 * i << " us";
    }
    EXPECT_GT(killed, 0);
    EXPECT_EQ(finished, FINISHED_RUNS_TO_STOP) << "the build never ran to its end";
    RecordProperty("killed", killed);
    RecordProperty("between_renames", mixed);
    RecordProperty("while_writing", whileWriting);
}

const std::string WAITING_LINE = "gamepack: waiting for another build of game (its lock .game.ihx.lock)\n";

// Standard error without the line that says a build waits for the lock,
// which may stand there once, at the start.
std::string withoutWaiting(const std::string &err)
{
    return err.compare(0, WAITING_LINE.size(), WAITING_LINE) == 0 ? err.substr(WAITING_LINE.size()) : err;
}

// Two builds of one script at once: each puts whole files in place, so the
// log holds one report, never the lines of two.
TEST(Outputs, TwoBuildsAtOnceLeaveOneWholeReport)
{
    std::string dir = makeTempDir();
    writeFlatPgm(dir + "/face.pgm", 12, 8, LIGHT);
    writeFlatPgm(dir + "/pic.pgm", 144, 64, DARK);
    writeFile(dir + "/game.txt",
              "0,0,0,pic.pgm,0,A\n" + scriptRecord(0, "face.pgm", "Hello", "pic.pgm") + "face.pgm,Bye\n");
    ChildResult single = runChild(buildIn(dir));
    ASSERT_EQ(single.status, 0) << single.err;
    Files expected = readOutputs(dir);
    ASSERT_EQ(expected["game.log"], reportPart(single.err));

    for (int round = 0; round < 30; round++) {
        std::string scratch = makeTempDir();
        pid_t first = startChild(buildIn(dir), std::string(), scratch + "/err1");
        pid_t second = startChild(buildIn(dir), std::string(), scratch + "/err2");
        EXPECT_EQ(waitChild(first).status, 0);
        EXPECT_EQ(waitChild(second).status, 0);
        EXPECT_EQ(readOutputs(dir), expected) << "round " << round;
        // One may have waited long enough for the other's lock to say so.
        for (const char *err : {"/err1", "/err2"})
            EXPECT_EQ(withoutWaiting(readFile(scratch + err)), single.err) << err;
        EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>());
    }
}

const std::string SCRIPT = "0,0,0,,0,A\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n";

void pictures(const std::string &dir)
{
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    writeFlatPgm(dir + "/pic.pgm", 144, 16, WHITE);
}

// A signal that arrives at any of the four renames (strace sends it as the
// rename is made) waits until the last one is done: the set in place is the
// new one, whole, nothing temporary is left, and the build still ends by
// that signal.
TEST(Outputs, ASignalAtAnyRenameWaitsForTheWholeSet)
{
    if (!canTrace())
        GTEST_SKIP() << "strace is missing or may not trace here";
    TwoVersions v = twoVersions();
    std::string scratch = makeTempDir();
    for (const char *sig : ENDING_SIGNALS) {
        for (int n = 1; n <= 4; n++) {
            SCOPED_TRACE(std::string(sig) + " at rename " + std::to_string(n));
            writeOutputs(v.dir, v.before);
            std::string trace = scratch + "/trace";
            runCommand("cd " + shellQuote(v.dir) + " && ulimit -c 0 && exec " + straceCommand() + " -f -o " +
                       shellQuote(trace) + " -e trace=/^rename -e inject='/^rename(at2?)?$:signal=" + sig +
                       ":when=" + std::to_string(n) + "' " + shellQuote(GAMEPACK_EXE) +
                       " -M game.d game.txt");
            EXPECT_EQ(tracedEnd(readFile(trace)), std::string("killed by ") + sig);
            EXPECT_TRUE(readOutputs(v.dir) == v.after) << "the set in place is not the new one, whole";
            EXPECT_EQ(hiddenFiles(v.dir), std::vector<std::string>());
        }
    }
    // A build started with SIGHUP ignored, as nohup starts it, keeps
    // ignoring it: it is not ended by one.
    writeOutputs(v.dir, v.before);
    std::string trace = scratch + "/trace";
    runCommand("cd " + shellQuote(v.dir) + " && trap '' HUP && exec " + straceCommand() + " -f -o " +
               shellQuote(trace) + " -e trace=/^rename -e inject='/^rename(at2?)?$:signal=SIGHUP:when=2' " +
               shellQuote(GAMEPACK_EXE) + " -M game.d game.txt");
    EXPECT_EQ(tracedEnd(readFile(trace)), "exited with 0");
    EXPECT_TRUE(readOutputs(v.dir) == v.after);
}

// An ending signal at moment after moment of a build, from its start to its
// end: the outputs are always one whole set, old or new, and the build's
// temporary files are gone.
TEST(Outputs, AnEndingSignalAtAnyMomentLeavesOneSetAndNoTemporary)
{
    TwoVersions v = twoVersions();
    // An untouched build's time here, so that the signals spread over it.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runChild(buildIn(v.dir)).status, 0);
    auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    constexpr int RUNS = 20;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int sig : signals) {
        int killed = 0;
        for (int i = 0; i <= RUNS; i++) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " at run " + std::to_string(i));
            writeOutputs(v.dir, v.before);
            pid_t pid = startChild(buildIn(v.dir), std::string(), std::string());
            sleepMicroseconds(static_cast<long>(span.count()) * i / RUNS);
            kill(pid, sig);
            ChildResult r = waitChild(pid);
            EXPECT_TRUE(r.signal == sig || r.status == 0) << "status " << r.status << ", signal " << r.signal;
            killed += r.signal == sig ? 1 : 0;
            Files now = readOutputs(v.dir);
            EXPECT_TRUE(now == v.before || now == v.after) << "a mixed set";
            EXPECT_EQ(hiddenFiles(v.dir), std::vector<std::string>());
        }
        RecordProperty(std::string("killed_by_") + std::to_string(sig), killed);
    }
}

// A build killed outright cannot remove its temporary files; their names
// carry its process id, and the next build to the base removes them. Every
// file a SIGKILL leaves is such a file or the base's lock.
TEST(Outputs, WhatASigkillLeavesGoesWithTheNextBuild)
{
    TwoVersions v = twoVersions();
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runChild(buildIn(v.dir)).status, 0);
    auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    constexpr int RUNS = 20;
    std::vector<pid_t> killed;
    for (int i = 0; i <= RUNS; i++) {
        pid_t pid = startChild(buildIn(v.dir), std::string(), std::string());
        sleepMicroseconds(static_cast<long>(span.count()) * i / RUNS);
        kill(pid, SIGKILL);
        waitChild(pid);
        killed.push_back(pid);
    }
    // A killed build may have removed what one killed before it left.
    std::vector<std::string> left = hiddenFiles(v.dir);
    for (const std::string &name : left) {
        bool ofAKilledBuild = false;
        for (pid_t pid : killed)
            ofAKilledBuild =
                ofAKilledBuild || name.find("." + std::to_string(pid) + ".") != std::string::npos;
        EXPECT_TRUE(ofAKilledBuild || name == ".game.ihx.lock") << name << " carries no killed build's id";
    }
    RecordProperty("left_behind", static_cast<int>(left.size()));
    ASSERT_EQ(runChild(buildIn(v.dir)).status, 0);
    EXPECT_EQ(hiddenFiles(v.dir), std::vector<std::string>());
}

// The next build removes temporary files of processes that no longer run,
// and only those: one of a running process, or a name that is no
// temporary file's, stays.
TEST(Outputs, OnlyTemporariesOfEndedBuildsAreRemoved)
{
    pid_t ended = endedProcessId();
    ASSERT_GT(ended, 0);
    const std::string gone = std::to_string(ended), running = std::to_string(getpid());

    std::string dir = makeTempDir();
    pictures(dir);
    writeFile(dir + "/game.txt", SCRIPT);
    const std::vector<std::string> removed = {
        ".game.ihx." + gone + ".a1B2c3", ".game_n.txt." + gone + ".XyZ789", ".game.log." + gone + ".000000",
        ".game.d." + gone + ".qwerty", ".game.ihx.lock"};
    const std::vector<std::string> kept = {".game.ihx." + running + ".a1B2c3", ".game.ihx.12x4.a1B2c3",
                                           ".game.ihx." + gone + ".short", ".other.ihx." + gone + ".a1B2c3",
                                           ".game.ihx." + gone};
    for (const std::string &name : removed)
        writeFile(dir + "/" + name, "left\n");
    for (const std::string &name : kept)
        writeFile(dir + "/" + name, "kept\n");
    ASSERT_EQ(runChild(buildIn(dir)).status, 0);
    std::vector<std::string> left = hiddenFiles(dir);
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// Builds of different scripts to one base at once, two and ten at a time:
// they take turns putting their outputs in place, so the set left is always
// one build's whole set (its log describes the HEX file beside it), and
// every build succeeds.
TEST(Outputs, BuildsOfDifferentScriptsToOneBaseLeaveOneBuildsSet)
{
    constexpr int SCRIPTS = 10;
    std::string dir = makeTempDir();
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
    writeFlatPgm(dir + "/face.pgm", 12, 8, DARK);
    auto args = [](int k) {
        return std::vector<std::string>{"-o", "out/game", "-M", "out/game.d",
                                        "s" + std::to_string(k) + ".txt"};
    };
    std::vector<Files> sets;
    for (int k = 0; k < SCRIPTS; k++) {
        std::mt19937 noise(static_cast<unsigned>(k));
        std::string graphic = "g" + std::to_string(k) + ".pgm";
        writePgm(dir + "/" + graphic, 144, 64 + 8 * k,
                 [&](int, int) { return static_cast<int>(noise() & 0xFF); });
        writeFile(dir + "/s" + std::to_string(k) + ".txt", std::to_string(k + 1) + ",2,3,,0,A\n" +
                                                               scriptRecord(0, "face.pgm", "Text", graphic) +
                                                               "face.pgm,A\n");
        ChildResult alone = runChild(buildIn(dir, args(k)));
        ASSERT_EQ(alone.status, 0) << alone.err;
        sets.push_back(readOutputs(dir + "/out"));
        ASSERT_EQ(sets.back().size(), OUTPUTS.size());
        for (int j = 0; j < k; j++) {
            for (const std::string &name : OUTPUTS)
                ASSERT_NE(sets[static_cast<std::size_t>(j)][name], sets.back()[name]) << name;
        }
    }

    for (int together : {2, 10}) {
        const int rounds = together == 2 ? 20 : 4;
        for (int round = 0; round < rounds; round++) {
            SCOPED_TRACE(std::to_string(together) + " builds at once, round " + std::to_string(round));
            std::vector<pid_t> pids;
            for (int i = 0; i < together; i++)
                pids.push_back(
                    startChild(buildIn(dir, args((round + i) % SCRIPTS)), std::string(), std::string()));
            for (pid_t pid : pids)
                EXPECT_EQ(waitChild(pid).status, 0);
            Files now = readOutputs(dir + "/out");
            bool whole = false;
            for (const Files &set : sets)
                whole = whole || now == set;
            EXPECT_TRUE(whole) << "the outputs are no one build's set";
            EXPECT_EQ(hiddenFiles(dir + "/out"), std::vector<std::string>());
        }
    }
}

// Every file below dir, with its bytes, folders included by name.
void listTree(const std::string &dir, const std::string &under, std::map<std::string, std::string> &files)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        std::string path = dir + "/" + name;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            files[under + name + "/"] = "";
            listTree(path, under + name + "/", files);
        } else {
            files[under + name] = readFile(path);
        }
    }
    closedir(d);
}

// An output base with no name of its own would make hidden files named by
// their suffixes alone (for -o /, at the root): it is refused, and nothing
// is written, not even a log.
TEST(Outputs, AnOutputBaseWithoutANameIsRefused)
{
    const char *const bases[] = {"out/", ".", "..", "/", "", "out/.", "out/..", "out//", "./"};
    const char *const atRoot[] = {"/.ihx", "/_n.txt", "/.log", "/..ihx", "/._n.txt", "/..log"};
    std::map<std::string, bool> rootBefore;
    for (const char *path : atRoot)
        rootBefore[path] = fileExists(path);
    for (const char *base : bases) {
        SCOPED_TRACE(std::string("-o '") + base + "'");
        std::string root = makeTempDir(), dir = root + "/work";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
        pictures(dir);
        writeFile(dir + "/game.txt", SCRIPT);
        std::map<std::string, std::string> before, after;
        listTree(root, "", before);
        ChildResult r = runChild(buildIn(dir, {"-o", base, "game.txt"}));
        EXPECT_EQ(r.status, 1);
        const std::string message = std::string("CANNOT WRITE (") + base + ")\n";
        EXPECT_TRUE(r.err.size() >= message.size() &&
                    r.err.compare(r.err.size() - message.size(), message.size(), message) == 0)
            << r.err;
        listTree(root, "", after);
        EXPECT_EQ(after, before);
    }
    for (const char *path : atRoot)
        EXPECT_EQ(fileExists(path), rootBefore[path]) << path;
}

void fifo(const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; }

void unixSocket(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0) << path;
    close(fd);  // the socket file stays
}

struct FileCase {
    const char *what;
    std::function<void(const std::string &)> setup;
    std::vector<std::string> args;
    int status;
    std::string err;
    // Files that must hold these bytes afterwards ("" for: must not exist).
    std::map<std::string, std::string> files;
};

// Odd files where the build reads or writes, and a build that would replace
// what it reads.
TEST(Outputs, InputsAreNeverReplacedAndOnlyRegularFilesAreRead)
{
    const std::string refusedIhx = "CANNOT WRITE (game.ihx)\n";
    const FileCase cases[] = {
        {"a script named like its log",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.log", SCRIPT);
         },
         {"game.log"},
         1,
         "CANNOT WRITE (game.log)\n",
         {{"game.log", SCRIPT}, {"game.ihx", ""}, {"game_n.txt", ""}}},
        {"a script named like its HEX file",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.ihx", SCRIPT);
         },
         {"game.ihx"},
         1,
         refusedIhx,
         {{"game.ihx", SCRIPT}, {"game_n.txt", ""}, {"game.log", refusedIhx}}},
        {"a face named like the listing",
         [](const std::string &d) {
             pictures(d);
             writeFlatPgm(d + "/game_n.txt", 6, 8, BLACK);
             writeFile(d + "/game.txt",
                       "0,0,0,,0,A\n" + scriptRecord(0, "game_n.txt", "A", "pic.pgm") + "face.pgm,A\n");
         },
         {"game.txt"},
         1,
         "CANNOT WRITE (game_n.txt)\n",
         {{"game_n.txt", "P5\n6 8\n255\n" + std::string(48, '\0')},
          {"game.ihx", ""},
          {"game.log", "CANNOT WRITE (game_n.txt)\n"}}},
        {"the HEX file a link to the script",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.txt", SCRIPT);
             ASSERT_EQ(symlink("game.txt", (d + "/game.ihx").c_str()), 0);
         },
         {"game.txt"},
         1,
         refusedIhx,
         {{"game.txt", SCRIPT}, {"game_n.txt", ""}, {"game.log", refusedIhx}}},
        {"the log another name of a picture",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.txt", SCRIPT);
             ASSERT_EQ(link((d + "/pic.pgm").c_str(), (d + "/game.log").c_str()), 0);
         },
         {"game.txt"},
         1,
         "CANNOT WRITE (game.log)\n",
         {{"game.log", "P5\n144 16\n255\n" + std::string(144 * 16, '\xFF')}, {"game.ihx", ""}}},
        {"the dependency file named like the script",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.txt", SCRIPT);
         },
         {"-M", "game.txt", "game.txt"},
         1,
         "CANNOT WRITE (game.txt)\n",
         {{"game.txt", SCRIPT}, {"game.ihx", ""}, {"game.log", "CANNOT WRITE (game.txt)\n"}}},
        {"the dependency file named like the HEX file",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.txt", SCRIPT);
         },
         {"-M", "./game.ihx", "game.txt"},
         1,
         "CANNOT WRITE (./game.ihx)\n",
         {{"game.ihx", ""}, {"game_n.txt", ""}}},
        {"an output base that names a picture's log",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.txt", SCRIPT);
             ASSERT_EQ(symlink("face.pgm", (d + "/out.log").c_str()), 0);
         },
         {"-o", "out", "game.txt"},
         1,
         "CANNOT WRITE (out.log)\n",
         {{"out.ihx", ""}, {"face.pgm", "P5\n12 8\n255\n" + std::string(96, '\xFF')}}},
        {"a FIFO as the script",
         [](const std::string &d) {
             pictures(d);
             fifo(d + "/game.txt");
         },
         {"game.txt"},
         1,
         "CANNOT OPEN (game.txt)\n",
         {{"game.log", ""}, {"game.ihx", ""}}},
        {"a link to a device as the script",
         [](const std::string &d) { ASSERT_EQ(symlink("/dev/zero", (d + "/game.txt").c_str()), 0); },
         {"game.txt"},
         1,
         "CANNOT OPEN (game.txt)\n",
         {{"game.log", ""}}},
        {"a socket as the script",
         [](const std::string &d) { unixSocket(d + "/game.txt"); },
         {"game.txt"},
         1,
         "CANNOT OPEN (game.txt)\n",
         {{"game.log", ""}}},
        {"a folder as the script",
         [](const std::string &d) { ASSERT_EQ(mkdir((d + "/game.txt").c_str(), 0700), 0); },
         {"game.txt"},
         1,
         "TOO LARGE (game.txt)\n",
         {{"game.log", ""}}},
        {"a FIFO where the log goes",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.txt", SCRIPT);
             fifo(d + "/game.log");
         },
         {"game.txt"},
         1,
         "CANNOT WRITE (game.log)\n",
         {{"game.ihx", ""}, {"game_n.txt", ""}}},
        {"a FIFO where the HEX file goes",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.txt", SCRIPT);
             fifo(d + "/game.ihx");
         },
         {"game.txt"},
         1,
         refusedIhx,
         {{"game_n.txt", ""}, {"game.log", refusedIhx}}},
        {"a folder where the HEX file goes",
         [](const std::string &d) {
             pictures(d);
             writeFile(d + "/game.txt", SCRIPT);
             writeFile(d + "/game_n.txt", "old listing\n");
             ASSERT_EQ(mkdir((d + "/game.ihx").c_str(), 0700), 0);
         },
         {"game.txt"},
         1,
         refusedIhx,
         {{"game_n.txt", "old listing\n"}, {"game.log", refusedIhx}}},
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = makeTempDir();
        c.setup(dir);
        ChildRun run = buildIn(dir, c.args);
        run.deadlineSeconds = 10;
        ChildResult r = runChild(run);
        EXPECT_EQ(r.signal, 0) << "the build hung";
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(withoutPlaces(r.err), c.err);
        for (const auto &[name, bytes] : c.files) {
            if (bytes.empty())
                EXPECT_FALSE(fileExists(dir + "/" + name)) << name;
            else
                EXPECT_EQ(readFile(dir + "/" + name), bytes) << name;
        }
        EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>());
    }
}

// How many times needle stands in text.
std::size_t occurrences(const std::string &text, const std::string &needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

// A build that finds its base's lock held by another process says, once,
// that it waits and for what, on standard error even with -q, and never in
// the log; it goes on once the lock is let go. So does a failed build that
// waits to write its log.
TEST(Outputs, ABuildWaitingForTheLockSaysSoOnce)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string lock;  // below the folder
        std::string line;
        int status;
        std::string log;  // below the folder
    };
    const std::string broken = "0,0,0,,0,A\n" + scriptRecord(0, "none.pgm", "A", "pic.pgm") + "face.pgm,A\n";
    const Case cases[] = {
        {"a build",
         {"game.txt"},
         ".game.ihx.lock",
         "gamepack: waiting for another build of game (its lock .game.ihx.lock)\n",
         0,
         "game.log"},
        {"a quiet build",
         {"-q", "game.txt"},
         ".game.ihx.lock",
         "gamepack: waiting for another build of game (its lock .game.ihx.lock)\n",
         0,
         "game.log"},
        {"a build to another base",
         {"-o", "out/game", "game.txt"},
         "out/.game.ihx.lock",
         "gamepack: waiting for another build of out/game (its lock out/.game.ihx.lock)\n",
         0,
         "out/game.log"},
        {"a failed build's log",
         {"broken.txt"},
         ".broken.ihx.lock",
         "gamepack: waiting for another build of broken (its lock .broken.ihx.lock)\n",
         1,
         "broken.log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = makeTempDir(), errPath = makeTempDir() + "/err";
        pictures(dir);
        writeFile(dir + "/game.txt", SCRIPT);
        writeFile(dir + "/broken.txt", broken);
        ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
        int held = open((dir + "/" + c.lock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);

        ChildRun run = buildIn(dir, c.args);
        pid_t pid = startChild(run, std::string(), errPath);
        // Until it says it waits, or ends; its own deadline ends a hang.
        int raw = 0;
        bool ended = false;
        while (readFile(errPath).find("waiting") == std::string::npos &&
               !(ended = waitpid(pid, &raw, WNOHANG) == pid))
            sleepMicroseconds(10000);
        close(held);
        ASSERT_FALSE(ended) << "the build ended while another held its lock:\n" << readFile(errPath);
        ChildResult r = waitChild(pid);
        std::string err = readFile(errPath);
        EXPECT_EQ(r.status, c.status) << err;
        EXPECT_EQ(occurrences(err, c.line), 1u) << err;
        EXPECT_EQ(occurrences(err, "waiting"), 1u) << err;
        std::string log = readFile(dir + "/" + c.log);
        EXPECT_NE(log, "");
        EXPECT_EQ(log.find("waiting"), std::string::npos) << log;
        EXPECT_FALSE(fileExists(dir + "/" + c.lock)) << "the build removes the lock it took";
    }
}

// An output that is a link to a file elsewhere is written through, as when
// outputs were opened in place: the link stays and its file gets the bytes.
TEST(Outputs, AnOutputThatLinksToAFileIsWrittenThrough)
{
    std::string dir = makeTempDir(), elsewhere = makeTempDir();
    pictures(dir);
    writeFile(dir + "/game.txt", SCRIPT);
    writeFile(elsewhere + "/kept.ihx", "old\n");
    ASSERT_EQ(symlink((elsewhere + "/kept.ihx").c_str(), (dir + "/game.ihx").c_str()), 0);
    ChildResult r = runChild(buildIn(dir, {"game.txt"}));
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/game.ihx").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string hex = readFile(elsewhere + "/kept.ihx");
    EXPECT_EQ(hex.substr(hex.size() - 12), ":00000001FF\n");
    EXPECT_EQ(hiddenFiles(elsewhere), std::vector<std::string>());
}

// New outputs get the permissions a plain create gives: 0666 less the umask.
TEST(Outputs, NewFilesFollowTheUmask)
{
    for (int mask : {022, 027, 0, 077}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        std::string dir = makeTempDir();
        pictures(dir);
        writeFile(dir + "/game.txt", SCRIPT);
        ChildRun run = buildIn(dir);
        run.umask = mask;
        ASSERT_EQ(runChild(run).status, 0);
        for (const std::string &name : OUTPUTS) {
            struct stat st;
            ASSERT_EQ(stat((dir + "/" + name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(0666 & ~mask)) << name;
        }
    }
}

// An output that is replaced keeps its permissions, as one written in place
// would: a user's private log stays private.
TEST(Outputs, ReplacedFilesKeepTheirPermissions)
{
    std::string dir = makeTempDir();
    pictures(dir);
    writeFile(dir + "/game.txt", SCRIPT);
    const mode_t modes[] = {0600, 0640, 0664};
    for (std::size_t i = 0; i < OUTPUTS.size(); i++) {
        std::string path = dir + "/" + OUTPUTS[i];
        writeFile(path, "old\n");
        ASSERT_EQ(chmod(path.c_str(), modes[i % 3]), 0);
    }
    ChildRun run = buildIn(dir);
    run.umask = 022;
    ASSERT_EQ(runChild(run).status, 0);
    for (std::size_t i = 0; i < OUTPUTS.size(); i++) {
        struct stat st;
        ASSERT_EQ(stat((dir + "/" + OUTPUTS[i]).c_str(), &st), 0) << OUTPUTS[i];
        EXPECT_NE(readFile(dir + "/" + OUTPUTS[i]), "old\n") << OUTPUTS[i];
        EXPECT_EQ(st.st_mode & 0777, modes[i % 3]) << OUTPUTS[i];
    }
}

// A read-only output is left alone, as opening it for writing would. The
// superuser may write it either way, so as the superuser the build runs as
// an unprivileged owner of the folder.
TEST(Outputs, AReadOnlyOutputIsNotReplaced)
{
    std::string dir = makeTempDir();
    pictures(dir);
    writeFile(dir + "/game.txt", SCRIPT);
    writeFile(dir + "/game_n.txt", "old listing\n");
    writeFile(dir + "/game.ihx", "old hex\n");
    ASSERT_EQ(chmod((dir + "/game.ihx").c_str(), 0444), 0);
    ChildRun run = buildIn(dir, {"game.txt"});
    if (geteuid() == 0) {
        ASSERT_TRUE(runUnprivileged(run));
    }
    ChildResult r = runChild(run);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutPlaces(r.err), "CANNOT WRITE (game.ihx)\n");
    EXPECT_EQ(readFile(dir + "/game.ihx"), "old hex\n");
    EXPECT_EQ(readFile(dir + "/game_n.txt"), "old listing\n");
}

}  // namespace
