// The installed tree: cmake --install into a fresh prefix gives the programs,
// the library with its one header, a CMake package and a pkg-config file,
// and the man pages; a program of its own builds against that prefix both
// ways and converts an image as the library does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imglib.h"
#include "consumer_check.h"
#include "testutil.h"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE = SOURCE_DIR;
// The CMake consumer gets these flags quoted, as one linker setting; the pkg-config build puts
// them on the command line unquoted, so that the shell splits them into separate options. They
// must hold nothing that the shell would read otherwise.
const std::string SANITIZER_FLAGS = CONSUMER_FLAGS;

// A prefix of its own per test, installed from this build.
std::string install()
{
    // Nothing here creates the prefix folder itself; cmake --install does, so the tree holds only
    // what the install rules put there.
    std::string prefix = makeTempDir() + "/prefix";
    RunResult r = runCommand("cmake --install " + shellQuote(BUILD_DIR) + " --prefix " + shellQuote(prefix));
    // An ASSERT needs a function returning void, so a failed install is recorded here and the
    // caller still goes on with the prefix.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return prefix;
}

// The answer of pkg-config for the .pc files in pcdir, which is searched before the system's own
// folders, so that an imglib installed elsewhere can't answer instead. args is left unquoted
// because it carries several words, such as "--libs --static imglib".
std::string pkgConfig(const std::string &pcdir, const std::string &args)
{
    RunResult r = runCommand("PKG_CONFIG_PATH=" + shellQuote(pcdir) + " pkg-config " + args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    std::string out = r.out;
    // The output ends in a newline, sometimes after a blank; left on, it would spoil the
    // comparison with the version and name a path that doesn't exist.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

TEST(Install, LaysOutTheTree)
{
    std::string prefix = install();
    const char *files[] = {
        "bin/gamepack",
        "lib/libimglib.a",
        "include/imglib.h",
        "lib/cmake/imglib/imglibConfig.cmake",
        "lib/cmake/imglib/imglibConfigVersion.cmake",
        "lib/cmake/imglib/imglibTargets.cmake",
        "lib/pkgconfig/imglib.pc",
        "share/man/man1/gamepack.1",
    };
    for (const char *file : files)
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;

    // Each installed program has its page, and nothing else is a program.
    for (const auto &entry : fs::directory_iterator(prefix + "/bin")) {
        std::string name = entry.path().filename().string();
        // gamepack is required by the list above, while gameview is allowed but may be absent.
        EXPECT_TRUE(name == "gamepack" || name == "gameview") << name << " should not be installed";
        EXPECT_TRUE(fs::is_regular_file(prefix + "/share/man/man1/" + name + ".1")) << name;
    }
    // The reverse check: the stem of gamepack.1 is gamepack, so a page without its program fails.
    for (const auto &entry : fs::directory_iterator(prefix + "/share/man/man1"))
        EXPECT_TRUE(fs::exists(prefix + "/bin/" + entry.path().stem().string())) << entry.path();

    // The one public header and none of the private ones, anywhere.
    std::vector<std::string> headers;
    for (const auto &entry : fs::recursive_directory_iterator(prefix)) {
        if (entry.path().extension() == ".h")
            headers.push_back(entry.path().lexically_relative(prefix).string());
    }
    // Comparing the whole list catches an extra header as well as a missing one, and the
    // unspecified order of the directory walk can't matter with one entry expected.
    EXPECT_EQ(headers, std::vector<std::string>{"include/imglib.h"});
    EXPECT_EQ(readFile(prefix + "/include/imglib.h"), readFile(SOURCE + "/imglib/include/imglib.h"));

    // The package exports imglib::imglib with its picture libraries, and
    // nothing internal.
    std::string targets = readFile(prefix + "/lib/cmake/imglib/imglibTargets.cmake");
    EXPECT_NE(targets.find("add_library(imglib::imglib STATIC IMPORTED)"), std::string::npos) << targets;
    for (const char *dependency : {"PkgConfig::SPNG", "PkgConfig::JPEG", "imglib_giflib"})
        EXPECT_NE(targets.find(dependency), std::string::npos) << dependency << " in " << targets;
    EXPECT_EQ(targets.find("imglib_internal"), std::string::npos) << targets;
    // A source path in the exported targets would tie the package to this checkout staying where
    // it is.
    EXPECT_EQ(targets.find(SOURCE), std::string::npos) << "the package names the source tree";

    RunResult r = runCommand(shellQuote(prefix + "/bin/gamepack") + " --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(PROJECT_VERSION), std::string::npos) << r.out;
}

TEST(Install, ConsumerBuildsWithFindPackage)
{
    std::string prefix = install(), dir = makeTempDir() + "/consumer";
    // The source-tree library stays out of reach: IMGLIB_DIR is not given.
    RunResult r = runCommand("cmake -S " + shellQuote(SOURCE + "/tests/consumer") + " -B " + shellQuote(dir) +
                             " -DIMGLIB_PACKAGE=ON -DCMAKE_PREFIX_PATH=" + shellQuote(prefix) +
                             " -DCMAKE_CXX_COMPILER=" + shellQuote(CXX_COMPILER) +
                             " -DCMAKE_EXE_LINKER_FLAGS=" + shellQuote(SANITIZER_FLAGS) +
                             " && cmake --build " + shellQuote(dir) + " -j2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Both paths must lie in this prefix, which shows that the build didn't pick up another
    // installed copy.
    EXPECT_EQ(readFile(dir + "/package_dir.txt"), prefix + "/lib/cmake/imglib");
    EXPECT_EQ(readFile(dir + "/include_dirs.txt"), prefix + "/include");
    expectConverts(dir + "/topgm", SOURCE + "/examples/title.bmp");
}

TEST(Install, PackageVersionIsChecked)
{
    std::string prefix = install();
    std::string dir = makeTempDir();
    struct Case {
        std::string wanted;
        bool found;
    };
    // The text before the first dot, or the whole version if it has none. With 1.4.2, requests for
    // 1.4.2 and 1 must succeed, and those for 2 and 999.0 must be refused.
    const std::string major = std::string(PROJECT_VERSION).substr(0, std::string(PROJECT_VERSION).find('.'));
    const Case cases[] = {
        {PROJECT_VERSION, true},
        {major, true},
        {std::to_string(std::stoi(major) + 1), false},
        {"999.0", false},
    };
    for (const Case &c : cases) {
        writeFile(dir + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(v LANGUAGES CXX)\n"
                                           "find_package(imglib " +
                                               c.wanted + " REQUIRED CONFIG)\n");
        // Each case has its own build folder, so that no cached result of an earlier find_package
        // carries over.
        RunResult r = runCommand("cmake -S " + shellQuote(dir) + " -B " + shellQuote(dir + "/b-" + c.wanted) +
                                 " -DCMAKE_PREFIX_PATH=" + shellQuote(prefix));
        // REQUIRED turns a refused version into a failed configure. The cases that must be found
        // show that the project otherwise configures.
        EXPECT_EQ(r.status == 0, c.found) << c.wanted << "\n" << r.out << r.err;
    }
}

TEST(Install, ConsumerBuildsWithPkgConfig)
{
    std::string prefix = install(), pcdir = prefix + "/lib/pkgconfig";
    EXPECT_EQ(pkgConfig(pcdir, "--modversion imglib"), PROJECT_VERSION);
    // canonical resolves links and ".." on both sides, so only the place counts and not its
    // spelling; it throws if the folder doesn't exist.
    EXPECT_EQ(fs::canonical(pkgConfig(pcdir, "--variable=includedir imglib")),
              fs::canonical(prefix + "/include"));
    EXPECT_EQ(fs::canonical(pkgConfig(pcdir, "--variable=libdir imglib")), fs::canonical(prefix + "/lib"));

    // A static library: its dependencies are in what every link sees, so the
    // plain form links as well as --static does.
    for (const char *form : {"--libs", "--libs --static"}) {
        std::string libs = pkgConfig(pcdir, std::string(form) + " imglib");
        for (const char *lib : {"-lspng", "-ljpeg", "-lgif"})
            EXPECT_NE(libs.find(lib), std::string::npos) << form << ": " << lib << " in " << libs;

        // A fresh folder per form, so that the second can't pass on the program built by the
        // first.
        std::string exe = makeTempDir() + "/topgm";
        // The variable is exported first because the shell runs the $(pkg-config ...) parts before
        // a plain prefix assignment would reach them. The libraries come after the source, since a
        // linker may take from a static archive only what is already wanted.
        RunResult r = runCommand("PKG_CONFIG_PATH=" + shellQuote(pcdir) + " && export PKG_CONFIG_PATH && " +
                                 shellQuote(CXX_COMPILER) + " -std=c++17 " + SANITIZER_FLAGS + " " +
                                 shellQuote(SOURCE + "/tests/consumer/topgm.cpp") +
                                 " $(pkg-config --cflags imglib) -o " + shellQuote(exe) + " $(pkg-config " +
                                 form + " imglib)");
        ASSERT_EQ(r.status, 0) << form << "\n" << r.out << r.err;
        expectConverts(exe, SOURCE + "/examples/title.bmp");
    }
}

TEST(Install, PrefixCanBeMoved)
{
    std::string prefix = install(), moved = makeTempDir() + "/elsewhere";
    // From here the old prefix is gone, so an absolute path to it left in the .pc or CMake files
    // leads nowhere.
    fs::rename(prefix, moved);
    std::string pcdir = moved + "/lib/pkgconfig";
    EXPECT_EQ(fs::canonical(pkgConfig(pcdir, "--variable=includedir imglib")),
              fs::canonical(moved + "/include"));
    std::string dir = makeTempDir();
    // ${inc} and ${CMAKE_BINARY_DIR} are expanded by CMake, and file(WRITE) runs while
    // configuring, so no build step is needed.
    writeFile(dir + "/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.16)\nproject(m LANGUAGES CXX)\n"
              "find_package(imglib REQUIRED CONFIG)\n"
              "get_target_property(inc imglib::imglib INTERFACE_INCLUDE_DIRECTORIES)\n"
              "file(WRITE ${CMAKE_BINARY_DIR}/inc.txt \"${inc}\")\n");
    RunResult r = runCommand("cmake -S " + shellQuote(dir) + " -B " + shellQuote(dir + "/b") +
                             " -DCMAKE_PREFIX_PATH=" + shellQuote(moved));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(readFile(dir + "/b/inc.txt"), moved + "/include");
}

}  // namespace
