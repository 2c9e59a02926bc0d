// printf-style formatting into a std::string, for the messages of every
// program: the builder's log and gameview's diagnostics format through here.
#ifndef GAMEPACK_COMMON_FORMAT_H
#define GAMEPACK_COMMON_FORMAT_H

#include <cstdarg>
#include <string>

// The text that std::printf would print for format and the arguments; the
// empty string when the format cannot be applied.
std::string formatMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The same for arguments already gathered, which it uses up.
std::string formatMessageV(const char *format, std::va_list args) __attribute__((format(printf, 1, 0)));

#endif
