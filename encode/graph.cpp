// The graphic line packer: greedy runs and literals from the left, and a
// slack byte from a fixed cost model of the chunk that the device relies on.
#include "encode/graph.h"

#include <vector>

#include "encode/planes.h"

namespace {

constexpr int MIN_RUN = 3;
constexpr int MAX_RUN = 144;
constexpr int MAX_LITERAL = 113;
constexpr int LITERAL_BASE = 144;  // a literal's header is (length + 144) mod 256

constexpr int COST_CHUNK = 394;
constexpr int COST_TOKEN = 82;
constexpr int COST_RUN_BYTE = 25;
constexpr int COST_LITERAL_BYTE = 21;
constexpr int BUDGET = 6285;
constexpr int SLACK_UNIT = 86;
constexpr int MAX_SLACK = 32;

int getByte(IMG img, int x, int y, int plane) { return columnByte(img, x, y, plane); }

// A run may start at x when the three column bytes from x on are equal.
bool canPack(const std::vector<int> &cols, int x)
{
    if (x > static_cast<int>(cols.size()) - MIN_RUN)
        return false;
    for (int i = 1; i < MIN_RUN; i++) {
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
    int w = img.width;
    if (w <= 0) {
        out[0] = MAX_SLACK;
        return 1;
    }
    // Each column byte is computed once; the tokens only look them up.
    std::vector<int> cols(static_cast<std::size_t>(w));
    for (int x = 0; x < w; x++)
        cols[x] = getByte(img, x, y, plane);

    int n = 1;
    int cost = COST_CHUNK;
    for (int x = 0; x < w;) {
        int m = cols[x];
        if (canPack(cols, x)) {
            int run = 1;
            while (run < MAX_RUN && x + run < w && cols[x + run] == m)
                run++;
            out[n++] = static_cast<unsigned char>(run);
            out[n++] = static_cast<unsigned char>(m);
            cost += COST_TOKEN + COST_RUN_BYTE * run;
            x += run;
        } else {
            int header = n++;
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
    return n;
}
