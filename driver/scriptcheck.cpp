// The checks of a read script, and the places of the layout's failures.
#include "driver/scriptcheck.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <strings.h>

#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "encode/layout.h"

namespace {

// Endings that name a picture file, in any case.
constexpr std::array<const char *, 15> PICTURE_EXTENSIONS = {
    ".bmp", ".dib",  ".png", ".pbm",  ".pgm", ".ppm",  ".pnm", ".pam",
    ".jpg", ".jpeg", ".gif", ".webp", ".tif", ".tiff", ".qoi",
};

// Compares the tail of the value with each ending, ignoring case, so "A.PNG" counts as a picture
// name. The value must be longer than the ending: ".png" by itself is no picture name.
bool hasPictureExtension(const std::string &value)
{
    for (const char *extension : PICTURE_EXTENSIONS) {
        std::size_t n = std::char_traits<char>::length(extension);
        // The size test comes first because the pointer arithmetic after it would otherwise start
        // before the string.
        if (value.size() > n && strcasecmp(value.c_str() + value.size() - n, extension) == 0)
            return true;
    }
    return false;
}

// A sign and digits, and nothing else: what a number slot reads in full.
bool isNumber(const std::string &value)
{
    // An empty value is allowed here: value[0] of an empty const string is the terminating null,
    // so i stays 0 and the next test returns false.
    std::size_t i = value[0] == '+' || value[0] == '-' ? 1 : 0;
    // A lone "+" or "-" ends here, with i and the size both 1.
    if (i == value.size())
        return false;
    for (; i < value.size(); i++) {
        if (value[i] < '0' || value[i] > '9')
            return false;
    }
    return true;
}

// What a value reads like, whatever slot it stands in.
enum class Looks { Empty, Number, Picture, Text };

// Sorts a value by its characters alone. "-12" is a Number, "12.png" a Picture because the dot
// rules out a number, and whatever is left is Text.
Looks looksOf(const std::string &value)
{
    if (value.empty())
        return Looks::Empty;
    if (isNumber(value))
        return Looks::Number;
    return hasPictureExtension(value) ? Looks::Picture : Looks::Text;
}

// Whether a value of these looks may stand in a slot of this kind without suspicion. An empty
// value passes for a number and for a text, a number also passes for a text, and a face or graphic
// slot takes nothing but a picture name.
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

// The kind follows from the slot's part and field, not from what the script put there.
ValueKind kindOf(const ScriptValue &v) { return slotKind(v.part, v.field); }

// The value as read.
std::string readForm(const Script &script, std::size_t value)
{
    // A value is the half-open range from at to end in the read text, so at equal to end means an
    // empty value.
    const ScriptValue &v = script.values[value];
    return script.source.read.substr(v.at, v.end - v.at);
}

// The offsets count in the read text; the result is the same stretch as the script file has it.
// Messages and name comparisons use this form, while the checks of content use the read form.
std::string written(const Script &script, std::size_t from, std::size_t to)
{
    return writtenForm(script.source, from, to);
}

std::string writtenValue(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    return written(script, v.at, v.end);
}

// Notes on the slip that likely put value i where it stands, when it does
// not read like what its slot holds. Unless always is set, only when a
// neighbouring slot tells which slip it was: a warning needs no guess.
void noteSlip(const Script &script, std::size_t i, bool always)
{
    const std::vector<ScriptValue> &values = script.values;
    const ScriptValue &v = values[i];
    // A missing value has no text to judge, so the note depends on its part alone and is given
    // whether or not always is set.
    if (v.missing) {
        std::string where = v.part == Part::End ? "the end line (a face and a text) may be missing"
                            : v.part == Part::Head
                                ? "the head holds 6 values"
                                : "each record holds 18 values, the last record's number is 0";
        diagnoseValue(script, i, Severity::Note, "the script ends before this value; " + where);
        return;
    }
    std::string text = readForm(script, i);
    Looks looks = looksOf(text);
    ValueKind kind = kindOf(v);
    // A value that suits its slot gets no note, even when always is set.
    if (fits(looks, kind))
        return;
    std::string what;
    // Since fitting values have returned, Empty and Number arrive here just for face and graphic
    // slots, and Picture just for number and text slots.
    switch (looks) {
    case Looks::Empty: what = "the value is empty"; break;
    case Looks::Number: what = quoted(script, i) + " reads like a number"; break;
    case Looks::Picture: what = quoted(script, i) + " reads like a picture name"; break;
    case Looks::Text:
        // A Text value does not fit a number, face or graphic slot, so the second wording covers
        // faces and graphics.
        what = quoted(script, i) + (kind == ValueKind::Number
                                        ? " is not a number"
                                        : " has no picture extension and reads like a text");
        break;
    }
    // Tests this value's looks against the neighbours' slots, not against what the neighbours
    // hold. For example, "hello" in a face slot with a number slot before it and a text slot after
    // it gives next true and before false, which points to a missing comma.
    bool next = i + 1 < values.size() && !values[i + 1].missing && fits(looks, kindOf(values[i + 1]));
    bool before = i > 0 && fits(looks, kindOf(values[i - 1]));
    std::string slip;
    // A direction is named when exactly one neighbour would take the value. If both or neither
    // would, the slip is undecided and the outcome depends on always.
    if (next && !before)
        slip = "it would fit the next slot, " + roleOf(script, i + 1) + ": is a comma missing before it?";
    else if (before && !next)
        slip = "it would fit the slot before, " + roleOf(script, i - 1) +
               ": is there a comma too many before it?";
    else if (always)
        slip = "a comma missing or one too many before it would move a value here";
    else
        return;
    diagnoseValue(script, i, Severity::Note, what + "; " + slip);
}

// Puts the role of the value's slot in front of the message, so callers pass just what is wrong.
void error(const Script &script, std::size_t value, const std::string &what)
{
    diagnoseValue(script, value, Severity::Error, roleOf(script, value) + ": " + what);
}

// One character of a text: where it starts in the read text, its bytes and
// the JIS code the text encoder gives it.
struct TextCharacter {
    std::size_t at;
    std::size_t size;
    uint16_t jis;
};

// The characters of the value's text, read as the text encoder reads them.
std::vector<TextCharacter> textCharacters(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    const std::string &text = script.source.read;
    std::vector<TextCharacter> characters;
    // The step is one or two bytes, so the loop advances i itself at the end of its body.
    for (std::size_t i = v.at; i < v.end;) {
        auto b = static_cast<unsigned char>(text[i]);
        // The table steers the walk: 0 ends the text, 0xFFFF marks a lead byte that needs a second
        // byte, and other entries stand for a single byte.
        uint16_t e = jisTable[b];
        if (e == 0)
            break;
        std::size_t size = 1;
        if (e == 0xFFFF) {
            if (i + 1 >= v.end || jisTable[static_cast<unsigned char>(text[i + 1])] == 0)
                break;  // a lead byte at the text's end ends it
            size = 2;
        }
        // A fresh table for each character makes its code the first one entered, so it can be read
        // from scratch[0] whatever characters came before.
        CodeTable scratch{};
        std::array<unsigned char, 4> out{};
        // A copy of just this character gives the encoder a string that ends right after it.
        std::string one = text.substr(i, size);
        (void)encodeText(out.data(), scratch, one.c_str());
        characters.push_back(TextCharacter{i, size, scratch[0]});
        i += size;
    }
    return characters;
}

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
        // The character itself is quoted only if its two bytes form one character; otherwise the
        // message falls back to the bytes in hex.
        if (c.size == 2 && characterSize(bytes, 0, false) == 2)
            what = "'" + written(script, c.at, c.at + c.size) + "' (Shift-JIS " + hexBytes(bytes, "") +
                   ") has no glyph in the font";
        else
            what = "the bytes " + hexBytes(bytes, " ") + " are no Shift-JIS character";
        // The place is that of the character, not of the value, so a text with two blank
        // characters gets two warnings at two places.
        diagnoseAt(script, c.at, Severity::Warning,
                   roleOf(script, value) + ": " + what + "; the device shows a blank cell");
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

std::string partName(const ScriptValue &v)
{
    switch (v.part) {
    case Part::Head: return "the head";
    case Part::End: return "the end";
    case Part::Record: break;
    }
    return "record " + std::to_string(v.record);
}

// The warnings of value i, in the order a reader meets them.
void warnValue(const Script &script, std::size_t i, std::array<std::size_t, MAX_GRAPHICS + 1> &paramSeen)
{
    const ScriptValue &v = script.values[i];
    // Looking at neighbouring pairs places the warning on the first value of the later part, once
    // for each such boundary within a line.
    if (i > 0 && partsShareLine(script, i)) {
        const ScriptValue &a = script.values[i - 1];
        diagnoseValue(script, i, Severity::Warning,
                      "this line holds values of " + partName(a) + " and of " + partName(v) +
                          ", which starts here; " + partName(a) + " may have a value too many or too few");
    }
    // The checks below read the value's text, which a missing value lacks.
    if (v.missing)
        return;
    std::string text = readForm(script, i);
    switch (kindOf(v)) {
    case ValueKind::Number:
        // An empty number slot is accepted without a warning, in line with fits().
        if (!text.empty() && !isNumber(text)) {
            // The warning shows the number the value is read as, so the reader sees the effect of
            // the slip.
            int32_t n = toNumber(text);
            std::string what = quoted(script, i) + " is not a number and reads as " + std::to_string(n);
            // A record number of 0 ends the records, so a mistyped number here does more than
            // change one figure.
            if (n == 0 && v.part == Part::Record && v.field == RECORD_NUMBER)
                what += ", which makes this record the final one";
            diagnoseValue(script, i, Severity::Warning, roleOf(script, i) + ": " + what);
            // With always unset, the note appears only if one neighbouring slot settles the
            // direction of the slip.
            noteSlip(script, i, false);
        }
        break;
    case ValueKind::Text:
        if (hasPictureExtension(text)) {
            diagnoseValue(script, i, Severity::Warning,
                          roleOf(script, i) + ": the text " + quoted(script, i) +
                              " ends in a picture extension");
            noteSlip(script, i, false);
        }
        if (firstTextUse(script, i) >= 0)
            warnGlyphs(script, i);
        break;
    case ValueKind::Face: break;
    case ValueKind::Graphic: break;
    }
    // A graphic's parameter: compare with the one given before for it.
    if (kindOf(v) == ValueKind::Number && i > 0 && kindOf(script.values[i - 1]) == ValueKind::Graphic &&
        script.values[i - 1].at != script.values[i - 1].end) {
        // The parameter belongs to the graphic named in the value just before it. That name is
        // taken in its written form to match the entries of the graphic table.
        std::string name = writtenValue(script, i - 1);
        // A graphic that has no entry in the table matches nothing, so its parameter is neither
        // compared nor remembered.
        for (std::size_t k = 0; k < script.graphicTable.count; k++) {
            if (script.graphicTable.names[k] != name)
                continue;
            // Entries are value indexes plus 1, so that 0 can mean no parameter yet; seen - 1 is
            // the index again.
            std::size_t seen = paramSeen[k];
            // The numbers are compared, not their spelling, so two ways of writing one number do
            // not clash.
            if (seen != 0 && toNumber(readForm(script, seen - 1)) != toNumber(text))
                diagnoseValue(script, i, Severity::Warning,
                              roleOf(script, i) + ": " + quoted(script, i - 1) + " is given the parameter " +
                                  std::to_string(toNumber(text)) + " here and " +
                                  std::to_string(toNumber(readForm(script, seen - 1))) + " at " +
                                  placeOf(script, seen - 1) + "; the last one given is kept");
            // Remembers the latest use, not the first: parameters 3, 4, 4 warn once, at the
            // second, while 3, 4, 3 warn at the second and the third.
            paramSeen[k] = i + 1;
        }
    }
}

// Prints the fault of value i: its place and cause, then the message.
void reportFault(const Script &script, std::size_t i)
{
    const ScriptValue &v = script.values[i];
    std::string value = writtenValue(script, i);
    switch (v.fault) {
    case ValueFault::None: return;
    case ValueFault::BadCharacter:
        // Finds the first bad character inside this value; the list covers the whole script.
        for (std::size_t bad : script.source.badCharacters) {
            if (bad >= v.at && bad < v.end) {
                // The offset of the bad character counts in the read text, but its original bytes
                // stand in the written text, so it is converted before they are cut out.
                std::size_t from = writtenOffset(script.source, bad);
                std::size_t size = characterSize(script.source.written, from, true);
                diagnoseAt(script, bad, Severity::Error,
                           roleOf(script, i) + ": '" + script.source.written.substr(from, size) +
                               "' has no Shift-JIS form, so the device cannot show it");
                // Leaves the search after one character, so a value with several bad ones gets one
                // placed error.
                break;
            }
        }
        // The system message follows whether or not the loop found a place.
        print(MSG_BAD_CHARACTER, value.c_str());
        return;
    case ValueFault::TooManyTexts:
        // The value at fault is the first one past the limit, hence the limit plus 1 in the
        // message.
        error(script, i,
              quoted(script, i) + " would be text " + std::to_string(MAX_TEXTS + 1) +
                  ", and a build holds at most " + std::to_string(MAX_TEXTS) + " distinct texts");
        print(MSG_TOO_MANY_TEXTS, value.c_str());
        return;
    case ValueFault::TooManyFaces:
        error(script, i,
              quoted(script, i) + " would be face " + std::to_string(MAX_FACES + 1) +
                  ", and a build holds at most " + std::to_string(MAX_FACES) + " distinct faces");
        // A table may overflow because a shifted value was taken for a face, so the note is
        // requested even without a clear direction. It still stays away if the value reads like a
        // picture name.
        noteSlip(script, i, true);
        print(MSG_TOO_MANY_FACES, value.c_str());
        return;
    case ValueFault::TooManyGraphics:
        error(script, i,
              quoted(script, i) + " would be graphic " + std::to_string(MAX_GRAPHICS + 1) +
                  ", and a build holds at most " + std::to_string(MAX_GRAPHICS) + " distinct graphics");
        noteSlip(script, i, true);
        print(MSG_TOO_MANY_GRAPHICS, value.c_str());
        return;
    case ValueFault::TooManyRecords:
        // This fault concerns a whole record, so the message names the record instead of the
        // value's role, and the system message takes the script's path.
        diagnoseValue(script, i, Severity::Error,
                      "record " + std::to_string(v.record) +
                          " would be one too many: a build holds at most " + std::to_string(MAX_RECORDS) +
                          " records, the final one (number 0) included");
        print(MSG_TOO_MANY_RECORDS, script.path.c_str());
        return;
    }
}

}  // namespace

