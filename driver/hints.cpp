// The hints on a value's slip.
#include "driver/hints.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/format.h"
#include "common/paths.h"
#include "common/text.h"
#include "driver/diagnostics.h"
#include "driver/messages.h"

namespace {

// Full-width signs, in the script's written encoding.
constexpr char FULL_WIDTH_COMMA_UTF8[] = "\xEF\xBC\x8C";
constexpr char FULL_WIDTH_COMMA_SJIS[] = "\x81\x43";
constexpr char FULL_WIDTH_SEMICOLON_UTF8[] = "\xEF\xBC\x9B";
constexpr char FULL_WIDTH_SEMICOLON_SJIS[] = "\x81\x47";

// Names further apart than this are no near miss.
constexpr int MOST_EDITS = 2;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The ASCII form of a Shift-JIS character that stands for a digit or a
// sign at full width, or 0.
char fullWidthAscii(unsigned char lead, unsigned char trail)
{
    if (lead == 0x82 && trail >= 0x4F && trail <= 0x58)
        return static_cast<char>('0' + (trail - 0x4F));
    if (lead == 0x81 && trail == 0x7C)
        return '-';
    if (lead == 0x81 && trail == 0x7B)
        return '+';
    return 0;
}

// The characters of text, each as its bytes.
std::vector<std::string> charactersOf(const std::string &text, bool utf8)
{
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = characterSize(text, at, utf8);
        characters.push_back(text.substr(at, n));
        at += n;
    }
    return characters;
}

