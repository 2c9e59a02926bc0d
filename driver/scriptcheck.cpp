// The checks of a read script.
#include "driver/scriptcheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "common/format.h"
#include "driver/diagnostics.h"
#include "driver/hints.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "encode/layout.h"

namespace {

// A glyph counts as present when at least one of its columns has a dot.
bool hasGlyph(uint16_t jis)
{
    if (jis == 0x2121)
        return true;  // the ideographic space is blank by nature
    // The font has no separate mark for a missing glyph that is consulted here; an all-blank one
    // is taken as missing, which is why the space is let through first.
    for (unsigned char column : misakiGlyph(jis)) {
        if (column != 0)
            return true;
    }
    return false;
}

std::string hexBytes(const std::string &bytes, const char *separator)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i++) {
        char hex[4];
        // The cast keeps bytes from 0x80 up positive. Without it a signed char would widen to
        // eight digits and be cut off by the four-byte buffer.
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
        // The separator goes before every byte but the first: 82 A0 with a space gives "82 A0",
        // with an empty separator "82A0".
        out += (i ? separator : "") + std::string(hex);
    }
    return out;
}

// Warns of every character of the text at value that the font draws blank.
void warnGlyphs(const Script &script, std::size_t value)
{
    const std::string &text = script.source.read;
    for (const TextCharacter &c : textCharacters(script, value)) {
        if (hasGlyph(c.jis))
            continue;
        std::string bytes = text.substr(c.at, c.size);
        std::string what;
        if (c.size == 2 && characterSize(bytes, 0, false) == 2)
            what = formatMessage(WARN_NO_GLYPH, writtenForm(script.source, c.at, c.at + c.size).c_str(),
                                 hexBytes(bytes, "").c_str());
        else
            what = formatMessage(WARN_NO_CHARACTER, hexBytes(bytes, " ").c_str());
        diagnoseAt(script, c.at, WarningKind::MissingGlyph,
                   formatMessage(WARN_BLANK_CELL, roleOf(script, value).c_str(), what.c_str()));
    }
}

// The text entry that value i is the first use of, or -1.
int firstTextUse(const Script &script, std::size_t i)
{
    // A repeated text is not the first use of its entry and gives -1, which keeps the glyph
    // warnings to one round per distinct text.
    for (std::size_t t = 0; t < script.textTable.count; t++) {
        if (script.textValue[t] == i)
            return static_cast<int>(t);
    }
    return -1;
}

// Whether values i - 1 and i share a line and belong to different parts or records.
bool partsShareLine(const Script &script, std::size_t i)
{
    // Needs i of at least 1; warnValue tests that before calling.
    const ScriptValue &a = script.values[i - 1], &b = script.values[i];
    // A missing value stands on no line, and two values of the same part and record may share one
    // freely.
    if (a.missing || b.missing || (a.part == b.part && a.record == b.record))
        return false;
    // The lines compared are those on which the two values start.
    return lineColumn(script.source, a.at).line == lineColumn(script.source, b.at).line;
}

std::string partName(Part part, int record)
{
    switch (part) {
    case Part::Head: return PART_HEAD;
    case Part::End: return PART_END;
    case Part::Record: break;
    }
    return formatMessage(PART_RECORD, record);
}

