// The script's character encoding, and positions in the script.
#include "driver/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";

// What stands in read for a character without a Shift-JIS form.
constexpr char NO_FORM = '?';

// Without the cast, bytes from 0x80 up would be negative where char is signed, and the range tests
// on them would fail.
unsigned byteAt(const std::string &s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// The length of the well-formed UTF-8 sequence at i (overlong forms,
// surrogates and code points past U+10FFFF are not), or 0.
std::size_t utf8Sequence(const std::string &s, std::size_t i)
{
    unsigned b = byteAt(s, i);
    if (b < 0x80)
        return 1;
    std::size_t n;
    uint32_t cp;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall through to the final
    // else. That is why the overlong test below looks at lengths 3 and 4 alone.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (s.size() - i < n)
        return 0;
    for (std::size_t k = 1; k < n; k++) {
        unsigned c = byteAt(s, i + k);
        if ((c & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E3 81 82 gives 0x3, then 0xC1, then 0x3042.
        cp = cp << 6 | (c & 0x3F);
    }
    bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return n;
}

// Valid UTF-8 throughout, with at least one character beyond ASCII.
bool looksUtf8(const std::string &s)
{
    bool beyondAscii = false;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8Sequence(s, i);
        if (n == 0)
            return false;
        // Pure ASCII ends with false; its bytes are the same in either reading, so decodeScript
        // can keep them as they are.
        beyondAscii = beyondAscii || n > 1;
        i += n;
    }
    return beyondAscii;
}

iconv_t noConversion() { return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }

// Owns the descriptor for one decodeUtf8 call. Copying is deleted because two owners would close
// it twice.
struct Iconv {
    iconv_t cd;
    Iconv(const char *to, const char *from) : cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (cd != noConversion())
            iconv_close(cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
};

// The CP932 bytes of one UTF-8 character; empty when it has none.
std::string toCp932(Iconv &conv, const std::string &character)
{
    if (conv.cd == noConversion())
        return std::string();
    std::string in = character;
    char out[8];
    char *next = in.data(), *put = out;
    std::size_t left = in.size(), room = sizeof out;
    // Returns the converter to its initial state, so a character that failed earlier cannot affect
    // this one.
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(conv.cd, &next, &left, &put, &room) == static_cast<std::size_t>(-1) || left != 0)
        return std::string();
    // Some converters hold back a shift state until flushed; CP932 has none,
    // but a flush keeps the output whole either way.
    if (iconv(conv.cd, nullptr, nullptr, &put, &room) == static_cast<std::size_t>(-1))
        return std::string();
    return std::string(out, static_cast<std::size_t>(put - out));
}

// Keeps origin in step with read: each byte added to read gets the offset in written where its
// character starts. A character at offset 3 that becomes two Shift-JIS bytes adds 3 twice.
void decodeUtf8(const std::string &text, ScriptSource &source)
{
    source.utf8 = true;
    source.written = text;
    Iconv conv("CP932", "UTF-8");
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8Sequence(text, i);
        std::string sjis;
        if (n == 1) {
            sjis = text.substr(i, 1);
        } else if (n > 1) {
            sjis = toCp932(conv, text.substr(i, n));
        }
        if (sjis.empty()) {
            // Noted before the "?" is appended, so the offset is that of the "?" itself. This list
            // is what tells it from a "?" the user wrote.
            source.badCharacters.push_back(source.read.size());
            sjis = std::string(1, NO_FORM);
            // An invalid byte is stepped over alone; with n left at 0 the loop would not advance.
            if (n == 0)
                n = 1;
        }
        for (char c : sjis) {
            source.read += c;
            source.origin.push_back(i);
        }
        i += n;
    }
    source.origin.push_back(text.size());
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void decodeScript(const std::string &bytes, ScriptEncoding encoding, ScriptSource &source)
{
    source = ScriptSource{};
    // Input shorter than the mark compares unequal, so an empty script is simply unmarked.
    bool marked = bytes.compare(0, UTF8_MARK_SIZE, UTF8_MARK) == 0;
    bool utf8 = encoding == ScriptEncoding::Utf8 ||
                (encoding == ScriptEncoding::Auto && (marked || looksUtf8(bytes)));
    // origin stays empty on this path, and writtenOffset hands offsets back unchanged.
    if (!utf8) {
        source.read = bytes;
        source.written = bytes;
        return;
    }
    decodeUtf8(marked ? bytes.substr(UTF8_MARK_SIZE) : bytes, source);
}

std::size_t writtenOffset(const ScriptSource &source, std::size_t at)
{
    if (!source.utf8)
        return at;
    return at < source.origin.size() ? source.origin[at] : source.written.size();
}

std::string writtenForm(const ScriptSource &source, std::size_t from, std::size_t to)
{
    std::size_t a = writtenOffset(source, from), b = writtenOffset(source, to);
    // An end on the second byte of a converted character maps to that character's start, so the
    // character is left out.
    return b > a ? source.written.substr(a, b - a) : std::string();
}

std::size_t characterSize(const std::string &text, std::size_t at, bool utf8)
{
    if (utf8) {
        std::size_t n = utf8Sequence(text, at);
        return n == 0 ? 1 : n;
    }
    unsigned b = byteAt(text, at);
    // The CP932 lead byte ranges; the gap between them holds the single-byte katakana.
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead || at + 1 >= text.size())
        return 1;
    unsigned t = byteAt(text, at + 1);
    // A lead byte without a valid trail byte counts as one character. A line end lies below 0x40,
    // so it is never swallowed as a trail byte.
    return t >= 0x40 && t <= 0xFC && t != 0x7F ? 2 : 1;
}

LineColumn lineColumn(const ScriptSource &source, std::size_t at)
{
    const std::string &text = source.written;
    std::size_t target = writtenOffset(source, at);
    if (target > text.size())
        target = text.size();
    LineColumn place{1, 1};
    for (std::size_t i = 0; i < target;) {
        if (isLineEnd(text[i])) {
            bool pair = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            if (pair && i + 1 == target)
                break;  // the LF of a CR LF is still the line's end
            i += pair ? 2 : 1;
            place.line++;
            place.column = 1;
            continue;
        }
        i += characterSize(text, i, source.utf8);
        place.column++;
    }
    return place;
}