bool reportScript(const Script &script, bool all)
{
    bool faulted = false;
    // Per graphic, 1 + the value of the parameter given last, or 0.
    std::array<std::size_t, MAX_GRAPHICS + 1> paramSeen{};
    for (std::size_t i = 0; i < script.values.size(); i++) {
        const ScriptValue &v = script.values[i];
        // Values with a bad character or in a record past the limit get no warnings, just their
        // fault. For the others the warnings come before the fault.
        if (v.fault == ValueFault::None || v.fault == ValueFault::TooManyTexts ||
            v.fault == ValueFault::TooManyFaces || v.fault == ValueFault::TooManyGraphics)
            warnValue(script, i, paramSeen);
        if (v.fault == ValueFault::None)
            continue;
        reportFault(script, i);
        faulted = true;
        // Stopping here also drops the warnings of all later values.
        if (!all)
            break;
    }
    return !faulted;
}

// The index is used unchecked, so it must lie within the entries of the chosen table.
std::size_t entryValue(const Script &script, Entry entry, std::size_t index)
{
    switch (entry) {
    case Entry::Text: return script.textValue[index];
    case Entry::Face: return script.faceValue[index];
    case Entry::Graphic: return script.graphicValue[index];
    }
    return 0;
}

// Returns a reference into the script, which must outlive its use. The index is not checked.
const std::string &entryName(const Script &script, Entry entry, std::size_t index)
{
    switch (entry) {
    case Entry::Text: return script.textWritten[index];
    case Entry::Face: return script.faceTable.names[index];
    // Graphics share the return after the switch, which also gives the function a result on every
    // path.
    case Entry::Graphic: break;
    }
    return script.graphicTable.names[index];
}

