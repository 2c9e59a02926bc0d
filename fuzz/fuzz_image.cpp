// Fuzz target: any bytes as an image file (PNM, BMP or PNG; seeds in
// fuzz/corpus/image/ and examples/), loaded, converted to gray and
// scaled the way the builder loads its graphics.
#include <cstddef>
#include <cstdint>
#include <string>

#include "encode/layout.h"
#include "fuzz/fuzz_input.h"
#include "imglib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string path = writeFuzzInput("image", data, size);
    if (path.empty())
        return 0;
    imgParam.exit_on_error = 0;
    ImgOwner loaded;
    if (imgLoadConv(&loaded.img, path.c_str(), IMG_GRAY, GRAPHIC_WIDTH, 0))
        (void)pointg(loaded.img, loaded.img.width - 1, loaded.img.height - 1);
    return 0;
}
