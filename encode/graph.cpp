// The graphic line packer: greedy runs and literals from the left, and a
// slack byte from a fixed cost model of the chunk that the device relies on.
#include "encode/graph.h"

#include <array>
#include <vector>

#include "encode/planes.h"

namespace {

constexpr std::size_t MIN_RUN = 3;
constexpr std::size_t MAX_RUN = 144;
constexpr int MAX_LITERAL = 113;
constexpr int LITERAL_BASE = 144;  // a literal's header is (length + 144) mod 256

// The cost model the device relies on. Every figure is in the same unit, the
// model's own: they are fixed by the device, not derived from anything here,
// so they stay exactly as they are and only their sums matter. A chunk costs
// COST_CHUNK, each token COST_TOKEN more, and each column byte a token stands
// for COST_RUN_BYTE in a run or COST_LITERAL_BYTE in a literal. What is left
// of BUDGET, counted in whole steps of SLACK_UNIT and clamped to 0 to
// MAX_SLACK, is the slack byte.
constexpr int COST_CHUNK = 394;
constexpr int COST_TOKEN = 82;
constexpr int COST_RUN_BYTE = 25;
constexpr int COST_LITERAL_BYTE = 21;
constexpr int BUDGET = 6285;
constexpr int SLACK_UNIT = 86;

// A run may start at x when the three column bytes from x on are equal.
bool canPack(const unsigned char *cols, std::size_t width, std::size_t x)
{
    if (x + MIN_RUN > width)
        return false;
    for (std::size_t i = 1; i < MIN_RUN; i++) {
        if (cols[x + i] != cols[x])
            return false;
    }
    return true;
}

unsigned char slackByte(int cost)
{
    int s = (BUDGET - cost) / SLACK_UNIT;
    return static_cast<unsigned char>(s < 0 ? 0 : s > MAX_SLACK ? MAX_SLACK : s);
}

// Each gray's bit in each plane, so that a band's column bytes are read
// from its rows without a branch on the pixels.
using PlaneBits = std::array<std::array<unsigned char, 256>, 2>;
constexpr PlaneBits planeBits()
{
    PlaneBits bits{};
    for (std::size_t plane = 0; plane < 2; plane++) {
        for (int g = 0; g < 256; g++)
            bits[plane][static_cast<std::size_t>(g)] = planeBit(g, static_cast<int>(plane)) ? 1 : 0;
    }
    return bits;
}
constexpr PlaneBits PLANE_BITS = planeBits();

// The column bytes of the band of img whose top row is y, as columnByte
// gives them: a gray picture's from its rows, the bottom row standing in
// for those below the picture, any other through the pixel functions.
void bandColumns(IMG img, int y, int plane, unsigned char *cols)
{
    auto w = static_cast<std::size_t>(img.width);
    if (img.bpp != 8 || img.image == nullptr || img.height <= 0) {
        for (std::size_t x = 0; x < w; x++)
            cols[x] = static_cast<unsigned char>(columnByte(img, static_cast<int>(x), y, plane));
        return;
    }
    std::array<const unsigned char *, 8> rows{};
    for (int k = 0; k < 8; k++) {
        int r = y + k < 0 ? 0 : y + k >= img.height ? img.height - 1 : y + k;
        rows[static_cast<std::size_t>(k)] =
            img.image + static_cast<std::size_t>(r) * static_cast<std::size_t>(img.size_width);
    }
    const auto &bit = PLANE_BITS[plane == 0 ? 0 : 1];
    for (std::size_t x = 0; x < w; x++) {
        unsigned byte = 0;
        for (std::size_t k = 0; k < 8; k++)
            byte |= static_cast<unsigned>(bit[rows[k][x]]) << k;
        cols[x] = static_cast<unsigned char>(byte);
    }
}

}  // namespace

int packColumns(unsigned char *out, const unsigned char *cols, int width)
{
    if (width <= 0) {
        out[0] = MAX_SLACK;
        return 1;
    }
    auto w = static_cast<std::size_t>(width);
    std::size_t n = 1;
    int cost = COST_CHUNK;
    for (std::size_t x = 0; x < w;) {
        unsigned char m = cols[x];
        if (canPack(cols, w, x)) {
            std::size_t run = 1;
            while (run < MAX_RUN && x + run < w && cols[x + run] == m)
                run++;
            out[n++] = static_cast<unsigned char>(run);
            out[n++] = m;
            cost += COST_TOKEN + COST_RUN_BYTE * static_cast<int>(run);
            x += run;
        } else {
            std::size_t header = n++;
            int j = 0;
            do {
                out[n++] = cols[x++];
                j++;
            } while (j < MAX_LITERAL && x < w && !canPack(cols, w, x));
            out[header] = static_cast<unsigned char>((j + LITERAL_BASE) & 0xFF);
            cost += COST_TOKEN + COST_LITERAL_BYTE * j;
        }
    }
    out[0] = slackByte(cost);
    return static_cast<int>(n);
}

int packLine(unsigned char *out, IMG img, int y, int plane)
{
    if (img.width <= 0)
        return packColumns(out, nullptr, 0);
    // Each column byte is computed once; the tokens only look them up.
    std::vector<unsigned char> cols(static_cast<std::size_t>(img.width));
    bandColumns(img, y, plane, cols.data());
    return packColumns(out, cols.data(), img.width);
}

// ---- reading chunks back ----

ChunkRead decodeChunk(const unsigned char *chunk, std::size_t room, int width, unsigned char *columns)
{
    if (room < 1)
        return ChunkRead{ChunkFault::CUT_SHORT, 0, 0};
    if (chunk[0] > MAX_SLACK)
        return ChunkRead{ChunkFault::BAD_SLACK, 0, 0};
    std::size_t at = 1;
    int x = 0;
    while (x < width) {
        if (at >= room)
            return ChunkRead{ChunkFault::CUT_SHORT, at, 0};
        int header = chunk[at];
        if (header >= static_cast<int>(MIN_RUN) && header <= static_cast<int>(MAX_RUN)) {
            if (header > width - x)
                return ChunkRead{ChunkFault::TOO_WIDE, at, 0};
            if (room - at < 2)
                return ChunkRead{ChunkFault::CUT_SHORT, at, 0};
            for (int i = 0; i < header; i++)
                columns[x++] = chunk[at + 1];
            at += 2;
            continue;
        }
        int length = (header - LITERAL_BASE + 256) % 256;
        if (length < 1 || length > MAX_LITERAL)
            return ChunkRead{ChunkFault::BAD_TOKEN, at, 0};
        if (length > width - x)
            return ChunkRead{ChunkFault::TOO_WIDE, at, 0};
        if (room - at - 1 < static_cast<std::size_t>(length))
            return ChunkRead{ChunkFault::CUT_SHORT, at, 0};
        for (int i = 0; i < length; i++)
            columns[x++] = chunk[at + 1 + static_cast<std::size_t>(i)];
        at += 1 + static_cast<std::size_t>(length);
    }
    return ChunkRead{ChunkFault::NONE, 0, at};
}
