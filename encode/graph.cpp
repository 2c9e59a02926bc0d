// The graphic line packer: greedy runs and literals from the left, and a
// slack byte from a fixed cost model of the chunk that the device relies on.
#include "encode/graph.h"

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
bool canPack(const std::vector<int> &cols, std::size_t x)
{
    if (x + MIN_RUN > cols.size())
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

}  // namespace

int packLine(unsigned char *out, IMG img, int y, int plane)
{
    if (img.width <= 0) {
        out[0] = MAX_SLACK;
        return 1;
    }
    auto w = static_cast<std::size_t>(img.width);
    // Each column byte is computed once; the tokens only look them up.
    std::vector<int> cols(w);
    for (std::size_t x = 0; x < w; x++)
        cols[x] = columnByte(img, static_cast<int>(x), y, plane);

    std::size_t n = 1;
    int cost = COST_CHUNK;
    for (std::size_t x = 0; x < w;) {
        int m = cols[x];
        if (canPack(cols, x)) {
            std::size_t run = 1;
            while (run < MAX_RUN && x + run < w && cols[x + run] == m)
                run++;
            out[n++] = static_cast<unsigned char>(run);
            out[n++] = static_cast<unsigned char>(m);
            cost += COST_TOKEN + COST_RUN_BYTE * static_cast<int>(run);
            x += run;
        } else {
            std::size_t header = n++;
            int j = 0;
            do {
                out[n++] = static_cast<unsigned char>(cols[x++]);
                j++;
            } while (j < MAX_LITERAL && x < w && !canPack(cols, x));
            out[header] = static_cast<unsigned char>((j + LITERAL_BASE) & 0xFF);
            cost += COST_TOKEN + COST_LITERAL_BYTE * j;
        }
    }
    out[0] = slackByte(cost);
    return static_cast<int>(n);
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
