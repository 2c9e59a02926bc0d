// Texts and the font of a build: Shift-JIS texts become strings of one-byte
// glyph numbers into a glyph code table that all texts of a build share, and
// the font section holds one 7 by 7 glyph for every code in that table.
#ifndef GAMEPACK_ENCODE_TEXT_H
#define GAMEPACK_ENCODE_TEXT_H

#include <array>
#include <cstdint>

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

#endif
