// Saving by save type or file suffix, and the listing of an image record.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "imglib.h"

namespace {

constexpr size_t SUFFIX_LENGTH = 4;

struct Suffix {
    const char *text;
    int type;
};

constexpr Suffix SUFFIXES[] = {
    {".ppm", IMG_SAVE_PNM_RAW}, {".pgm", IMG_SAVE_PNM_RAW}, {".pbm", IMG_SAVE_PNM_RAW},
    {".bmp", IMG_SAVE_BMP},     {".png", IMG_SAVE_PNG},
};

bool endsWith(const char *path, size_t length, const char *suffix)
{
    const char *tail = path + length - SUFFIX_LENGTH;
    for (size_t i = 0; i < SUFFIX_LENGTH; i++) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i])
            return false;
    }
    return true;
}

}  // namespace

int imgSave(IMG img, const char *path, int type)
{
    if (!img.image)
        return 0;
    int result = 0;
    if (type == IMG_SAVE_PNM_RAW)
        result = ppmbinSave(img, path);
    else if (type == IMG_SAVE_PNM_PLAIN)
        result = ppmtxtSave(img, path);
    else if (type == IMG_SAVE_BMP)
        result = dibSave(img, path);
    else if (type == IMG_SAVE_PNG)
        result = pngSave(img, path);
    if (result == 0) {
        imgSetError(IMG_CANNOT_SAVE);
        return 0;
    }
    return result;
}

int imgSaveSuf(IMG img, const char *path, int type)
{
    size_t length = path ? std::strlen(path) : 0;
    if (length >= SUFFIX_LENGTH) {
        for (const Suffix &s : SUFFIXES) {
            if (endsWith(path, length, s.text)) {
                type = s.type;
                break;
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
    // "MG_GRAY", without the I, is the listing's text for a gray image as the
    // library has always printed it: intended, not a typing slip to correct.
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
