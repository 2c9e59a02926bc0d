// Pixel access: reading and writing one pixel of an image of any depth as a
// colour, a gray level or a mono bit, and clearing a whole image. The work is
// done by the inline functions of pixels.h, shared with the library's loops.
#include <cstring>

#include "imglib.h"
#include "pixels.h"

pix pointc(IMG img, int x, int y) { return imgint::colourAt(img, x, y); }

int pointg(IMG img, int x, int y) { return imgint::grayAt(img, x, y); }

int pointm(IMG img, int x, int y) { return imgint::monoAt(img, x, y); }

void psetc(IMG img, int x, int y, pix c) { imgint::setColour(img, x, y, c); }

void psetg(IMG img, int x, int y, int g) { imgint::setGray(img, x, y, g); }

void psetm(IMG img, int x, int y, int m) { imgint::setMono(img, x, y, m); }

void imgClear(IMG img, pix c)
{
    if (img.image == nullptr) {
        return;
    }
    if (c == 0) {
        if (img.size > 0) {
            std::memset(img.image, 0, static_cast<size_t>(img.size));
        }
        return;
    }
    for (int y = 0; y < img.height; y++) {
        for (int x = 0; x < img.width; x++) {
            imgint::setColour(img, x, y, c);
        }
    }
}