// The warnings of value i, in the order a reader meets them.
void warnValue(const Script &script, std::size_t i, std::array<std::size_t, MAX_GRAPHICS + 1> &paramSeen)
{
    const ScriptValue &v = script.values[i];
    if (i > 0 && partsShareLine(script, i)) {
        const ScriptValue &a = script.values[i - 1];
        diagnoseValue(script, i, WarningKind::TwoRecords,
                      formatMessage(WARN_PARTS_SHARE_LINE, partName(a.part, a.record).c_str(),
                                    partName(v.part, v.record).c_str(), partName(a.part, a.record).c_str()));
        (void)noteCutText(script, i);
    }
    if (v.missing)
        return;
    std::string text = readForm(script, i);
    switch (slotKind(v.part, v.field)) {
    case ValueKind::Number:
        if (!text.empty() && !isNumber(text)) {
            int32_t n = toNumber(text);
            std::string what = formatMessage(WARN_NOT_A_NUMBER, quoted(script, i).c_str(), n);
            if (n == 0 && v.part == Part::Record && v.field == RECORD_NUMBER)
                what += WARN_MAKES_FINAL;
            diagnoseValue(script, i, WarningKind::NotANumber,
                          formatMessage(CAUSE_AT_ROLE, roleOf(script, i).c_str(), what.c_str()));
            if (!noteFullWidthNumber(script, i))
                noteSlip(script, i, false);
        }
        break;
    case ValueKind::Text:
        if (hasPictureExtension(text)) {
            diagnoseValue(
                script, i, WarningKind::TextExtension,
                formatMessage(WARN_TEXT_EXTENSION, roleOf(script, i).c_str(), quoted(script, i).c_str()));
            noteSlip(script, i, false);
        }
        if (firstTextUse(script, i) >= 0)
            warnGlyphs(script, i);
        break;
    case ValueKind::Face: break;
    case ValueKind::Graphic: break;
    }
    // A graphic's parameter: compare with the one given before for it.
    if (slotKind(v.part, v.field) == ValueKind::Number && i > 0 &&
        slotKind(script.values[i - 1].part, script.values[i - 1].field) == ValueKind::Graphic &&
        script.values[i - 1].at != script.values[i - 1].end) {
        std::string name = writtenValue(script, i - 1);
        for (std::size_t k = 0; k < script.graphicTable.count; k++) {
            if (script.graphicTable.names[k] != name)
                continue;
            std::size_t seen = paramSeen[k];
            if (seen != 0 && toNumber(readForm(script, seen - 1)) != toNumber(text))
                diagnoseValue(script, i, WarningKind::GraphicParameter,
                              formatMessage(WARN_PARAMETER_TWICE, roleOf(script, i).c_str(),
                                            quoted(script, i - 1).c_str(), toNumber(text),
                                            toNumber(readForm(script, seen - 1)),
                                            placeOf(script, seen - 1).c_str()));
            paramSeen[k] = i + 1;
        }
    }
}

// The cause of a new name that finds its table full: what it would be, and
// how many the table holds.
std::string tableFull(const Script &script, std::size_t i, const char *entry, int capacity)
{
    return formatMessage(CAUSE_TABLE_FULL, quoted(script, i).c_str(), entry, capacity + 1, capacity, entry);
}

// Prints the fault of value i: its place and cause, then the message.
void reportFault(const Script &script, std::size_t i)
{
    const ScriptValue &v = script.values[i];
    std::string value = writtenValue(script, i);
    switch (v.fault) {
    case ValueFault::None: return;
    case ValueFault::BadCharacter:
        for (std::size_t bad : script.source.badCharacters) {
            if (bad >= v.at && bad < v.end) {
                std::size_t from = writtenOffset(script.source, bad);
                std::size_t size = characterSize(script.source.written, from, true);
                diagnoseAt(script, bad, Severity::Error,
                           formatMessage(CAUSE_NO_SHIFT_JIS, roleOf(script, i).c_str(),
                                         script.source.written.substr(from, size).c_str()));
                break;
            }
        }
        printNaming(MSG_BAD_CHARACTER, value);
        return;
    case ValueFault::TooManyTexts:
        valueError(script, i, tableFull(script, i, "text", MAX_TEXTS));
        printNaming(MSG_TOO_MANY_TEXTS, value);
        return;
    case ValueFault::TooManyFaces:
        valueError(script, i, tableFull(script, i, "face", MAX_FACES));
        noteSlip(script, i, true);
        printNaming(MSG_TOO_MANY_FACES, value);
        return;
    case ValueFault::TooManyGraphics:
        valueError(script, i, tableFull(script, i, "graphic", MAX_GRAPHICS));
        noteSlip(script, i, true);
        printNaming(MSG_TOO_MANY_GRAPHICS, value);
        return;
    case ValueFault::TooManyRecords:
        diagnoseValue(script, i, Severity::Error,
                      formatMessage(CAUSE_TOO_MANY_RECORDS, v.record, MAX_RECORDS));
        print(MSG_TOO_MANY_RECORDS, script.path.c_str());
        return;
    }
}

