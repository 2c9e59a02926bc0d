// What a user installs: the .deb and .tar.gz that cpack makes hold the
// programs, their man pages, the shell completions and the library with its
// CMake and pkg-config files; the .deb names its maintainer, version and the
// runtime libraries it needs. setup.sh installs by need: the build's set is
// small, the tests' set holds it, and a user without root is told exactly
// which packages are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE = SOURCE_DIR;

// What every package holds, as paths under its prefix.
const char *const PACKAGED[] = {
    "bin/gamepack",
    "bin/gameview",
    "share/man/man1/gamepack.1",
    "share/man/man1/gameview.1",
    "share/bash-completion/completions/gamepack",
    "share/bash-completion/completions/gameview",
    "share/zsh/site-functions/_gamepack",
    "lib/libimglib.a",
    "include/imglib.h",
    "lib/cmake/imglib/imglibConfig.cmake",
    "lib/cmake/imglib/imglibConfigVersion.cmake",
    "lib/pkgconfig/imglib.pc",
};

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Both packages of this build, made by one cpack run into a fresh folder
// (cpack brings the build up to date first, which two runs at once in one
// build folder would do against each other, so one test makes both).
struct Packages {
    std::string deb, tgz;
};

Packages makePackages()
{
    Packages p;
    std::string dir = makeTempDir();
    RunResult r = runCommand("cpack -G 'DEB;TGZ' --config " +
                             shellQuote(std::string(BUILD_DIR) + "/CPackConfig.cmake") + " -B " + shellQuote(dir));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const auto &entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".deb")
            p.deb = entry.path().string();
        else if (name.size() > 7 && name.compare(name.size() - 7, 7, ".tar.gz") == 0)
            p.tgz = entry.path().string();
    }
    return p;
}

