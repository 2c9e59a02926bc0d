// Location lines for the script's values, the notes on a comma slip, and
// the places of the layout's failures.
#include "driver/diagnostics.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <utility>

#include "common/format.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "encode/layout.h"

namespace {

// An error or warning held for --check, with its notes: where it stands
// (line 0 for what no value stands behind) and its lines, each a head
// shown as it is and the rest in the script's bytes.
struct Held {
    // Counts from 1 as lineColumn does, so the 0 of a message without a place sorts ahead of every
    // real line.
    std::size_t line;
    std::size_t column;
    // The first pair is the error or warning itself and later pairs are its notes, so sorting
    // moves the group as one.
    std::vector<std::pair<std::string, std::string>> lines;
};

// State shared by the functions here from one startDiagnostics to the next: the settings, the
// tallies, and what links a note to the line before it.
struct Counts {
    WarningPolicy policy;
    bool colour = false;
    DiagnosticOrder order = DiagnosticOrder::AsMet;
    int errors = 0;
    int warnings = 0;
    int promoted = 0;
    // The last error or warning was switched off or silenced, and so are its notes.
    bool hidden = false;
    // Stays empty in the AsMet order, where emitLine prints at once and returns before it stores
    // anything.
    std::vector<Held> held;
    std::vector<std::size_t> silent;  // lines of which nothing more is said
};

// One instance for the whole program. A second run that skipped startDiagnostics would add to the
// first run's tallies and keep its silenced lines.
Counts counts;

// How a line is given: as an error, a warning or a note, and the warning
// option it names at its end ("" for none).
enum class Shown { Error, Warning, Note };
struct LineKind {
    Shown shown;
    std::string option;
};

// gcc's colours: the place in bold, then the severity's own.
constexpr char COLOUR_PLACE[] = "\033[01m\033[K";
constexpr char COLOUR_END[] = "\033[m\033[K";

// Each line's word and gcc's colour for it, in the order of Shown.
struct ShownAs {
    // Carries its own colon and space, so emitLine can put the text straight after it.
    const char *word;
    const char *colour;
};
// Indexed by the value of Shown: a new kind needs its row at the same position.
constexpr std::array<ShownAs, 3> SHOWN_AS = {{
    {"error: ", "\033[01;31m\033[K"},
    {"warning: ", "\033[01;35m\033[K"},
    {"note: ", "\033[01;36m\033[K"},
}};

// Severity has no warning on purpose of use: warnings come in by WarningKind, through warningLine,
// so that the policy decides their form. The option stays empty and no bracket is printed.
LineKind lineKind(Severity severity)
{
    return LineKind{severity == Severity::Note ? Shown::Note : Shown::Error, ""};
}

// Where a line stands in the script, for --check's order; line 0 for what
// no value stands behind.
struct Where {
    std::size_t line;
    std::size_t column;
};

bool silenced(const Where &where)
{
    return where.line != 0 &&
           std::find(counts.silent.begin(), counts.silent.end(), where.line) != counts.silent.end();
}

// Counts the line and prints or holds it: "PLACE: word: text [-Wname]".
// place is the head without its colon.
void emitLine(const Where &where, const std::string &place, const LineKind &kind, const std::string &text)
{
    // Has to come before the tallies, since a silenced line must not count. Notes are not looked
    // up by their own line: they share the fate of the error or warning before them, through
    // hidden, even when they point at another line.
    if (kind.shown != Shown::Note && silenced(where)) {
        counts.hidden = true;
        return;
    }
    switch (kind.shown) {
    case Shown::Note:
        if (counts.hidden)
            return;
        break;
    case Shown::Error: counts.errors++; break;
    case Shown::Warning: counts.warnings++; break;
    }
    // A line that gets this far opens a new group, so the notes after it are shown even if the
    // group before was hidden.
    if (kind.shown != Shown::Note)
        counts.hidden = false;
    const ShownAs &as = SHOWN_AS[static_cast<std::size_t>(kind.shown)];
    const char *colour = as.colour;
    const bool c = counts.colour;
    // The place "a.txt:3:7" with Error gives "a.txt:3:7: error: ". In colour the colon after the
    // place is bold too, and the space between the two parts has no colour.
    std::string head =
        c ? COLOUR_PLACE + place + ":" + COLOUR_END + " " + colour + as.word + COLOUR_END : place + ": " + as.word;
    std::string rest = text;
    if (!kind.option.empty())
        rest += c ? " [" + std::string(colour) + kind.option + COLOUR_END + "]" : " [" + kind.option + "]";
    if (counts.order == DiagnosticOrder::AsMet) {
        printAside(head, rest + "\n");
        return;
    }
    // A note joins the group held last. One that comes before any error or warning opens a group
    // of its own, because back() on an empty vector is undefined.
    if (kind.shown != Shown::Note || counts.held.empty())
        counts.held.push_back(Held{where.line, where.column, {}});
    counts.held.back().lines.emplace_back(head, rest + "\n");
}

// The line of a warning of the kind, or false when it is switched off.
bool warningLine(WarningKind kind, LineKind &line)
{
    std::string name = warningName(kind);
    // A switched-off warning never reaches emitLine, so hidden is set here; otherwise its notes
    // would be attached to whatever was reported before it.
    switch (warningOutcome(counts.policy, kind)) {
    case WarningOutcome::Hidden: counts.hidden = true; return false;
    case WarningOutcome::Warning: line = LineKind{Shown::Warning, "-W" + name}; return true;
    case WarningOutcome::Error: line = LineKind{Shown::Error, "-Werror=" + name}; break;
    }
    // Only the Error outcome gets here, the other two having returned. emitLine then sees a plain
    // error, so this is the one place that can tell it was a warning.
    counts.promoted++;
    return true;
}

// The offset is one in the read text, while lineColumn counts in the written text, so the place is
// the one an editor shows even when decoding changed the byte lengths.
std::string placeAt(const Script &script, std::size_t at)
{
    LineColumn place = lineColumn(script.source, at);
    return script.path + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

Where whereAt(const Script &script, std::size_t at)
{
    LineColumn place = lineColumn(script.source, at);
    return Where{place.line, place.column};
}

// An index past the last value gives the end of the read text, so a complaint about something
// absent points to where the script stops.
std::size_t valueAt(const Script &script, std::size_t value)
{
    return value < script.values.size() ? script.values[value].at : script.source.read.size();
}

// Endings that name a picture file, in any case.
constexpr std::array<const char *, 15> PICTURE_EXTENSIONS = {
    ".bmp", ".dib",  ".png", ".pbm",  ".pgm", ".ppm",  ".pnm", ".pam",
    ".jpg", ".jpeg", ".gif", ".webp", ".tif", ".tiff", ".qoi",
};

// What a value reads like, whatever slot it stands in.
enum class Looks { Empty, Number, Picture, Text };

// Empty has to be tested first: neither later test accepts an empty value, so it would end up as
// Text. "-12" is a Number, "a.PNG" a Picture, and "12a" a Text.
Looks looksOf(const std::string &value)
{
    if (value.empty())
        return Looks::Empty;
    if (isNumber(value))
        return Looks::Number;
    return hasPictureExtension(value) ? Looks::Picture : Looks::Text;
}

// The kinds overlap: a text slot takes numbers and empty values too, and a number slot takes an
// empty one. Only a picture name is out of place in a text slot, and only a picture name fits a
// picture slot.
bool fits(Looks looks, ValueKind kind)
{
    switch (kind) {
    case ValueKind::Number: return looks == Looks::Number || looks == Looks::Empty;
    case ValueKind::Text: return looks != Looks::Picture;
    case ValueKind::Face:
    case ValueKind::Graphic: return looks == Looks::Picture;
    }
    return false;
}

ValueKind kindOf(const ScriptValue &v) { return slotKind(v.part, v.field); }

std::string written(const Script &script, std::size_t from, std::size_t to)
{
    return writtenForm(script.source, from, to);
}

}  // namespace

void startDiagnostics(const WarningPolicy &warnings, bool colour, DiagnosticOrder order)
{
    // The reset comes first, as it would wipe the three settings below. Lines still held from an
    // earlier run are dropped unprinted.
    counts = Counts{};
    counts.policy = warnings;
    counts.colour = colour;
    counts.order = order;
}

void flushDiagnostics()
{
    // Stable, so that two groups at the same line and column keep the order in which they were
    // met.
    std::stable_sort(counts.held.begin(), counts.held.end(), [](const Held &a, const Held &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (const Held &h : counts.held) {
        for (const auto &line : h.lines)
            printAside(line.first, line.second);
    }
    // A second flush prints nothing again. The tallies are left alone and can still be read
    // afterwards.
    counts.held.clear();
}

// Acts on later calls only: what is already printed or held for this line stays.
void silenceLine(std::size_t line) { counts.silent.push_back(line); }

// With held lines the tally rises when a line is taken in, not when it is printed, so it can be
// read before the flush.
int errorCount() { return counts.errors; }
int warningCount() { return counts.warnings; }
int promotedWarnings() { return counts.promoted; }

void diagnoseValue(const Script &script, std::size_t value, Severity severity, const std::string &text)
{
    diagnoseAt(script, valueAt(script, value), severity, text);
}

void diagnoseAt(const Script &script, std::size_t at, Severity severity, const std::string &text)
{
    emitLine(whereAt(script, at), placeAt(script, at), lineKind(severity), text);
}

void diagnoseScript(const std::string &scriptPath, Severity severity, const std::string &text)
{
    // The place 0, 0 keeps the message clear of silenced lines and puts it first when the held
    // lines are sorted.
    emitLine(Where{0, 0}, scriptPath, lineKind(severity), text);
}

void diagnoseValue(const Script &script, std::size_t value, WarningKind kind, const std::string &text)
{
    diagnoseAt(script, valueAt(script, value), kind, text);
}

void diagnoseAt(const Script &script, std::size_t at, WarningKind kind, const std::string &text)
{
    LineKind line;
    // The policy is asked first, which spares a switched-off warning the two walks through the
    // script that finding its place takes.
    if (warningLine(kind, line))
        emitLine(whereAt(script, at), placeAt(script, at), line, text);
}

// The value must be one the script has: the index is not checked here, unlike in valueAt.
std::string roleOf(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    std::string slot = slotName(v.part, v.field);
    switch (v.part) {
    case Part::Head: return formatMessage(ROLE_HEAD, slot.c_str());
    case Part::End: return formatMessage(ROLE_END, slot.c_str());
    case Part::Record: break;
    }
    // Records are counted from 1 in a value and from 0 in the table, so record 3 is looked up at
    // index 2.
    auto r = static_cast<std::size_t>(v.record - 1);
    // The record's number is added only when the table holds that record, and not for the number
    // slot itself, where it would merely repeat the value being described.
    if (v.field != RECORD_NUMBER && r < script.recordCount)
        return formatMessage(ROLE_NUMBERED_RECORD, v.record, static_cast<int>(script.records[r].number),
                             slot.c_str());
    return formatMessage(ROLE_RECORD, v.record, slot.c_str());
}

std::string quoted(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    return quotedSpan(script, v.at, v.end);
}

std::string quotedSpan(const Script &script, std::size_t at, std::size_t end)
{
    return "'" + writtenForm(script.source, at, end) + "'";
}

std::string placeOf(const Script &script, std::size_t value)
{
    LineColumn place = lineColumn(script.source, script.values[value].at);
    return formatMessage(PLACE_IN_SCRIPT, place.line, place.column);
}

// These are the decoded bytes, which the tests on a value's look work on. In a UTF-8 script they
// differ from writtenValue for characters beyond ASCII.
std::string readForm(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    return script.source.read.substr(v.at, v.end - v.at);
}

std::string writtenValue(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    return written(script, v.at, v.end);
}

bool isNumber(const std::string &value)
{
    // For an empty value, value[0] is the terminating null, so i stays 0, equals the size and
    // gives false. A lone "+" gives false in the same way with i at 1. The size of the number is
    // not looked at.
    std::size_t i = value[0] == '+' || value[0] == '-' ? 1 : 0;
    if (i == value.size())
        return false;
    for (; i < value.size(); i++) {
        if (value[i] < '0' || value[i] > '9')
            return false;
    }
    return true;
}

bool hasPictureExtension(const std::string &value)
{
    for (const char *extension : PICTURE_EXTENSIONS) {
        std::size_t n = std::char_traits<char>::length(extension);
        // The value must be longer than the extension, so a bare ".png" is no picture name. In
        // "face.PNG" the last 4 of 8 characters are compared, without regard to case.
        if (value.size() > n && strcasecmp(value.c_str() + value.size() - n, extension) == 0)
            return true;
    }
    return false;
}

bool readsLike(const std::string &value, ValueKind kind) { return fits(looksOf(value), kind); }

bool readsLikeText(const std::string &value) { return looksOf(value) == Looks::Text; }

void valueError(const Script &script, std::size_t value, const std::string &what)
{
    diagnoseValue(script, value, Severity::Error,
                  formatMessage(CAUSE_AT_ROLE, roleOf(script, value).c_str(), what.c_str()));
}

// Holds the value against its own slot, then against the slots on either side. A picture name in a
// number slot whose next slot takes a picture stands one slot early, so a comma is missing; if
// only the slot before would take it, there is a comma too many. The result is a note, so the
// error or warning it belongs to must be given first.
void noteSlip(const Script &script, std::size_t i, bool always)
{
    const std::vector<ScriptValue> &values = script.values;
    const ScriptValue &v = values[i];
    // A missing value has no text to judge, so the note says what its part should have held
    // instead, whether or not always is set.
    if (v.missing) {
        std::string where = v.part == Part::End    ? std::string(NOTE_END_MISSING)
                            : v.part == Part::Head ? formatMessage(NOTE_HEAD_VALUES, HEAD_VALUES)
                                                   : formatMessage(NOTE_RECORD_VALUES, RECORD_VALUES);
        diagnoseValue(script, i, Severity::Note, formatMessage(NOTE_ENDS_BEFORE, where.c_str()));
        return;
    }
    std::string text = readForm(script, i);
    Looks looks = looksOf(text);
    ValueKind kind = kindOf(v);
    // Even with always set, a value that suits its slot gets no note.
    if (fits(looks, kind))
        return;
    std::string value = quoted(script, i);
    std::string what;
    switch (looks) {
    case Looks::Empty: what = LOOKS_EMPTY; break;
    case Looks::Number: what = formatMessage(LOOKS_NUMBER, value.c_str()); break;
    case Looks::Picture: what = formatMessage(LOOKS_PICTURE, value.c_str()); break;
    case Looks::Text:
        what = formatMessage(kind == ValueKind::Number ? LOOKS_NO_NUMBER : LOOKS_TEXT, value.c_str());
        break;
    }
    // In the usual layout every line holds its part, so a slip moves a
    // value within its line alone.
    std::size_t line = lineColumn(script.source, v.at).line;
    auto near = [&](std::size_t j) {
        return !script.usualLayout || lineColumn(script.source, values[j].at).line == line;
    };
    // It is the neighbour's slot that is tested, not the value now standing there. The bounds test
    // comes first because the later ones read values[i + 1].
    bool next = i + 1 < values.size() && !values[i + 1].missing && fits(looks, kindOf(values[i + 1])) && near(i + 1);
    // Without the test on i, i - 1 would wrap round for the first value.
    bool before = i > 0 && fits(looks, kindOf(values[i - 1])) && near(i - 1);
    std::string slip;
    // When both neighbours would take the value, or neither would, the direction cannot be told:
    // the note then names both slips if always is set, and is left out if not.
    if (next && !before)
        slip = formatMessage(SLIP_COMMA_MISSING, roleOf(script, i + 1).c_str());
    else if (before && !next)
        slip = formatMessage(SLIP_COMMA_TOO_MANY, roleOf(script, i - 1).c_str());
    else if (always)
        slip = SLIP_EITHER;
    else
        return;
    diagnoseValue(script, i, Severity::Note, formatMessage(NOTE_SLIP, what.c_str(), slip.c_str()));
}

std::vector<TextCharacter> textCharacters(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    const std::string &text = script.source.read;
    std::vector<TextCharacter> characters;
    for (std::size_t i = v.at; i < v.end;) {
        auto b = static_cast<unsigned char>(text[i]);
        // 0 marks a byte that ends the text and 0xFFFF the first byte of a two-byte character.
        uint16_t e = jisTable[b];
        if (e == 0)
            break;
        std::size_t size = 1;
        if (e == 0xFFFF) {
            if (i + 1 >= v.end || jisTable[static_cast<unsigned char>(text[i + 1])] == 0)
                break;  // a lead byte at the text's end ends it
            size = 2;
        }
        // A fresh table for each character, so that its code is found in the first place. In a
        // table shared between characters, that place would keep the code of the first one.
        CodeTable scratch{};
        std::array<unsigned char, 4> out{};
        std::string one = text.substr(i, size);
        (void)encodeText(out.data(), scratch, one.c_str());
        characters.push_back(TextCharacter{i, size, scratch[0]});
        i += size;
    }
    return characters;
}

void explainEntry(const Script &script, Entry entry, std::size_t index, const std::string &what)
{
    std::size_t value = entryValue(script, entry, index);
    // An entry that no value stands behind gets no line here; the caller's own message has to do.
    if (value >= script.values.size())
        return;
    valueError(script, value, quoted(script, value) + " " + what);
    noteSlip(script, value, true);
}

void explainTooManyCharacters(const Script &script, std::size_t text, const CodeTable &codeTable)
{
    std::size_t value = entryValue(script, Entry::Text, text);
    if (value >= script.values.size())
        return;
    // The table is full, so the first character whose code is not in it is the one that found no
    // room. Earlier characters of the same text are already in the table and are passed over.
    for (const TextCharacter &c : textCharacters(script, value)) {
        bool known = false;
        for (uint16_t code : codeTable)
            known = known || code == c.jis;
        if (known)
            continue;
        // Points at the character itself rather than at the start of the text, and gives its rank
        // as one more than the table holds.
        diagnoseAt(script, c.at, Severity::Error,
                   formatMessage(CAUSE_FONT_FULL_AT, roleOf(script, value).c_str(),
                                 written(script, c.at, c.at + c.size).c_str(), CODE_TABLE_SIZE + 1,
                                 CODE_TABLE_SIZE));
        return;
    }
    // Reached when no character of the text is found to be absent from the table; the error then
    // stands at the whole value.
    valueError(script, value, formatMessage(CAUSE_FONT_FULL, CODE_TABLE_SIZE));
}

void explainTooLong(const Script &script, std::size_t text, int characters, int limit)
{
    // Goes through explainEntry, so unlike a full font, a text that is too long can also get a
    // note on a comma slip.
    explainEntry(script, Entry::Text, text, formatMessage(CAUSE_TEXT_TOO_LONG, characters, limit));
}
