// Helpers shared by the test programs: scratch folders and child runs on a
// POSIX system (the files' helpers are in testutil_files.cpp).
#include "testutil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Gives the tests scratch folders, shell quoting and child runs whose exit status and two output
// streams come back as one value. runCommand is the centre: it makes a folder per run through
// makeTempDir, sends the streams to files there and reads them back once the shell has ended.
// haveCommand and canTrace judge by its status alone.
long long thisProcessId() { return getpid(); }

std::string makeTempDir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/gamepack-test-XXXXXX";
    if (!mkdtemp(templ.data()))
        return std::string();
    removeAtExit(templ);
    return templ;
}

std::string shellQuote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and reopens it: it's becomes 'it'\''s'.
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

RunResult runCommand(const std::string &command)
{
    std::string dir = makeTempDir();
    std::string outPath = dir + "/out", errPath = dir + "/err";
    std::string line =
        "(" + command + ") >" + shellQuote(outPath) + " 2>" + shellQuote(errPath) + " </dev/null";
    int raw = std::system(line.c_str());
    RunResult r;
    // system returns a wait status, not an exit code, so WEXITSTATUS counts only after WIFEXITED;
    // a failed call gives -1 too.
    r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    std::remove(dir.c_str());
    return r;
}

bool haveCommand(const std::string &name) { return runCommand("command -v " + shellQuote(name)).status == 0; }

bool canTrace()
{
    static const bool works =
        haveCommand("strace") && runCommand("strace -f -o /dev/null -e trace=none true").status == 0;
    return works;
}

std::string straceCommand()
{
    return "env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace";
}
