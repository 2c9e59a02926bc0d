// Reading the build script.
#include "driver/script.h"

#include "driver/log.h"
#include "driver/messages.h"

namespace {

bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool endsValue(char c) { return c == ',' || c == ';' || c == '\n' || c == '\r'; }

// Parsing state: the cursor, the value buffer, and whether a table has
// overflowed (after which nothing more is entered).
struct Parser {
    Script &script;
    Cursor cursor;
    std::string value;
    bool failed;
};

const std::string &readValue(Parser &p) { return getValue(p.value, p.cursor); }

// Reads a name and enters it in table; gives its index there. A name that
// finds the table full is refused: parsing has failed, and -1 tells the
// caller to print its message (each caller names its own, so that every
// format stays a literal the compiler checks). Once parsing has failed,
// names are only read, as 0.
template <std::size_t N>
[[nodiscard]] int readName(Parser &p, NameTable<N> &table)
{
    const std::string &name = readValue(p);
    if (p.failed)
        return 0;
    int index = store(table, name);
    if (index < 0)
        p.failed = true;
    return index;
}

int readText(Parser &p)
{
    int index = readName(p, p.script.textTable);
    if (index >= 0)
        return index;
    print(MSG_TOO_MANY_TEXTS, p.value.c_str());
    return 0;
}

int readFace(Parser &p)
{
    int index = readName(p, p.script.faceTable);
    if (index >= 0)
        return index;
    print(MSG_TOO_MANY_FACES, p.value.c_str());
    return 0;
}

int32_t readNumber(Parser &p) { return toNumber(readValue(p)); }

// A graphic name and the parameter that follows it; the last one given wins.
int readGraphic(Parser &p)
{
    int index = readName(p, p.script.graphicTable);
    if (index < 0) {
        print(MSG_TOO_MANY_GRAPHICS, p.value.c_str());
        index = 0;
    }
    int32_t param = readNumber(p);
    if (!p.failed)
        p.script.graphicParam[static_cast<std::size_t>(index)] = param;
    return index;
}

}  // namespace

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

bool parseScript(Script &script, const char *text, std::size_t length, const std::string &scriptPath)
{
    script = Script{};
    Parser p{script, Cursor{text, text + length}, std::string(), false};

    GameInit &init = script.gameInit;
    init.param0 = readNumber(p);
    init.param1 = readNumber(p);
    init.param2 = readNumber(p);
    // An empty head graphic is no graphic; its parameter is read and ignored.
    // The graphic table is still empty here, so the name always fits.
    if (readValue(p).empty()) {
        init.initGraphic = -1;
        readNumber(p);
    } else {
        init.initGraphic = store(script.graphicTable, p.value);
        script.graphicParam[static_cast<std::size_t>(init.initGraphic)] = readNumber(p);
    }
    init.initText = readText(p);

    for (;;) {
        if (script.recordCount == MAX_RECORDS) {
            print(MSG_TOO_MANY_RECORDS, scriptPath.c_str());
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
        r.graphic = readGraphic(p);
        if (p.failed)
            return false;
        if (r.number == 0)
            break;
    }
    script.endFace = readFace(p);
    script.endText = readText(p);
    return !p.failed;
}
