// Texts and the font of a build: Shift-JIS texts become strings of one-byte
// glyph numbers into a glyph code table that all texts of a build share, and
// the font section holds one 7 by 7 glyph for every code in that table.
#ifndef GAMEPACK_ENCODE_TEXT_H
#define GAMEPACK_ENCODE_TEXT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Glyph numbers are one byte, so a build holds at most this many characters.
constexpr int CODE_TABLE_SIZE = 256;

// JIS X 0208 codes (row in the high byte, cell in the low byte) by glyph
// number; the used entries form a prefix, 0 marks an empty entry.
using CodeTable = std::array<uint16_t, CODE_TABLE_SIZE>;

// Single-byte characters: 0 ends a text, 0xFFFF marks a lead byte, anything
// else is the full-width JIS code the byte stands for.
extern const std::array<uint16_t, 256> jisTable;

// Writes the glyph number of every character of the NUL-terminated text at
// out (one byte each, never more bytes than the text has) and enters new
// characters in codeTable. Returns the number of glyph numbers written, or -1
// when a new character finds the table full; what was written and entered
// before that stays.
[[nodiscard]] int encodeText(unsigned char *out, CodeTable &codeTable, const char *text);

// Bytes of the font section for n glyphs: 7 * ceil(7 * n / 8).
constexpr int fontSize(int glyphs) { return 7 * ((7 * glyphs + 7) / 8); }

// Draws the glyphs of codeTable side by side into out, as 8-column groups of
// 7 row bytes, bottom row first; returns fontSize() of the glyph count. Only
// the bits of drawn columns are touched, so out must start zeroed.
int makeFont(unsigned char *out, const CodeTable &codeTable);

// ---- reading texts and the font back ----

// Columns of a glyph in the font section.
constexpr int GLYPH_COLUMNS = 7;

// One glyph as a built image holds it: its columns from the left, bit 0 the
// top row; only rows 0 to 6 exist, so bit 7 is always clear.
using Glyph = std::array<unsigned char, GLYPH_COLUMNS>;

// The text record at record, of which room bytes may be read: sets *glyphs
// to its glyph numbers and returns their count; -1 when its length byte
// counts more glyphs than room holds.
[[nodiscard]] int decodeText(const unsigned char *record, std::size_t room, const unsigned char **glyphs);

// Glyph g of a font section of size bytes; false when g lies beyond them.
[[nodiscard]] bool decodeGlyph(const unsigned char *font, std::size_t size, int g, Glyph &glyph);

// The glyph makeFont draws for a JIS code (blank for a code beyond the table).
Glyph misakiGlyph(uint16_t jis);

// The first JIS code, in JIS order, whose built-in glyph is this glyph; 0
// when no character has it.
uint16_t glyphJis(const Glyph &glyph);

// The character of a JIS X 0208 code in UTF-8; empty when it has none.
std::string jisUtf8(uint16_t jis);

#endif
