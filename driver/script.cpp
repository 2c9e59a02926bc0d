// Reading the build script.
#include "driver/script.h"

#include <utility>

namespace {

bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool endsValue(char c) { return c == ',' || c == ';' || c == '\n' || c == '\r'; }

constexpr std::array<const char *, HEAD_VALUES> HEAD_SLOTS = {
    "param0", "param1", "param2", "graphic", "graphic's parameter", "text",
};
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
};

// Gives the value fault, unless an earlier fault ends the reading.
void fault(Parser &p, ScriptValue &v, ValueFault f)
{
    if (p.faulted && !p.readToTheEnd)
        return;
    if (v.fault == ValueFault::None)
        v.fault = f;
    p.faulted = true;
}

// Reads the next value into p.value and notes it in the script's values;
// gives its index there.
std::size_t readValue(Parser &p)
{
    const char *text = p.script.source.read.data();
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
    // A picture that no table holds is still a file the script names.
    auto untabled = [&] {
        if (which != TEXTS)
            p.script.untabledNames.push_back(name);
        return -1;
    };
    if (p.overflowed[which]) {
        for (std::size_t i = 0; i < table.count; i++) {
            if (table.names[i] == name)
                return static_cast<int>(i);
        }
        return untabled();
    }
    std::size_t before = table.count;
    int index = store(table, name);
    if (index < 0) {
        p.overflowed[which] = true;
        fault(p, p.script.values[at], full);
        return untabled();
    }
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
    if (s.textTable.count > before)
        s.textWritten[static_cast<std::size_t>(index)] = written(p, at);
    return index < 0 ? 0 : index;
}

int readFace(Parser &p)
{
    std::size_t at = readValue(p);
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
    if (emptyIsNone && p.value.empty()) {
        readNumber(p);
        return -1;
    }
    int index = enterName(p, at, written(p, at), s.graphicTable, s.graphicValue, GRAPHICS,
                          ValueFault::TooManyGraphics);
    int32_t param = readNumber(p);
    if (index < 0)
        return 0;
    auto k = static_cast<std::size_t>(index);
    s.graphicParam[k] = param;
    s.graphicParamValue[k] = s.values.size() - 1;
    return index;
}

void startPart(Parser &p, Part part, int record)
{
    p.part = part;
    p.record = record;
    p.field = 0;
}

// Once reading stops, notes the face and graphic names of the rest of the
// text, slot by slot from the one after the last value read, so that the
// build knows every picture the script names. final tells whether the
// record being read is the final one.
void noteNamesAfterStop(Parser &p, bool final)
{
    Script &s = p.script;
    const char *text = s.source.read.data();
    Part part = p.part;
    int field = p.field;
    for (;;) {
        if (part == Part::Head && field == static_cast<int>(HEAD_VALUES)) {
            part = Part::Record;
            field = 0;
        } else if (part == Part::Record && field == static_cast<int>(RECORD_VALUES)) {
            part = final ? Part::End : Part::Record;
            field = 0;
        } else if (part == Part::End && field == static_cast<int>(END_VALUES)) {
            return;
        }
        getValue(p.value, p.cursor);
        if (p.cursor.valueStart == p.cursor.end)
            return;
        ValueKind kind = slotKind(part, field);
        if (part == Part::Record && field == RECORD_NUMBER)
            final = toNumber(p.value) == 0;
        if ((kind == ValueKind::Face || kind == ValueKind::Graphic) && !p.value.empty())
            s.untabledNames.push_back(writtenForm(s.source,
                                                  static_cast<std::size_t>(p.cursor.valueStart - text),
                                                  static_cast<std::size_t>(p.cursor.valueEnd - text)));
        field++;
    }
}

}  // namespace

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
        return field == 1 || (field >= 3 && field <= 5) ? ValueKind::Face : ValueKind::Text;
    case Part::End: return field == 0 ? ValueKind::Face : ValueKind::Text;
    }
    return ValueKind::Text;
}

const char *slotName(Part part, int field)
{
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
        while (p < cursor.end && isBlank(*p))
            p++;
        if (p == cursor.end || *p != ';')
            break;
        while (p < cursor.end && *p != '\n' && *p != '\r')
            p++;
    }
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
    const char *last = p;
    while (last > start && isBlank(last[-1]))
        last--;
    value.assign(start, last);
    cursor.valueEnd = last;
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
    Parser p{script, Cursor{text.data(), text.data() + text.size()}, std::string(), readToTheEnd};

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
            noteNamesAfterStop(p, toNumber(p.value) == 0);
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
        if (p.faulted && !readToTheEnd) {
            noteNamesAfterStop(p, r.number == 0);
            return false;
        }
        if (r.number == 0)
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
