// The checking walk: reads a built memory image front to back the way the
// device will, and accepts it only when every pointer, count and length is
// where and what the builder writes. Nothing read from the image indexes or
// bounds a loop before it has been checked against the image's length.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <vector>

#include "fileio.h"
#include "hex/hex.h"
#include "imglib.h"
#include "view/hexlines.h"
#include "view/messages.h"
#include "view/view.h"

namespace {

const char *kindName(ItemKind kind)
{
    switch (kind) {
    case ItemKind::TEXT: return "text";
    case ItemKind::FACE: return "face";
    case ItemKind::GRAPHIC: return "graphic";
    }
    return "item";
}

// One walk over one image; fail() keeps the first message and makes every
// step after it give up.
struct Walk {
    ImageView &v;
    std::string &message;
    const unsigned char *bin;
    int length;

    int byte(int pos) const { return bin[pos]; }
    unsigned word(int pos) const { return static_cast<unsigned>(bin[pos] | bin[pos + 1] << 8); }

    bool fail(std::string text)
    {
        message = std::move(text);
        return false;
    }

    // The position that the pointer stored at `at` gives; every pointer of
    // an image points at a byte inside it.
    bool pointerPos(int at, const char *what, int &pos)
    {
        unsigned value = word(at);
        if (value < LOAD_ADDRESS)
            return fail(formatMessage(MSG_POINTS_BEFORE, addressOf(at), what, value));
        pos = static_cast<int>(value - LOAD_ADDRESS);
        if (pos >= length)
            return fail(formatMessage(MSG_POINTS_PAST, addressOf(at), what, value));
        return true;
    }
};

bool checkHeader(Walk &w)
{
    ImageView &v = w.v;
    if (w.length < INDEX_START + 2)
        return w.fail(formatMessage(MSG_CUT_SHORT, LOAD_ADDRESS, "header"));
    if (w.word(0) != 0)
        return w.fail(formatMessage(MSG_HEADER_WORD, LOAD_ADDRESS, w.word(0)));
    if (!w.pointerPos(HEADER_FONT, "FONT", v.fontPos) ||
        !w.pointerPos(HEADER_GAME_INIT, "GAME_INIT", v.gameInitPos) ||
        !w.pointerPos(HEADER_GAME, "GAME", v.gamePos))
        return false;

    int first = 0;
    if (!w.pointerPos(INDEX_START, "text 0", first))
        return false;
    if (first < INDEX_START || (first - INDEX_START) % 2 != 0)
        return w.fail(formatMessage(MSG_INDEX_ODD, addressOf(INDEX_START), addressOf(first)));
    int items = (first - INDEX_START) / 2;
    if (items < 3 || items > MAX_ITEMS)
        return w.fail(formatMessage(MSG_INDEX_COUNT, addressOf(INDEX_START), items, MAX_ITEMS));
    for (int i = 0; i < items; i++) {
        int at = INDEX_START + 2 * i;
        std::string what = formatMessage("item %d", i);
        if (!w.pointerPos(at, what.c_str(), v.itemPos[static_cast<std::size_t>(i)]))
            return false;
        if (i > 0 && v.itemPos[static_cast<std::size_t>(i)] <= v.itemPos[static_cast<std::size_t>(i - 1)])
            return w.fail(formatMessage(MSG_INDEX_ORDER, addressOf(at), i,
                                        addressOf(v.itemPos[static_cast<std::size_t>(i)]), i - 1,
                                        addressOf(v.itemPos[static_cast<std::size_t>(i - 1)])));
    }
    v.items = items;

    if (v.fontPos < first)
        return w.fail(formatMessage(MSG_POINTS_INTO, addressOf(HEADER_FONT), "FONT", "the index",
                                    addressOf(v.fontPos)));
    if (v.gameInitPos < v.fontPos)
        return w.fail(formatMessage(MSG_POINTS_INTO, addressOf(HEADER_GAME_INIT), "GAME_INIT",
                                    "the texts and the font", addressOf(v.gameInitPos)));
    if (v.gamePos != v.gameInitPos + GAME_INIT_SIZE)
        return w.fail(formatMessage(MSG_GAME_NOT_BEHIND, addressOf(HEADER_GAME), addressOf(v.gamePos),
                                    addressOf(v.gameInitPos)));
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
bool checkTexts(Walk &w)
{
    ImageView &v = w.v;
    int items = v.items;
    int pos = INDEX_START + 2 * items;
    int t = 0;
    for (; pos < v.fontPos; t++) {
        if (t == MAX_TEXTS)
            return w.fail(formatMessage(MSG_TOO_MANY_TEXTS, addressOf(pos), t));
        if (t == items)
            return w.fail(
                formatMessage(MSG_TEXT_NO_ENTRY, addressOf(INDEX_START + 2 * items), addressOf(pos)));
        int entry = v.itemPos[static_cast<std::size_t>(t)];
        if (entry != pos)
            return w.fail(formatMessage(MSG_TEXT_NOT_RECORD, addressOf(INDEX_START + 2 * t), t,
                                        addressOf(entry), addressOf(pos)));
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

// One item reference of the game records: where it stands and what kind it must be.
struct Reference {
    int at;
    ItemKind kind;
    bool mayBeNone;
};

// Every item reference in the order the script names them: the head's
// graphic and text, each record's fields, then the end's face and text.
std::vector<Reference> references(const ImageView &v)
{
    std::vector<Reference> refs;
    refs.push_back(Reference{v.gameInitPos + INIT_GRAPHIC_AT, ItemKind::GRAPHIC, true});
    refs.push_back(Reference{v.gameInitPos + INIT_TEXT_AT, ItemKind::TEXT, false});
    for (int r = 0; r < v.records; r++) {
        int rec = v.gamePos + GAME_RECORD_SIZE * r;
        refs.push_back(Reference{rec + RECORD_FACE_AT[0], ItemKind::FACE, false});
        refs.push_back(Reference{rec + RECORD_TEXT_AT[0], ItemKind::TEXT, false});
        for (std::size_t f = 1; f < RECORD_FACE_AT.size(); f++)
            refs.push_back(Reference{rec + RECORD_FACE_AT[f], ItemKind::FACE, false});
        for (std::size_t t = 1; t < RECORD_TEXT_AT.size(); t++)
            refs.push_back(Reference{rec + RECORD_TEXT_AT[t], ItemKind::TEXT, false});
        refs.push_back(Reference{rec + RECORD_GRAPHIC_AT, ItemKind::GRAPHIC, false});
    }
    int end = v.length - GAME_END_SIZE;
    refs.push_back(Reference{end + END_FACE_AT, ItemKind::FACE, false});
    refs.push_back(Reference{end + END_TEXT_AT, ItemKind::TEXT, false});
    return refs;
}

std::string itemName(const ImageView &v, int item, int items)
{
    if (item == NO_ITEM)
        return "no item";
    if (item >= items)
        return formatMessage("beyond the index's %d items", items);
    return formatMessage("%s %d", kindName(itemKind(v, item)), kindNumber(v, item));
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
    if (first <= t || first >= items || first - t > MAX_FACES || items - first > MAX_GRAPHICS)
        return w.fail(formatMessage(MSG_FIRST_GRAPHIC, addressOf(firstAt), first, t + 1, items - 1));
    v.faces = first - t;
    v.graphics = items - first;

    std::array<int, 3> count{v.texts, v.faces, v.graphics};
    std::array<int, 3> next{};
    for (const Reference &ref : references(v)) {
        int item = w.byte(ref.at);
        if (ref.mayBeNone && item == NO_ITEM)
            continue;
        auto kind = static_cast<std::size_t>(ref.kind);
        if (item == NO_ITEM || item >= items || itemKind(v, item) != ref.kind)
            return w.fail(formatMessage(MSG_ITEM_KIND, addressOf(ref.at), kindName(ref.kind), item,
                                        itemName(v, item, items).c_str()));
        int number = kindNumber(v, item);
        if (number > next[kind])
            return w.fail(formatMessage(MSG_ITEM_ORDER, addressOf(ref.at), kindName(ref.kind), number,
                                        kindName(ref.kind), next[kind]));
        if (number == next[kind])
            next[kind]++;
    }
    for (std::size_t kind = 0; kind < count.size(); kind++) {
        if (next[kind] < count[kind]) {
            int item = next[kind] + (kind > 0 ? v.texts : 0) + (kind > 1 ? v.faces : 0);
            return w.fail(formatMessage(MSG_ITEM_UNUSED, addressOf(INDEX_START + 2 * item),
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
                                        (2 * (g.record.height / 8 + 1)) & 0xFF));
        case RecordFault::LIST_END:
            return w.fail(formatMessage(
                MSG_GRAPHIC_LIST_END,
                addressOf(g.pos + 3 + 2 * (g.record.bands + 1) * r.plane + 2 * g.record.bands), k, r.plane));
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

// The chunk the builder packs from these columns of one plane.
std::string canonicalChunk(const unsigned char *columns)
{
    ImgOwner band;
    std::string chunk;
    if (!imgAlloc(&band.img, IMG_GRAY, GRAPHIC_WIDTH, 8))
        return chunk;
    for (int x = 0; x < GRAPHIC_WIDTH; x++) {
        for (int y = 0; y < 8; y++)
            psetg(band.img, x, y, (columns[x] >> y & 1) != 0 ? 0 : 255);
    }
    std::array<unsigned char, maxChunkSize(GRAPHIC_WIDTH)> out{};
    int n = packLine(out.data(), band.img, 0, 0);
    chunk.assign(reinterpret_cast<const char *>(out.data()), static_cast<std::size_t>(n));
    return chunk;
}

// The graphic section: chunks and records tile it from graphic 0's first
// chunk to GAME_INIT; each graphic's new chunks come first met first, right
// behind the previous record, and no chunk is stored twice.
bool checkChunks(Walk &w, int graphicsStart)
{
    ImageView &v = w.v;
    using Columns = std::array<unsigned char, GRAPHIC_WIDTH>;
    std::vector<int> chunkAt(static_cast<std::size_t>(w.length), -1);  // chunk number by start
    std::vector<Columns> columns;
    std::map<std::string, int> stored;  // chunk bytes to position
    int next = graphicsStart;
    for (int k = 0; k < v.graphics; k++) {
        ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        if (g.pos < next)
            return w.fail(formatMessage(MSG_GRAPHIC_OVERLAP, addressOf(next - 1), k - 1, k));
        g.start = next;
        g.newChunks = 0;
        std::array<std::array<int, MAX_GRAPHIC_BANDS>, 2> used{};
        for (int plane = 0; plane < 2; plane++) {
            for (int band = 0; band < g.record.bands; band++) {
                unsigned value =
                    g.record.chunks[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)];
                int listAt = g.pos + 3 + 2 * (g.record.bands + 1) * plane + 2 * band;
                int pos = static_cast<int>(value) - static_cast<int>(LOAD_ADDRESS);
                bool known =
                    pos >= graphicsStart && pos < next && chunkAt[static_cast<std::size_t>(pos)] >= 0;
                if (!known && pos != next)
                    return w.fail(formatMessage(MSG_CHUNK_POINTER, addressOf(listAt), k, plane, band, value,
                                                addressOf(next)));
                if (!known) {
                    if (static_cast<int>(columns.size()) == MAX_CHUNKS)
                        return w.fail(formatMessage(MSG_TOO_MANY_CHUNKS, addressOf(pos), MAX_CHUNKS));
                    Columns cols{};
                    ChunkRead r = decodeChunk(w.bin + pos, static_cast<std::size_t>(g.pos - pos),
                                              GRAPHIC_WIDTH, cols.data());
                    int at = pos + static_cast<int>(r.offset);
                    switch (r.fault) {
                    case ChunkFault::NONE: break;
                    case ChunkFault::CUT_SHORT:
                        return w.fail(formatMessage(MSG_CHUNK_CUT, addressOf(pos), k, addressOf(g.pos)));
                    case ChunkFault::BAD_SLACK:
                        return w.fail(formatMessage(MSG_CHUNK_SLACK, addressOf(at), w.byte(at), MAX_SLACK));
                    case ChunkFault::BAD_TOKEN:
                        return w.fail(formatMessage(MSG_CHUNK_TOKEN, addressOf(at), w.byte(at)));
                    case ChunkFault::TOO_WIDE:
                        return w.fail(formatMessage(MSG_CHUNK_WIDE, addressOf(at), GRAPHIC_WIDTH));
                    }
                    std::string bytes(reinterpret_cast<const char *>(w.bin + pos), r.length);
                    if (canonicalChunk(cols.data()) != bytes)
                        return w.fail(formatMessage(MSG_CHUNK_PACKING, addressOf(pos)));
                    auto [it, added] = stored.emplace(bytes, pos);
                    if (!added)
                        return w.fail(
                            formatMessage(MSG_CHUNK_REPEATS, addressOf(pos), addressOf(it->second)));
                    chunkAt[static_cast<std::size_t>(pos)] = static_cast<int>(columns.size());
                    columns.push_back(cols);
                    g.newChunks++;
                    next = pos + static_cast<int>(r.length);
                }
                used[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)] =
                    chunkAt[static_cast<std::size_t>(pos)];
            }
        }
        if (next != g.pos)
            return w.fail(formatMessage(MSG_SECTION_GAP, addressOf(next), g.pos - next,
                                        formatMessage("graphic %d's record", k).c_str()));
        next = g.pos + static_cast<int>(graphicRecordSize(g.record.bands));

        // The picture: the bands' rows below the height repeat the last row and are not shown.
        LevelPicture &pic = g.picture;
        pic.width = GRAPHIC_WIDTH;
        pic.height = g.record.height;
        pic.levels.assign(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height), 0);
        for (int y = 0; y < pic.height; y++) {
            const Columns &p0 = columns[static_cast<std::size_t>(used[0][static_cast<std::size_t>(y / 8)])];
            const Columns &p1 = columns[static_cast<std::size_t>(used[1][static_cast<std::size_t>(y / 8)])];
            for (std::size_t x = 0; x < GRAPHIC_WIDTH; x++)
                pic.levels[static_cast<std::size_t>(y) * GRAPHIC_WIDTH + x] =
                    levelOf((p0[x] >> (y % 8) & 1) != 0, (p1[x] >> (y % 8) & 1) != 0);
        }
    }
    if (next != v.gameInitPos)
        return w.fail(formatMessage(MSG_SECTION_GAP, addressOf(next), v.gameInitPos - next, "GAME_INIT"));
    v.chunks = static_cast<int>(columns.size());
    return true;
}

}  // namespace

std::string formatMessage(const char *fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string s;
    if (n > 0) {
        s.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(s.data(), s.size(), fmt, again);
        s.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return s;
}

bool readImageFile(const char *path, ImageView &view, std::string &message)
{
    view = ImageView{};
    // Only a regular file: opening a FIFO without a writer would wait for ever.
    imgint::FileDescriptor file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        message = formatMessage(MSG_CANNOT_OPEN, path);
        return false;
    }
    if (!readHexLines(file.fd, path, view.bin, message))
        return false;
    view.length = static_cast<int>(view.bin.size());
    return true;
}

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
        return w.fail(formatMessage(MSG_GRAPHIC_START, addressOf(g0.pos + 3), g0.record.chunks[0][0],
                                    addressOf(lastFace)));
    return checkFaces(w, start) && checkChunks(w, start);
}

ItemKind itemKind(const ImageView &view, int item)
{
    if (item < view.texts)
        return ItemKind::TEXT;
    return item < view.texts + view.faces ? ItemKind::FACE : ItemKind::GRAPHIC;
}

int kindNumber(const ImageView &view, int item)
{
    switch (itemKind(view, item)) {
    case ItemKind::TEXT: return item;
    case ItemKind::FACE: return item - view.texts;
    case ItemKind::GRAPHIC: return item - view.texts - view.faces;
    }
    return item;
}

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
