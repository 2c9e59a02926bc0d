// Fuzz target: any bytes as a memory image, through gameview's checking walk
// and, when the walk accepts them, its listing.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "imglib.h"
#include "view/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size > BIN_SIZE)
        return 0;
    imgParam.exit_on_error = 0;
    static std::FILE *sink = std::fopen("/dev/null", "w");
    ImageView view;
    view.bin.assign(data, data + size);
    view.length = static_cast<int>(size);
    std::string message;
    if (checkImage(view, message) && sink)
        printListing(sink, view);
    return 0;
}
