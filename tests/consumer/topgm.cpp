// Converts any image the library reads into a raw PGM of the given width.
#include <cstdio>
#include <cstdlib>

#include "imglib.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: topgm IN OUT WIDTH\n");
        return 2;
    }
    IMG img = imgNull;
    if (!imgLoadConv(&img, argv[1], IMG_GRAY, std::atoi(argv[3]), 0))
        return 1;
    int saved = imgSave(img, argv[2], IMG_SAVE_PNM_RAW);
    imgFree(&img);
    return saved ? 0 : 1;
}
