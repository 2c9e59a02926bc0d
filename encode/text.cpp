// Character coding, text encoding and the font section.
#include "encode/text.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "encode/fontmisaki.h"

namespace {

// Turns Shift-JIS text into glyph numbers, draws the font those numbers index, and reads both back
// from a built image. Encoding goes from bytes to a JIS code through getJis and jisTable, then to
// a position in the caller's code table, which grows from text to text. The font must therefore be
// drawn after the last text is encoded, or later characters get no glyph. On the way back,
// decodeGlyph rebuilds a glyph's columns, glyphJis searches a sorted index for a character drawn
// that way, and jisUtf8 makes it printable. That index and the converters are built once, on first
// use.
constexpr uint16_t END = 0x0000;
constexpr uint16_t LEAD = 0xFFFF;
constexpr uint16_t SPACE = 0x2121;  // ideographic space

constexpr std::array<uint16_t, 256> makeJisTable()
{
    // The braces zero the whole table, so byte 0x00 is END without an assignment of its own.
    std::array<uint16_t, 256> t{};
    for (std::size_t b = 0x01; b <= 0x20; b++)
        t[b] = SPACE;
    // Line feed and carriage return must be set after the loop above, which made them SPACE; they
    // end a text just as the NUL does.
    t[0x0A] = END;
    t[0x0D] = END;
    t[0x7F] = SPACE;

    // The full-width forms of ASCII punctuation, from 0x21 to 0x7E.
    // clang-format off
    constexpr uint16_t punct[][2] = {
        {0x21, 0x212A}, {0x22, 0x2149}, {0x23, 0x2174}, {0x24, 0x2170}, {0x25, 0x2173},
        {0x26, 0x2175}, {0x27, 0x2147}, {0x28, 0x214A}, {0x29, 0x214B}, {0x2A, 0x2176},
        {0x2B, 0x215C}, {0x2C, 0x2124}, {0x2D, 0x215D}, {0x2E, 0x2125}, {0x2F, 0x213F},
        {0x3A, 0x2127}, {0x3B, 0x2128}, {0x3C, 0x2163}, {0x3D, 0x2161}, {0x3E, 0x2164},
        {0x3F, 0x2129}, {0x40, 0x2177}, {0x5B, 0x214E}, {0x5C, 0x216F}, {0x5D, 0x214F},
        {0x5E, 0x2130}, {0x5F, 0x2132}, {0x60, 0x212E}, {0x7B, 0x2150}, {0x7C, 0x2143},
        {0x7D, 0x2151}, {0x7E, 0x2141},
    };
    // clang-format on
    for (const auto &p : punct)
        t[p[0]] = p[1];
    // Digits and letters keep their ASCII value as the cell in row 0x23: '0' (0x30) becomes 0x2330
    // and 'A' (0x41) becomes 0x2341.
    for (std::size_t b = 0x30; b <= 0x39; b++)
        t[b] = static_cast<uint16_t>(b + 0x2300);
    for (std::size_t b = 0x41; b <= 0x5A; b++)
        t[b] = static_cast<uint16_t>(b + 0x2300);
    for (std::size_t b = 0x61; b <= 0x7A; b++)
        t[b] = static_cast<uint16_t>(b + 0x2300);

    for (std::size_t b = 0x80; b <= 0xA0; b++)
        t[b] = LEAD;
    // Half-width katakana and marks, 0xA1 to 0xDF, one full-width character each.
    // clang-format off
    constexpr uint16_t kana[63] = {
                0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521,
        0x2523, 0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543,
        0x213C, 0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D,
        0x252F, 0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D,
        0x253F, 0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C,
        0x254D, 0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E,
        0x255F, 0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569,
        0x256A, 0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,
    };
    // clang-format on
    for (std::size_t i = 0; i < 63; i++)
        t[0xA1 + i] = kana[i];
    // With these the table is complete: 0x00, 0x0A and 0x0D are the only entries left at END.
    for (std::size_t b = 0xE0; b <= 0xFF; b++)
        t[b] = LEAD;
    return t;
}

// Reads one character at the cursor and moves past it; 0 ends the text. A
// lead byte with no trail byte behind it also ends the text.
uint16_t getJis(const unsigned char **cursor)
{
    const unsigned char *p = *cursor;
    uint16_t e = jisTable[p[0]];
    if (e == END) {
        *cursor = p + 1;
        return 0;
    }
    if (e != LEAD) {
        *cursor = p + 1;
        return e;
    }
    unsigned b1 = p[0], b2 = p[1];
    // The trail byte is looked up in the same table, so a NUL or line end behind a lead byte stops
    // the text here. Without this test the pair would swallow the terminator and the next call
    // would read past the text.
    if (jisTable[b2] == END) {
        *cursor = p + 1;
        return 0;
    }
    // Shift-JIS to JIS X 0208, on 8-bit values.
    unsigned r = b1 > 0xDF ? b1 - 0x40 : b1;
    // Each lead byte covers two rows, and rowBase is the second of them. For 0x82 0xA0, 2 * 0x82 +
    // 0x20 is 0x124, cut to 0x24; the trail byte lies above 0x9E, so the row stays 0x24, the cell
    // is 0xA0 - 0x7E = 0x22, and the code is 0x2422.
    unsigned rowBase = (2 * r + 0x20) & 0xFF;
    unsigned row, cell;
    if (b2 < 0x80) {
        row = rowBase - 1;
        cell = b2 - 0x1F;
    } else if (b2 <= 0x9E) {
        // Shift-JIS leaves out 0x7F as a trail byte, hence one more is subtracted from here on:
        // 0x7E gives cell 0x5F and 0x80 gives 0x60.
        row = rowBase - 1;
        cell = b2 - 0x20;
    } else {
        row = rowBase;
        cell = b2 - 0x7E;
    }
    *cursor = p + 2;
    return static_cast<uint16_t>((row & 0xFF) << 8 | (cell & 0xFF));
}

bool inFont(unsigned v) { return v >= FONT_FIRST_CODE && v <= FONT_LAST_CODE; }

}  // namespace

