// Fuzz target: any bytes as an image file (PNM, BMP or PNG; seeds in
// fuzz/corpus/image/ and examples/), loaded, converted to gray and
// scaled the way the builder loads its graphics.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "imglib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static const std::string path = "/tmp/gamepack-fuzz-image-" + std::to_string(getpid());
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    imgParam.exit_on_error = 0;
    IMG img = imgNull;
    if (imgLoadConv(&img, path.c_str(), IMG_GRAY, 144, 0))
        (void)pointg(img, img.width - 1, img.height - 1);
    imgFree(&img);
    return 0;
}
