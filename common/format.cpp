// The message formatter: measures the text first, so that a message of any
// length is formatted whole.
#include "common/format.h"

#include <cstdio>

std::string formatMessageV(const char *format, std::va_list args)
{
    std::va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    std::string s;
    if (n > 0) {
        s.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(s.data(), s.size(), format, again);
        s.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return s;
}

std::string formatMessage(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string s = formatMessageV(format, args);
    va_end(args);
    return s;
}
