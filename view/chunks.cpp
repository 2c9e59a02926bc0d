// The chunk check: chunks and records tile the graphic section from graphic
// 0's first chunk to GAME_INIT; each graphic's new chunks come first met
// first, right behind the previous record, each packed exactly as the
// builder packs its columns, and no chunk is stored twice. The pictures are
// drawn from the chunks once they are proven.
#include <map>
#include <vector>

#include "encode/graph.h"
#include "view/messages.h"
#include "view/walk.h"

namespace {

using Columns = std::array<unsigned char, GRAPHIC_WIDTH>;
// Chunk numbers of one graphic's bands, plane 0's first.
using BandChunks = std::array<std::array<int, MAX_GRAPHIC_BANDS>, 2>;

// The distinct chunks met so far, numbered in the order met.
struct ChunkTable {
    std::vector<int> numberAt;           // a chunk's number by its start, -1 where none starts
    std::vector<Columns> columns;        // by number
    std::map<std::string, int> byBytes;  // a chunk's bytes to its start
};

// Decodes the chunk at pos, which must end before limit (its graphic's
// record), into cols; length gets its size. False after failing the walk.
bool decodeNewChunk(Walk &w, int k, int pos, int limit, Columns &cols, std::size_t &length)
{
    ChunkRead r = decodeChunk(w.bin + pos, static_cast<std::size_t>(limit - pos), GRAPHIC_WIDTH, cols.data());
    int at = pos + static_cast<int>(r.offset);
    switch (r.fault) {
    case ChunkFault::NONE: break;
    case ChunkFault::CUT_SHORT:
        return w.fail(formatMessage(MSG_CHUNK_CUT, addressOf(pos), k, addressOf(limit)));
    case ChunkFault::BAD_SLACK:
        return w.fail(formatMessage(MSG_CHUNK_SLACK, addressOf(at), w.byte(at), MAX_SLACK));
    case ChunkFault::BAD_TOKEN: return w.fail(formatMessage(MSG_CHUNK_TOKEN, addressOf(at), w.byte(at)));
    case ChunkFault::TOO_WIDE: return w.fail(formatMessage(MSG_CHUNK_WIDE, addressOf(at), GRAPHIC_WIDTH));
    }
    length = r.length;
    return true;
}

// The chunk the builder packs from these columns of one plane.
std::string canonicalChunk(const Columns &columns)
{
    std::array<unsigned char, maxChunkSize(GRAPHIC_WIDTH)> out{};
    int n = packColumns(out.data(), columns.data(), GRAPHIC_WIDTH);
    return std::string(reinterpret_cast<const char *>(out.data()), static_cast<std::size_t>(n));
}

// Enters the decoded chunk of length bytes at pos in the table. False after
// failing the walk when the builder would have packed its columns otherwise,
// or when the same chunk is stored before.
bool addChunk(Walk &w, ChunkTable &table, int pos, const Columns &cols, std::size_t length)
{
    std::string bytes(reinterpret_cast<const char *>(w.bin + pos), length);
    if (canonicalChunk(cols) != bytes)
        return w.fail(formatMessage(MSG_CHUNK_PACKING, addressOf(pos)));
    auto [it, added] = table.byBytes.emplace(bytes, pos);
    if (!added)
        return w.fail(formatMessage(MSG_CHUNK_REPEATS, addressOf(pos), addressOf(it->second)));
    table.numberAt[static_cast<std::size_t>(pos)] = static_cast<int>(table.columns.size());
    table.columns.push_back(cols);
    return true;
}

// The chunks of graphic k's lists, in the order the builder stores them:
// each pointer names a chunk met before, or the next new one at next, which
// moves past it. used gets the chunk number of every band.
bool checkGraphicChunks(Walk &w, ChunkTable &table, int k, int graphicsStart, int &next, BandChunks &used)
{
    ViewGraphic &g = w.v.graphic[static_cast<std::size_t>(k)];
    for (int plane = 0; plane < 2; plane++) {
        for (int band = 0; band < g.record.bands; band++) {
            unsigned value = g.record.chunks[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)];
            int pos = static_cast<int>(value) - static_cast<int>(LOAD_ADDRESS);
            bool known =
                pos >= graphicsStart && pos < next && table.numberAt[static_cast<std::size_t>(pos)] >= 0;
            if (!known && pos != next)
                return w.fail(formatMessage(MSG_CHUNK_POINTER,
                                            addressOf(g.pos + chunkPointerAt(g.record.bands, plane, band)), k,
                                            plane, band, value, addressOf(next)));
            if (!known) {
                if (static_cast<int>(table.columns.size()) == MAX_CHUNKS)
                    return w.fail(formatMessage(MSG_TOO_MANY_CHUNKS, addressOf(pos), MAX_CHUNKS));
                Columns cols{};
                std::size_t length = 0;
                if (!decodeNewChunk(w, k, pos, g.pos, cols, length) || !addChunk(w, table, pos, cols, length))
                    return false;
                g.newChunks++;
                next = pos + static_cast<int>(length);
            }
            used[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)] =
                table.numberAt[static_cast<std::size_t>(pos)];
        }
    }
    return true;
}

// The graphic's picture from the chunks of its bands; the bands' rows below
// the height repeat the last row and are not shown.
void drawGraphic(ViewGraphic &g, const ChunkTable &table, const BandChunks &used)
{
    LevelPicture &pic = g.picture;
    pic.width = GRAPHIC_WIDTH;
    pic.height = g.record.height;
    pic.levels.assign(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height), 0);
    for (int y = 0; y < pic.height; y++) {
        auto band = static_cast<std::size_t>(y / 8);
        const Columns &p0 = table.columns[static_cast<std::size_t>(used[0][band])];
        const Columns &p1 = table.columns[static_cast<std::size_t>(used[1][band])];
        for (std::size_t x = 0; x < GRAPHIC_WIDTH; x++)
            pic.levels[static_cast<std::size_t>(y) * GRAPHIC_WIDTH + x] =
                levelOf((p0[x] >> (y % 8) & 1) != 0, (p1[x] >> (y % 8) & 1) != 0);
    }
}

}  // namespace

bool checkChunks(Walk &w, int graphicsStart)
{
    ImageView &v = w.v;
    ChunkTable table;
    table.numberAt.assign(static_cast<std::size_t>(w.length), -1);
    int next = graphicsStart;
    for (int k = 0; k < v.graphics; k++) {
        ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        if (g.pos < next)
            return w.fail(formatMessage(MSG_GRAPHIC_OVERLAP, addressOf(next - 1), k - 1, k));
        g.start = next;
        g.newChunks = 0;
        BandChunks used{};
        if (!checkGraphicChunks(w, table, k, graphicsStart, next, used))
            return false;
        if (next != g.pos)
            return w.fail(formatMessage(MSG_SECTION_GAP, addressOf(next), g.pos - next,
                                        formatMessage("graphic %d's record", k).c_str()));
        next = g.pos + static_cast<int>(graphicRecordSize(g.record.bands));
        drawGraphic(g, table, used);
    }
    if (next != v.gameInitPos)
        return w.fail(formatMessage(MSG_SECTION_GAP, addressOf(next), v.gameInitPos - next, "GAME_INIT"));
    v.chunks = static_cast<int>(table.columns.size());
    return true;
}