const std::array<uint16_t, 256> jisTable = makeJisTable();

int encodeText(unsigned char *out, CodeTable &codeTable, const char *text)
{
    const auto *cursor = reinterpret_cast<const unsigned char *>(text);
    int written = 0;
    for (uint16_t code; (code = getJis(&cursor)) != 0;) {
        std::size_t glyph = 0;
        // Stops at the code itself or at the first empty entry, whichever comes first. As used
        // entries have no gaps, reaching an empty one proves that the character is new.
        while (glyph < CODE_TABLE_SIZE && codeTable[glyph] != code && codeTable[glyph] != 0)
            glyph++;
        if (glyph == CODE_TABLE_SIZE)
            return -1;
        // Stores a new code, or writes a known one over itself, so both cases share this line.
        codeTable[glyph] = code;
        out[written++] = static_cast<unsigned char>(glyph);
    }
    return written;
}

int makeFont(unsigned char *out, const CodeTable &codeTable)
{
    std::size_t n = 0;
    for (; n < CODE_TABLE_SIZE && codeTable[n] != 0; n++) {
        const Glyph glyph = misakiGlyph(codeTable[n]);
        for (std::size_t c = 0; c < glyph.size(); c++) {
            std::size_t x = FONT_GLYPH_BYTES * n + c;
            unsigned char *group = out + 7 * (x / 8);
            auto mask = static_cast<unsigned char>(1u << (x % 8));
            for (int i = 0; i < 7; i++) {
                if (glyph[c] & (1u << (6 - i)))
                    group[i] |= mask;
                else
                    group[i] &= static_cast<unsigned char>(~mask);
            }
        }
    }
    return fontSize(static_cast<int>(n));
}

// ---- reading texts and the font back ----

namespace {

constexpr unsigned GLYPH_ROWS_MASK = 0x7F;  // the font section keeps rows 0 to 6

// A glyph as one number, for sorting and searching the built-in table.
uint64_t glyphKey(const Glyph &glyph)
{
    uint64_t key = 0;
    // The leftmost column ends up in the highest bits. Seven columns take 56 bits, so different
    // glyphs always get different keys.
    for (unsigned char column : glyph)
        key = key << 8 | column;
    return key;
}

struct GlyphEntry {
    uint64_t key;
    uint16_t jis;  // 0 for an empty slot: no character has that code
};

// The built-in glyphs as an open-addressed hash table, each slot a glyph
// with its first character in JIS order: a table built in one pass, where
// ordering the glyphs would cost more than every lookup the view makes.
constexpr std::size_t GLYPH_INDEX_BITS = 14;
constexpr std::size_t GLYPH_INDEX_SLOTS = std::size_t{1} << GLYPH_INDEX_BITS;
static_assert(2 * GLYPH_INDEX_SLOTS >= 3 * static_cast<std::size_t>(FONT_ROWS) * FONT_CELLS,
              "the glyph index keeps a third of its slots free, so that probes stay short");

std::size_t glyphSlot(uint64_t key)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - GLYPH_INDEX_BITS));
}

