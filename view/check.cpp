// The checking walk: reads a built memory image front to back the way the
// device will, and accepts it only when every pointer, count and length is
// where and what the builder writes. Nothing read from the image indexes or
// bounds a loop before it has been checked against the image's length.
// The graphic section's chunks are checked by the last step, in chunks.cpp.
#include <algorithm>
#include <vector>

#include "view/messages.h"
#include "view/walk.h"

namespace {

// The position that the pointer stored at `at` gives; every pointer of an
// image points at a byte inside it. A fault of one of the header's pointers
// is the header's.
bool pointerPos(Walk &w, int at, const char *what, int &pos)
{
    bool header = at < INDEX_START;
    unsigned value = w.word(at);
    if (value < LOAD_ADDRESS)
        return w.fail(
            formatMessage(header ? MSG_HEADER_BEFORE : MSG_POINTS_BEFORE, addressOf(at), what, value));
    pos = static_cast<int>(value - LOAD_ADDRESS);
    if (pos >= w.length)
        return w.fail(formatMessage(header ? MSG_HEADER_PAST : MSG_POINTS_PAST, addressOf(at), what, value));
    return true;
}

// Where the font starts by the index alone: behind the text records that
// stand back to back from the index's end, each where its entry points.
// count gets the number of those texts.
int fontByIndex(const Walk &w, int &count)
{
    const ImageView &v = w.v;
    int pos = indexEntryAt(v.items);
    count = 0;
    while (count < v.items && count < MAX_TEXTS && v.itemPos[static_cast<std::size_t>(count)] == pos &&
           pos + 1 + w.byte(pos) <= w.length) {
        pos += 1 + w.byte(pos);
        count++;
    }
    return pos;
}

// Whether the header's FONT pointer is what is wrong: the texts that the
// index chains from its end are followed, up to the next entry, by a font of
// exactly the glyphs they use, but FONT points elsewhere. Then fail() says so.
bool fontPointerAtFault(Walk &w)
{
    const ImageView &v = w.v;
    int texts = 0;
    int font = fontByIndex(w, texts);
    if (texts == 0 || texts >= v.items || font == v.fontPos)
        return false;
    int glyphs = 0;
    for (int pos = indexEntryAt(v.items); pos < font; pos += 1 + w.byte(pos)) {
        for (int j = 0; j < w.byte(pos); j++)
            glyphs = std::max(glyphs, w.byte(pos + 1 + j) + 1);
    }
    if (fontSize(glyphs) == 0 || fontSize(glyphs) != v.itemPos[static_cast<std::size_t>(texts)] - font)
        return false;
    return !w.fail(formatMessage(MSG_FONT_ELSEWHERE, addressOf(HEADER_FONT), addressOf(v.fontPos),
                                 addressOf(font), texts - 1));
}

bool checkHeader(Walk &w)
{
    ImageView &v = w.v;
    if (w.length < indexEntryAt(1))
        return w.fail(formatMessage(MSG_CUT_SHORT, LOAD_ADDRESS, "header"));
    if (w.word(0) != 0)
        return w.fail(formatMessage(MSG_HEADER_WORD, LOAD_ADDRESS, w.word(0)));
    if (!pointerPos(w, HEADER_FONT, "FONT", v.fontPos) ||
        !pointerPos(w, HEADER_GAME_INIT, "GAME_INIT", v.gameInitPos) ||
        !pointerPos(w, HEADER_GAME, "GAME", v.gamePos))
        return false;

    int first = 0;
    if (!pointerPos(w, INDEX_START, "text 0", first))
        return false;
    if (first < INDEX_START || (first - INDEX_START) % POINTER_SIZE != 0)
        return w.fail(formatMessage(MSG_INDEX_ODD, addressOf(INDEX_START), addressOf(first)));
    int items = (first - INDEX_START) / POINTER_SIZE;
    if (items < 3 || items > MAX_ITEMS)
        return w.fail(formatMessage(MSG_INDEX_COUNT, addressOf(INDEX_START), items, MAX_ITEMS));
    for (int i = 0; i < items; i++) {
        int at = indexEntryAt(i);
        std::string what = formatMessage("item %d", i);
        if (!pointerPos(w, at, what.c_str(), v.itemPos[static_cast<std::size_t>(i)]))
            return false;
        if (i > 0 && v.itemPos[static_cast<std::size_t>(i)] <= v.itemPos[static_cast<std::size_t>(i - 1)])
            return w.fail(formatMessage(MSG_INDEX_ORDER, addressOf(at), i,
                                        addressOf(v.itemPos[static_cast<std::size_t>(i)]), i - 1,
                                        addressOf(v.itemPos[static_cast<std::size_t>(i - 1)])));
    }
    v.items = items;

    if (v.fontPos < first)
        return w.fail(formatMessage(MSG_HEADER_INTO, addressOf(HEADER_FONT), "FONT", "the index",
                                    addressOf(v.fontPos)));
    if (v.gameInitPos < v.fontPos) {
        if (fontPointerAtFault(w))
            return false;
        return w.fail(formatMessage(MSG_HEADER_INTO, addressOf(HEADER_GAME_INIT), "GAME_INIT",
                                    "the texts and the font", addressOf(v.gameInitPos)));
    }
    if (v.gamePos != v.gameInitPos + GAME_INIT_SIZE) {
        // GAME_INIT is the one that is wrong when GAME leaves whole game
        // records up to the end of their list and GAME_INIT does not, or
        // when the last graphic record, the last item, ends right where
        // GAME says GAME_INIT must be.
        auto recordsFrom = [&](int pos) {
            int size = w.length - GAME_END_SIZE - pos;
            return size >= GAME_RECORD_SIZE && size % GAME_RECORD_SIZE == 0;
        };
        int last = v.itemPos[static_cast<std::size_t>(items - 1)];
        GraphicRecord record{};
        bool lastEndsBeforeGame =
            decodeGraphicRecord(w.bin + last, static_cast<std::size_t>(w.length - last), record).fault ==
                RecordFault::NONE &&
            last + static_cast<int>(graphicRecordSize(record.bands)) == v.gamePos - GAME_INIT_SIZE;
        if (recordsFrom(v.gamePos) && (!recordsFrom(v.gameInitPos + GAME_INIT_SIZE) || lastEndsBeforeGame))
            return w.fail(formatMessage(MSG_GAME_INIT_NOT_BEFORE, addressOf(HEADER_GAME_INIT),
                                        addressOf(v.gameInitPos), addressOf(v.gamePos)));
        return w.fail(formatMessage(MSG_GAME_NOT_BEHIND, addressOf(HEADER_GAME), addressOf(v.gamePos),
                                    addressOf(v.gameInitPos)));
    }
    return true;
}

bool checkGameSection(Walk &w)
{
    ImageView &v = w.v;
    int size = w.length - v.gamePos;
    if (size < GAME_RECORD_SIZE + GAME_END_SIZE || (size - GAME_END_SIZE) % GAME_RECORD_SIZE != 0)
        return w.fail(formatMessage(MSG_GAME_SIZE, addressOf(v.gamePos), size));
    v.records = (size - GAME_END_SIZE) / GAME_RECORD_SIZE;
    if (v.records > MAX_RECORDS)
        return w.fail(formatMessage(MSG_TOO_MANY_RECORDS, addressOf(v.gamePos), v.records, MAX_RECORDS));
    int end = w.length - GAME_END_SIZE;
    if (w.byte(end) != NO_ITEM)
        return w.fail(formatMessage(MSG_GAME_END, addressOf(end), w.byte(end)));
    int final = end - GAME_RECORD_SIZE;
    if (w.byte(final) != 0)
        return w.fail(formatMessage(MSG_FINAL_NUMBER, addressOf(final), w.byte(final)));
    return true;
}

// The text records from the index's end to the font, each where its index
// entry points, and their glyphs numbered first come, first served.
bool walkTexts(Walk &w)
{
    ImageView &v = w.v;
    int items = v.items;
    int pos = indexEntryAt(items);
    int t = 0;
    for (; pos < v.fontPos; t++) {
        if (t == MAX_TEXTS)
            return w.fail(formatMessage(MSG_TOO_MANY_TEXTS, addressOf(pos), t));
        if (t == items)
            return w.fail(formatMessage(MSG_TEXT_NO_ENTRY, addressOf(indexEntryAt(items)), addressOf(pos)));
        int entry = v.itemPos[static_cast<std::size_t>(t)];
        if (entry != pos)
            return w.fail(formatMessage(MSG_TEXT_NOT_RECORD, addressOf(indexEntryAt(t)), t, addressOf(entry),
                                        addressOf(pos)));
        const unsigned char *glyphs = nullptr;
        int n = decodeText(w.bin + pos, static_cast<std::size_t>(v.fontPos - pos), &glyphs);
        if (n < 0)
            return w.fail(
                formatMessage(MSG_TEXT_PAST_FONT, addressOf(pos), t, w.byte(pos), addressOf(v.fontPos)));
        v.text[static_cast<std::size_t>(t)] = ViewText{pos, n};
        pos += 1 + n;
    }
    if (t == 0)
        return w.fail(formatMessage(MSG_NO_TEXT, addressOf(pos)));
    if (t > items - 2)
        return w.fail(formatMessage(MSG_NO_ROOM_FOR_ITEMS, addressOf(INDEX_START), t, items));
    v.texts = t;

    int next = 0;  // the glyph number a new character gets
    for (int i = 0; i < t; i++) {
        const ViewText &text = v.text[static_cast<std::size_t>(i)];
        for (int j = 0; j < text.glyphs; j++) {
            int g = w.byte(text.pos + 1 + j);
            if (g > next)
                return w.fail(formatMessage(MSG_GLYPH_ORDER, addressOf(text.pos + 1 + j), i, g, next));
            if (g == next)
                next++;
        }
    }

    // The font runs from its pointer to the first face.
    int fontBytes = v.itemPos[static_cast<std::size_t>(t)] - v.fontPos;
    int most = 0;  // the most glyphs that fit those bytes
    while (most < CODE_TABLE_SIZE && fontSize(most + 1) <= fontBytes)
        most++;
    if (fontSize(most) != fontBytes)
        return w.fail(formatMessage(MSG_FONT_SIZE, addressOf(v.fontPos), fontBytes));
    if (next > most) {
        for (int i = 0; i < t; i++) {
            const ViewText &text = v.text[static_cast<std::size_t>(i)];
            for (int j = 0; j < text.glyphs; j++) {
                if (w.byte(text.pos + 1 + j) >= most)
                    return w.fail(formatMessage(MSG_GLYPH_BEYOND, addressOf(text.pos + 1 + j), i,
                                                w.byte(text.pos + 1 + j), most));
            }
        }
    }
    if (fontSize(next) != fontBytes)
        return w.fail(formatMessage(MSG_FONT_UNUSED, addressOf(v.fontPos), most, next));
    v.glyphCount = next;
    for (int g = 0; g < next; g++) {
        auto slot = static_cast<std::size_t>(g);
        if (!decodeGlyph(w.bin + v.fontPos, static_cast<std::size_t>(fontBytes), g, v.glyph[slot]))
            return w.fail(formatMessage(MSG_FONT_SIZE, addressOf(v.fontPos), fontBytes));
        v.glyphJis[slot] = glyphJis(v.glyph[slot]);
    }
    return true;
}

// The texts; a fault that a wrong FONT pointer explains is the header's.
bool checkTexts(Walk &w)
{
    if (walkTexts(w))
        return true;
    fontPointerAtFault(w);
    return false;
}

// One item reference of the game records: where it stands and what kind it must be.
struct Reference {
    int at;
    ItemKind kind;
    bool mayBeNone;
};

// The kind of item that a record byte names; false for a byte that names none.
bool namesItem(Field field, ItemKind &kind)
{
    switch (field) {
    case Field::NUMBER:
    case Field::END_MARK: return false;
    case Field::TEXT: kind = ItemKind::TEXT; return true;
    case Field::FACE: kind = ItemKind::FACE; return true;
    case Field::GRAPHIC:
    case Field::GRAPHIC_OR_NONE: break;
    }
    kind = ItemKind::GRAPHIC;
    return true;
}

template <std::size_t N>
void addReferences(std::vector<Reference> &refs, int pos, const std::array<RecordByte, N> &bytes)
{
    for (std::size_t at = 0; at < N; at++) {
        ItemKind kind{};
        if (namesItem(bytes[at].field, kind))
            refs.push_back(
                Reference{pos + static_cast<int>(at), kind, bytes[at].field == Field::GRAPHIC_OR_NONE});
    }
}

// Every item reference in the order the script names them: the head's
// graphic and text, each record's fields, then the end's face and text.
std::vector<Reference> references(const ImageView &v)
{
    std::vector<Reference> refs;
    addReferences(refs, v.gameInitPos, GAME_INIT_BYTES);
    for (int r = 0; r < v.records; r++)
        addReferences(refs, v.gamePos + GAME_RECORD_SIZE * r, GAME_RECORD_BYTES);
    addReferences(refs, v.length - GAME_END_SIZE, GAME_END_BYTES);
    return refs;
}

// Whether the index entry of item points to a well-formed graphic record
// in front of GAME_INIT.
bool isGraphicRecord(const Walk &w, int item)
{
    int pos = w.v.itemPos[static_cast<std::size_t>(item)];
    GraphicRecord record{};
    return pos < w.v.gameInitPos &&
           decodeGraphicRecord(w.bin + pos, static_cast<std::size_t>(w.v.gameInitPos - pos), record).fault ==
               RecordFault::NONE;
}

std::string itemName(const ImageView &v, int item, int items)
{
    if (item == NO_ITEM)
        return "no item";
    if (item >= items)
        return formatMessage("beyond the index's %d items", items);
    return formatMessage("%s %d", kindName(itemKind(itemCounts(v), item)), kindNumber(itemCounts(v), item));
}

// The items the records name: the first graphic named divides faces from
// graphics; then every reference must be of its kind, and each kind's items
// are named for the first time in their own order, every one of them.
bool checkReferences(Walk &w)
{
    ImageView &v = w.v;
    int items = v.items;

    int firstAt = v.gameInitPos + INIT_GRAPHIC_AT;
    if (w.byte(firstAt) == NO_ITEM)
        firstAt = v.gamePos + RECORD_GRAPHIC_AT;
    int first = w.byte(firstAt);
    int t = v.texts;
    // Faces and graphics divide where the fewest references disagree, and
    // among those where a graphic record follows the last face: the first
    // graphic named decides unless it is the one byte that is wrong, so
    // that a damaged item number is reported where it stands.
    std::vector<Reference> refs = references(v);
    int split = -1, fewest = 0;
    for (int s = t + 1; s < items; s++) {
        if (s - t > MAX_FACES || items - s > MAX_GRAPHICS)
            continue;
        int disagree = 0;
        for (const Reference &ref : refs) {
            int item = w.byte(ref.at);
            if (ref.kind == ItemKind::FACE)
                disagree += item < t || item >= s;
            else if (ref.kind == ItemKind::GRAPHIC)
                disagree += (item < s || item >= items) && !(ref.mayBeNone && item == NO_ITEM);
        }
        disagree = 2 * disagree + (isGraphicRecord(w, s) && !isGraphicRecord(w, s - 1) ? 0 : 1);
        if (split < 0 || disagree < fewest || (disagree == fewest && s == first)) {
            split = s;
            fewest = disagree;
        }
    }
    if (split < 0)
        return w.fail(formatMessage(MSG_FIRST_GRAPHIC, addressOf(firstAt), first, t + 1, items - 1));
    v.faces = split - t;
    v.graphics = items - split;

    std::array<int, 3> count{v.texts, v.faces, v.graphics};
    std::array<int, 3> next{};
    for (const Reference &ref : refs) {
        int item = w.byte(ref.at);
        if (ref.mayBeNone && item == NO_ITEM)
            continue;
        auto kind = static_cast<std::size_t>(ref.kind);
        if (item == NO_ITEM || item >= items || itemKind(itemCounts(v), item) != ref.kind)
            return w.fail(formatMessage(MSG_ITEM_KIND, addressOf(ref.at), kindName(ref.kind), item,
                                        itemName(v, item, items).c_str()));
        int number = kindNumber(itemCounts(v), item);
        if (number > next[kind])
            return w.fail(formatMessage(MSG_ITEM_ORDER, addressOf(ref.at), item, kindName(ref.kind), number,
                                        kindName(ref.kind), next[kind],
                                        itemNumber(itemCounts(v), ref.kind, next[kind])));
        if (number == next[kind])
            next[kind]++;
    }
    for (std::size_t kind = 0; kind < count.size(); kind++) {
        if (next[kind] < count[kind]) {
            int item = itemNumber(itemCounts(v), static_cast<ItemKind>(kind), next[kind]);
            return w.fail(formatMessage(MSG_ITEM_UNUSED, addressOf(indexEntryAt(item)),
                                        kindName(static_cast<ItemKind>(kind)), next[kind]));
        }
    }
    return true;
}

bool checkGraphicRecords(Walk &w)
{
    ImageView &v = w.v;
    for (int k = 0; k < v.graphics; k++) {
        ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        g.pos = v.itemPos[static_cast<std::size_t>(v.texts + v.faces + k)];
        if (g.pos >= v.gameInitPos)
            return w.fail(formatMessage(MSG_GRAPHIC_CUT, addressOf(g.pos), k, addressOf(v.gameInitPos)));
        RecordRead r =
            decodeGraphicRecord(w.bin + g.pos, static_cast<std::size_t>(v.gameInitPos - g.pos), g.record);
        switch (r.fault) {
        case RecordFault::NONE: break;
        case RecordFault::CUT_SHORT:
            return w.fail(formatMessage(MSG_GRAPHIC_CUT, addressOf(g.pos), k, addressOf(v.gameInitPos)));
        case RecordFault::NO_ROWS: return w.fail(formatMessage(MSG_GRAPHIC_ROWS, addressOf(g.pos), k));
        case RecordFault::BAND_FIGURE:
            return w.fail(formatMessage(MSG_GRAPHIC_FIGURE, addressOf(g.pos + 1), k, w.byte(g.pos + 1),
                                        bandFigure(g.record.height)));
        case RecordFault::LIST_END:
            return w.fail(formatMessage(
                MSG_GRAPHIC_LIST_END,
                addressOf(g.pos + chunkPointerAt(g.record.bands, r.plane, g.record.bands)), k, r.plane));
        }
    }
    return true;
}

// Faces lie back to back from the font's end to the first chunk of graphic 0.
bool checkFaces(Walk &w, int graphicsStart)
{
    ImageView &v = w.v;
    for (int j = 0; j < v.faces; j++) {
        ViewFace &face = v.face[static_cast<std::size_t>(j)];
        face.pos = v.itemPos[static_cast<std::size_t>(v.texts + j)];
        int end = j + 1 < v.faces ? v.itemPos[static_cast<std::size_t>(v.texts + j + 1)] : graphicsStart;
        face.size = end - face.pos;
        PatRead r = decodePat(w.bin + face.pos, static_cast<std::size_t>(face.size), face.picture);
        int at = face.pos + static_cast<int>(r.offset);
        switch (r.fault) {
        case PatFault::NONE: break;
        case PatFault::EMPTY: return w.fail(formatMessage(MSG_FACE_EMPTY, addressOf(face.pos), j));
        case PatFault::NO_GROUPS: return w.fail(formatMessage(MSG_FACE_NO_GROUPS, addressOf(at), j, r.band));
        case PatFault::WIDTH_CHANGES:
            return w.fail(formatMessage(MSG_FACE_WIDTH, addressOf(at), j, r.band, w.byte(at) & 0x7F,
                                        w.byte(face.pos) & 0x7F));
        case PatFault::NEEDLESS_PLANE: return w.fail(formatMessage(MSG_FACE_PLANE, addressOf(at), j, r.band));
        case PatFault::CUT_SHORT:
            return w.fail(formatMessage(MSG_FACE_CUT, addressOf(at), j, r.band, addressOf(end)));
        }
    }
    return true;
}

}  // namespace

