// Fuzz target: any bytes as an Intel HEX file, read with and without
// checksums into a buffer the size of the device's memory image, and read
// by gameview's strict intake; an image it takes goes through the checking
// walk and, when accepted, the listing and the JSON listing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "encode/layout.h"
#include "fuzz/fuzz_input.h"
#include "hex/hex.h"
#include "imglib.h"
#include "view/json.h"
#include "view/view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string path = writeFuzzInput("hex", data, size);
    if (path.empty())
        return 0;
    static std::array<unsigned char, BIN_SIZE> memory;
    unsigned lowest = 0;
    (void)readHexAbs(path.c_str(), memory.data(), &lowest, static_cast<unsigned>(memory.size()), 1);
    (void)readHexAbs(path.c_str(), memory.data(), &lowest, static_cast<unsigned>(memory.size()), 0);

    imgParam.exit_on_error = 0;
    static std::FILE *sink = std::fopen("/dev/null", "w");
    ImageView view;
    std::string message;
    if (readImageFile(path.c_str(), view, message) && checkImage(view, message) && sink) {
        printListing(sink, view);
        std::fputs(imageJson(view, path).c_str(), sink);
    }
    return 0;
}
