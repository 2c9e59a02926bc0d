// The text room on POSIX systems: conversions between character sets through
// the C library's iconv.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "common/text.h"

namespace {

constexpr std::size_t CHARSET_COUNT = 3;

const char *iconvName(Charset set)
{
    switch (set) {
    case Charset::Utf8: return "UTF-8";
    case Charset::Cp932: return "CP932";
    case Charset::EucJp: return "EUC-JP";
    }
    return "";
}

iconv_t noConversion() { return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }

// One converter, opened on first use and closed with the process.
struct Converter {
    bool opened = false;
    iconv_t cd = noConversion();
    Converter() = default;
    ~Converter()
    {
        if (cd != noConversion())
            iconv_close(cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
};

iconv_t converter(Charset from, Charset to)
{
    static std::array<std::array<Converter, CHARSET_COUNT>, CHARSET_COUNT> converters;
    Converter &c = converters[static_cast<std::size_t>(from)][static_cast<std::size_t>(to)];
    if (!c.opened) {
        c.opened = true;
        c.cd = iconv_open(iconvName(to), iconvName(from));
    }
    return c.cd;
}

}  // namespace

Conversion convertText(Charset from, Charset to, const std::string &in, std::string &out)
{
    std::string input = in;  // iconv takes its input as char *, and in may be out
    out.clear();
    iconv_t cd = converter(from, to);
    if (cd == noConversion())
        return Conversion::Unavailable;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *next = input.data();
    std::size_t left = input.size();
    char buffer[64];
    while (left > 0) {
        char *put = buffer;
        std::size_t room = sizeof buffer;
        std::size_t r = iconv(cd, &next, &left, &put, &room);
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out.clear();
            return Conversion::Refused;
        }
    }
    // A converter may hold back a shift state until flushed; none of these
    // sets has one, but the flush keeps the output whole either way.
    for (;;) {
        char *put = buffer;
        std::size_t room = sizeof buffer;
        std::size_t r = iconv(cd, nullptr, nullptr, &put, &room);
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno != E2BIG) {
            out.clear();
            return Conversion::Refused;
        }
    }
    return Conversion::Done;
}
