// Fuzz target: any bytes as an Intel HEX file, read with and without
// checksums into a buffer the size of the device's memory image.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "encode/layout.h"
#include "fuzz/fuzz_input.h"
#include "hex/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    std::string path = writeFuzzInput("hex", data, size);
    if (path.empty())
        return 0;
    static std::array<unsigned char, BIN_SIZE> memory;
    unsigned lowest = 0;
    (void)readHexAbs(path.c_str(), memory.data(), &lowest, static_cast<unsigned>(memory.size()), 1);
    (void)readHexAbs(path.c_str(), memory.data(), &lowest, static_cast<unsigned>(memory.size()), 0);
    return 0;
}
