// The graphic section: each graphic scaled to the device's width, packed band
// by band and plane by plane, every distinct chunk stored once in the whole
// image, and a record of chunk pointers behind the chunks it added.
#include <cstring>

#include "driver/build.h"
#include "driver/messages.h"
#include "encode/graph.h"
#include "imglib.h"

namespace {

constexpr int MAX_BANDS = (MAX_GRAPHIC_HEIGHT + 7) / 8;
constexpr std::size_t CHUNK_BUFFER = maxChunkSize(GRAPHIC_WIDTH);

// The position of a stored chunk equal to the n bytes at chunk, or -1.
int findChunk(const Build &b, const unsigned char *chunk, int n)
{
    for (int i = 0; i < b.chunkCount; i++) {
        int at = b.chunkTable[i];
        if (static_cast<std::size_t>(at) + static_cast<std::size_t>(n) <= BIN_SIZE &&
            std::memcmp(&b.bin[at], chunk, static_cast<std::size_t>(n)) == 0)
            return at;
    }
    return -1;
}

// Lays out one loaded graphic at pos; returns the position after its
// record, or -1 after printing why it does not fit.
int layoutGraphic(Build &b, int k, IMG img, int pos)
{
    const std::string &name = b.script.graphicTable.names[k];
    int h = img.height;
    int bands = (h + 7) / 8;
    std::array<int, 2 * MAX_BANDS> chunkList{};
    std::array<unsigned char, CHUNK_BUFFER> chunk{};

    for (int plane = 0; plane < 2; plane++) {
        for (int band = 0; band < bands; band++) {
            int n = packLine(chunk.data(), img, 8 * band, plane);
            int at = findChunk(b, chunk.data(), n);
            if (at < 0) {
                if (b.chunkCount == MAX_CHUNKS) {
                    print(MSG_TOO_MANY_CHUNKS, name.c_str());
                    return -1;
                }
                if (!haveRoom(pos, static_cast<std::size_t>(n), name))
                    return -1;
                std::memcpy(&b.bin[pos], chunk.data(), static_cast<std::size_t>(n));
                at = pos;
                b.chunkTable[b.chunkCount++] = pos;
                pos += n;
            }
            chunkList[plane * bands + band] = at;
        }
    }

    std::size_t recordSize = 3 + 4 * (static_cast<std::size_t>(bands) + 1);
    if (!haveRoom(pos, recordSize, name))
        return -1;
    b.graphicPos[k] = pos;
    unsigned char *p = &b.bin[pos];
    *p++ = static_cast<unsigned char>(h);
    *p++ = static_cast<unsigned char>(2 * (h / 8 + 1));
    *p++ = static_cast<unsigned char>(static_cast<uint32_t>(b.script.graphicParam[k]) & 0xFF);
    for (int plane = 0; plane < 2; plane++) {
        // Each plane's list ends with its last band's pointer once more.
        for (int band = 0; band <= bands; band++, p += 2)
            putPointer(p, chunkList[plane * bands + (band < bands ? band : bands - 1)]);
    }
    return pos + static_cast<int>(recordSize);
}

}  // namespace

int layoutGraphics(Build &b)
{
    const auto &graphics = b.script.graphicTable;
    int pos = b.graphicStart[0];
    for (int k = 0; k < graphics.count; k++) {
        const std::string &name = graphics.names[k];
        std::string path = makePath(b.scriptDir, name);
        IMG img = imgNull;
        if (!imgLoadConv(&img, path.c_str(), IMG_GRAY, GRAPHIC_WIDTH, 0)) {
            imgFree(&img);
            print(MSG_CANNOT_OPEN, name.c_str());
            return 0;
        }
        if (img.width != GRAPHIC_WIDTH || img.height < 1 || img.height > MAX_GRAPHIC_HEIGHT) {
            imgFree(&img);
            print(MSG_BAD_SIZE, name.c_str());
            return 0;
        }
        b.graphicStart[k] = pos;
        b.rawSize[k] = img.width * img.height / 4;
        pos = layoutGraphic(b, k, img, pos);
        imgFree(&img);
        if (pos < 0)
            return 0;
    }
    b.graphicStart[graphics.count] = pos;
    return 1;
}
