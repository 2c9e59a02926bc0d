// fontconv: turns the Misaki Gothic 8x8 BDF font into the builder's built-in
// glyph table, the generated source file encode/fontmisaki.cpp.
//
// Usage: fontconv [BDF] [OUT]
//   BDF defaults to third_party/misaki/misaki_gothic.bdf, the font carried
//   in the source tree, so that fontconv run from the top of the tree finds
//   it; OUT defaults to the standard output.
// Exit status 0 on success; 1 after one message on the standard error stream
// when the font cannot be read or is malformed, or OUT cannot be written.
// Glyphs whose code lies outside JIS rows and cells 0x21 to 0x7E are left out
// with a note on the standard error stream.
//
// The output depends only on the font's contents and the BDF's file name, so
// running the converter again reproduces the committed table byte for byte.
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "encode/fontmisaki.h"
#include "fileio.h"

namespace {

constexpr const char *DEFAULT_BDF = "third_party/misaki/misaki_gothic.bdf";
constexpr int CELL_SIZE = 8;  // the font's cell is 8x8 pixels
// Every number read from the font is bounded by this before any arithmetic,
// so no sum or difference of a few of them can overflow an int.
constexpr long NUMBER_LIMIT = 1L << 20;

using GlyphTable = std::array<unsigned char, FONT_MISAKI_SIZE>;

struct FontInfo {
    GlyphTable table{};
    std::string fontName;   // the FONT line's value, empty when absent
    std::string copyright;  // the COPYRIGHT property, empty when absent
    int glyphCount = 0;     // glyphs stored in the table
};

// The font file split into lines, with the position of the next line to read.
struct Reader {
    std::string path;
    std::vector<std::string> lines;
    std::size_t next = 0;
    std::string error;  // set once, by the first failure
};

using Words = std::vector<std::string>;

bool failAt(Reader &rd, std::size_t lineIndex, const std::string &what)
{
    rd.error = rd.path + ":" + std::to_string(lineIndex + 1) + ": " + what;
    return false;
}

bool failAtEnd(Reader &rd, const std::string &what)
{
    rd.error = rd.path + ": " + what;
    return false;
}

bool loadLines(Reader &rd)
{
    imgint::File in = imgint::openFile(rd.path.c_str(), "rb");
    if (!in)
        return failAtEnd(rd, "cannot open the font");
    std::string bytes;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in.get())) > 0)
        bytes.append(chunk, got);
    if (std::ferror(in.get()))
        return failAtEnd(rd, "cannot read the font");
    std::string line;
    for (char c : bytes) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            rd.lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        rd.lines.push_back(line);
    return true;
}

Words splitWords(const std::string &line)
{
    Words words;
    std::string word;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// Reads the next line that is neither blank nor a COMMENT. False at the end
// of the file; `at` receives the line's index.
bool nextWords(Reader &rd, Words &words, std::size_t &at)
{
    while (rd.next < rd.lines.size()) {
        at = rd.next++;
        words = splitWords(rd.lines[at]);
        if (!words.empty() && words[0] != "COMMENT")
            return true;
    }
    return false;
}

// The text after the keyword, as it stands in the line.
std::string restOfLine(const std::string &line, const std::string &keyword)
{
    std::size_t pos = line.find(keyword);
    pos = (pos == std::string::npos) ? line.size() : pos + keyword.size();
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    return line.substr(pos);
}

// A property value without its quotes, with doubled quotes made single.
std::string unquote(const std::string &value)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string out;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        out += value[i];
        if (value[i] == '"' && value[i + 1] == '"')
            ++i;
    }
    return out;
}

// A decimal integer within [-NUMBER_LIMIT, NUMBER_LIMIT]; false otherwise.
[[nodiscard]] bool parseNumber(const std::string &word, int &value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+'))
        negative = word[i++] == '-';
    if (i == word.size())
        return false;
    long magnitude = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
        magnitude = magnitude * 10 + (word[i] - '0');
        if (magnitude > NUMBER_LIMIT)
            return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

// Reads `count` numbers following the keyword in words[0].
[[nodiscard]] bool parseNumbers(Reader &rd, const Words &words, std::size_t at, std::size_t count,
                                int *values)
{
    if (words.size() < count + 1)
        return failAt(rd, at, words[0] + " needs " + std::to_string(count) + " numbers");
    for (std::size_t i = 0; i < count; ++i) {
        if (!parseNumber(words[i + 1], values[i]))
            return failAt(rd, at, words[0] + ": '" + words[i + 1] + "' is not a number in range");
    }
    return true;
}

std::string hex4(int code)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code) & 0xFFFFu);
    return text;
}

