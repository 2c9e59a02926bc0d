// The memory image as the device sees it, and its fixed records both ways:
// where the image is loaded and how large it may grow, the header and the
// index, item numbering, the graphic record, GAME_INIT, the game records and
// the end of their list. The builder writes these records and the viewer
// reads them back through this one module, so that a change to a record is
// one change here.
#ifndef GAMEPACK_ENCODE_LAYOUT_H
#define GAMEPACK_ENCODE_LAYOUT_H

#include <array>
#include <cstddef>
#include <cstdint>

// The device addresses the image from here on.
constexpr unsigned LOAD_ADDRESS = 0x127E;
// The memory image's capacity, which also keeps every address within 16 bits.
constexpr std::size_t BIN_SIZE = 32768;

// The share of the device's memory that bytes take, in tenths of a percent
// rounded to the nearest: what the builder's closing line and the viewer's
// figures both show.
constexpr std::size_t capacityTenths(std::size_t bytes)
{
    return (bytes * 1000 + BIN_SIZE / 2) / BIN_SIZE;
}

// Offsets of the header's pointers (the word at 0 is always 0) and of the index.
constexpr int HEADER_FONT = 2;
constexpr int HEADER_GAME_INIT = 4;
constexpr int HEADER_GAME = 6;
constexpr int INDEX_START = 8;
// A device pointer is a 16-bit device address stored low byte first; the
// header's pointers and every index entry are one each.
constexpr int POINTER_SIZE = 2;

// Capacities of a build. One slot of each position table holds the end of
// its section, so a build has at most 31 texts, faces and graphics, and
// every item number stays below NO_ITEM.
constexpr int MAX_TEXTS = 31;
constexpr int MAX_FACES = 31;
constexpr int MAX_GRAPHICS = 31;
constexpr int MAX_ITEMS = MAX_TEXTS + MAX_FACES + MAX_GRAPHICS;
// Game records, the final record (number 0) included.
constexpr int MAX_RECORDS = 32;
// Distinct packed chunks of all graphics of a build.
constexpr int MAX_CHUNKS = 1023;

// Graphics are stored this many pixels wide, at most this many rows high
// (the record holds the height in one byte), in bands of 8 rows.
constexpr int GRAPHIC_WIDTH = 144;
constexpr int MAX_GRAPHIC_HEIGHT = 255;
constexpr int MAX_GRAPHIC_BANDS = (MAX_GRAPHIC_HEIGHT + 7) / 8;

// The item number of "no graphic" in GAME_INIT, and the byte that ends the
// list of game records.
constexpr unsigned char NO_ITEM = 0xFF;

// ---- device pointers, the header and the index ----

// The device address of position pos of the image: the low 16 bits of
// LOAD_ADDRESS + pos.
constexpr unsigned deviceAddress(std::size_t pos)
{
    return static_cast<unsigned>((LOAD_ADDRESS + pos) & 0xFFFFu);
}

// Stores the device pointer of position pos at at, low byte first.
void putPointer(unsigned char *at, std::size_t pos);

// The device address that the pointer stored at at holds.
[[nodiscard]] unsigned readPointer(const unsigned char *at);

// The offset of the index entry of an item.
constexpr int indexEntryAt(int item) { return INDEX_START + POINTER_SIZE * item; }

// Writes the header at the start of bin: the word 0, then the pointers to
// the font, GAME_INIT and the first game record at these positions.
void writeHeader(unsigned char *bin, std::size_t fontPos, std::size_t gameInitPos, std::size_t gamePos);

// ---- item numbers ----

// Kinds of item, in index order.
enum class ItemKind { TEXT, FACE, GRAPHIC };

// How many items of each kind a build has.
struct ItemCounts {
    int texts = 0;
    int faces = 0;
    int graphics = 0;
};

// The item number of the n-th item of its kind: the index holds all texts,
// then all faces, then all graphics.
constexpr int itemNumber(const ItemCounts &counts, ItemKind kind, int n)
{
    return n + (kind == ItemKind::TEXT ? 0 : counts.texts) + (kind == ItemKind::GRAPHIC ? counts.faces : 0);
}

