// The figures of a checked image that the listing, the page and the JSON
// listing all show: how the 32768 bytes divide into sections and free room,
// what each item costs, and which of a graphic's chunks it stored itself.
#ifndef GAMEPACK_VIEW_FIGURES_H
#define GAMEPACK_VIEW_FIGURES_H

#include <array>
#include <string>
#include <vector>

#include "view/view.h"

// The parts of the image's room, front to back; FREE is what no section uses.
enum class SectionId { HEADER, INDEX, TEXT, FONT, FACE, GRAPHIC, GAME_INIT, GAME, FREE };
constexpr int SECTION_COUNT = 9;

struct Section {
    SectionId id;
    const char *name;  // "header", "index", "TEXT", ... "free"
    int pos;           // of its first byte; FREE starts behind the image
    int bytes;
};

// Every part of the room of a checked image; their bytes add up to BIN_SIZE.
std::array<Section, SECTION_COUNT> imageSections(const ImageView &view);

// Tenths of a percent of the image's capacity, rounded to the nearest.
int permilleOfCapacity(int bytes);

// That share as text with one decimal: "4.6".
std::string shareText(int bytes);

// What an item costs, as the builder's report counts it: a text its record,
// a face its pattern, a graphic what it added (its new chunks and its record).
int itemBytes(const ImageView &view, int item);

// Whether band of plane of graphic k points to a chunk that the graphic
// stored itself, at this band for the first time; otherwise it shares a
// chunk stored before.
bool chunkIsNew(const ImageView &view, int k, int plane, int band);

// How many chunk pointers a graphic holds: one for each plane of each band.
int chunkPointers(const ViewGraphic &g);

// The planes (1 or 2) of each band of face j, top first.
std::vector<int> faceBandPlanes(const ImageView &view, int j);

#endif