std::size_t nextSlot(std::size_t slot) { return (slot + 1) & (GLYPH_INDEX_SLOTS - 1); }

std::vector<GlyphEntry> makeGlyphIndex()
{
    std::vector<GlyphEntry> index(GLYPH_INDEX_SLOTS, GlyphEntry{0, 0});
    for (unsigned row = FONT_FIRST_CODE; row <= FONT_LAST_CODE; row++) {
        for (unsigned cell = FONT_FIRST_CODE; cell <= FONT_LAST_CODE; cell++) {
            auto jis = static_cast<uint16_t>(row << 8 | cell);
            uint64_t key = glyphKey(misakiGlyph(jis));
            std::size_t slot = glyphSlot(key);
            while (index[slot].jis != 0 && index[slot].key != key)
                slot = nextSlot(slot);
            if (index[slot].jis == 0)  // an earlier code with the same glyph keeps its slot
                index[slot] = GlyphEntry{key, jis};
        }
    }
    return index;
}

// The UTF-8 form of one two-byte character; empty when it has none.
std::string convert(Charset from, unsigned char first, unsigned char second)
{
    std::string utf8;
    const std::string in{static_cast<char>(first), static_cast<char>(second)};
    return convertText(from, Charset::Utf8, in, utf8) == Conversion::Done ? utf8 : std::string();
}

}  // namespace

int decodeText(const unsigned char *record, std::size_t room, const unsigned char **glyphs)
{
    // The room test comes first, so that the length byte is readable and room - 1 can't wrap. With
    // 4 bytes of room, a count of 3 passes and 4 is refused.
    if (room < 1 || record[0] > room - 1)
        return -1;
    *glyphs = record + 1;
    return record[0];
}

bool decodeGlyph(const unsigned char *font, std::size_t size, int g, Glyph &glyph)
{
    // Asks for the whole font up to and including glyph g: glyph 1 needs fontSize(2) = 14 bytes.
    // On failure glyph is left as it was.
    if (g < 0 || g >= CODE_TABLE_SIZE || static_cast<std::size_t>(fontSize(g + 1)) > size)
        return false;
    for (int c = 0; c < GLYPH_COLUMNS; c++) {
        // Glyphs are packed without gaps and may straddle two groups. Column 3 of glyph 1 is x =
        // 10, which is bit 2 in the group at bytes 7 to 13.
        int x = GLYPH_COLUMNS * g + c;
        const unsigned char *group = font + 7 * (x / 8);
        unsigned mask = 1u << (x % 8);
        unsigned column = 0;
        for (int i = 0; i < 7; i++) {
            if (group[i] & mask)
                column |= 1u << (6 - i);
        }
        glyph[static_cast<std::size_t>(c)] = static_cast<unsigned char>(column);
    }
    return true;
}

Glyph misakiGlyph(uint16_t jis)
{
    Glyph glyph{};
    unsigned row = jis >> 8, cell = jis & 0xFFu;
    if (!inFont(row) || !inFont(cell))
        return glyph;
    std::size_t at =
        ((row - FONT_FIRST_CODE) * FONT_CELLS + (cell - FONT_FIRST_CODE)) * FONT_GLYPH_BYTES;
    for (std::size_t c = 0; c < glyph.size(); c++)
        glyph[c] = static_cast<unsigned char>(fontMisaki[at + c] & GLYPH_ROWS_MASK);
    return glyph;
}

uint16_t glyphJis(const Glyph &glyph)
{
    static const std::vector<GlyphEntry> index = makeGlyphIndex();
    uint64_t key = glyphKey(glyph);
    for (std::size_t slot = glyphSlot(key);; slot = nextSlot(slot)) {
        if (index[slot].jis == 0 || index[slot].key == key)
            return index[slot].jis;
    }
}

std::string jisUtf8(uint16_t jis)
{
    unsigned row = jis >> 8, cell = jis & 0xFFu;
    if (!inFont(row) || !inFont(cell))
        return std::string();
    // EUC-JP carries the standard's own mapping; the vendor rows it leaves
    // out (the circled numbers of row 0x2D, for instance) come from CP932.
    std::string utf8 = convert(Charset::EucJp, static_cast<unsigned char>(row | 0x80),
                               static_cast<unsigned char>(cell | 0x80));
    if (!utf8.empty())
        return utf8;
    unsigned lead = (row + 1) / 2 + 0x70;
    if (lead >= 0xA0)
        lead += 0x40;
    unsigned trail = row % 2 ? cell + 0x1F + (cell >= 0x60 ? 1 : 0) : cell + 0x7E;
    return convert(Charset::Cp932, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
}
