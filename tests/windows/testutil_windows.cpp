// The test programs' scratch folders on Windows, where the unit tests run
// under wine. There is no POSIX shell there: the tests built for Windows
// are those that run no command, so runCommand only says it cannot.
#include <windows.h>

#include <filesystem>
#include <random>
#include <system_error>

#include "testutil.h"

long long thisProcessId() { return static_cast<long long>(GetCurrentProcessId()); }

std::string makeTempDir()
{
    static std::mt19937 random(static_cast<unsigned>(GetCurrentProcessId() ^ GetTickCount()));
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::filesystem::path dir = base / ("gamepack-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(dir, error)) {
            removeAtExit(dir.u8string());
            return dir.u8string();
        }
    }
    return std::string();
}

RunResult runCommand(const std::string &command)
{
    return RunResult{-1, "", "no POSIX shell to run '" + command + "' on Windows"};
}

bool haveCommand(const std::string &) { return false; }

bool canTrace() { return false; }

std::string straceCommand() { return std::string(); }

std::string shellQuote(const std::string &s) { return "\"" + s + "\""; }
