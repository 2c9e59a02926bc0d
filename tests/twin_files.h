// What the readers' tests against third-party files share: running the
// tools that make a file and its twin (the same picture in a format the
// library read before), building a graphic from either with the real
// gamepack program, and measuring in a child what one load costs.
#ifndef GAMEPACK_TESTS_TWIN_FILES_H
#define GAMEPACK_TESTS_TWIN_FILES_H

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "imglib.h"
#include "testutil.h"

namespace twins {

// The real ImageMagick, not a stand-in that a PATH may put first.
const char *const CONVERT = "/usr/bin/convert";

// Runs a shell command in dir; a failure fails the test, with its output.
inline void run(const std::string &dir, const std::string &command)
{
    RunResult r = runCommand("cd " + shellQuote(dir) + " && " + command);
    ASSERT_EQ(0, r.status) << command << "\n" << r.out << r.err;
}

// Runs the builder on a script in dir whose one graphic is picture (a file
// in dir), the face being the shipped example's owl; the script's base name
// is "build-" and the picture's name.
inline RunResult runBuild(const std::string &dir, const std::string &picture)
{
    std::filesystem::copy_file(std::string(SOURCE_DIR) + "/examples/owl.pgm", dir + "/owl.pgm",
                               std::filesystem::copy_options::overwrite_existing);
    std::string base = dir + "/build-" + picture;
    writeFile(base + ".txt",
              "1,0,3,,0,A\n0,owl.pgm,B,owl.pgm,owl.pgm,owl.pgm,,,,,,,,,,," + picture + ",1\nowl.pgm,C\n");
    std::filesystem::remove(base + ".ihx");
    return runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " " +
                      shellQuote("build-" + picture + ".txt"));
}

// The Intel HEX file that building picture as the one graphic writes; ""
// when the build failed.
inline std::string buildGraphic(const std::string &dir, const std::string &picture)
{
    RunResult r = runBuild(dir, picture);
    return r.status == 0 ? readFile(dir + "/build-" + picture + ".ihx") : std::string();
}

// A field of /proc/self/status in KiB ("VmSize", "VmPeak", "VmRSS", "VmHWM").
inline long statusKiB(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// What one load costs, measured in a child whose peaks start where its
// parent stands: the growth of its address space and of its resident set.
struct LoadCost {
    int result = -1;  // the load's result; -1 when the child did not end normally
    long virtualKiB = -1;
    long residentKiB = -1;
};

// Runs load (which returns the library's 1 or 0) in a child with
// exit_on_error off.
inline LoadCost loadCost(const std::function<int()> &load)
{
    LoadCost cost;
    int fds[2];
    if (pipe(fds) != 0) {
        return cost;
    }
    pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        long size = statusKiB("VmSize"), resident = statusKiB("VmRSS");
        imgParam.exit_on_error = 0;
        long result = load();
        long report[3] = {result, statusKiB("VmPeak") - size, statusKiB("VmHWM") - resident};
        _exit(::write(fds[1], report, sizeof report) == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
    ::close(fds[1]);
    long report[3] = {-1, -1, -1};
    bool got = pid > 0 && ::read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    ::close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got) {
        cost.result = static_cast<int>(report[0]);
        cost.virtualKiB = report[1];
        cost.residentKiB = report[2];
    }
    return cost;
}

// A broken file that imgLoadConv refuses at every width, scaled either way,
// with reason; and, in a child, before anything large is decoded.
inline void expectConvRefuses(const std::string &file, const char *reason)
{
    for (int width : {0, 144, 1000}) {
        for (int smooth : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "imgLoadConv to width " << width << ", smooth " << smooth);
            imgParam.smooth = smooth;
            imgSetError(IMG_NO_ERROR);
            ImgOwner conv;
            EXPECT_EQ(0, imgLoadConv(&conv.img, file.c_str(), IMG_GRAY, width, 0));
            EXPECT_NE(IMG_NO_ERROR, imgGetError());
            EXPECT_STREQ(reason, imgGetReason());
        }
    }
    imgParam.smooth = 0;
    LoadCost cost = loadCost([&file] {
        IMG child = imgNull;
        return imgLoadConv(&child, file.c_str(), IMG_GRAY, 144, 0);
    });
    EXPECT_EQ(0, cost.result);
    EXPECT_LT(cost.virtualKiB, 16 * 1024);
    EXPECT_LT(cost.residentKiB, 16 * 1024);
}

}  // namespace twins

#endif
