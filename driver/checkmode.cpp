// --check: every text and picture of a read script looked at as the layout
// would look at it, every failure reported, nothing written.
#include <cstdint>
#include <memory>

#include "driver/buildstate.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/picturecause.h"
#include "encode/pattern.h"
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
            print(MSG_TOO_MANY_CHARACTERS, s.textWritten[i].c_str());
            fontFull = true;
            clean = false;
        } else if (n > MAX_TEXT_GLYPHS) {
            explainTooLong(s, i, n, MAX_TEXT_GLYPHS);
            print(MSG_TOO_LONG, s.textWritten[i].c_str());
            clean = false;
        }
    }
    return clean;
}

// Loads the picture as the layout would, at the size it would; false after
// the refusal.
bool checkPicture(const Build &b, Entry entry, std::size_t index)
{
    const Script &s = b.script;
    const std::string &name = entry == Entry::Face ? s.faceTable.names[index] : s.graphicTable.names[index];
    std::string path = makePath(b.scriptDir, name);
    int type = 0, width = 0, height = 0;
    if (!imgLoadSize(path.c_str(), &type, &width, &height)) {
        refuseUnloadable(s, entry, index, path);
        return false;
    }
    int loadWidth = 0, loadHeight = 0;
    if (entry == Entry::Face) {
        if (width > MAX_FACE_WIDTH) {
            refuseFaceSize(s, index, width);
            return false;
        }
    } else {
        int64_t scaled = width > 0 ? static_cast<int64_t>(height) * GRAPHIC_WIDTH / width : 0;
        if (scaled < 1 || scaled > MAX_GRAPHIC_HEIGHT) {
            refuseGraphicSize(s, index, width, height);
            return false;
        }
        loadWidth = GRAPHIC_WIDTH;
        loadHeight = static_cast<int>(scaled);
    }
    // Damage may show only in the pixels.
    ImgOwner picture;
    if (!imgLoadConv(&picture.img, path.c_str(), IMG_GRAY, loadWidth, loadHeight)) {
        refuseUnloadable(s, entry, index, path);
        return false;
    }
    return true;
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
    return clean;
}