// The edits (insertions, deletions, changes and swaps of neighbours) that
// turn a into b, or limit + 1 when more than limit.
int editDistance(const std::vector<std::string> &a, const std::vector<std::string> &b, int limit)
{
    const auto n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    if (std::abs(n - m) > limit)
        return limit + 1;
    const int far = limit + 1;
    std::vector<int> before(static_cast<std::size_t>(m) + 1, far), last(before), row(before);
    for (int j = 0; j <= std::min(m, limit); j++)
        last[static_cast<std::size_t>(j)] = j;
    for (int i = 1; i <= n; i++) {
        std::fill(row.begin(), row.end(), far);
        if (i <= limit)
            row[0] = i;
        int best = row[0];
        for (int j = std::max(1, i - limit); j <= std::min(m, i + limit); j++) {
            auto J = static_cast<std::size_t>(j);
            bool same = a[static_cast<std::size_t>(i - 1)] == b[J - 1];
            int d = std::min({last[J] + 1, row[J - 1] + 1, last[J - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && a[static_cast<std::size_t>(i - 1)] == b[J - 2] &&
                a[static_cast<std::size_t>(i - 2)] == b[J - 1])
                d = std::min(d, before[J - 2] + 1);
            row[J] = std::min(d, far);
            best = std::min(best, row[J]);
        }
        if (best > limit)
            return far;
        before.swap(last);
        last.swap(row);
    }
    return std::min(last[static_cast<std::size_t>(m)], far);
}

// The name without its extension.
std::string stemOf(const std::string &name)
{
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool isSeparator(char c) { return c == '/' || (c == '\\' && backslashSeparatesFolders()); }

// Where the last folder separator of a Shift-JIS or UTF-8 name is, or npos.
std::size_t lastSeparator(const std::string &name, bool utf8)
{
    std::size_t last = std::string::npos;
    for (std::size_t at = 0; at < name.size(); at += characterSize(name, at, utf8)) {
        if (isSeparator(name[at]))
            last = at;
    }
    return last;
}

}  // namespace

bool noteFullWidthNumber(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    const std::string &read = script.source.read;
    std::string ascii;
    int wide = 0, characters = 0;
    for (std::size_t at = v.at; at < v.end; characters++) {
        std::size_t n = characterSize(read, at, false);
        if (n == 2 && at + 1 < v.end) {
            char c = fullWidthAscii(static_cast<unsigned char>(read[at]), static_cast<unsigned char>(read[at + 1]));
            if (c == 0)
                return false;
            ascii += c;
            wide++;
        } else {
            ascii += read[at];
        }
        at += n;
    }
    if (wide == 0 || !isNumber(ascii))
        return false;
    std::string shown = quoted(script, value);
    diagnoseValue(script, value, Severity::Note,
                  formatMessage(characters == 1 ? NOTE_FULL_WIDTH_DIGIT : NOTE_FULL_WIDTH_DIGITS, shown.c_str(),
                                ascii.c_str()));
    return true;
}

bool noteTwoNames(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    return noteTwoNamesIn(script, v.at, v.end);
}

bool noteTwoNamesIn(const Script &script, std::size_t valueAt, std::size_t valueEnd)
{
    const std::string &read = script.source.read;
    // The words of the value, by their offsets in the read text.
    std::vector<std::pair<std::size_t, std::size_t>> words;
    for (std::size_t at = valueAt; at < valueEnd;) {
        if (isBlank(read[at])) {
            at++;
            continue;
        }
        std::size_t end = at;
        while (end < valueEnd && !isBlank(read[end]))
            end += characterSize(read, end, false);
        words.emplace_back(at, std::min(end, valueEnd));
        at = end;
    }
    if (words.size() < 2)
        return false;
    for (const auto &[from, to] : words) {
        if (!hasPictureExtension(read.substr(from, to - from)))
            return false;
    }
    std::string first = writtenForm(script.source, words[0].first, words[0].second);
    std::string second = writtenForm(script.source, words[1].first, words[1].second);
    diagnoseAt(script, words[0].second, Severity::Note,
               formatMessage(NOTE_TWO_NAMES, first.c_str(), second.c_str()));
    return true;
}

bool noteBackslash(const Script &script, std::size_t value)
{
    if (backslashSeparatesFolders())
        return false;
    const ScriptValue &v = script.values[value];
    const std::string &read = script.source.read;
    // A Shift-JIS character's second byte may be a backslash's; only a
    // backslash of its own counts, and the written form changes there.
    std::string slashed;
    std::size_t written = writtenOffset(script.source, v.at);
    bool found = false;
    for (std::size_t at = v.at; at < v.end;) {
        std::size_t n = characterSize(read, at, false);
        std::size_t next = writtenOffset(script.source, std::min(at + n, v.end));
        bool backslash = n == 1 && read[at] == '\\';
        found = found || backslash;
        slashed += backslash ? std::string("/") : script.source.written.substr(written, next - written);
        written = next;
        at += n;
    }
    if (!found)
        return false;
    diagnoseValue(script, value, Severity::Note, formatMessage(NOTE_BACKSLASH, slashed.c_str()));
    return true;
}

bool noteSplitText(const Script &script, std::size_t value)
{
    if (value == 0)
        return false;
    const ScriptValue &v = script.values[value], &text = script.values[value - 1];
    if (v.missing || text.missing || slotKind(text.part, text.field) != ValueKind::Text)
        return false;
    return noteSplitTextIn(script, text.at, text.end, v.at, v.end);
}

bool noteSplitTextIn(const Script &script, std::size_t textAt, std::size_t textEnd, std::size_t valueAt,
                     std::size_t valueEnd)
{
    if (valueAt == valueEnd || textAt == textEnd)
        return false;
    const std::string &read = script.source.read;
    std::size_t comma = std::string::npos;
    for (std::size_t at = textEnd; at < valueAt; at++) {
        if (read[at] == ',' && comma == std::string::npos)
            comma = at;
        else if (!isBlank(read[at]))
            return false;  // a second comma, a line end or a comment: no text held both
    }
    if (comma == std::string::npos)
        return false;
    const char *wide = script.source.utf8 ? FULL_WIDTH_COMMA_UTF8 : FULL_WIDTH_COMMA_SJIS;
    std::string whole =
        writtenForm(script.source, textAt, comma) + wide + writtenForm(script.source, comma + 1, valueEnd);
    diagnoseAt(script, comma, Severity::Note, formatMessage(NOTE_SPLIT_TEXT, wide, whole.c_str()));
    return true;
}

bool noteCutText(const Script &script, std::size_t value)
{
    const std::string &read = script.source.read;
    std::size_t line = lineColumn(script.source, script.values[value].at).line;
    for (std::size_t j = value + 1; j-- > 0;) {
        const ScriptValue &t = script.values[j];
        if (t.missing)
            continue;
        if (lineColumn(script.source, t.at).line + 1 < line)
            return false;
        if (slotKind(t.part, t.field) != ValueKind::Text || t.at == t.end || t.end + 1 >= read.size() ||
            read[t.end] != ';')
            continue;
        char after = read[t.end + 1];
        if (isBlank(after) || after == '\r' || after == '\n' || after == ';')
            continue;  // "text ; a comment", as comments are written
        const char *wide = script.source.utf8 ? FULL_WIDTH_SEMICOLON_UTF8 : FULL_WIDTH_SEMICOLON_SJIS;
        diagnoseAt(script, t.end, Severity::Note,
                   formatMessage(NOTE_CUT_TEXT, writtenValue(script, j).c_str(), wide));
        return true;
    }
    return false;
}

bool noteNearName(const Script &script, std::size_t value, const std::string &path)
{
    const bool utf8 = script.source.utf8;
    std::string name = writtenValue(script, value);
    // The path is in the system's form, which may be UTF-8 for a Shift-JIS
    // script; its base is compared in the form the folder's names are shown.
    const bool pathUtf8 = utf8 || namesAreUtf8();
    std::size_t cut = lastSeparator(path, pathUtf8);
    std::string dir = cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
    std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    std::string scriptBase;
    if (pathUtf8 && !utf8 && convertText(Charset::Utf8, Charset::Cp932, base, scriptBase) == Conversion::Done)
        base = scriptBase;
    std::size_t nameCut = lastSeparator(name, utf8);
    std::string folderPart = nameCut == std::string::npos ? "" : name.substr(0, nameCut + 1);
    if (base.empty())
        return false;
    const std::vector<std::string> wanted = charactersOf(base, utf8);
    const std::string wantedStem = stemOf(base);
    // Twice the edits, and an extension alone as one and a half: the nearest
    // wins, and among equals the first in byte order.
    int bestScore = 2 * MOST_EDITS + 1;
    std::string best;
    const int limit = std::min(MOST_EDITS, static_cast<int>(wanted.size()) / 3);
    for (const std::string &candidate : folderNames(dir)) {
        // The folder's names are the system's; a Shift-JIS script writes them
        // in Shift-JIS, when they have that form.
        std::string shown;
        if (utf8 || convertText(Charset::Utf8, Charset::Cp932, candidate, shown) != Conversion::Done)
            shown = candidate;
        if (shown == base || !hasPictureExtension(shown))
            continue;
        int edits = editDistance(wanted, charactersOf(shown, utf8), limit);
        int score = edits <= limit ? 2 * edits : stemOf(shown) == wantedStem ? 3 : bestScore + 1;
        if (score < bestScore || (score == bestScore && shown < best)) {
            bestScore = score;
            best = shown;
        }
    }
    if (best.empty() || bestScore > 2 * MOST_EDITS)
        return false;
    diagnoseValue(script, value, Severity::Note, formatMessage(NOTE_DID_YOU_MEAN, (folderPart + best).c_str()));
    return true;
}