bool checkImage(ImageView &view, std::string &message)
{
    if (view.length < 0 || view.bin.size() < static_cast<std::size_t>(view.length) ||
        static_cast<std::size_t>(view.length) > BIN_SIZE) {
        message = formatMessage(MSG_CUT_SHORT, LOAD_ADDRESS, "header");
        return false;
    }
    Walk w{view, message, view.bin.data(), view.length};
    if (!checkHeader(w) || !checkGameSection(w) || !checkTexts(w) || !checkReferences(w) ||
        !checkGraphicRecords(w))
        return false;

    // Graphic 0's first chunk is the first chunk of the image: the faces end there.
    const ViewGraphic &g0 = view.graphic[0];
    int lastFace = view.itemPos[static_cast<std::size_t>(view.texts + view.faces - 1)];
    int start = static_cast<int>(g0.record.chunks[0][0]) - static_cast<int>(LOAD_ADDRESS);
    if (start <= lastFace || start >= g0.pos)
        return w.fail(formatMessage(MSG_GRAPHIC_START,
                                    addressOf(g0.pos + chunkPointerAt(g0.record.bands, 0, 0)),
                                    g0.record.chunks[0][0], addressOf(lastFace)));
    return checkFaces(w, start) && checkChunks(w, start);
}

const char *kindName(ItemKind kind)
{
    switch (kind) {
    case ItemKind::TEXT: return "text";
    case ItemKind::FACE: return "face";
    case ItemKind::GRAPHIC: return "graphic";
    }
    return "item";
}

ItemCounts itemCounts(const ImageView &view) { return ItemCounts{view.texts, view.faces, view.graphics}; }

const unsigned char *textGlyphs(const ImageView &view, int i)
{
    return view.bin.data() + view.text[static_cast<std::size_t>(i)].pos + 1;
}

std::string textUtf8(const ImageView &view, int i)
{
    std::string s;
    const unsigned char *glyphs = textGlyphs(view, i);
    for (int j = 0; j < view.text[static_cast<std::size_t>(i)].glyphs; j++) {
        std::string c = jisUtf8(view.glyphJis[glyphs[j]]);
        s += c.empty() ? "\xEF\xBF\xBD" : c;  // U+FFFD for a glyph no character has
    }
    return s;
}

const unsigned char *gameRecord(const ImageView &view, int r)
{
    return view.bin.data() + view.gamePos + GAME_RECORD_SIZE * r;
}
