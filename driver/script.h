// The build script: comma- or line-separated values with ";" comments, read
// one value at a time and taken as numbers, texts, face names and graphic
// names by their position alone.
#ifndef GAMEPACK_DRIVER_SCRIPT_H
#define GAMEPACK_DRIVER_SCRIPT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/encoding.h"
#include "driver/names.h"
#include "encode/layout.h"

// A script holds fewer characters than this.
constexpr std::size_t MAX_SCRIPT = 4096;

// The unread part of the script text. getValue also tells where the value
// it gave stands: from its first character to just past its last, or, for
// an empty value, at the comma that ends it or at the text's end.
struct Cursor {
    const char *next;
    const char *end;
    const char *valueStart = nullptr;
    const char *valueEnd = nullptr;
};

// Reads the next value into value and moves the cursor past it; gives the
// empty value at the end of the text, however often it is called there.
const std::string &getValue(std::string &value, Cursor &cursor);

// A number value: an optional sign and the digits after it; anything else
// is 0. Numbers wrap as 32-bit integers; the image keeps their low byte.
int32_t toNumber(const std::string &value);

// The three parts of a script, and what each of their values is.
enum class Part { Head, Record, End };
enum class ValueKind { Number, Text, Face, Graphic };

// Values in the head, in a record and in the end.
constexpr std::size_t HEAD_VALUES = 6;
constexpr std::size_t RECORD_VALUES = 18;
constexpr std::size_t END_VALUES = 2;

// Positions of a record's values that the checks name.
constexpr int RECORD_NUMBER = 0;
constexpr int RECORD_GRAPHIC = 16;

// What made the script unreadable at a value.
enum class ValueFault {
    None,
    BadCharacter,  // a character without a Shift-JIS form
    TooManyTexts,
    TooManyFaces,
    TooManyGraphics,
    TooManyRecords,  // at the first value of the record that does not fit
};

// One value as the parser read it: where it stands in the read text, and
// which slot of which part it fills.
struct ScriptValue {
    std::size_t at;
    std::size_t end;
    bool missing;  // the text ended before it
    Part part;
    int record;  // from 1, in the records
    int field;   // from 0, within its part
    ValueFault fault;
};

// The kind of value a slot holds.
ValueKind slotKind(Part part, int field);

// The slot's name within its part: "param0", "face1", "graphic's parameter".
const char *slotName(Part part, int field);

// A line of a script in the usual layout (the head on one line, one record
// per line, the end on one line) that holds more or fewer values than its
// part. The parser reads such a part from its line alone, so that the parts
// after it keep their slots.
struct LineFault {
    std::size_t at;       // its first value, in the read text
    std::size_t end;      // just past its last value
    std::size_t next;     // where the next line's first value stands, or the text's end
    std::size_t first;    // the script's value number of its first value
    std::size_t values;   // how many values it holds
    Part part;
    int record;  // from 1, for a record
    bool final;  // a record that the end follows
};

// The script's head. Names are held as their table indexes.
struct GameInit {
    int32_t param0;
    int32_t param1;
    int32_t param2;
    int initGraphic;  // -1 when the head names no graphic
    int initText;
};

struct GameRecord {
    int32_t number;                       // 0 marks the final record
    std::array<int, RECORD_FACES> faces;  // face0 to face3
    std::array<int, RECORD_TEXTS> texts;  // text0 to text10
    int graphic;
};

struct Script {
    std::string path;  // as given, naming the script in messages
    ScriptSource source;
    // Every value read, in order; the values of the tables' entries below
    // index into it.
    std::vector<ScriptValue> values;
    GameInit gameInit;
    std::array<GameRecord, MAX_RECORDS> records;
    std::size_t recordCount;  // the final record included
    int endFace;
    int endText;
    NameTable<MAX_TEXTS> textTable;
    NameTable<MAX_FACES> faceTable;
    NameTable<MAX_GRAPHICS> graphicTable;
    std::array<int32_t, MAX_GRAPHICS> graphicParam;
    // The value that first named each entry, and each text as written (the
    // tables hold faces and graphics as written, texts as read).
    std::array<std::size_t, MAX_TEXTS> textValue;
    std::array<std::size_t, MAX_FACES> faceValue;
    std::array<std::size_t, MAX_GRAPHICS> graphicValue;
    std::array<std::string, MAX_TEXTS> textWritten;
    // The value of each graphic's parameter that is in force (the last one).
    std::array<std::size_t, MAX_GRAPHICS> graphicParamValue;
    // The lines whose value count is not their part's, in line order; empty
    // unless the script keeps the usual layout (usualLayout), where no slip
    // moves a value across a line's end.
    std::vector<LineFault> lineFaults;
    bool usualLayout = false;
};

// Values a part holds.
[[nodiscard]] std::size_t partValues(Part part);

// The entries of the name tables, for the places of layout failures.
enum class Entry { Text, Face, Graphic };

// The value that first named entry index.
[[nodiscard]] std::size_t entryValue(const Script &script, Entry entry, std::size_t index);

// The entry's name as the messages show it: a text as the script writes it.
[[nodiscard]] const std::string &entryName(const Script &script, Entry entry, std::size_t index);

// Reads the head, the records up to and including the final one and the two
// end values of source, which the script keeps. Where the script keeps the
// usual layout, a line of too many or too few values fills its part alone:
// the slots it leaves empty get empty values at its end, and the values
// past its part's count are not read. A value that makes the script
// unreadable gets its fault, and reading stops there unless readToTheEnd is
// set (TOO MANY RECORDS stops it always). Prints nothing; false when a
// value has a fault.
[[nodiscard]] bool readValues(Script &script, ScriptSource source, const std::string &scriptPath,
                              bool readToTheEnd);

#endif