TEST(Package, DebAndTarGzHoldTheProgramsTheLibraryAndTheirFiles)
{
    ASSERT_TRUE(haveCommand("dpkg-deb") && haveCommand("dpkg-shlibdeps"))
        << "dpkg-deb and dpkg-shlibdeps are missing (./setup.sh --tests installs dpkg-dev)";
    const Packages made = makePackages();
    const std::string &deb = made.deb;
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(fs::path(deb).filename().string().rfind(std::string("gamepack_") + PROJECT_VERSION + "_", 0), 0u)
        << deb;

    RunResult fields = runCommand("dpkg-deb -f " + shellQuote(deb) + " Package Version Maintainer Depends");
    ASSERT_EQ(fields.status, 0) << fields.err;
    EXPECT_NE(fields.out.find("Package: gamepack\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find(std::string("Version: ") + PROJECT_VERSION + "\n"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Maintainer: "), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("libspng0"), std::string::npos) << fields.out;

    RunResult contents = runCommand("dpkg-deb --fsys-tarfile " + shellQuote(deb) + " | tar -t");
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::set<std::string> files;
    for (const std::string &line : lines(contents.out))
        files.insert(line);
    for (const char *path : PACKAGED)
        EXPECT_EQ(files.count(std::string("./usr/") + path), 1u) << path << " is not in the .deb";
    for (const std::string &file : files) {
        if (fs::path(file).extension() == ".h") {
            EXPECT_EQ(file, "./usr/include/imglib.h") << "only the one public header is packaged";
        }
    }

    // Unpacked, the programs run and say their version.
    std::string root = makeTempDir();
    ASSERT_EQ(runCommand("dpkg-deb -x " + shellQuote(deb) + " " + shellQuote(root)).status, 0);
    RunResult version = runCommand(shellQuote(root + "/usr/bin/gamepack") + " --version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_NE(version.out.find(PROJECT_VERSION), std::string::npos) << version.out;

    // The .tar.gz holds the same files.
    ASSERT_FALSE(made.tgz.empty());
    RunResult tgz = runCommand("tar -tzf " + shellQuote(made.tgz));
    ASSERT_EQ(tgz.status, 0) << tgz.err;
    for (const char *path : PACKAGED)
        EXPECT_NE(tgz.out.find(std::string("/") + path + "\n"), std::string::npos) << path << " is not in the .tar.gz";
}

// ---- setup.sh ----

std::vector<std::string> packageSet(const std::string &args)
{
    RunResult r = runCommand(shellQuote(SOURCE + "/setup.sh") + " --list " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    return lines(r.out);
}

TEST(SetUp, TheBuildNeedsOnlyTheCompilerCMakeAndTheImageLibraries)
{
    std::vector<std::string> build = packageSet(""), tests = packageSet("--tests");
    for (const char *needed : {"g++", "cmake", "make", "pkg-config", "libspng-dev"})
        EXPECT_NE(std::find(build.begin(), build.end(), needed), build.end()) << needed;
    for (const char *testsOnly : {"chromium", "libgtest-dev", "clang", "imagemagick", "netpbm", "mandoc"}) {
        EXPECT_EQ(std::find(build.begin(), build.end(), testsOnly), build.end()) << testsOnly;
        EXPECT_NE(std::find(tests.begin(), tests.end(), testsOnly), tests.end()) << testsOnly;
    }
    for (const std::string &p : build)
        EXPECT_NE(std::find(tests.begin(), tests.end(), p), tests.end()) << p << " missing from --tests";
}

// The Windows set is the build's (the Linux build is what the Windows one is
// compared with, and whose library versions it takes) and the cross tools;
// none of those is in another set.
TEST(SetUp, TheWindowsSetIsTheBuildsAndTheCrossTools)
{
    std::vector<std::string> build = packageSet(""), tests = packageSet("--tests"),
                             windows = packageSet("--windows");
    for (const std::string &p : build)
        EXPECT_NE(std::find(windows.begin(), windows.end(), p), windows.end()) << p << " missing from --windows";
    for (const char *cross : {"g++-mingw-w64-x86-64-posix", "libz-mingw-w64-dev", "wine64", "googletest"}) {
        EXPECT_NE(std::find(windows.begin(), windows.end(), cross), windows.end()) << cross;
        EXPECT_EQ(std::find(build.begin(), build.end(), cross), build.end()) << cross;
        EXPECT_EQ(std::find(tests.begin(), tests.end(), cross), tests.end()) << cross;
    }
}

// A user without root and without sudo who lacks one package of the set at
// hand: setup.sh names exactly that package and installs nothing. The tools
// it sees are a folder of its own, so that neither sudo nor apt-get is there
// and dpkg-query reports the one package missing.
TEST(SetUp, WithoutRootItNamesExactlyWhatIsMissing)
{
    std::string bin = makeTempDir();
    for (const char *tool : {"bash", "grep", "sed", "cat"}) {
        RunResult where = runCommand(std::string("command -v ") + tool);
        ASSERT_EQ(where.status, 0) << tool;
        fs::create_symlink(lines(where.out).at(0), bin + "/" + tool);
    }
    writeFile(bin + "/id", "#!/bin/bash\necho 1000\n");
    writeFile(bin + "/dpkg-query",
              "#!/bin/bash\n[ \"${@: -1}\" = chromium ] && exit 1\nprintf 'install ok installed'\n");
    writeFile(bin + "/apt-get", "#!/bin/bash\necho apt-get ran >&2\nexit 3\n");
    fs::permissions(bin + "/id", fs::perms::owner_all);
    fs::permissions(bin + "/dpkg-query", fs::perms::owner_all);
    fs::permissions(bin + "/apt-get", fs::perms::owner_all);
    const std::string run = "PATH=" + shellQuote(bin) + " bash " + shellQuote(SOURCE + "/setup.sh");

    // chromium is only in the tests' set: the build's set is complete.
    RunResult build = runCommand(run);
    EXPECT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.err, "");

    RunResult tests = runCommand(run + " --tests");
    EXPECT_EQ(tests.status, 1);
    EXPECT_NE(tests.err.find("missing: chromium\n"), std::string::npos) << tests.err;
    EXPECT_NE(tests.err.find("apt-get install chromium\n"), std::string::npos) << tests.err;
    EXPECT_EQ(tests.err.find("apt-get ran"), std::string::npos) << tests.err;
}

}  // namespace
