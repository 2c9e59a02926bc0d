// Reading the build script.
#include "driver/script.h"

#include <limits>
#include <utility>

namespace {

// Line ends count as blanks, so empty lines are skipped: "a", a blank line and "b" are two values,
// while "a,,b" is three.
bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
// Spaces and tabs are not here, so a value may hold them inside. A ";" ends a value even with no
// blank before it.
bool endsValue(char c) { return c == ',' || c == ';' || c == '\n' || c == '\r'; }

constexpr std::array<const char *, HEAD_VALUES> HEAD_SLOTS = {
    "param0", "param1", "param2", "graphic", "graphic's parameter", "text",
};
// The order is that in which readValues reads a record: face0 and text0 come first, then the other
// faces, then the other texts. slotKind relies on the same order.
constexpr std::array<const char *, RECORD_VALUES> RECORD_SLOTS = {
    "number", "face0", "text0", "face1", "face2", "face3", "text1",  "text2",   "text3",
    "text4",  "text5", "text6", "text7", "text8", "text9", "text10", "graphic", "graphic's parameter",
};
constexpr std::array<const char *, END_VALUES> END_SLOTS = {"face", "text"};

// The tables a name can overflow, for the faults they give.
enum Table { TEXTS, FACES, GRAPHICS, TABLES };

// Parsing state: the cursor, the value buffer, the slot the next value
// fills, and whether reading goes on past a fault.
struct Parser {
    Script &script;
    Cursor cursor;
    std::string value;
    bool readToTheEnd;
    bool faulted = false;
    Part part = Part::Head;
    int record = 0;
    int field = 0;
    // A full table is told once; later new names are read as entry 0.
    std::array<bool, TABLES> overflowed{};
    // While a part is read from a line of the wrong count: where the next
    // line's values start, and where its filler values stand.
    std::size_t bound = NO_BOUND;
    std::size_t boundEnd = 0;
    const LineFault *boundFault = nullptr;
    std::size_t nextFault = 0;  // the next of script.lineFaults to meet
    static constexpr std::size_t NO_BOUND = std::numeric_limits<std::size_t>::max();
};

// The offset in text where the value the cursor would read next starts,
// and that value read on a copy of the cursor.
std::size_t peekValue(const Parser &p, Cursor &peek, std::string &value)
{
    peek = p.cursor;
    getValue(value, peek);
    return static_cast<std::size_t>(peek.valueStart - p.script.source.read.data());
}

// Gives the value fault, unless an earlier fault ends the reading.
void fault(Parser &p, ScriptValue &v, ValueFault f)
{
    // Once a fault is to stop the reading, the rest of the record is still read, but its faults
    // are dropped, so that the first one is the one told.
    if (p.faulted && !p.readToTheEnd)
        return;
    // A value keeps its first fault: one with a bad character that also finds its table full stays
    // BadCharacter.
    if (v.fault == ValueFault::None)
        v.fault = f;
    p.faulted = true;
}

// Reads the next value into p.value and notes it in the script's values;
// gives its index there.
std::size_t readValue(Parser &p)
{
    const char *text = p.script.source.read.data();
    if (p.bound != Parser::NO_BOUND) {
        // A slot that its short line leaves empty: an empty value at the line's end.
        Cursor peek{};
        std::string next;
        std::size_t at = peekValue(p, peek, next);
        if (peek.valueStart == peek.end || at >= p.bound) {
            p.value.clear();
            p.script.values.push_back(
                ScriptValue{p.boundEnd, p.boundEnd, false, p.part, p.record, p.field++, ValueFault::None});
            return p.script.values.size() - 1;
        }
    }
    getValue(p.value, p.cursor);
    ScriptValue v{};
    v.at = static_cast<std::size_t>(p.cursor.valueStart - text);
    v.end = static_cast<std::size_t>(p.cursor.valueEnd - text);
    v.missing = p.cursor.valueStart == p.cursor.end;
    v.part = p.part;
    v.record = p.record;
    v.field = p.field++;
    v.fault = ValueFault::None;
    std::vector<ScriptValue> &values = p.script.values;
    values.push_back(v);
    for (std::size_t bad : p.script.source.badCharacters) {
        if (bad >= v.at && bad < v.end) {
            fault(p, values.back(), ValueFault::BadCharacter);
            break;
        }
    }
    return values.size() - 1;
}

// Enters the name read as value at in table; gives its index there. A new
// name that finds the table full gives the value its fault and -1.
template <std::size_t N>
int enterName(Parser &p, std::size_t at, const std::string &name, NameTable<N> &table,
              std::array<std::size_t, N> &firstValue, Table which, ValueFault full)
{
    // After the overflow the table is only searched: names already in it keep their index, and a
    // new one gives -1 without a second fault.
    if (p.overflowed[which]) {
        for (std::size_t i = 0; i < table.count; i++) {
            if (table.names[i] == name)
                return static_cast<int>(i);
        }
        return -1;
    }
    std::size_t before = table.count;
    int index = store(table, name);
    if (index < 0) {
        p.overflowed[which] = true;
        fault(p, p.script.values[at], full);
        return -1;
    }
    // The count grows only for a new name, so a repeated name keeps the place where it first
    // stood.
    if (table.count > before)
        firstValue[static_cast<std::size_t>(index)] = at;
    return index;
}

// The value at as the script's file holds it.
std::string written(const Parser &p, std::size_t at)
{
    const ScriptValue &v = p.script.values[at];
    return writtenForm(p.script.source, v.at, v.end);
}

int readText(Parser &p)
{
    Script &s = p.script;
    std::size_t at = readValue(p), before = s.textTable.count;
    int index = enterName(p, at, p.value, s.textTable, s.textValue, TEXTS, ValueFault::TooManyTexts);
    // Noted for a new text only. The count having grown means that index is not -1 here.
    if (s.textTable.count > before)
        s.textWritten[static_cast<std::size_t>(index)] = written(p, at);
    // Entry 0 stands in for a text that found no room, so the record still holds a usable index
    // while reading goes on to find more faults.
    return index < 0 ? 0 : index;
}

int readFace(Parser &p)
{
    std::size_t at = readValue(p);
    // Entered as written in the script's file, unlike texts, which are entered as read.
    int index = enterName(p, at, written(p, at), p.script.faceTable, p.script.faceValue, FACES,
                          ValueFault::TooManyFaces);
    return index < 0 ? 0 : index;
}

int32_t readNumber(Parser &p)
{
    readValue(p);
    return toNumber(p.value);
}

// A graphic name and the parameter that follows it; the last one given wins.
// An empty name in the head is no graphic, and its parameter is ignored.
int readGraphic(Parser &p, bool emptyIsNone)
{
    Script &s = p.script;
    std::size_t at = readValue(p);
    // The parameter is read even though it is ignored; otherwise the head's text would be taken
    // from the wrong position.
    if (emptyIsNone && p.value.empty()) {
        readNumber(p);
        return -1;
    }
    int index = enterName(p, at, written(p, at), s.graphicTable, s.graphicValue, GRAPHICS,
                          ValueFault::TooManyGraphics);
    // Read before the index is judged, so that a full table does not shift the values that follow.
    // Entry 0 then keeps its own parameter.
    int32_t param = readNumber(p);
    if (index < 0)
        return 0;
    auto k = static_cast<std::size_t>(index);
    // If one record gives a graphic the parameter 1 and a later one gives it 5, their shared entry
    // ends with 5.
    s.graphicParam[k] = param;
    s.graphicParamValue[k] = s.values.size() - 1;
    return index;
}

// Starts the next part. The values that a long line holds past its part
// are passed over, and a part that starts a line of the wrong count is
// read from that line alone.
void startPart(Parser &p, Part part, int record)
{
    p.part = part;
    p.record = record;
    p.field = 0;
    Script &s = p.script;
    Cursor peek{};
    std::string next;
    if (p.bound != Parser::NO_BOUND) {
        for (std::size_t at = peekValue(p, peek, next); peek.valueStart != peek.end && at < p.bound;
             at = peekValue(p, peek, next))
            p.cursor = peek;
        p.bound = Parser::NO_BOUND;
        p.boundFault = nullptr;
    }
    std::size_t at = peekValue(p, peek, next);
    if (p.nextFault < s.lineFaults.size() && s.lineFaults[p.nextFault].at == at) {
        p.bound = s.lineFaults[p.nextFault].next;
        p.boundEnd = s.lineFaults[p.nextFault].end;
        p.boundFault = &s.lineFaults[p.nextFault];
        p.nextFault++;
    }
}

// The values of one line, as the tokenizer reads them.
struct LineValueAt {
    std::string text;
    std::size_t at;
    std::size_t end;
};

struct ValueLine {
    std::size_t next = 0;  // the next line's first value, or the text's end
    std::vector<LineValueAt> values;
};

std::vector<ValueLine> valueLines(const ScriptSource &source)
{
    const std::string &text = source.read;
    Cursor cursor{text.data(), text.data() + text.size()};
    std::string value;
    std::vector<ValueLine> lines;
    std::size_t line = 0;
    for (;;) {
        getValue(value, cursor);
        if (cursor.valueStart == cursor.end)
            break;
        auto at = static_cast<std::size_t>(cursor.valueStart - text.data());
        std::size_t here = lineColumn(source, at).line;
        if (lines.empty() || here != line) {
            if (!lines.empty())
                lines.back().next = at;
            lines.emplace_back();
            lines.back().next = text.size();
            line = here;
        }
        lines.back().values.push_back(
            LineValueAt{value, at, static_cast<std::size_t>(cursor.valueEnd - text.data())});
    }
    return lines;
}

// An empty value that ends a line is written as a comma at the start of
// the next one: the commas that start line i + 1 go to line i where it
// lacks just that many values of its part.
void takeLeadingCommas(std::vector<ValueLine> &lines, std::size_t i, std::size_t need)
{
    std::vector<LineValueAt> &here = lines[i].values;
    if (i + 1 >= lines.size() || here.size() >= need)
        return;
    std::vector<LineValueAt> &next = lines[i + 1].values;
    std::size_t lack = need - here.size();
    if (next.size() <= lack)
        return;
    for (std::size_t k = 0; k < lack; k++) {
        if (!next[k].text.empty())
            return;
    }
    here.insert(here.end(), next.begin(), next.begin() + static_cast<std::ptrdiff_t>(lack));
    next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(lack));
    lines[i].next = next.front().at;
}