// A value of a line as the tokenizer reads it, and where it stands.
struct LineValue {
    std::size_t at;
    std::size_t end;
    std::string text;
};

std::vector<LineValue> lineValues(const Script &script, const LineFault &fault)
{
    const char *text = script.source.read.data();
    Cursor cursor{text + fault.at, text + fault.next};
    std::string value;
    std::vector<LineValue> values;
    for (getValue(value, cursor); cursor.valueStart != cursor.end; getValue(value, cursor))
        values.push_back(LineValue{static_cast<std::size_t>(cursor.valueStart - text),
                                   static_cast<std::size_t>(cursor.valueEnd - text), value});
    return values;
}

// The shift of a line's values that fits them best to their slots: shift
// slots are added (shift < 0 values missing) or values taken away at
// position at.
struct Shift {
    std::size_t at = 0;
    int score = -1;
    bool inRun = false;      // beside an empty value: a run of commas
    bool splitText = false;  // two texts, the second after a comma and a blank, as prose writes them
};

// Whether shift a is the likelier slip of two that fit the slots as well.
bool likelier(const Shift &a, const Shift &b)
{
    if (a.score != b.score)
        return a.score > b.score;
    if (a.splitText != b.splitText)
        return a.splitText;
    return a.inRun && !b.inRun;
}

Shift bestShift(const Script &script, const std::vector<LineValue> &values, const LineFault &fault)
{
    std::size_t n = values.size(), m = partValues(fault.part);
    auto fitsSlot = [&](std::size_t i, std::size_t slot) {
        return slot < m && readsLike(values[i].text, slotKind(fault.part, static_cast<int>(slot)));
    };
    auto empty = [&](std::size_t i) { return i < n && values[i].text.empty(); };
    Shift best;
    if (n < m) {
        std::size_t d = m - n;
        for (std::size_t k = 0; k <= n; k++) {
            int score = 0;
            for (std::size_t i = 0; i < n; i++)
                score += fitsSlot(i, i < k ? i : i + d) ? 1 : 0;
            Shift here{k, score, empty(k) || (k > 0 && empty(k - 1)), false};
            if (likelier(here, best))
                best = here;
        }
    } else {
        std::size_t d = n - m;
        for (std::size_t k = 0; k + d <= n; k++) {
            int score = 0;
            for (std::size_t i = 0; i < n; i++) {
                if (i < k)
                    score += fitsSlot(i, i) ? 1 : 0;
                else if (i >= k + d)
                    score += fitsSlot(i, i - d) ? 1 : 0;
            }
            const std::string &read = script.source.read;
            bool split = k > 0 && readsLikeText(values[k - 1].text) &&
                         readsLikeText(values[k].text) && values[k].at > 0 &&
                         (read[values[k].at - 1] == ' ' || read[values[k].at - 1] == '\t');
            Shift here{k, score, empty(k), split};
            // A value too many is likelier the later it stands: a tie goes to the later.
            if (!likelier(best, here))
                best = here;
        }
    }
    return best;
}

// A record's line read as the end, because the record before it has a
// number that is empty or no number and reads as 0: the note names it.
bool noteRecordReadAsEnd(const Script &script, const LineFault &fault, std::size_t values)
{
    if (fault.part != Part::End || values != RECORD_VALUES)
        return false;
    for (std::size_t i = std::min(fault.first, script.values.size()); i-- > 0;) {
        const ScriptValue &v = script.values[i];
        if (v.part != Part::Record || v.field != RECORD_NUMBER)
            continue;
        std::string text = readForm(script, i);
        if (v.missing || isNumber(text) || toNumber(text) != 0)
            return false;
        std::string number = text.empty() ? std::string(NUMBER_EMPTY)
                                           : formatMessage(NUMBER_READS_AS_0, quoted(script, i).c_str());
        diagnoseAt(script, fault.at, Severity::Note,
                   formatMessage(NOTE_RECORD_READ_AS_END, RECORD_VALUES, v.record, number.c_str()));
        return true;
    }
    return false;
}