// The kind of an item number below the index's count, and its number within the kind.
[[nodiscard]] ItemKind itemKind(const ItemCounts &counts, int item);
[[nodiscard]] int kindNumber(const ItemCounts &counts, int item);

// ---- the graphic record ----

// A graphic record starts with its height, band figure and parameter; two
// lists of chunk pointers follow, one per plane, each with one pointer per
// band and the last band's pointer once more.
constexpr int GRAPHIC_HEAD_SIZE = 3;

// Bands of a graphic of that many rows.
constexpr int graphicBands(int height) { return (height + 7) / 8; }

// The device's band figure: twice floor(h / 8) + 1, the band count as if the
// last band were always partial. It is 2 * B for a height that is not a
// multiple of 8 and 2 * (B + 1) for one that is; the device reads it as stored.
constexpr int bandFigure(int height) { return (2 * (height / 8 + 1)) & 0xFF; }

// Bytes of a graphic record of that many bands.
constexpr std::size_t graphicRecordSize(int bands)
{
    return GRAPHIC_HEAD_SIZE + 2 * POINTER_SIZE * (static_cast<std::size_t>(bands) + 1);
}

// The offset, within a record of that many bands, of the pointer to one
// band's chunk in one plane's list; band == bands is the list's last entry.
constexpr int chunkPointerAt(int bands, int plane, int band)
{
    return GRAPHIC_HEAD_SIZE + POINTER_SIZE * ((bands + 1) * plane + band);
}

// A graphic record; chunk pointers are device addresses, plane 0's first.
struct GraphicRecord {
    int height;  // 1 to MAX_GRAPHIC_HEIGHT
    int bands;   // graphicBands(height)
    int param;   // stored as its low 8 bits
    std::array<std::array<unsigned, MAX_GRAPHIC_BANDS>, 2> chunks;
};

// Writes the record at out, which must hold graphicRecordSize(graphic.bands)
// bytes; returns that size.
std::size_t writeGraphicRecord(unsigned char *out, const GraphicRecord &graphic);

enum class RecordFault {
    NONE,
    CUT_SHORT,    // the record runs past the bytes given
    NO_ROWS,      // a height of 0
    BAND_FIGURE,  // byte 1 is not the band figure of the height
    LIST_END,     // a list does not end with its last band's pointer again
};

struct RecordRead {
    RecordFault fault;
    int plane;  // the list at fault, for LIST_END
};

// Reads the graphic record at rec, of which room bytes may be read.
[[nodiscard]] RecordRead decodeGraphicRecord(const unsigned char *rec, std::size_t room,
                                             GraphicRecord &graphic);

// ---- GAME_INIT, the game records and the end of their list ----

// Faces, texts and numbers of one record (GAME_INIT has three numbers, its
// parameters; a game record one, its number).
constexpr int RECORD_FACES = 4;
constexpr int RECORD_TEXTS = 11;
constexpr int RECORD_NUMBERS = 3;

// What one byte of these records holds.
enum class Field {
    NUMBER,    // a number from the script, as its low 8 bits
    END_MARK,  // NO_ITEM, which ends the list of game records
    TEXT,      // an item number of that kind
    FACE,
    GRAPHIC,
    GRAPHIC_OR_NONE,  // a graphic's item number, or NO_ITEM for none
};

// One byte of a record: what it holds, and which of the record's numbers,
// faces or texts.
struct RecordByte {
    Field field;
    int slot;
};

