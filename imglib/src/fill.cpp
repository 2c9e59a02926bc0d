// Colour-driven operations: counting the distinct colours of an image,
// masking the pixels of listed colours, and flood fill.
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "imglib.h"

namespace {

// What pointc reads back after psetc stored c in an image of img's depth:
// the colour a fill with c really leaves behind. Worked out on a one-pixel
// image of that depth, so it follows the pixel functions exactly; img's depth
// must be one imgIsWrong accepts.
pix storedColour(const IMG &img, pix c)
{
    unsigned char buffer[8] = {};  // a pixel of up to 32 bits and the spare bytes
    IMG one = imgNull;
    one.type = img.type;
    one.bpp = img.bpp;
    one.width = 1;
    one.height = 1;
    one.size_width = (img.bpp + 7) / 8;
    one.size = one.size_width + 1;
    one.image = buffer;
    psetc(one, 0, 0, c);
    return pointc(one, 0, 0);
}

struct Seed {
    int x;
    int y;
};

}  // namespace

int imgColors(IMG img, pix colors[], int counts[], int n)
{
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; i++)
        counts[i] = 0;
    if (!img.image || imgIsWrong(img))
        return 0;

    const auto slots = static_cast<uint32_t>(n);
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            pix c = pointc(img, x, y);
            uint32_t slot = (3u * c) % slots;
            // Slots only fill up while counting, so a colour already present
            // always lies before the first free slot of its probe sequence.
            bool placed = false;
            for (uint32_t probe = 0; probe < slots; probe++) {
                if (counts[slot] == 0) {
                    colors[slot] = c;
                    counts[slot] = 1;
                    placed = true;
                    break;
                }
                if (colors[slot] == c) {
                    if (counts[slot] < INT_MAX)
                        counts[slot]++;
                    placed = true;
                    break;
                }
                slot = slot + 1 == slots ? 0 : slot + 1;
            }
            if (!placed)
                return 0;  // more colours than slots
        }
    }

    // Compact: each hole takes the last occupied slot behind it.
    int found = 0;
    int last = n - 1;
    for (int i = 0; i < n; i++) {
        if (counts[i] != 0) {
            found++;
            continue;
        }
        while (last > i && counts[last] == 0)
            last--;
        if (last <= i)
            continue;
        colors[i] = colors[last];
        counts[i] = counts[last];
        counts[last] = 0;
        found++;
    }
    return found;
}

void imgMaskColor(IMG *dst, IMG src, const pix colors[], int n)
{
    if (!imgRAlloc(dst, &src, src.type, src.width, src.height))
        return;
    for (int y = 0; y < src.height; y++) {
        for (int x = 0; x < src.width; x++) {
            pix c = pointc(src, x, y);
            for (int i = 0; i < n; i++) {
                if (colors[i] == c) {
                    psetm(*dst, x, y, 1);
                    break;
                }
            }
        }
    }
}

// A scan-line fill whose pending runs wait in a list on the heap, not on
// the call stack: a serpentine region of thousands of short runs would
// otherwise nest as deeply as it has runs.
void imgPaint(IMG img, int x, int y, pix from, pix to)
{
    if (!img.image || imgIsWrong(img) || imgIsOutside(img, x, y) || pointc(img, x, y) != from)
        return;
    // Every pixel painted must stop reading as from, or the fill never ends.
    if (storedColour(img, to) == from)
        return;

    try {
        std::vector<Seed> pending;
        pending.push_back({x, y});
        while (!pending.empty()) {
            Seed s = pending.back();
            pending.pop_back();
            if (pointc(img, s.x, s.y) != from)
                continue;  // an earlier run has repainted it
            int xr = s.x;
            while (xr < img.width && pointc(img, xr, s.y) == from) {
                psetc(img, xr, s.y, to);
                xr++;
            }
            int xl = s.x;
            while (xl > 0 && pointc(img, xl - 1, s.y) == from) {
                xl--;
                psetc(img, xl, s.y, to);
            }
            // One seed per run of from in the rows above and below.
            for (int ny : {s.y - 1, s.y + 1}) {
                if (ny < 0 || ny >= img.height)
                    continue;
                bool inRun = false;
                for (int cx = xl; cx < xr; cx++) {
                    bool match = pointc(img, cx, ny) == from;
                    if (match && !inRun)
                        pending.push_back({cx, ny});
                    inRun = match;
                }
            }
        }
    } catch (const std::bad_alloc &) {
        imgSetError(IMG_NO_MEMORY);
    }
}
