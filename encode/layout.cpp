// The memory image's fixed records, written and read by the same descriptions.
#include "encode/layout.h"

namespace {

// Keeps the low eight bits. Going through an unsigned type gives negative values a defined
// pattern: -1 becomes 255, and 300 becomes 44.
unsigned char lowByte(int32_t value)
{
    return static_cast<unsigned char>(static_cast<uint32_t>(value) & 0xFFu);
}

// The value that a record byte holds, from the fields.
int32_t fieldValue(const RecordFields &fields, const RecordByte &b)
{
    auto slot = static_cast<std::size_t>(b.slot);
    switch (b.field) {
    case Field::NUMBER: return fields.numbers[slot];
    // The end mark is a constant of the format, so nothing in the fields can change it.
    case Field::END_MARK: return NO_ITEM;
    case Field::TEXT: return fields.texts[slot];
    case Field::FACE: return fields.faces[slot];
    // Both graphic kinds write the same field as it stands.
    case Field::GRAPHIC:
    case Field::GRAPHIC_OR_NONE: break;
    }
    return fields.graphic;
}

// A description's index in the table is its byte's offset in the record, so the table's order is
// the layout, and out must have room for N bytes.
template <std::size_t N>
void writeRecord(unsigned char *out, const std::array<RecordByte, N> &bytes, const RecordFields &fields)
{
    for (std::size_t at = 0; at < N; at++)
        out[at] = lowByte(fieldValue(fields, bytes[at]));
}

// The reverse of writeRecord over the same table. Values come back as 0 to 255, so a negative one
// that was written does not return as negative.
template <std::size_t N>
RecordFields readRecord(const unsigned char *in, const std::array<RecordByte, N> &bytes)
{
    RecordFields fields;
    for (std::size_t at = 0; at < N; at++) {
        auto slot = static_cast<std::size_t>(bytes[at].slot);
        switch (bytes[at].field) {
        case Field::NUMBER: fields.numbers[slot] = in[at]; break;
        // The end mark is passed over without being compared with NO_ITEM.
        case Field::END_MARK: break;
        case Field::TEXT: fields.texts[slot] = in[at]; break;
        case Field::FACE: fields.faces[slot] = in[at]; break;
        case Field::GRAPHIC:
        case Field::GRAPHIC_OR_NONE: fields.graphic = in[at]; break;
        }
    }
    return fields;
}

}  // namespace

// Takes a position in the image, converts it to a device address and stores the low byte first:
// address 0x1234 becomes 34 12.
void putPointer(unsigned char *at, std::size_t pos)
{
    unsigned address = deviceAddress(pos);
    at[0] = static_cast<unsigned char>(address & 0xFF);
    at[1] = static_cast<unsigned char>(address >> 8);
}

// Returns the device address as stored, not the image position that putPointer was given.
unsigned readPointer(const unsigned char *at) { return static_cast<unsigned>(at[0] | at[1] << 8); }

void writeHeader(unsigned char *bin, std::size_t fontPos, std::size_t gameInitPos, std::size_t gamePos)
{
    bin[0] = 0;
    bin[1] = 0;
    putPointer(bin + HEADER_FONT, fontPos);
    putPointer(bin + HEADER_GAME_INIT, gameInitPos);
    putPointer(bin + HEADER_GAME, gamePos);
}

// Items are numbered texts first, then faces, then graphics. With 3 texts and 2 faces, items 0 to
// 2 are texts, 3 and 4 are faces, and everything from 5 up counts as a graphic, with no upper
// check.
ItemKind itemKind(const ItemCounts &counts, int item)
{
    if (item < counts.texts)
        return ItemKind::TEXT;
    return item < counts.texts + counts.faces ? ItemKind::FACE : ItemKind::GRAPHIC;
}

// Subtracts the number of the first item of the same kind: with 3 texts and 2 faces, item 4 is
// face 4 - 3 = 1.
int kindNumber(const ItemCounts &counts, int item)
{
    return item - itemNumber(counts, itemKind(counts, item), 0);
}