// Where the reading of parts stands in the scan of the lines.
struct PartState {
    Part part = Part::Head;
    int record = 0;
    bool done = false;
};

// Moves past a whole part; final tells whether a record is the final one.
void passPart(PartState &state, bool final)
{
    if (state.part == Part::End || state.record >= MAX_RECORDS) {
        state.done = true;
    } else if (state.part == Part::Record && final) {
        state.part = Part::End;
    } else {
        state.part = Part::Record;
        state.record++;
    }
}

// The lines of the wrong count, when the script keeps the usual layout: no
// part runs over several lines, and at least as many lines hold whole parts
// as do not (a line may hold several whole parts, which a warning tells).
// The last line may stop short: the script ends there. usual tells whether
// the script keeps that layout.
std::vector<LineFault> findLineFaults(const ScriptSource &source, bool &usual)
{
    usual = false;
    std::vector<ValueLine> lines = valueLines(source);
    std::vector<LineFault> faults;
    std::size_t whole = 0, value = 0;
    PartState state;
    for (std::size_t i = 0; i < lines.size() && !state.done; i++) {
        takeLeadingCommas(lines, i, partValues(state.part));
        const std::vector<LineValueAt> &values = lines[i].values;
        PartState start = state;
        std::size_t used = 0, startValue = value;
        while (!state.done && used + partValues(state.part) <= values.size()) {
            std::size_t n = partValues(state.part);
            passPart(state, toNumber(values[used].text) == 0);
            used += n;
        }
        value = startValue + used;
        if (used == values.size() && used > 0) {
            whole++;
            continue;
        }
        // The part that starts the line does not end with it.
        state = start;
        value = startValue;
        std::size_t need = partValues(state.part), sum = values.size();
        for (std::size_t j = i + 1; sum < need && j < lines.size() && sum + lines[j].values.size() <= need; j++)
            sum += lines[j].values.size();
        if (sum == need)
            return {};  // a part over several lines: not the usual layout
        // The script ends within this part: what is missing reads as empty,
        // as the notes on missing values tell.
        if (values.size() < need && i + 1 == lines.size())
            break;
        // A record's number may be the value its slip moved: the next line
        // tells better whether the end follows.
        bool final = toNumber(values[0].text) == 0;
        if (i + 1 < lines.size() && lines[i + 1].values.size() == END_VALUES)
            final = true;
        else if (i + 1 < lines.size() && lines[i + 1].values.size() == RECORD_VALUES)
            final = false;
        faults.push_back(LineFault{values.front().at, values.back().end, lines[i].next, value, values.size(),
                                   state.part, state.record, final});
        value += need;
        passPart(state, final);
    }
    if (whole == 0 || faults.size() > whole)
        return {};
    usual = true;
    return faults;
}

}  // namespace

