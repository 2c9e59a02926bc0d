// Fuzz target: any bytes as an Intel HEX file, read with and without
// checksums into a buffer the size of the device's memory image.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hex/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static const std::string path = "/tmp/gamepack-fuzz-hex-" + std::to_string(getpid());
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    static std::array<unsigned char, 32768> memory;
    unsigned lowest = 0;
    (void)readHexAbs(path.c_str(), memory.data(), &lowest, static_cast<unsigned>(memory.size()), 1);
    (void)readHexAbs(path.c_str(), memory.data(), &lowest, static_cast<unsigned>(memory.size()), 0);
    return 0;
}
