// The test programs' helpers for whole files and scratch folders, on every
// system.
#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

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

namespace {

struct ScratchFolders {
    long long owner = thisProcessId();
    std::vector<std::string> paths;
    ~ScratchFolders()
    {
        if (thisProcessId() != owner)
            return;
        std::error_code ignored;
        for (const std::string &path : paths)
            std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
    }
};

}  // namespace

void removeAtExit(const std::string &path)
{
    static ScratchFolders folders;
    folders.paths.push_back(path);
}
