// Fuzz target: any bytes as an image file (PNM, BMP or PNG; seeds in
// fuzz/corpus/fuzz_image/ and examples/), sized from its header and then loaded
// (a graphic from the file opened for its size, as the builder loads it),
// converted to gray and scaled the way the builder loads its graphics and
// faces, with and without smoothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "encode/layout.h"
#include "fuzz/fuzz_input.h"
#include "imglib.h"

namespace {

// Faces are loaded whole as the builder loads them, only of sizes whose
// pattern could fit the memory image: at most 762 wide, and about as many
// pixels as 32 KiB of pattern holds.
constexpr int FACE_WIDTH = 762;
constexpr int64_t FACE_PIXELS = 1 << 18;
// Smoothing reads every row a header claims (the builder never smooths), so
// it is tried only on pictures of a size that runs quickly.
constexpr int64_t SMOOTH_PIXELS = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string path = writeFuzzInput("image", data, size);
    if (path.empty())
        return 0;
    imgParam.exit_on_error = 0;
    int type = 0, width = 0, height = 0;
    if (!imgLoadSize(path.c_str(), &type, &width, &height))
        return 0;
    int64_t scaled = width > 0 ? static_cast<int64_t>(height) * GRAPHIC_WIDTH / width : 0;
    int64_t pixels = static_cast<int64_t>(width) * height;
    for (int smooth = 0; smooth <= (pixels <= SMOOTH_PIXELS ? 1 : 0); smooth++) {
        imgParam.smooth = smooth;
        if (scaled >= 1 && scaled <= MAX_GRAPHIC_HEIGHT) {
            // As the builder loads a graphic: from the file opened for its size.
            ImgOwner graphic;
            ImgFileOwner file;
            int t = 0, w = 0, h = 0;
            file.file = imgOpen(path.c_str(), &t, &w, &h);
            if (file.file &&
                imgLoadConvFrom(&graphic.img, file.file, IMG_GRAY, GRAPHIC_WIDTH, static_cast<int>(scaled)))
                (void)pointg(graphic.img, graphic.img.width - 1, graphic.img.height - 1);
        }
        if (width <= FACE_WIDTH && pixels <= FACE_PIXELS) {
            ImgOwner face;
            if (imgLoadConv(&face.img, path.c_str(), IMG_GRAY, 0, 0))
                (void)pointg(face.img, face.img.width - 1, face.img.height - 1);
        }
    }
    imgParam.smooth = 0;
    return 0;
}