std::size_t partValues(Part part)
{
    switch (part) {
    case Part::Head: return HEAD_VALUES;
    case Part::Record: return RECORD_VALUES;
    case Part::End: return END_VALUES;
    }
    return 0;
}

ValueKind slotKind(Part part, int field)
{
    switch (part) {
    case Part::Head:
        return field < 3 || field == 4 ? ValueKind::Number
               : field == 3            ? ValueKind::Graphic
                                       : ValueKind::Text;
    case Part::Record:
        if (field == RECORD_NUMBER || field == RECORD_GRAPHIC + 1)
            return ValueKind::Number;
        if (field == RECORD_GRAPHIC)
            return ValueKind::Graphic;
        // Field 1 is face0, 2 is text0, 3 to 5 are face1 to face3, and 6 to 15 are text1 to
        // text10.
        return field == 1 || (field >= 3 && field <= 5) ? ValueKind::Face : ValueKind::Text;
    case Part::End: return field == 0 ? ValueKind::Face : ValueKind::Text;
    }
    return ValueKind::Text;
}

const char *slotName(Part part, int field)
{
    // A negative field turns into a huge number here, so the one bound test in each case covers it
    // too.
    auto f = static_cast<std::size_t>(field);
    switch (part) {
    case Part::Head: return f < HEAD_SLOTS.size() ? HEAD_SLOTS[f] : "";
    case Part::Record: return f < RECORD_SLOTS.size() ? RECORD_SLOTS[f] : "";
    case Part::End: return f < END_SLOTS.size() ? END_SLOTS[f] : "";
    }
    return "";
}

