// The layout of the memory image: the header and the index, the texts and
// the font behind them, and the game records at the end. The face and
// graphic sections between them are laid out by faces.cpp and graphics.cpp;
// an image that does not fit the device is laid out whole and told by
// room.cpp.
#include <cstddef>
#include <memory>
#include <string>

#include "driver/buildstate.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"

namespace {

// Each layout step writes its section at pos and moves pos past it.

// A character is at least one byte, and the texts are distinct values of one
// script: behind the index, all of them together fit the span, so each is
// encoded in place before its room is judged.
static_assert(static_cast<std::size_t>(indexEntryAt(MAX_ITEMS)) + MAX_TEXTS + MAX_SCRIPT <= LAYOUT_SPAN);

[[nodiscard]] bool layoutTexts(Build &b, std::size_t &pos)
{
    const auto &texts = b.script.textTable;
    for (std::size_t i = 0; i < texts.count; i++) {
        const std::string &text = texts.names[i];
        b.textPos[i] = pos;
        const std::string &written = b.script.textWritten[i];
        int n = encodeText(b.bin.data() + pos + 1, b.codeTable, text.c_str());
        if (n < 0) {
            explainTooManyCharacters(b.script, i, b.codeTable);
            printNaming(MSG_TOO_MANY_CHARACTERS, written);
            return false;
        }
        if (n > MAX_TEXT_GLYPHS) {
            explainTooLong(b.script, i, n, MAX_TEXT_GLYPHS);
            printNaming(MSG_TOO_LONG, written);
            return false;
        }
        if (!haveRoom(b, pos, 1 + static_cast<std::size_t>(n), Entry::Text, i))
            return false;
        b.bin[pos] = static_cast<unsigned char>(n);
        pos += 1 + static_cast<std::size_t>(n);
    }
    b.textPos[texts.count] = pos;
    return true;
}

// The build's item counts, by which the records number their items.
ItemCounts itemCounts(const Build &b)
{
    const Script &s = b.script;
    return ItemCounts{static_cast<int>(s.textTable.count), static_cast<int>(s.faceTable.count),
                      static_cast<int>(s.graphicTable.count)};
}

[[nodiscard]] bool layoutGame(Build &b, std::size_t &pos)
{
    const Script &s = b.script;
    std::size_t size = GAME_INIT_SIZE + GAME_RECORD_SIZE * s.recordCount + GAME_END_SIZE;
    if (!haveRoom(b, pos, size, "GAME"))
        return false;
    const ItemCounts items = itemCounts(b);
    auto text = [&](int i) { return itemNumber(items, ItemKind::TEXT, i); };
    auto face = [&](int j) { return itemNumber(items, ItemKind::FACE, j); };
    auto graphic = [&](int k) { return itemNumber(items, ItemKind::GRAPHIC, k); };

    unsigned char *p = &b.bin[pos];
    b.gameInitPos = pos;
    const GameInit &init = s.gameInit;
    RecordFields head;
    head.numbers = {init.param0, init.param1, init.param2};
    head.graphic = init.initGraphic < 0 ? NO_ITEM : graphic(init.initGraphic);
    head.texts[0] = text(init.initText);
    writeGameInit(p, head);
    p += GAME_INIT_SIZE;

    b.gamePos = pos + GAME_INIT_SIZE;
    for (std::size_t i = 0; i < s.recordCount; i++, p += GAME_RECORD_SIZE) {
        const GameRecord &r = s.records[i];
        RecordFields record;
        record.numbers[0] = r.number;
        for (std::size_t f = 0; f < RECORD_FACES; f++)
            record.faces[f] = face(r.faces[f]);
        for (std::size_t t = 0; t < RECORD_TEXTS; t++)
            record.texts[t] = text(r.texts[t]);
        record.graphic = graphic(r.graphic);
        writeGameRecord(p, record);
    }
    RecordFields end;
    end.faces[0] = face(s.endFace);
    end.texts[0] = text(s.endText);
    writeGameEnd(p, end);
    pos += size;
    return true;
}

// Lays out every section; false after a failure that stops it, told
// unless it is the span's end (b.limits).
[[nodiscard]] bool placeSections(Build &b)
{
    const Script &s = b.script;
    std::size_t texts = s.textTable.count, faces = s.faceTable.count, graphics = s.graphicTable.count;
    auto pos = static_cast<std::size_t>(indexEntryAt(static_cast<int>(texts + faces + graphics)));

    if (!layoutTexts(b, pos))
        return false;

    // The glyph count is known once every text is encoded.
    int glyphs = 0;
    while (glyphs < CODE_TABLE_SIZE && b.codeTable[static_cast<std::size_t>(glyphs)] != 0)
        glyphs++;
    if (!haveRoom(b, pos, static_cast<std::size_t>(fontSize(glyphs)), "FONT"))
        return false;
    b.fontPos = pos;
    // An empty font may start at the very end of bin: form a pointer, do not index.
    pos += static_cast<std::size_t>(makeFont(b.bin.data() + pos, b.codeTable));

    b.facePos[0] = pos;
    if (!layoutFaces(b))
        return false;
    b.graphicStart[0] = b.facePos[faces];
    if (!layoutGraphics(b))
        return false;
    pos = b.graphicStart[graphics];
    if (!layoutGame(b, pos))
        return false;
    b.imageLength = pos;

    writeHeader(b.bin.data(), b.fontPos, b.gameInitPos, b.gamePos);
    const ItemCounts items = itemCounts(b);
    auto entry = [&](ItemKind kind, std::size_t n, std::size_t at) {
        putPointer(
            &b.bin[static_cast<std::size_t>(indexEntryAt(itemNumber(items, kind, static_cast<int>(n))))], at);
    };
    for (std::size_t i = 0; i < texts; i++)
        entry(ItemKind::TEXT, i, b.textPos[i]);
    for (std::size_t j = 0; j < faces; j++)
        entry(ItemKind::FACE, j, b.facePos[j]);
    for (std::size_t k = 0; k < graphics; k++)
        entry(ItemKind::GRAPHIC, k, b.graphicPos[k]);
    return true;
}

// The bytes the image would need without dithering, laid out apart; 0 when
// the build does not dither or that layout stops too.
std::size_t sizeWithoutDither(const Build &b)
{
    if (b.shades.dither == Dither::None || b.limits.spanExhausted)
        return 0;
    auto plain = std::make_unique<Build>();
    plain->scriptDir = b.scriptDir;
    plain->script = b.script;
    plain->shades = b.shades;
    plain->shades.dither = Dither::None;
    plain->picturesWarned = true;
    return placeSections(*plain) ? plain->imageLength : 0;
}

}  // namespace

bool layoutImage(Build &b)
{
    b.limits = LayoutLimits{};
    if (!placeSections(b) && !b.limits.spanExhausted)
        return false;
    if (!b.limits.overflowed && !b.limits.chunksFull)
        return true;
    explainLimits(b, sizeWithoutDither(b));
    return false;
}
