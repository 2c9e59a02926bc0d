// The graphic section: each graphic scaled to the device's width, packed band
// by band and plane by plane, every distinct chunk stored once in the whole
// image, and a record of chunk pointers behind the chunks it added.
#include <array>
#include <cstring>

#include "common/format.h"
#include "driver/buildstate.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/picturecause.h"
#include "driver/pictures.h"
#include "encode/graph.h"
#include "encode/layout.h"
#include "encode/shades.h"
#include "imglib.h"

namespace {

constexpr std::size_t CHUNK_BUFFER = maxChunkSize(GRAPHIC_WIDTH);

// Finds a stored chunk equal to the n bytes at chunk; at gets its position.
[[nodiscard]] bool findChunk(const Build &b, const unsigned char *chunk, std::size_t n, std::size_t &at)
{
    for (std::size_t i = 0; i < b.chunkCount; i++) {
        at = b.chunkTable[i];
        if (at + n <= LAYOUT_SPAN && std::memcmp(&b.bin[at], chunk, n) == 0)
            return true;
    }
    return false;
}

// Packs the bands of graphic k, loaded as img, into chunks at pos, storing
// only the chunks not stored before, and writes the graphic's record behind
// them; pos moves past the record. False after printing why it does not fit.
[[nodiscard]] bool packGraphic(Build &b, std::size_t k, IMG img, std::size_t &pos)
{
    GraphicRecord record{};
    record.height = img.height;
    record.bands = graphicBands(img.height);
    record.param = b.script.graphicParam[k];
    std::array<unsigned char, CHUNK_BUFFER> chunk{};

    for (int plane = 0; plane < 2; plane++) {
        for (int band = 0; band < record.bands; band++) {
            auto n = static_cast<std::size_t>(packLine(chunk.data(), img, 8 * band, plane));
            std::size_t at = 0;
            if (findChunk(b, chunk.data(), n, at)) {
                b.sharedBytes[k] += n;
            } else {
                if (b.chunkCount >= MAX_CHUNKS)
                    noteChunksFull(b, k);
                // Every band of every graphic fits LAYOUT_CHUNKS; the check keeps the table sound.
                if (b.chunkCount == LAYOUT_CHUNKS || !haveRoom(b, pos, n, Entry::Graphic, k)) {
                    b.limits.spanExhausted = true;
                    return false;
                }
                std::memcpy(&b.bin[pos], chunk.data(), n);
                at = pos;
                b.chunkTable[b.chunkCount++] = pos;
                pos += n;
            }
            record.chunks[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)] =
                deviceAddress(at);
        }
    }

    if (!haveRoom(b, pos, graphicRecordSize(record.bands), Entry::Graphic, k))
        return false;
    b.graphicPos[k] = pos;
    pos += writeGraphicRecord(&b.bin[pos], record);
    return true;
}

}  // namespace

bool layoutGraphics(Build &b)
{
    const auto &graphics = b.script.graphicTable;
    std::size_t pos = b.graphicStart[0];
    for (std::size_t k = 0; k < graphics.count; k++) {
        const std::string &name = graphics.names[k];
        ImgOwner graphic;
        std::string path = picturePath(b.scriptDir, name, b.script.source.utf8);
        int width = 0;
        PictureLoad load = loadGraphic(path, graphic, &width);
        if (load != PictureLoad::Loaded) {
            refusePicture(b.script, Entry::Graphic, k, path, load, 0);
            return false;
        }
        const IMG &img = graphic.img;
        if (!b.picturesWarned)
            warnUnevenScale(b.script, k, width, img);
        // Dithering works on the picture as the device shows it, 144 wide.
        shadePicture(img, b.shades);
        b.graphicStart[k] = pos;
        b.rawSize[k] = img.width * img.height / 4;
        b.sharedBytes[k] = 0;
        if (!packGraphic(b, k, img, pos))
            return false;
    }
    b.graphicStart[graphics.count] = pos;
    return true;
}
