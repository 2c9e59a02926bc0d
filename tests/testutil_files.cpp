// The test programs' helpers for whole files, on every system.
#include <array>
#include <fstream>

#include "testutil.h"

// Read in blocks rather than through istreambuf_iterator, whose inlined
// buffer access GCC 12 flags as a possible null dereference.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    std::array<char, 4096> block;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        bytes.append(block.data(), static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool fileExists(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