const std::string &getValue(std::string &value, Cursor &cursor)
{
    const char *&p = cursor.next;
    value.clear();
    for (;;) {
        // Blanks and comments are skipped in turn. A comment stops at its line end, which the next
        // round skips as a blank, so any number of comment lines may follow each other.
        while (p < cursor.end && isBlank(*p))
            p++;
        if (p == cursor.end || *p != ';')
            break;
        while (p < cursor.end && *p != '\n' && *p != '\r')
            p++;
    }
    // Set before the early returns, so that an empty value has its place as well.
    cursor.valueStart = p;
    cursor.valueEnd = p;
    if (p == cursor.end)
        return value;
    if (*p == ',') {
        p++;
        return value;
    }
    const char *start = p;
    while (p < cursor.end && !endsValue(*p))
        p++;
    // Drops the blanks before a comma or comment: "a b ; note" gives "a b". The first character is
    // no blank, so at least one is left.
    const char *last = p;
    while (last > start && isBlank(last[-1]))
        last--;
    value.assign(start, last);
    cursor.valueEnd = last;
    // Only a comma is used up here. A line end is left for the next call to skip, so a line that
    // starts with a comma gives an empty value first: "a", a line end and ",b" read as "a", "" and
    // "b".
    if (p < cursor.end && *p == ',')
        p++;
    return value;
}

int32_t toNumber(const std::string &value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    // Unsigned, because its overflow is defined to wrap: "4294967297" gives 1. Digits end at the
    // first other character, so "12x" gives 12 and "x12" gives 0.
    uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; i++)
        n = n * 10 + static_cast<uint32_t>(value[i] - '0');
    if (negative)
        n = 0 - n;
    return static_cast<int32_t>(n);
}

bool readValues(Script &script, ScriptSource source, const std::string &scriptPath, bool readToTheEnd)
{
    script = Script{};
    script.path = scriptPath;
    script.source = std::move(source);
    const std::string &text = script.source.read;
    script.lineFaults = findLineFaults(script.source, script.usualLayout);
    Parser p{script, Cursor{text.data(), text.data() + text.size()}, std::string(), readToTheEnd};
    startPart(p, Part::Head, 0);

    GameInit &init = script.gameInit;
    init.param0 = readNumber(p);
    init.param1 = readNumber(p);
    init.param2 = readNumber(p);
    // The graphic table is still empty here, so the name always fits.
    init.initGraphic = readGraphic(p, true);
    init.initText = readText(p);

    for (;;) {
        int number = static_cast<int>(script.recordCount) + 1;
        startPart(p, Part::Record, number);
        if (script.recordCount == MAX_RECORDS) {
            std::size_t at = readValue(p);
            script.values[at].fault = ValueFault::TooManyRecords;
            return false;
        }
        GameRecord &r = script.records[script.recordCount++];
        r.number = readNumber(p);
        r.faces[0] = readFace(p);
        r.texts[0] = readText(p);
        for (std::size_t i = 1; i < RECORD_FACES; i++)
            r.faces[i] = readFace(p);
        for (std::size_t i = 1; i < RECORD_TEXTS; i++)
            r.texts[i] = readText(p);
        r.graphic = readGraphic(p, false);
        bool final = p.boundFault ? p.boundFault->final : r.number == 0;
        if (p.faulted && !readToTheEnd)
            return false;
        if (final)
            break;
    }
    startPart(p, Part::End, 0);
    script.endFace = readFace(p);
    script.endText = readText(p);
    return !p.faulted;
}

std::size_t entryValue(const Script &script, Entry entry, std::size_t index)
{
    switch (entry) {
    case Entry::Text: return script.textValue[index];
    case Entry::Face: return script.faceValue[index];
    case Entry::Graphic: return script.graphicValue[index];
    }
    return 0;
}

const std::string &entryName(const Script &script, Entry entry, std::size_t index)
{
    switch (entry) {
    case Entry::Text: return script.textWritten[index];
    case Entry::Face: return script.faceTable.names[index];
    case Entry::Graphic: break;
    }
    return script.graphicTable.names[index];
}
