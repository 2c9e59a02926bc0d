// The message output of a run.
#include "driver/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// The log of the running build; empty while no run has its log open, and
// then messages are not logged.
std::string logPath;

}  // namespace

void logStart(const std::string &path)
{
    logPath = path;
    std::remove(logPath.c_str());
}

void logStop() { logPath.clear(); }

void print(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> message(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0)
        std::vsnprintf(message.data(), message.size(), format, again);
    va_end(again);
    std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 0;

    std::fwrite(message.data(), 1, length, stderr);
    std::fflush(stderr);
    if (logPath.empty())
        return;
    if (FILE *log = std::fopen(logPath.c_str(), "a")) {
        std::fwrite(message.data(), 1, length, log);
        std::fclose(log);
    }
}
