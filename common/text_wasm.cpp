// The text room in the WebAssembly and the Windows builds: conversions
// between character sets from tables made from GNU libc's iconv
// (common/text_wasm_tables.inc, by tools/wasmcharsets), so that those
// programs read and write texts exactly as the native ones on Debian do;
// emscripten's own iconv lacks Microsoft's extensions of Shift-JIS, and
// Windows's code page 932 maps some characters otherwise and fits others in
// by best-fit guesses. It takes the place of common/text_posix.cpp there. EUC-JP is read (JIS X 0208 and the
// half-width kana, which is all the modules ask of it), never written.
#include <string>

#include "common/text.h"
#include "common/text_wasm.h"

namespace {

#include "common/text_wasm_tables.inc"

const WasmCharsetTables &tables()
{
    static const WasmCharsetTables t{CP932_SINGLE, CP932_PAIRS, EUC_SINGLE, EUC_KANA, EUC_PAIRS};
    return t;
}

const std::map<uint32_t, uint16_t> &fromUnicode()
{
    static const std::map<uint32_t, uint16_t> back = [] {
        std::map<uint32_t, uint16_t> m = derivedFromUnicode(tables());
        for (const auto &o : CP932_FROM_UNICODE_OVERRIDES) {
            if (o[1] == NO_CHARACTER)
                m.erase(o[0]);
            else
                m[o[0]] = o[1];
        }
        return m;
    }();
    return back;
}

unsigned char byteAt(const std::string &s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The character at i of in, in set from, and its length; 0 for none.
std::size_t decodeOne(Charset from, const std::string &in, std::size_t i, uint32_t &cp)
{
    const WasmCharsetTables &t = tables();
    unsigned char b = byteAt(in, i);
    bool second = i + 1 < in.size();
    switch (from) {
    case Charset::Utf8: return utf8Decode(in, i, cp);
    case Charset::Cp932: {
        if (t.cp932Single[b] != NO_CHARACTER) {
            cp = t.cp932Single[b];
            return 1;
        }
        int row = cp932LeadRow(b);
        if (row < 0 || !second)
            return 0;
        unsigned trail = byteAt(in, i + 1);
        if (trail < CP932_TRAIL_FIRST || trail > CP932_TRAIL_LAST)
            return 0;
        cp = t.cp932Pairs[static_cast<std::size_t>(row) * CP932_TRAILS + trail - CP932_TRAIL_FIRST];
        return cp == NO_CHARACTER ? 0 : 2;
    }
    case Charset::EucJp: {
        if (b < 0x80) {
            cp = t.eucSingle[b];
            return cp == NO_CHARACTER ? 0 : 1;
        }
        if (!second)
            return 0;
        unsigned c = byteAt(in, i + 1);
        if (c < 0xA1 || c > 0xFE)
            return 0;
        if (b == 0x8E)
            cp = t.eucKana[c - 0xA1];
        else if (b >= 0xA1 && b <= 0xFE)
            cp = t.eucPairs[(b - 0xA1) * EUC_CELLS + c - 0xA1];
        else
            return 0;  // JIS X 0212 (8F) is not in the tables
        return cp == NO_CHARACTER ? 0 : 2;
    }
    }
    return 0;
}

}  // namespace

Conversion convertText(Charset from, Charset to, const std::string &in, std::string &out)
{
    if (to == Charset::EucJp) {
        out.clear();
        return Conversion::Unavailable;
    }
    std::string result;
    for (std::size_t i = 0; i < in.size();) {
        uint32_t cp = 0;
        std::size_t n = decodeOne(from, in, i, cp);
        if (n == 0) {
            out.clear();
            return Conversion::Refused;
        }
        i += n;
        if (to == Charset::Utf8) {
            appendUtf8(result, cp);
            continue;
        }
        auto it = fromUnicode().find(cp);
        if (it == fromUnicode().end()) {
            out.clear();
            return Conversion::Refused;
        }
        if (it->second >= 0x100)
            result += static_cast<char>(it->second >> 8);
        result += static_cast<char>(it->second & 0xFF);
    }
    out = result;
    return Conversion::Done;
}