// The graphic needs at least one band, because the closing entry of each list is taken from chunk
// bands - 1.
std::size_t writeGraphicRecord(unsigned char *out, const GraphicRecord &graphic)
{
    out[0] = lowByte(graphic.height);
    out[1] = static_cast<unsigned char>(bandFigure(graphic.height));
    out[2] = lowByte(graphic.param);
    for (int plane = 0; plane < 2; plane++) {
        const auto &list = graphic.chunks[static_cast<std::size_t>(plane)];
        // Runs one step past the last band to write a closing entry that repeats the last address:
        // two bands give chunks 0, 1, 1.
        for (int band = 0; band <= graphic.bands; band++) {
            unsigned address =
                list[static_cast<std::size_t>(band < graphic.bands ? band : graphic.bands - 1)];
            unsigned char *at = out + chunkPointerAt(graphic.bands, plane, band);
            // The chunk list already holds device addresses, so putPointer, which would convert
            // them again, is not used.
            at[0] = static_cast<unsigned char>(address & 0xFF);
            at[1] = static_cast<unsigned char>(address >> 8 & 0xFF);
        }
    }
    return graphicRecordSize(graphic.bands);
}

RecordRead decodeGraphicRecord(const unsigned char *rec, std::size_t room, GraphicRecord &graphic)
{
    graphic = GraphicRecord{};
    // The fixed bytes must be present before the height can be read; the full size is checked once
    // the height has given the number of bands.
    if (room < graphicRecordSize(0))
        return RecordRead{RecordFault::CUT_SHORT, 0};
    graphic.height = rec[0];
    graphic.bands = graphicBands(graphic.height);
    graphic.param = rec[2];
    // Must come before the lists are read, since bands - 1 serves as an index there.
    if (graphic.height == 0)
        return RecordRead{RecordFault::NO_ROWS, 0};
    // The second byte is derived from the height, so a mismatch shows that the record is not one
    // the writer made.
    if (rec[1] != bandFigure(graphic.height))
        return RecordRead{RecordFault::BAND_FIGURE, 0};
    if (room < graphicRecordSize(graphic.bands))
        return RecordRead{RecordFault::CUT_SHORT, 0};
    for (int plane = 0; plane < 2; plane++) {
        auto &list = graphic.chunks[static_cast<std::size_t>(plane)];
        for (int band = 0; band < graphic.bands; band++)
            list[static_cast<std::size_t>(band)] =
                readPointer(rec + chunkPointerAt(graphic.bands, plane, band));
        unsigned last = readPointer(rec + chunkPointerAt(graphic.bands, plane, graphic.bands));
        // The closing entry must repeat the last band's address, as writeGraphicRecord stores it;
        // the fault carries the plane whose list fails.
        if (last != list[static_cast<std::size_t>(graphic.bands - 1)])
            return RecordRead{RecordFault::LIST_END, plane};
    }
    return RecordRead{RecordFault::NONE, 0};
}

void writeGameInit(unsigned char *out, const RecordFields &fields)
{
    writeRecord(out, GAME_INIT_BYTES, fields);
}
void writeGameRecord(unsigned char *out, const RecordFields &fields)
{
    writeRecord(out, GAME_RECORD_BYTES, fields);
}
void writeGameEnd(unsigned char *out, const RecordFields &fields)
{
    writeRecord(out, GAME_END_BYTES, fields);
}

// The readers use the same tables as the writers above, so a change to a table moves both sides
// together.
RecordFields readGameInit(const unsigned char *in) { return readRecord(in, GAME_INIT_BYTES); }
RecordFields readGameRecord(const unsigned char *in) { return readRecord(in, GAME_RECORD_BYTES); }
RecordFields readGameEnd(const unsigned char *in) { return readRecord(in, GAME_END_BYTES); }
