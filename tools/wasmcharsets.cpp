// wasmcharsets: writes common/text_wasm_tables.inc, the character set
// tables of the WebAssembly build's text room, from this machine's iconv
// (GNU libc's CP932 and EUC-JP), so that the wasm programs convert exactly
// as the native ones do. emscripten's C library has an iconv of its own
// that lacks Microsoft's extensions of Shift-JIS.
//
// Usage: wasmcharsets [OUT]     OUT defaults to the standard output
// Exit status 0 on success; 1 after one message when iconv lacks a set or
// OUT cannot be written. Running it again reproduces the committed file.
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/text_wasm.h"

namespace {

iconv_t noConversion() { return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }

// One converter, closed with its scope.
struct Converter {
    iconv_t cd;
    Converter(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd != noConversion())
            iconv_close(cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
};

// The one code point the bytes convert to, or NO_CHARACTER.
uint16_t toUnicode(iconv_t cd, const std::string &bytes)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in = bytes;
    char *next = in.data();
    std::size_t left = in.size();
    std::array<uint32_t, 4> out{};
    char *put = reinterpret_cast<char *>(out.data());
    std::size_t room = sizeof out;
    if (iconv(cd, &next, &left, &put, &room) == static_cast<std::size_t>(-1) || left != 0)
        return NO_CHARACTER;
    if (iconv(cd, nullptr, nullptr, &put, &room) == static_cast<std::size_t>(-1))
        return NO_CHARACTER;
    if (sizeof out - room != sizeof(uint32_t) || out[0] > 0xFFFF || out[0] == NO_CHARACTER)
        return NO_CHARACTER;
    return static_cast<uint16_t>(out[0]);
}

// The CP932 code of the code point (a byte below 0x100, a pair above), or
// NO_CHARACTER.
uint16_t fromUnicode(iconv_t cd, uint32_t cp)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char *next = reinterpret_cast<char *>(&cp);
    std::size_t left = sizeof cp;
    std::array<unsigned char, 8> out{};
    char *put = reinterpret_cast<char *>(out.data());
    std::size_t room = out.size();
    if (iconv(cd, &next, &left, &put, &room) == static_cast<std::size_t>(-1) || left != 0)
        return NO_CHARACTER;
    std::size_t n = out.size() - room;
    if (n == 1)
        return out[0];
    if (n == 2)
        return static_cast<uint16_t>(out[0] << 8 | out[1]);
    return NO_CHARACTER;
}

std::string hex4(unsigned v)
{
    char s[8];
    std::snprintf(s, sizeof s, "0x%04X", v);
    return s;
}

// A table as rows of 12 values.
template <std::size_t N>
void writeTable(std::ostringstream &o, const char *name, const std::array<uint16_t, N> &t)
{
    o << "constexpr std::array<uint16_t, " << N << "> " << name << "{{";
    for (std::size_t i = 0; i < N; i++)
        o << (i % 12 == 0 ? "\n    " : " ") << hex4(t[i]) << ",";
    o << "\n}};\n\n";
}

}  // namespace

int main(int argc, char **argv)
{
    Converter cp932Open("UCS-4LE", "CP932"), eucjpOpen("UCS-4LE", "EUC-JP"), backOpen("CP932", "UCS-4LE");
    iconv_t cp932 = cp932Open.cd, eucjp = eucjpOpen.cd, back = backOpen.cd;
    if (cp932 == noConversion() || eucjp == noConversion() || back == noConversion()) {
        std::fprintf(stderr, "wasmcharsets: iconv cannot convert CP932 and EUC-JP here\n");
        return 1;
    }
    WasmCharsetTables t{};
    for (unsigned b = 0; b < 0x100; b++)
        t.cp932Single[b] = toUnicode(cp932, std::string(1, static_cast<char>(b)));
    for (unsigned lead = 0; lead < 0x100; lead++) {
        int row = cp932LeadRow(static_cast<unsigned char>(lead));
        if (row < 0)
            continue;
        for (unsigned trail = CP932_TRAIL_FIRST; trail <= CP932_TRAIL_LAST; trail++)
            t.cp932Pairs[static_cast<std::size_t>(row) * CP932_TRAILS + trail - CP932_TRAIL_FIRST] =
                toUnicode(cp932, std::string{static_cast<char>(lead), static_cast<char>(trail)});
    }
    for (unsigned a = 0; a < EUC_CELLS; a++) {
        for (unsigned b = 0; b < EUC_CELLS; b++)
            t.eucPairs[a * EUC_CELLS + b] =
                toUnicode(eucjp, std::string{static_cast<char>(0xA1 + a), static_cast<char>(0xA1 + b)});
        t.eucKana[a] = toUnicode(eucjp, std::string{'\x8E', static_cast<char>(0xA1 + a)});
    }
    for (unsigned b = 0; b < 0x80; b++)
        t.eucSingle[b] = toUnicode(eucjp, std::string(1, static_cast<char>(b)));

    // Where iconv's way back differs from the first code that gives the
    // character, the difference is kept.
    std::map<uint32_t, uint16_t> derived = derivedFromUnicode(t);
    std::ostringstream overrides;
    std::size_t overrideCount = 0;
    for (uint32_t cp = 0; cp <= 0xFFFF; cp++) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        uint16_t code = fromUnicode(back, cp);
        auto it = derived.find(cp);
        uint16_t guess = it == derived.end() ? NO_CHARACTER : it->second;
        if (code != guess) {
            overrides << (overrideCount % 4 == 0 ? "\n    " : " ") << "{" << hex4(cp) << ", " << hex4(code)
                      << "},";
            overrideCount++;
        }
    }

    std::ostringstream o;
    o << "// Generated by tools/wasmcharsets from GNU libc's iconv (CP932, EUC-JP);\n"
         "// do not edit. The tables of common/text_wasm.h, NO_CHARACTER where a\n"
         "// code is no character.\n\n";
    writeTable(o, "CP932_SINGLE", t.cp932Single);
    writeTable(o, "CP932_PAIRS", t.cp932Pairs);
    writeTable(o, "EUC_SINGLE", t.eucSingle);
    writeTable(o, "EUC_KANA", t.eucKana);
    writeTable(o, "EUC_PAIRS", t.eucPairs);
    o << "// Code point, CP932 code: where the way back is not the first code that\n"
         "// gives the character.\n"
         "constexpr std::array<std::array<uint16_t, 2>, "
      << overrideCount << "> CP932_FROM_UNICODE_OVERRIDES{{" << overrides.str() << "\n}};\n";

    std::string text = o.str();
    if (argc > 1) {
        std::ofstream out(argv[1], std::ios::binary);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "wasmcharsets: cannot write %s\n", argv[1]);
            return 1;
        }
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}
