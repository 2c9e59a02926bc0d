// The room check of the layout: whether n more bytes fit the memory image
// at a position, and, once an image does not fit the device, what it takes:
// the bytes it needs, how far over, its largest items and what dithering
// costs it, with the places of the values that named them.
#include <algorithm>
#include <vector>

#include "common/format.h"
#include "driver/buildstate.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"

namespace {

bool fits(std::size_t pos, std::size_t n, std::size_t size) { return pos <= size && n <= size - pos; }

// Notes the first item or section past the capacity; false when the span
// cannot hold the bytes either.
bool noteRoom(Build &b, std::size_t pos, std::size_t n, const char *section, Entry entry, std::size_t index)
{
    if (fits(pos, n, BIN_SIZE))
        return true;
    LayoutLimits &limits = b.limits;
    if (!limits.overflowed) {
        limits.overflowed = true;
        limits.chunksFirst = limits.chunksFull;
        limits.section = section;
        limits.entry = entry;
        limits.index = index;
    }
    if (fits(pos, n, LAYOUT_SPAN))
        return true;
    limits.spanExhausted = true;
    return false;
}

// How many largest items the overflow names.
constexpr std::size_t LARGEST_SHOWN = 5;

// An item of the image and its bytes, for the list of the largest.
struct ItemSize {
    Entry entry;
    std::size_t index;
    std::size_t bytes;
};

std::size_t span(std::size_t from, std::size_t to) { return to - from; }

// The items laid out, largest first; of equal ones the earlier in the index.
std::vector<ItemSize> largestItems(const Build &b)
{
    const Script &s = b.script;
    std::vector<ItemSize> items;
    for (std::size_t i = 0; i < s.textTable.count; i++)
        items.push_back(ItemSize{Entry::Text, i, span(b.textPos[i], b.textPos[i + 1])});
    for (std::size_t j = 0; j < s.faceTable.count; j++)
        items.push_back(ItemSize{Entry::Face, j, span(b.facePos[j], b.facePos[j + 1])});
    for (std::size_t k = 0; k < s.graphicTable.count; k++)
        items.push_back(ItemSize{Entry::Graphic, k, span(b.graphicStart[k], b.graphicStart[k + 1])});
    std::stable_sort(items.begin(), items.end(),
                     [](const ItemSize &x, const ItemSize &y) { return x.bytes > y.bytes; });
    if (items.size() > LARGEST_SHOWN)
        items.resize(LARGEST_SHOWN);
    return items;
}

const char *kindName(Entry entry)
{
    switch (entry) {
    case Entry::Text: return ITEM_TEXT;
    case Entry::Face: return ITEM_FACE;
    case Entry::Graphic: break;
    }
    return ITEM_GRAPHIC;
}

void noteLargest(const Build &b)
{
    const Script &s = b.script;
    std::size_t rank = 1;
    for (const ItemSize &item : largestItems(b)) {
        std::string name = "'" + entryName(s, item.entry, item.index) + "'";
        std::string what = formatMessage(NOTE_LARGE_ITEM, rank++, kindName(item.entry), name.c_str(), item.bytes);
        if (item.entry == Entry::Graphic)
            what += formatMessage(NOTE_SHARING_SAVED, b.sharedBytes[item.index]);
        std::size_t value = entryValue(s, item.entry, item.index);
        if (value < s.values.size())
            diagnoseValue(s, value, Severity::Note, what);
        else
            diagnoseScript(s.path, Severity::Note, what);
    }
}

void explainOverflow(const Build &b, std::size_t withoutDither)
{
    const Script &s = b.script;
    const LayoutLimits &limits = b.limits;
    std::string needs = limits.spanExhausted
                            ? formatMessage(CAUSE_NEEDS_MORE, LAYOUT_SPAN, BIN_SIZE)
                            : formatMessage(CAUSE_NEEDS, b.imageLength, b.imageLength - BIN_SIZE, BIN_SIZE);
    if (limits.section)
        diagnoseScript(s.path, Severity::Error, formatMessage(CAUSE_SECTION_NEEDS, limits.section, needs.c_str()));
    else
        explainEntry(s, limits.entry, limits.index, formatMessage(CAUSE_ITEM_NEEDS, needs.c_str()));
    // Past the span the items after the one that stopped it have no place:
    // the figures are the lower bound alone.
    if (limits.spanExhausted)
        return;
    noteLargest(b);
    if (withoutDither > 0 && withoutDither < b.imageLength)
        diagnoseScript(s.path, Severity::Note,
                       formatMessage(NOTE_DITHER_COSTS, b.imageLength - withoutDither,
                                     b.imageLength - withoutDither == 1 ? "" : "s", withoutDither));
}

}  // namespace

bool haveRoom(Build &b, std::size_t pos, std::size_t n, Entry entry, std::size_t index)
{
    return noteRoom(b, pos, n, nullptr, entry, index);
}

bool haveRoom(Build &b, std::size_t pos, std::size_t n, const char *section)
{
    return noteRoom(b, pos, n, section, Entry::Text, 0);
}

void noteChunksFull(Build &b, std::size_t k)
{
    if (b.limits.chunksFull)
        return;
    b.limits.chunksFull = true;
    b.limits.chunkGraphic = k;
}

void explainLimits(const Build &b, std::size_t withoutDither)
{
    const Script &s = b.script;
    const LayoutLimits &limits = b.limits;
    if (limits.chunksFull)
        explainEntry(s, Entry::Graphic, limits.chunkGraphic,
                     formatMessage(CAUSE_TOO_MANY_CHUNKS, MAX_CHUNKS + 1, MAX_CHUNKS));
    if (limits.overflowed)
        explainOverflow(b, withoutDither);
    if (limits.chunksFull && (limits.chunksFirst || !limits.overflowed))
        printNaming(MSG_TOO_MANY_CHUNKS, s.graphicTable.names[limits.chunkGraphic]);
    else if (limits.section)
        print(MSG_IMAGE_TOO_LARGE, limits.section);
    else if (limits.overflowed)
        printNaming(MSG_IMAGE_TOO_LARGE, entryName(s, limits.entry, limits.index));
}
