// Paths relative to the build script, and the message output.
#include "driver/names.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string logFileName;

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

std::string scriptDir(const std::string &scriptPath)
{
    for (std::size_t i = scriptPath.size(); i-- > 1;) {
        char c = scriptPath[i];
        if (c == ':')
            return scriptPath.substr(0, i + 1);
        if (c == '/' || c == '\\')
            return scriptPath.substr(0, i);
    }
    return std::string();
}

std::string makePath(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    for (char c : name) {
        if (isSeparator(c))
            return name;
    }
    return dir + "/" + name;
}

std::string getBaseName(const std::string &path)
{
    for (std::size_t i = path.size(); i-- > 1;) {
        char c = path[i];
        if (isSeparator(c))
            break;
        if (c == '.') {
            if (isSeparator(path[i - 1]))
                break;  // a dot file's leading full stop is part of its name
            return path.substr(0, i);
        }
    }
    return path;
}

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
    if (logFileName.empty())
        return;
    if (FILE *log = std::fopen(logFileName.c_str(), "a")) {
        std::fwrite(message.data(), 1, length, log);
        std::fclose(log);
    }
}
