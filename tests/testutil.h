// Helpers shared by the test programs: files, scratch folders and child runs.
#ifndef GAMEPACK_TESTS_TESTUTIL_H
#define GAMEPACK_TESTS_TESTUTIL_H

#include <cstdint>
#include <string>

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::string &path);
bool fileExists(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the test program ends.
std::string makeTempDir();

struct RunResult {
    int status;  // exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs a shell command line, capturing its standard output and error.
RunResult runCommand(const std::string &command);

// True when a program of that name is on PATH.
bool haveCommand(const std::string &name);

// Quotes a string for the shell.
std::string shellQuote(const std::string &s);

// Appends little-endian fields, as BMP headers store them.
inline void put16(std::string *s, uint32_t v)
{
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(std::string *s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// The 54 bytes of a BMP's headers that claim width x height: no palette, the
// pixels right behind them (rows past the end of a file read as 0).
inline std::string bmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                             uint32_t sizeImage = 0)
{
    std::string s = "BM";
    put32(&s, 0);
    put32(&s, 0);
    put32(&s, 54);
    put32(&s, 40);
    put32(&s, static_cast<uint32_t>(width));
    put32(&s, static_cast<uint32_t>(height));
    put16(&s, 1);
    put16(&s, bits);
    put32(&s, compression);
    put32(&s, sizeImage);
    s.append(16, '\0');
    return s;
}

#endif