// The cell's box: FONTBOUNDINGBOX width, height and offsets.
struct CellBox {
    int x = 0, y = 0;
    bool seen = false;
};

// Reads the header up to and including CHARS; `chars` receives its count.
[[nodiscard]] bool readHeader(Reader &rd, FontInfo &font, CellBox &cell, int &chars)
{
    Words words;
    std::size_t at = 0;
    if (!nextWords(rd, words, at) || words[0] != "STARTFONT")
        return failAtEnd(rd, "not a BDF font (no STARTFONT line)");
    while (nextWords(rd, words, at)) {
        const std::string &key = words[0];
        if (key == "FONT") {
            font.fontName = restOfLine(rd.lines[at], "FONT");
        } else if (key == "FONTBOUNDINGBOX") {
            int box[4];
            if (!parseNumbers(rd, words, at, 4, box))
                return false;
            if (box[0] != CELL_SIZE || box[1] != CELL_SIZE)
                return failAt(rd, at,
                              "FONTBOUNDINGBOX is " + std::to_string(box[0]) + "x" + std::to_string(box[1]) +
                                  ", not an 8x8 cell");
            cell.x = box[2];
            cell.y = box[3];
            cell.seen = true;
        } else if (key == "STARTPROPERTIES") {
            bool ended = false;
            while (nextWords(rd, words, at)) {
                if (words[0] == "ENDPROPERTIES") {
                    ended = true;
                    break;
                }
                if (words[0] == "COPYRIGHT")
                    font.copyright = unquote(restOfLine(rd.lines[at], "COPYRIGHT"));
            }
            if (!ended)
                return failAtEnd(rd, "the file ends inside STARTPROPERTIES (truncated?)");
        } else if (key == "CHARS") {
            if (!parseNumbers(rd, words, at, 1, &chars))
                return false;
            if (chars < 0)
                return failAt(rd, at, "CHARS is negative");
            if (!cell.seen)
                return failAt(rd, at, "no FONTBOUNDINGBOX before CHARS");
            return true;
        } else if (key == "STARTCHAR" || key == "ENDFONT") {
            return failAt(rd, at, key + " before CHARS");
        }
        // Other header keywords do not bear on the glyph table.
    }
    return failAtEnd(rd, "the file ends before CHARS (truncated?)");
}

