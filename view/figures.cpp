// Section figures, item sizes and chunk sharing of a checked image.
#include "view/figures.h"

#include "encode/pattern.h"

// Each part ends where the next one starts, so the sizes cancel out to BIN_SIZE whatever the
// positions are. Moving a boundary means changing both rows that use it.
std::array<Section, SECTION_COUNT> imageSections(const ImageView &v)
{
    int indexEnd = INDEX_START + POINTER_SIZE * v.items;
    // Texts are numbered before the faces, so item number v.texts is the first face.
    int facesStart = v.itemPos[static_cast<std::size_t>(v.texts)];
    // The section opens with graphic 0's new chunks, not its record, hence start, which
    // checkChunks sets, and not pos.
    int graphicsStart = v.graphic[0].start;
    int bin = static_cast<int>(BIN_SIZE);
    return {{
        {SectionId::HEADER, "header", 0, INDEX_START},
        {SectionId::INDEX, "index", INDEX_START, indexEnd - INDEX_START},
        {SectionId::TEXT, "TEXT", indexEnd, v.fontPos - indexEnd},
        {SectionId::FONT, "FONT", v.fontPos, facesStart - v.fontPos},
        {SectionId::FACE, "FACE", facesStart, graphicsStart - facesStart},
        {SectionId::GRAPHIC, "GRAPHIC", graphicsStart, v.gameInitPos - graphicsStart},
        {SectionId::GAME_INIT, "GAME_INIT", v.gameInitPos, v.gamePos - v.gameInitPos},
        {SectionId::GAME, "GAME", v.gamePos, v.length - v.gamePos},
        {SectionId::FREE, "free", v.length, bin - v.length},
    }};
}

int permilleOfCapacity(int bytes)
{
    // A negative count must be caught before the cast, which would turn it into a huge size.
    return bytes < 0 ? 0 : static_cast<int>(capacityTenths(static_cast<std::size_t>(bytes)));
}

std::string shareText(int bytes)
{
    int tenths = permilleOfCapacity(bytes);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

int itemBytes(const ImageView &v, int item)
{
    auto slot = static_cast<std::size_t>(kindNumber(itemCounts(v), item));
    switch (itemKind(itemCounts(v), item)) {
    case ItemKind::TEXT: return 1 + v.text[slot].glyphs;
    case ItemKind::FACE: return v.face[slot].size;
    case ItemKind::GRAPHIC: break;
    }
    const ViewGraphic &g = v.graphic[slot];
    // checkChunks has proven that the new chunks run right up to the record, so one subtraction
    // covers both. A graphic that shares all its chunks has start equal to pos and costs its
    // record alone.
    return g.pos + static_cast<int>(graphicRecordSize(g.record.bands)) - g.start;
}

bool chunkIsNew(const ImageView &v, int k, int plane, int band)
{
    const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
    const auto &chunks = g.record.chunks;
    unsigned value = chunks[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)];
    // The graphic's own chunks lie between its first added byte and its record.
    if (value < addressOf(g.start) || value >= addressOf(g.pos))
        return false;
    // A chunk used twice by one graphic is stored for its first use only,
    // in list order: plane 0 top to bottom, then plane 1.
    for (int p = 0; p <= plane; p++) {
        // For plane 1, band 2 of a graphic with 5 bands this looks at plane 0's bands 0 to 4, then
        // plane 1's bands 0 and 1.
        for (int b = 0; b < (p < plane ? g.record.bands : band); b++) {
            if (chunks[static_cast<std::size_t>(p)][static_cast<std::size_t>(b)] == value)
                return false;
        }
    }
    return true;
}

int chunkPointers(const ViewGraphic &g) { return 2 * g.record.bands; }

std::vector<int> faceBandPlanes(const ImageView &v, int j)
{
    const ViewFace &f = v.face[static_cast<std::size_t>(j)];
    std::vector<int> planes;
    // Where a band starts is known only from the sizes of those before it. patBand gets no end to
    // stop at, so the pattern must have been checked already.
    for (int at = f.pos; at < f.pos + f.size;) {
        PatBand band = patBand(v.bin.data() + at);
        planes.push_back(band.planes);
        at += static_cast<int>(band.size);
    }
    return planes;
}