void explainEntry(const Script &script, Entry entry, std::size_t index, const std::string &what)
{
    std::size_t value = entryValue(script, entry, index);
    // An entry whose value index lies outside the script has no place to point at, so nothing is
    // printed.
    if (value >= script.values.size())
        return;
    error(script, value, quoted(script, value) + " " + what);
    // Asks for a note in every case, but noteSlip still says nothing about a value that suits its
    // slot.
    noteSlip(script, value, true);
}

void explainTooManyCharacters(const Script &script, std::size_t text, const CodeTable &codeTable)
{
    std::size_t value = entryValue(script, Entry::Text, text);
    if (value >= script.values.size())
        return;
    // Walks the text in order and looks for the first character not yet in the table, which is the
    // one that found no room.
    for (const TextCharacter &c : textCharacters(script, value)) {
        bool known = false;
        for (uint16_t code : codeTable)
            known = known || code == c.jis;
        if (known)
            continue;
        diagnoseAt(script, c.at, Severity::Error,
                   roleOf(script, value) + ": '" + written(script, c.at, c.at + c.size) +
                       "' would be character " + std::to_string(CODE_TABLE_SIZE + 1) +
                       " of the font, which holds at most " + std::to_string(CODE_TABLE_SIZE) +
                       " distinct characters");
        // Later characters without a code would only repeat the same limit, so one is enough.
        return;
    }
    // Reached when no single character can be blamed; the error then stands at the text as a
    // whole.
    error(script, value,
          "the font holds at most " + std::to_string(CODE_TABLE_SIZE) + " distinct characters");
}

// The phrase continues the quoted value that explainEntry puts in front of it, so it starts with a
// verb.
void explainTooLong(const Script &script, std::size_t text, int characters, int limit)
{
    explainEntry(script, Entry::Text, text,
                 "holds " + std::to_string(characters) + " characters, and a text holds at most " +
                     std::to_string(limit));
}

void explainNoRoom(const Script &script, Entry entry, std::size_t index, std::size_t needed)
{
    // The needed size is that of the whole image, not of this entry, which makes it comparable
    // with BIN_SIZE.
    explainEntry(script, entry, index,
                 "does not fit: the image would need " + std::to_string(needed) +
                     " bytes, and the device holds " + std::to_string(BIN_SIZE));
}

void explainSectionNoRoom(const Script &script, const char *section, std::size_t needed)
{
    // With no value to point at, the error carries the script's path alone.
    diagnoseScript(script.path, Severity::Error,
                   std::string("the ") + section + " section does not fit: the image would need " +
                       std::to_string(needed) + " bytes, and the device holds " + std::to_string(BIN_SIZE));
}
