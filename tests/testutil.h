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

// Has the folder at path removed with everything in it when the test
// program ends, by the process that asked, not by a death test's child.
void removeAtExit(const std::string &path);

// This process's id (a death test's child has one of its own).
long long thisProcessId();

struct RunResult {
    int status;  // exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs a shell command line, capturing its standard output and error.
RunResult runCommand(const std::string &command);

// True when a program of that name is on PATH.
bool haveCommand(const std::string &name);

// Whether strace runs here and may trace a child (a container may forbid it).
bool canTrace();

// The start of a shell command that runs strace with the arguments that
// follow. LeakSanitizer cannot run under a tracer, so a sanitized program
// traced keeps its other checks only.
std::string straceCommand();

// Quotes a string for the shell.
std::string shellQuote(const std::string &s);

inline bool endsWith(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The last line of a text, without its line end.
inline std::string lastLine(const std::string &text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    std::size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

// Standard error without the lines that say where in the script and why
// ("game.txt:3:5: error: ...", "game.txt: note: ..."): the system's own
// messages and the report, as the log holds them.
inline std::string withoutPlaces(const std::string &err)
{
    std::string kept;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        std::string line = err.substr(at, end - at);
        bool place = line[0] != '\t' && (line.find(": error: ") != std::string::npos ||
                                         line.find(": warning: ") != std::string::npos ||
                                         line.find(": note: ") != std::string::npos);
        if (!place)
            kept += line;
        at = end;
    }
    return kept;
}

// A successful build's standard error: the report, byte for byte what the
// log holds, then one closing line on the memory the image takes. These
// split the two; the closing line is empty when there is none.
inline std::string reportPart(const std::string &err)
{
    std::size_t last = err.rfind('\n', err.size() < 2 ? 0 : err.size() - 2);
    if (last == std::string::npos || err.compare(last + 1, 10, "gamepack: ") != 0)
        return err;
    return err.substr(0, last + 1);
}

inline std::string closingLine(const std::string &err) { return err.substr(reportPart(err).size()); }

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
