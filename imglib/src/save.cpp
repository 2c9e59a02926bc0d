// Saving by save type or file suffix, through the one table of writers, and
// the listing of an image record.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "imglib.h"

namespace {

// The suffixes a writer's files carry, at most SUFFIX_COUNT of them.
constexpr size_t SUFFIX_COUNT = 3;

// One save type: its writer and the file suffixes that choose it.
struct Writer {
    int type;
    int (*save)(IMG img, const char *path);
    std::array<const char *, SUFFIX_COUNT> suffixes;
};

constexpr size_t WRITER_COUNT = 4;
constexpr std::array<Writer, WRITER_COUNT> WRITERS = {{
    {IMG_SAVE_PNM_RAW, ppmbinSave, {".ppm", ".pgm", ".pbm"}},
    {IMG_SAVE_PNM_PLAIN, ppmtxtSave, {}},
    {IMG_SAVE_BMP, dibSave, {".bmp"}},
    {IMG_SAVE_PNG, pngSave, {".png"}},
}};

// Whether path ends in suffix (lower case), ignoring the path's case.
bool endsWith(const char *path, size_t length, const char *suffix)
{
    size_t n = std::strlen(suffix);
    if (length < n) {
        return false;
    }
    const char *tail = path + length - n;
    for (size_t i = 0; i < n; i++) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

int imgSave(IMG img, const char *path, int type)
{
    if (!img.image) {
        return 0;
    }
    for (const Writer &w : WRITERS) {
        if (w.type == type && w.save(img, path)) {
            return 1;
        }
    }
    imgSetError(IMG_CANNOT_SAVE);
    return 0;
}

int imgSaveSuf(IMG img, const char *path, int type)
{
    size_t length = path ? std::strlen(path) : 0;
    for (const Writer &w : WRITERS) {
        for (const char *suffix : w.suffixes) {
            if (suffix != nullptr && endsWith(path, length, suffix)) {
                return imgSave(img, path, w.type);
            }
        }
    }
    return imgSave(img, path, type);
}

void imgInfo(FILE *fp, IMG img)
{
    if (imgIsWrong(img))
        std::fprintf(fp, "Wrong image\n");
    bool known = img.type >= 0 && img.type <= IMG_COLOR;
    // "MG_GRAY", without the I, is the listing's text for a gray image that
    // readers of the listing match: intended, not a typing slip to correct.
    std::fprintf(fp, "      type = %s%s%s%s%s(%x)\n", img.type == 0 ? "null" : "",
                 img.type == IMG_COLOR ? "IMG_COLOR" : "", img.type == IMG_GRAY ? "MG_GRAY" : "",
                 img.type == IMG_MONO ? "IMG_MONO" : "", known ? "" : "unknown",
                 static_cast<unsigned>(img.type));
    std::fprintf(fp, "       bpp = %d\n", img.bpp);
    std::fprintf(fp, "     width = %d\n", img.width);
    std::fprintf(fp, "    height = %d\n", img.height);
    std::fprintf(fp, "      size = %d\n", img.size);
    std::fprintf(fp, "size_width = %d\n", img.size_width);
    std::fprintf(fp, "     image = %p\n", static_cast<void *>(img.image));
}
