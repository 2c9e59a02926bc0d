// The tables behind the WebAssembly build's text room (common/text_wasm.cpp
// converts with them in place of the C library's iconv) and the one rule of
// its way back from Unicode, shared with tools/wasmcharsets, which makes the
// tables from GNU libc's iconv (common/text_wasm_tables.inc).
#ifndef GAMEPACK_COMMON_TEXT_WASM_H
#define GAMEPACK_COMMON_TEXT_WASM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

// A code that is no character.
constexpr uint16_t NO_CHARACTER = 0xFFFF;

// A CP932 pair: a lead byte 81-9F or E0-FC, a trail byte 40-FC.
constexpr unsigned CP932_TRAIL_FIRST = 0x40, CP932_TRAIL_LAST = 0xFC;
constexpr std::size_t CP932_TRAILS = CP932_TRAIL_LAST - CP932_TRAIL_FIRST + 1;
constexpr std::size_t CP932_LEAD_ROWS = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

// The row of a lead byte in the pair table; -1 for a byte that leads no pair.
constexpr int cp932LeadRow(unsigned char lead)
{
    if (lead >= 0x81 && lead <= 0x9F)
        return lead - 0x81;
    if (lead >= 0xE0 && lead <= 0xFC)
        return lead - 0xE0 + (0x9F - 0x81 + 1);
    return -1;
}

// EUC-JP's JIS X 0208 pairs and half-width kana, each byte A1-FE.
constexpr std::size_t EUC_CELLS = 94;

// Each code's code point, NO_CHARACTER where iconv refuses it.
struct WasmCharsetTables {
    std::array<uint16_t, 0x100> cp932Single;
    std::array<uint16_t, CP932_LEAD_ROWS * CP932_TRAILS> cp932Pairs;
    std::array<uint16_t, 0x80> eucSingle;
    std::array<uint16_t, EUC_CELLS> eucKana;  // after the byte 8E
    std::array<uint16_t, EUC_CELLS * EUC_CELLS> eucPairs;
};

// Each character's first CP932 code, single bytes before pairs and pairs in
// order: the way back from Unicode but where the tables' overrides say else.
inline std::map<uint32_t, uint16_t> derivedFromUnicode(const WasmCharsetTables &t)
{
    std::map<uint32_t, uint16_t> back;
    for (unsigned b = 0; b < t.cp932Single.size(); b++) {
        if (t.cp932Single[b] != NO_CHARACTER)
            back.emplace(t.cp932Single[b], static_cast<uint16_t>(b));
    }
    for (unsigned lead = 0; lead < 0x100; lead++) {
        int row = cp932LeadRow(static_cast<unsigned char>(lead));
        for (unsigned trail = CP932_TRAIL_FIRST; row >= 0 && trail <= CP932_TRAIL_LAST; trail++) {
            uint16_t cp = t.cp932Pairs[static_cast<std::size_t>(row) * CP932_TRAILS + trail - CP932_TRAIL_FIRST];
            if (cp != NO_CHARACTER)
                back.emplace(cp, static_cast<uint16_t>(lead << 8 | trail));
        }
    }
    return back;
}

#endif