// The records, byte by byte. Their item numbers stand in the order the
// script names the items.
constexpr std::array<RecordByte, 5> GAME_INIT_BYTES{{
    {Field::NUMBER, 0},
    {Field::NUMBER, 1},
    {Field::NUMBER, 2},
    {Field::GRAPHIC_OR_NONE, 0},
    {Field::TEXT, 0},
}};
constexpr std::array<RecordByte, 17> GAME_RECORD_BYTES{{
    {Field::NUMBER, 0},
    {Field::FACE, 0},
    {Field::TEXT, 0},
    {Field::FACE, 1},
    {Field::FACE, 2},
    {Field::FACE, 3},
    {Field::TEXT, 1},
    {Field::TEXT, 2},
    {Field::TEXT, 3},
    {Field::TEXT, 4},
    {Field::TEXT, 5},
    {Field::TEXT, 6},
    {Field::TEXT, 7},
    {Field::TEXT, 8},
    {Field::TEXT, 9},
    {Field::TEXT, 10},
    {Field::GRAPHIC, 0},
}};
constexpr std::array<RecordByte, 3> GAME_END_BYTES{{
    {Field::END_MARK, 0},
    {Field::FACE, 0},
    {Field::TEXT, 0},
}};

constexpr int GAME_INIT_SIZE = static_cast<int>(GAME_INIT_BYTES.size());
constexpr int GAME_RECORD_SIZE = static_cast<int>(GAME_RECORD_BYTES.size());
constexpr int GAME_END_SIZE = static_cast<int>(GAME_END_BYTES.size());

// The offset of a field of a record; -1 where the record has none.
template <std::size_t N>
constexpr int fieldAt(const std::array<RecordByte, N> &bytes, Field field, int slot = 0)
{
    for (std::size_t at = 0; at < N; at++) {
        if (bytes[at].field == field && bytes[at].slot == slot)
            return static_cast<int>(at);
    }
    return -1;
}

// The offsets of all fields of one kind, slot by slot.
template <std::size_t SLOTS, std::size_t N>
constexpr std::array<int, SLOTS> fieldsAt(const std::array<RecordByte, N> &bytes, Field field)
{
    std::array<int, SLOTS> at{};
    for (std::size_t slot = 0; slot < SLOTS; slot++)
        at[slot] = fieldAt(bytes, field, static_cast<int>(slot));
    return at;
}

// Offsets of the item numbers in a game record, GAME_INIT and the end.
constexpr std::array<int, RECORD_FACES> RECORD_FACE_AT =
    fieldsAt<RECORD_FACES>(GAME_RECORD_BYTES, Field::FACE);
constexpr std::array<int, RECORD_TEXTS> RECORD_TEXT_AT =
    fieldsAt<RECORD_TEXTS>(GAME_RECORD_BYTES, Field::TEXT);
constexpr int RECORD_GRAPHIC_AT = fieldAt(GAME_RECORD_BYTES, Field::GRAPHIC);
constexpr int INIT_GRAPHIC_AT = fieldAt(GAME_INIT_BYTES, Field::GRAPHIC_OR_NONE);
constexpr int INIT_TEXT_AT = fieldAt(GAME_INIT_BYTES, Field::TEXT);
constexpr int END_FACE_AT = fieldAt(GAME_END_BYTES, Field::FACE);
constexpr int END_TEXT_AT = fieldAt(GAME_END_BYTES, Field::TEXT);

// The values of one of these records: numbers as the script gives them,
// item numbers as the index counts them. A record uses only the slots its
// bytes name; written, every value keeps its low 8 bits; read back, every
// value is a byte.
struct RecordFields {
    std::array<int32_t, RECORD_NUMBERS> numbers{};
    std::array<int, RECORD_FACES> faces{};
    std::array<int, RECORD_TEXTS> texts{};
    int graphic = 0;
};

// Write a record's bytes at out, GAME_INIT_SIZE, GAME_RECORD_SIZE or
// GAME_END_SIZE of them; the end mark is written whatever the fields hold.
void writeGameInit(unsigned char *out, const RecordFields &fields);
void writeGameRecord(unsigned char *out, const RecordFields &fields);
void writeGameEnd(unsigned char *out, const RecordFields &fields);

// Read the record whose bytes start at in.
[[nodiscard]] RecordFields readGameInit(const unsigned char *in);
[[nodiscard]] RecordFields readGameRecord(const unsigned char *in);
[[nodiscard]] RecordFields readGameEnd(const unsigned char *in);

#endif
