// The script's character encoding, and positions in the script.
#include "driver/encoding.h"

#include "common/text.h"

namespace {

constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";
// The byte-order marks of UTF-16, as Notepad saves it: little-endian
// ("Unicode") and big-endian.
constexpr char UTF16LE_MARK[] = "\xFF\xFE";
constexpr char UTF16BE_MARK[] = "\xFE\xFF";
constexpr std::size_t UTF16_MARK_SIZE = 2;

// What stands in read for a character without a Shift-JIS form.
constexpr char NO_FORM = '?';

// Valid UTF-8 throughout, with at least one character beyond ASCII.
bool looksUtf8(const std::string &s)
{
    bool beyondAscii = false;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8SequenceLength(s, i);
        if (n == 0)
            return false;
        beyondAscii = beyondAscii || n > 1;
        i += n;
    }
    return beyondAscii;
}

// The CP932 bytes of one UTF-8 character; empty when it has none.
std::string toCp932(const std::string &character)
{
    std::string sjis;
    if (convertText(Charset::Utf8, Charset::Cp932, character, sjis) != Conversion::Done)
        sjis.clear();
    return sjis;
}

void decodeUtf8(const std::string &text, ScriptSource &source)
{
    source.utf8 = true;
    source.written = text;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8SequenceLength(text, i);
        std::string sjis;
        if (n == 1) {
            sjis = text.substr(i, 1);
        } else if (n > 1) {
            sjis = toCp932(text.substr(i, n));
        }
        if (sjis.empty()) {
            source.badCharacters.push_back(source.read.size());
            sjis = std::string(1, NO_FORM);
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
    // UTF-16 is read as the UTF-8 it stands for, so that everything after
    // (the places in messages too) is as for a UTF-8 script.
    const bool utf16le = bytes.compare(0, UTF16_MARK_SIZE, UTF16LE_MARK) == 0;
    if (encoding != ScriptEncoding::ShiftJis && (utf16le || bytes.compare(0, UTF16_MARK_SIZE, UTF16BE_MARK) == 0)) {
        decodeUtf8(utf16ToUtf8(bytes.substr(UTF16_MARK_SIZE), !utf16le), source);
        return;
    }
    bool marked = bytes.compare(0, UTF8_MARK_SIZE, UTF8_MARK) == 0;
    bool utf8 = encoding == ScriptEncoding::Utf8 ||
                (encoding == ScriptEncoding::Auto && (marked || looksUtf8(bytes)));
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
        std::size_t n = utf8SequenceLength(text, at);
        return n == 0 ? 1 : n;
    }
    auto b = static_cast<unsigned char>(text[at]);
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (!lead || at + 1 >= text.size())
        return 1;
    auto t = static_cast<unsigned char>(text[at + 1]);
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