// Reads one glyph from the line after STARTCHAR through ENDCHAR and draws it
// into the table. `firstLine` records where each code was defined, to reject
// a code defined twice.
[[nodiscard]] bool readGlyph(Reader &rd, const std::string &name, const CellBox &cell, FontInfo &font,
                             std::vector<std::size_t> &firstLine)
{
    Words words;
    std::size_t at = 0;
    const std::size_t start = rd.next - 1;
    int code = 0;
    int bbx[4] = {0, 0, 0, 0};
    bool haveCode = false, haveBox = false;
    std::size_t codeLine = 0;
    for (;;) {
        if (!nextWords(rd, words, at))
            return failAtEnd(rd, "the file ends inside glyph " + name + " (truncated?)");
        const std::string &key = words[0];
        if (key == "BITMAP")
            break;
        if (key == "ENCODING") {
            if (!parseNumbers(rd, words, at, 1, &code))
                return false;
            haveCode = true;
            codeLine = at;
        } else if (key == "BBX") {
            if (!parseNumbers(rd, words, at, 4, bbx))
                return false;
            haveBox = true;
        } else if (key == "ENDCHAR" || key == "STARTCHAR" || key == "ENDFONT") {
            return failAt(rd, at, "glyph " + name + " has no BITMAP before " + key);
        }
        // SWIDTH, DWIDTH and the like do not bear on the table: the cell is fixed.
    }
    if (!haveCode)
        return failAt(rd, at, "glyph " + name + " has no ENCODING");
    if (!haveBox)
        return failAt(rd, at, "glyph " + name + " has no BBX");

    const int width = bbx[0], height = bbx[1];
    // Position of the glyph's box in the cell, counted from the cell's left
    // column and its top row. Both boxes are bounded by NUMBER_LIMIT, so the
    // sums cannot overflow.
    const int left = bbx[2] - cell.x;
    const int top = (cell.y + CELL_SIZE) - (bbx[3] + height);
    if (width < 0 || height < 0 || left < 0 || left + width > CELL_SIZE || top < 0 ||
        top + height > CELL_SIZE)
        return failAt(rd, at,
                      "glyph " + name + ": BBX " + std::to_string(width) + " " + std::to_string(height) +
                          " " + std::to_string(bbx[2]) + " " + std::to_string(bbx[3]) +
                          " lies outside the 8x8 cell");
    if ((width == 0) != (height == 0))
        return failAt(rd, at, "glyph " + name + ": BBX has an empty side but not both");

    // Width is at most 8 here, so a row is one byte: two hex digits.
    const std::size_t digits = width > 0 ? 2 : 0;
    std::array<unsigned, CELL_SIZE> rows{};
    for (int r = 0; r < height; ++r) {
        if (!nextWords(rd, words, at))
            return failAtEnd(rd, "the file ends inside the BITMAP of glyph " + name + " (truncated?)");
        if (words[0] == "ENDCHAR")
            return failAt(rd, at,
                          "glyph " + name + ": BITMAP has " + std::to_string(r) + " rows but BBX gives " +
                              std::to_string(height));
        if (words.size() != 1 || words[0].size() != digits)
            return failAt(rd, at,
                          "glyph " + name + ": BITMAP row '" + rd.lines[at] + "' is not " +
                              std::to_string(digits) + " hex digits");
        unsigned bits = 0;
        for (char c : words[0]) {
            int d = hexDigit(c);
            if (d < 0)
                return failAt(rd, at, "glyph " + name + ": BITMAP row '" + words[0] + "' is not hexadecimal");
            bits = bits * 16 + static_cast<unsigned>(d);
        }
        rows[static_cast<std::size_t>(r)] = bits;
    }
    if (!nextWords(rd, words, at))
        return failAtEnd(rd, "the file ends inside glyph " + name + " (truncated?)");
    if (words[0] != "ENDCHAR")
        return failAt(rd, at,
                      "glyph " + name + ": expected ENDCHAR after " + std::to_string(height) +
                          " BITMAP rows, found '" + words[0] + "'");

    const int row = code >= 0 ? code / 256 : 0, cellIndex = code >= 0 ? code % 256 : 0;
    const auto inTable = [](int v) { return v >= FONT_FIRST_CODE && v <= FONT_LAST_CODE; };
    if (!inTable(row) || !inTable(cellIndex)) {
        std::fprintf(
            stderr,
            "fontconv: %s:%zu: note: glyph %s left out: code %d is outside JIS rows and cells 0x21-0x7E\n",
            rd.path.c_str(), codeLine + 1, name.c_str(), code);
        return true;
    }
    const std::size_t glyph =
        static_cast<std::size_t>((row - FONT_FIRST_CODE) * FONT_CELLS + (cellIndex - FONT_FIRST_CODE));
    if (firstLine[glyph] != 0)
        return failAt(rd, codeLine,
                      "glyph " + name + ": code " + hex4(code) + " is already defined at line " +
                          std::to_string(firstLine[glyph]));
    firstLine[glyph] = start + 1;

    unsigned char *columns = &font.table[glyph * FONT_GLYPH_BYTES];
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            if (!((rows[static_cast<std::size_t>(r)] >> (7 - c)) & 1u))
                continue;
            const int x = left + c, y = top + r;
            // The eighth column of the cell is not stored.
            if (x < FONT_GLYPH_BYTES)
                columns[x] = static_cast<unsigned char>(columns[x] | (1u << y));
        }
    }
    ++font.glyphCount;
    return true;
}

[[nodiscard]] bool readFont(Reader &rd, FontInfo &font)
{
    if (!loadLines(rd))
        return false;
    CellBox cell;
    int chars = 0;
    if (!readHeader(rd, font, cell, chars))
        return false;
    std::vector<std::size_t> firstLine(static_cast<std::size_t>(FONT_ROWS) * FONT_CELLS, 0);
    int seen = 0;
    Words words;
    std::size_t at = 0;
    for (;;) {
        if (!nextWords(rd, words, at))
            return failAtEnd(rd, "the file ends before ENDFONT (truncated?)");
        if (words[0] == "ENDFONT")
            break;
        if (words[0] != "STARTCHAR")
            return failAt(rd, at, "expected STARTCHAR or ENDFONT, found '" + words[0] + "'");
        const std::string name = words.size() > 1 ? words[1] : "(unnamed)";
        if (!readGlyph(rd, name, cell, font, firstLine))
            return false;
        ++seen;
    }
    if (seen != chars)
        return failAt(rd, at,
                      "CHARS gives " + std::to_string(chars) + " glyphs but the font has " +
                          std::to_string(seen));
    return true;
}

