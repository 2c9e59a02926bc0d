// --check: every text and picture of a read script looked at as the layout
// would look at it, then the image laid out, every failure reported,
// nothing written.

#include "driver/buildstate.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/picturecause.h"
#include "driver/pictures.h"
#include "imglib.h"

namespace {

// The texts in table order, through one code table as the build's: the
// first text that overflows the font is told, and every text too long.
bool checkTexts(const Script &s)
{
    bool clean = true, fontFull = false;
    CodeTable codeTable{};
    std::vector<unsigned char> glyphs;
    for (std::size_t i = 0; i < s.textTable.count; i++) {
        const std::string &text = s.textTable.names[i];
        glyphs.assign(text.size() + 1, 0);
        int n = encodeText(glyphs.data(), codeTable, text.c_str());
        if (n < 0 && !fontFull) {
            explainTooManyCharacters(s, i, codeTable);
            printNaming(MSG_TOO_MANY_CHARACTERS, s.textWritten[i]);
            fontFull = true;
            clean = false;
        } else if (n > MAX_TEXT_GLYPHS) {
            explainTooLong(s, i, n, MAX_TEXT_GLYPHS);
            printNaming(MSG_TOO_LONG, s.textWritten[i]);
            clean = false;
        }
    }
    return clean;
}

// Loads the picture as the layout would, at the size it would; false after
// the refusal. Whether it fits the image is the layout's to tell.
bool checkPicture(const Build &b, Entry entry, std::size_t index)
{
    const Script &s = b.script;
    std::string path = picturePath(b.scriptDir, entryName(s, entry, index), s.source.utf8);
    ImgOwner picture;
    int width = 0;
    PictureLoad load =
        entry == Entry::Face ? loadFace(path, LAYOUT_SPAN, picture) : loadGraphic(path, picture, &width);
    // A face too large for all the layout measures is the image's size to tell.
    if (load == PictureLoad::NoRoom)
        return true;
    if (load == PictureLoad::Loaded) {
        if (entry == Entry::Graphic)
            warnUnevenScale(s, index, width, picture.img);
        return true;
    }
    refusePicture(s, entry, index, path, load, LAYOUT_SPAN);
    return false;
}

}  // namespace

bool checkContent(Build &b)
{
    const Script &s = b.script;
    bool clean = checkTexts(s);
    for (std::size_t j = 0; j < s.faceTable.count; j++)
        clean = checkPicture(b, Entry::Face, j) && clean;
    for (std::size_t k = 0; k < s.graphicTable.count; k++)
        clean = checkPicture(b, Entry::Graphic, k) && clean;
    // With every value and picture sound, the image is laid out as the build
    // lays it out, so that an image too large or with too many chunks is
    // told with the build's figures; a warning that -Werror makes an error
    // leaves them sound.
    if (clean && errorCount() == promotedWarnings()) {
        b.picturesWarned = true;
        clean = layoutImage(b);
    }
    return clean;
}
