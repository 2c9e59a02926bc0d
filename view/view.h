// gameview's reading of a built memory image: the checking walk that proves
// it well formed and keeps what it found, the listing, the pictures and the
// web page made from that.
#ifndef GAMEPACK_VIEW_VIEW_H
#define GAMEPACK_VIEW_VIEW_H

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "encode/graph.h"
#include "encode/layout.h"
#include "encode/pattern.h"
#include "encode/planes.h"
#include "encode/text.h"
#include "view/folder.h"

// The device address of a position in the image.
inline unsigned addressOf(int pos) { return deviceAddress(static_cast<std::size_t>(pos)); }

struct ViewText {
    int pos;     // of the length byte
    int glyphs;  // how many
};

struct ViewFace {
    int pos;
    int size;
    LevelPicture picture;
};

struct ViewGraphic {
    int pos;        // of its record
    int start;      // of the first byte it added: its first new chunk, or its record
    int newChunks;  // chunks it stored; its other chunk pointers share chunks stored before
    GraphicRecord record;
    LevelPicture picture;
};

// Everything the checking walk found in one image. Positions are offsets
// into bin; item numbers index itemPos.
struct ImageView {
    std::vector<unsigned char> bin;  // the image, length bytes
    int length = 0;
    int fontPos = 0;
    int gameInitPos = 0;
    int gamePos = 0;
    int items = 0;  // index entries
    int texts = 0, faces = 0, graphics = 0;
    std::array<int, MAX_ITEMS> itemPos{};
    std::array<ViewText, MAX_TEXTS> text{};
    int glyphCount = 0;
    std::array<Glyph, CODE_TABLE_SIZE> glyph{};
    std::array<uint16_t, CODE_TABLE_SIZE> glyphJis{};  // 0 where no built-in character has the glyph
    std::array<ViewFace, MAX_FACES> face{};
    std::array<ViewGraphic, MAX_GRAPHICS> graphic{};
    int chunks = 0;   // distinct chunks of the image
    int records = 0;  // game records, the final one included
};

// Reads the Intel HEX file at path into view.bin (checksums verified); the
// image must start at the load address. The one place where gameview reads
// a file. Returns false with the message in message.
[[nodiscard]] bool readImageFile(const char *path, ImageView &view, std::string &message);

// Walks the image in view.bin, checking every pointer, count and length
// before it is used, and fills in the rest of view. Returns false with the
// one message that names the device address and what is wrong there.
[[nodiscard]] bool checkImage(ImageView &view, std::string &message);

// The name of an item kind: "text", "face" or "graphic".
const char *kindName(ItemKind kind);

// The counts of the items of each kind that the walk found.
ItemCounts itemCounts(const ImageView &view);

// The glyph numbers of text i, and the text as UTF-8 characters.
const unsigned char *textGlyphs(const ImageView &view, int i);
std::string textUtf8(const ImageView &view, int i);

// A game record's bytes (the final record is record view.records - 1).
const unsigned char *gameRecord(const ImageView &view, int r);

// Writes the listing of a checked image.
void printListing(std::FILE *out, const ImageView &view);

// The file name of an item's picture: the kind's name and the item's number
// within its kind in two digits or more, as in "face_03.png".
std::string pictureFile(ItemKind kind, int n);

// A file of a view written by its own means, staged after the pictures and
// written while they are drawn: write fills the temporary file at the path
// it is given, on whichever thread is free, and is taken up right after the
// sheet, so that work of its own (making what it writes) is done early.
struct LastFile {
    std::string name;
    unsigned newMode;
    std::function<bool(const std::string &temp)> write;
};

// Writes text_NN.png, face_NN.png, graphic_NN.png and sheet.png, and then
// last where given, into the folder's staged files, each pixel scale by
// scale. Returns false with the path that could not be written in failed.
[[nodiscard]] bool writePictures(const ImageView &view, ViewFolder &folder, int scale, const LastFile *last,
                                 std::string &failed);

// The web page of a checked image, showing the pictures writePictures makes
// at that scale. It reads the image alone, so it may be made while the
// pictures are drawn.
std::string pageHtml(const ImageView &view, const std::string &title, int scale);

// Writes the page made by pageHtml into the file at path, which is
// index.html's temporary file among the folder's staged files.
[[nodiscard]] bool writePage(const std::string &path, const std::string &html);

#endif