// Makes text from the font file safe inside a // comment: printable ASCII
// only, and no backslash that could splice the next line into the comment.
std::string commentSafe(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += (c >= 0x20 && c < 0x7F && c != '\\') ? c : '?';
    return out;
}

std::string baseName(const std::string &path)
{
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string makeSource(const FontInfo &font, const std::string &bdfName)
{
    std::string s;
    s += "// The built-in glyph table fontMisaki: the Misaki Gothic 8x8 font (Misaki\n"
         "// font, release 2012-06-03), Copyright (C) 2002-2012 Num Kadoma, for JIS X\n"
         "// 0208-1990 with the special characters of row 13, in the layout described\n"
         "// in fontmisaki.h.\n"
         "//\n";
    s += "// GENERATED by tools/fontconv from " + commentSafe(bdfName) + ". Do not edit by hand;\n";
    s += "// to regenerate, build the target fontconv and run it from the top of the\n"
         "// source tree: fontconv third_party/misaki/misaki_gothic.bdf encode/fontmisaki.cpp\n"
         "//\n";
    s += "// Source font: " + commentSafe(font.fontName) + "\n";
    s += "// Its COPYRIGHT: " + commentSafe(font.copyright) + "\n";
    s += "// Glyphs stored: " + std::to_string(font.glyphCount) + "\n";
    s += "//\n"
         "// Licence (the font's manual misaki.txt, which comes with the font): the\n"
         "// fonts are free software; anyone may use, copy and redistribute them, with\n"
         "// or without modification, commercially or not, without limit; they come\n"
         "// with no warranty. Its English text reads:\n"
         "//   These fonts are free softwares.\n"
         "//   Unlimited permission is granted to use, copy, and distribute it, with or\n"
         "//   without modification, either commercially and noncommercially.\n"
         "//   THESE FONTS ARE PROVIDED \"AS IS\" WITHOUT WARRANTY.\n"
         "// Its Japanese text says the same.\n"
         "#include \"fontmisaki.h\"\n"
         "\n"
         "const std::array<unsigned char, FONT_MISAKI_SIZE> fontMisaki = {{\n";
    char text[80];
    for (int row = 0; row < FONT_ROWS; ++row) {
        std::snprintf(text, sizeof text, "    // Row 0x%02X\n", row + FONT_FIRST_CODE);
        s += text;
        for (int cellIndex = 0; cellIndex < FONT_CELLS; ++cellIndex) {
            const std::size_t at = static_cast<std::size_t>(row * FONT_CELLS + cellIndex) * FONT_GLYPH_BYTES;
            s += "   ";
            for (int b = 0; b < FONT_GLYPH_BYTES; ++b) {
                std::snprintf(text, sizeof text, " 0x%02X,", font.table[at + static_cast<std::size_t>(b)]);
                s += text;
            }
            std::snprintf(text, sizeof text, "  // 0x%02X%02X\n", row + FONT_FIRST_CODE,
                          cellIndex + FONT_FIRST_CODE);
            s += text;
        }
    }
    s += "}};\n";
    return s;
}

[[nodiscard]] bool writeOutput(const std::string &path, const std::string &source)
{
    if (path.empty()) {
        std::fwrite(source.data(), 1, source.size(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(source.data(), static_cast<std::streamsize>(source.size()));
    out.close();
    return !out.fail();
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 3) {
        std::fprintf(stderr, "usage: fontconv [BDF] [OUT]\n");
        return 1;
    }
    Reader rd;
    rd.path = argc > 1 ? argv[1] : DEFAULT_BDF;
    const std::string outPath = argc > 2 ? argv[2] : "";
    FontInfo font;
    if (!readFont(rd, font)) {
        std::fprintf(stderr, "fontconv: %s\n", rd.error.c_str());
        return 1;
    }
    if (!writeOutput(outPath, makeSource(font, baseName(rd.path)))) {
        std::fprintf(stderr, "fontconv: cannot write %s\n",
                     outPath.empty() ? "the standard output" : outPath.c_str());
        return 1;
    }
    return 0;
}
