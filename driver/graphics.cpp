// The graphic section: each graphic scaled to the device's width, packed band
// by band and plane by plane, every distinct chunk stored once in the whole
// image, and a record of chunk pointers behind the chunks it added.
#include <cstdint>
#include <cstring>

#include "driver/buildstate.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/picturecause.h"
#include "encode/graph.h"
#include "imglib.h"

namespace {

constexpr std::size_t MAX_BANDS = (MAX_GRAPHIC_HEIGHT + 7) / 8;
constexpr std::size_t CHUNK_BUFFER = maxChunkSize(GRAPHIC_WIDTH);

// Finds a stored chunk equal to the n bytes at chunk; at gets its position.
[[nodiscard]] bool findChunk(const Build &b, const unsigned char *chunk, std::size_t n, std::size_t &at)
{
    for (std::size_t i = 0; i < b.chunkCount; i++) {
        at = b.chunkTable[i];
        if (at + n <= BIN_SIZE && std::memcmp(&b.bin[at], chunk, n) == 0)
            return true;
    }
    return false;
}

// Packs the bands of graphic k, loaded as img, into chunks at pos, storing
// only the chunks not stored before, and writes the graphic's record behind
// them; pos moves past the record. False after printing why it does not fit.
[[nodiscard]] bool packGraphic(Build &b, std::size_t k, IMG img, std::size_t &pos)
{
    const std::string &name = b.script.graphicTable.names[k];
    int h = img.height;
    auto bands = static_cast<std::size_t>((h + 7) / 8);
    std::array<std::size_t, 2 * MAX_BANDS> chunkList{};
    std::array<unsigned char, CHUNK_BUFFER> chunk{};

    for (std::size_t plane = 0; plane < 2; plane++) {
        for (std::size_t band = 0; band < bands; band++) {
            auto n = static_cast<std::size_t>(
                packLine(chunk.data(), img, 8 * static_cast<int>(band), static_cast<int>(plane)));
            std::size_t at = 0;
            if (!findChunk(b, chunk.data(), n, at)) {
                if (b.chunkCount == MAX_CHUNKS) {
                    explainEntry(b.script, Entry::Graphic, k,
                                 "brings chunk " + std::to_string(MAX_CHUNKS + 1) + ", and a build holds at most " +
                                     std::to_string(MAX_CHUNKS) + " distinct graphic chunks");
                    print(MSG_TOO_MANY_CHUNKS, name.c_str());
                    return false;
                }
                if (!haveRoom(b, pos, n, Entry::Graphic, k))
                    return false;
                std::memcpy(&b.bin[pos], chunk.data(), n);
                at = pos;
                b.chunkTable[b.chunkCount++] = pos;
                pos += n;
            }
            chunkList[plane * bands + band] = at;
        }
    }

    std::size_t recordSize = GRAPHIC_HEAD_SIZE + 2 * POINTER_SIZE * (bands + 1);
    if (!haveRoom(b, pos, recordSize, Entry::Graphic, k))
        return false;
    b.graphicPos[k] = pos;
    unsigned char *p = &b.bin[pos];
    *p++ = static_cast<unsigned char>(h);
    // The device's band figure: twice floor(h / 8) + 1, the band count as if
    // the last band were always partial. It is 2 * B for a height that is
    // not a multiple of 8, and 2 * (B + 1) for one that is; the device reads
    // it as stored.
    *p++ = static_cast<unsigned char>(2 * (h / 8 + 1));
    *p++ = static_cast<unsigned char>(static_cast<uint32_t>(b.script.graphicParam[k]) & 0xFF);
    for (std::size_t plane = 0; plane < 2; plane++) {
        // Each plane's list ends with its last band's pointer once more.
        for (std::size_t band = 0; band <= bands; band++, p += POINTER_SIZE)
            putPointer(p, chunkList[plane * bands + (band < bands ? band : bands - 1)]);
    }
    pos += recordSize;
    return true;
}

}  // namespace

bool layoutGraphics(Build &b)
{
    const auto &graphics = b.script.graphicTable;
    std::size_t pos = b.graphicStart[0];
    for (std::size_t k = 0; k < graphics.count; k++) {
        const std::string &name = graphics.names[k];
        std::string path = makePath(b.scriptDir, name);
        // The size is judged from the file's header before a pixel is read:
        // the height once scaled to the device's width, exactly, in 64 bits.
        int type = 0, width = 0, height = 0;
        if (!imgLoadSize(path.c_str(), &type, &width, &height)) {
            refuseUnloadable(b.script, Entry::Graphic, k, path);
            return false;
        }
        int64_t scaledHeight = width > 0 ? static_cast<int64_t>(height) * GRAPHIC_WIDTH / width : 0;
        if (scaledHeight < 1 || scaledHeight > MAX_GRAPHIC_HEIGHT) {
            refuseGraphicSize(b.script, k, width, height);
            return false;
        }
        // Both sizes given: the height judged above is the one loaded.
        ImgOwner graphic;
        const IMG &img = graphic.img;
        if (!imgLoadConv(&graphic.img, path.c_str(), IMG_GRAY, GRAPHIC_WIDTH,
                         static_cast<int>(scaledHeight))) {
            refuseUnloadable(b.script, Entry::Graphic, k, path);
            return false;
        }
        if (img.width != GRAPHIC_WIDTH || img.height < 1 || img.height > MAX_GRAPHIC_HEIGHT) {
            refuseGraphicSize(b.script, k, width, height);
            return false;
        }
        b.graphicStart[k] = pos;
        b.rawSize[k] = img.width * img.height / 4;
        if (!packGraphic(b, k, img, pos))
            return false;
    }
    b.graphicStart[graphics.count] = pos;
    return true;
}
