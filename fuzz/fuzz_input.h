// The fuzz targets' scratch file: parsers that take a path read the input
// from a file of this process's own, rewritten for every input and removed
// when the process ends.
#ifndef GAMEPACK_FUZZ_FUZZ_INPUT_H
#define GAMEPACK_FUZZ_FUZZ_INPUT_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct FuzzInputFile {
    std::string path;
    explicit FuzzInputFile(const char *target)
        : path("/tmp/gamepack-fuzz-" + std::string(target) + "-" + std::to_string(getpid()))
    {
    }
    ~FuzzInputFile() { std::remove(path.c_str()); }
    FuzzInputFile(const FuzzInputFile &) = delete;
    FuzzInputFile &operator=(const FuzzInputFile &) = delete;
};

// Writes the input to the target's scratch file and gives its path; empty
// when the file cannot be written, and the input is then skipped.
inline std::string writeFuzzInput(const char *target, const uint8_t *data, std::size_t size)
{
    static const FuzzInputFile file(target);
    FILE *f = std::fopen(file.path.c_str(), "wb");
    if (!f)
        return std::string();
    bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written)
        return std::string();
    return file.path;
}

#endif
