// The listing of a checked image on standard output: the header, every item
// with its item number, address and size, the font, and the game records
// with their item numbers resolved, and how the image's room divides into
// sections and free bytes.
#include <string>

#include "view/figures.h"
#include "view/view.h"

namespace {

// Turns an item number of the whole image into its kind and its number within that kind: with 4
// texts and 3 faces, item 5 reads "face 1". The item must exist, so a caller that may hold NO_ITEM
// has to test for it first.
std::string itemRef(const ImageView &v, int item)
{
    switch (itemKind(itemCounts(v), item)) {
    case ItemKind::TEXT: return "text " + std::to_string(kindNumber(itemCounts(v), item));
    case ItemKind::FACE: return "face " + std::to_string(kindNumber(itemCounts(v), item));
    // A graphic leaves the switch, as its text needs a look at its record for the parameter.
    case ItemKind::GRAPHIC: break;
    }
    int k = kindNumber(itemCounts(v), item);
    return "graphic " + std::to_string(k) + ", parameter " +
           std::to_string(v.graphic[static_cast<std::size_t>(k)].record.param);
}

}  // namespace

// The columns are separated by tabs, with one in front of each entry, and the section titles stand
// at the margin. v must have passed checkImage, because its positions and item numbers are
// followed here without a test.
void printListing(std::FILE *out, const ImageView &v)
{
    std::fprintf(out, "* HEADER *\n");
    // The first column is where the header word itself lies, the second where it points. Positions
    // in v are offsets into the image, which addressOf turns into device addresses.
    std::fprintf(out, "\t%04X\t%04X\tFONT\n", addressOf(HEADER_FONT), addressOf(v.fontPos));
    std::fprintf(out, "\t%04X\t%04X\tGAME_INIT\n", addressOf(HEADER_GAME_INIT), addressOf(v.gameInitPos));
    std::fprintf(out, "\t%04X\t%04X\tGAME\n", addressOf(HEADER_GAME), addressOf(v.gamePos));
    std::fprintf(out, "\t%04X\t%d items: %d texts, %d faces, %d graphics\n", addressOf(INDEX_START), v.items,
                 v.texts, v.faces, v.graphics);

    std::fprintf(out, "* TEXT *\n");
    // Texts are the first items, so i serves as text number and as item number, for itemPos and
    // itemBytes too.
    for (int i = 0; i < v.texts; i++) {
        std::string glyphs;
        const unsigned char *g = textGlyphs(v, i);
        // An unsigned char passed to to_string becomes an int, so the bytes 3 and 12 read "3 12".
        for (int j = 0; j < v.text[static_cast<std::size_t>(i)].glyphs; j++)
            glyphs += (j ? " " : "") + std::to_string(g[j]);
        std::fprintf(out, "\t%d\t%04X\t%d\ttext %d\t%s\t%s\n", i,
                     addressOf(v.itemPos[static_cast<std::size_t>(i)]), itemBytes(v, i), i, glyphs.c_str(),
                     textUtf8(v, i).c_str());
    }

    std::fprintf(out, "* FONT *\n");
    // The font is no item, so its line has no item number in front.
    std::fprintf(out, "\t%04X\t%d\t%d glyphs\n", addressOf(v.fontPos), fontSize(v.glyphCount), v.glyphCount);

    std::fprintf(out, "* FACE *\n");
    for (int j = 0; j < v.faces; j++) {
        // Faces are numbered on from the texts: with 4 texts, face 0 is item 4.
        int item = v.texts + j;
        const ViewFace &f = v.face[static_cast<std::size_t>(j)];
        std::fprintf(out, "\t%d\t%04X\t%d\tface %d\t%dx%d\n", item, addressOf(f.pos), f.size, j,
                     f.picture.width, f.picture.height);
    }

    std::fprintf(out, "* GRAPHIC *\n");
    for (int k = 0; k < v.graphics; k++) {
        // Graphics come behind both other kinds: with 4 texts and 3 faces, graphic 0 is item 7.
        int item = v.texts + v.faces + k;
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        int chunks = chunkPointers(g);
        std::fprintf(out, "\t%d\t%04X\t%d\tgraphic %d\t%dx%d\tparameter %d\t%d chunks, %d new, %d shared\n",
                     item, addressOf(g.pos), itemBytes(v, item), k, g.picture.width, g.picture.height,
                     g.record.param, chunks, g.newChunks, chunks - g.newChunks);
    }
    std::fprintf(out, "\t%d distinct chunks\n", v.chunks);

    std::fprintf(out, "* GAME_INIT *\n");
    RecordFields init = readGameInit(v.bin.data() + v.gameInitPos);
    // NO_ITEM has to be caught before itemRef, which would look it up as an item. The strings
    // behind the c_str() calls live until fprintf returns.
    std::fprintf(out, "\t%04X\t%d %d %d\t%s\t%s\n", addressOf(v.gameInitPos), init.numbers[0],
                 init.numbers[1], init.numbers[2],
                 init.graphic == NO_ITEM ? "no graphic" : itemRef(v, init.graphic).c_str(),
                 itemRef(v, init.texts[0]).c_str());

    std::fprintf(out, "* GAME *\n");
    for (int r = 0; r < v.records; r++) {
        RecordFields rec = readGameRecord(gameRecord(v, r));
        // Each field brings its own tab, which is why the format below has none before its last
        // %s. The order is faces, texts, graphic.
        std::string fields;
        for (int face : rec.faces)
            fields += "\t" + itemRef(v, face);
        for (int text : rec.texts)
            fields += "\t" + itemRef(v, text);
        fields += "\t" + itemRef(v, rec.graphic);
        // The last record is called final because of its place in the section, whatever its number
        // field holds.
        std::fprintf(out, "\t%04X\t%s %d%s\n", addressOf(v.gamePos + GAME_RECORD_SIZE * r),
                     r + 1 == v.records ? "final" : "number", rec.numbers[0], fields.c_str());
    }
    // The end record is found by counting back from the image's length.
    int end = v.length - GAME_END_SIZE;
    RecordFields last = readGameEnd(v.bin.data() + end);
    std::fprintf(out, "\t%04X\tend\t%s\t%s\n", addressOf(end), itemRef(v, last.faces[0]).c_str(),
                 itemRef(v, last.texts[0]).c_str());

    std::fprintf(out, "* SECTIONS *\n");
    for (const Section &s : imageSections(v)) {
        // The range includes its last byte: 16 bytes from 0150 read 0150-015F. A section without
        // bytes shows its start alone, since the same sum would give an end before the start.
        std::string range = s.bytes > 0
                                ? formatMessage("%04X-%04X", addressOf(s.pos), addressOf(s.pos + s.bytes - 1))
                                : formatMessage("%04X", addressOf(s.pos));
        std::fprintf(out, "\t%s\t%s\t%d\t%s%%\n", s.name, range.c_str(), s.bytes, shareText(s.bytes).c_str());
    }

    // The image ends at length - 1; the address at length is the first one behind it.
    std::fprintf(out, "\n%04X-%04X\t%d bytes\n", LOAD_ADDRESS, addressOf(v.length - 1), v.length);
}