// The note at the likeliest place of a line's slip.
void noteLineSlip(const Script &script, const LineFault &fault)
{
    std::vector<LineValue> values = lineValues(script, fault);
    if (values.empty() || noteRecordReadAsEnd(script, fault, values.size()))
        return;
    for (const LineValue &v : values) {
        if (noteTwoNamesIn(script, v.at, v.end))
            return;
    }
    Shift shift = bestShift(script, values, fault);
    std::size_t k = shift.at, n = values.size();
    // A run of commas is shown where it starts.
    while (shift.inRun && k > 0 && k < n && values[k].text.empty() && values[k - 1].text.empty())
        k--;
    if (n < partValues(fault.part)) {
        // A semicolon glued to a text may have made the rest of the line a comment.
        std::size_t last = fault.first + n - 1;
        if (last < script.values.size() && noteCutText(script, last))
            return;
        if (k == n)
            diagnoseAt(script, values[n - 1].end, Severity::Note, NOTE_MISSING_AT_END);
        else if (shift.inRun)
            diagnoseAt(script, values[k].at, Severity::Note, NOTE_MISSING_IN_RUN);
        else
            diagnoseAt(
                script, values[k].at, Severity::Note,
                formatMessage(NOTE_MISSING_BEFORE, quotedSpan(script, values[k].at, values[k].end).c_str()));
        return;
    }
    const LineValue &v = values[k];
    if (k > 0 && readsLikeText(values[k - 1].text) && readsLikeText(v.text) &&
        noteSplitTextIn(script, values[k - 1].at, values[k - 1].end, v.at, v.end))
        return;
    if (shift.inRun)
        diagnoseAt(script, v.at, Severity::Note, NOTE_EXTRA_IN_RUN);
    else
        diagnoseAt(script, v.at, Severity::Note,
                   formatMessage(NOTE_EXTRA_VALUE, quotedSpan(script, v.at, v.end).c_str()));
}

// The error of a line whose value count is not its part's, at its first
// value, with a note at the likeliest place of the slip (two names in one
// value, a text cut in two by its comma, a run of commas, or the value from
// which on the others fit their slots once one is added or taken away).
void explainLineFault(const Script &script, const LineFault &fault)
{
    std::string part = partName(fault.part, fault.record);
    std::size_t holds = partValues(fault.part);
    std::string should = formatMessage(fault.part == Part::Head    ? HOLDS_HEAD
                                       : fault.part == Part::End ? HOLDS_END
                                                                 : HOLDS_RECORD,
                                       holds);
    diagnoseAt(script, fault.at, Severity::Error,
               formatMessage(CAUSE_LINE_VALUES, part.c_str(), fault.values, fault.values == 1 ? "" : "s",
                             should.c_str()));
    noteLineSlip(script, fault);
}

}  // namespace

bool reportScript(const Script &script, bool all)
{
    bool faulted = false;
    // Per graphic, 1 + the value of the parameter given last, or 0.
    std::array<std::size_t, MAX_GRAPHICS + 1> paramSeen{};
    std::size_t nextFault = 0, lineEnd = 0;
    for (std::size_t i = 0; i < script.values.size(); i++) {
        const ScriptValue &v = script.values[i];
        // A line of the wrong count is told at its first value, and nothing
        // more is said of its values: their slots are shifted.
        if (nextFault < script.lineFaults.size() && script.lineFaults[nextFault].first == i) {
            const LineFault &fault = script.lineFaults[nextFault++];
            explainLineFault(script, fault);
            silenceLine(lineColumn(script.source, fault.at).line);
            lineEnd = i + partValues(fault.part);
            faulted = true;
            if (!all) {
                print(MSG_VALUE_COUNT, fault.part == Part::Head  ? MESSAGE_HEAD
                                       : fault.part == Part::End ? MESSAGE_END
                                                                 : formatMessage(PART_RECORD, fault.record).c_str());
                break;
            }
        }
        if (i < lineEnd)
            continue;
        if (v.fault == ValueFault::None || v.fault == ValueFault::TooManyTexts ||
            v.fault == ValueFault::TooManyFaces || v.fault == ValueFault::TooManyGraphics)
            warnValue(script, i, paramSeen);
        if (v.fault == ValueFault::None)
            continue;
        reportFault(script, i);
        faulted = true;
        if (!all)
            break;
    }
    return !faulted;
}
