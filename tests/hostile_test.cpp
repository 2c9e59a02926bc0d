// Hostile picture headers: files of a few bytes that claim pictures of
// gigabytes, sizes that wrap in 32 bits, files that are no regular files, and
// the image fuzz target's finds. Each is built by the gamepack program in a
// child process whose address space is limited to 256 MiB, so that a build
// that allocates what a header claims fails instead of passing: every case
// must give its own defined result, never a failed allocation turned into
// another message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "imglib.h"
#include "testutil.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// The address space of a child build. AddressSanitizer reserves terabytes of
// shadow memory up front, so under it the limit is left off and the results
// alone are checked.
constexpr rlim_t CHILD_ADDRESS_SPACE = rlim_t{256} << 20;

// A PNG file of 8-bit gray, every sample 0, that claims width x height:
// one fixed-Huffman deflate block of copies of 258 bytes, about 1/160 of the
// bytes it inflates to, finished and checksummed so that the file is valid.
uint32_t pngCrc(const std::string &bytes, size_t at)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = at; i < bytes.size(); i++) {
        c ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void putBig32(std::string *s, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        *s += static_cast<char>((v >> shift) & 0xFF);
}

std::string pngChunk(const std::string &type, const std::string &data)
{
    std::string c;
    putBig32(&c, static_cast<uint32_t>(data.size()));
    c += type + data;
    putBig32(&c, pngCrc(c, 4));
    return c;
}

// The zlib stream of n zero bytes.
std::string zeros(uint64_t n)
{
    std::string out("\x78\x01", 2);
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code, int count, bool huffman) {
        // Huffman codes go most significant bit first, everything else least.
        for (int i = 0; i < count; i++) {
            uint32_t bit = huffman ? (code >> (count - 1 - i)) & 1 : (code >> i) & 1;
            acc |= bit << bits;
            if (++bits == 8) {
                out += static_cast<char>(acc);
                acc = 0;
                bits = 0;
            }
        }
    };
    put(1, 1, false);  // the final block
    put(1, 2, false);  // fixed Huffman codes
    uint64_t left = n;
    if (left > 0) {
        put(0x30, 8, true);  // literal 0
        left--;
    }
    for (; left >= 258; left -= 258) {
        put(0xC5, 8, true);  // length 258
        put(0, 5, true);     // distance 1
    }
    for (; left > 0; left--)
        put(0x30, 8, true);
    put(0, 7, true);  // end of block
    if (bits > 0)
        out += static_cast<char>(acc);
    // Adler-32 of zeros: 1, and the count.
    putBig32(&out, static_cast<uint32_t>((n % 65521) << 16 | 1));
    return out;
}

std::string grayPng(uint32_t width, uint32_t height, bool interlaced)
{
    // Each row is its filter byte and its samples; an interlaced file holds
    // the seven passes' rows, of the pixels each pass takes.
    uint64_t rawBytes = 0;
    if (!interlaced) {
        rawBytes = uint64_t{height} * (uint64_t{width} + 1);
    } else {
        const uint32_t pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &p : pass) {
            uint64_t w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
            uint64_t h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
            if (w > 0)
                rawBytes += h * (w + 1);
        }
    }
    std::string ihdr;
    putBig32(&ihdr, width);
    putBig32(&ihdr, height);
    ihdr += std::string("\x08\x00\x00\x00", 4);
    ihdr += static_cast<char>(interlaced ? 1 : 0);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zeros(rawBytes)) +
           pngChunk("IEND", "");
}

struct Outcome {
    int status;
    std::string err;
};

// Builds game.txt in dir with the gamepack program in a child process under
// the address-space limit.
Outcome buildLimited(const std::string &dir)
{
    std::string errPath = dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = open("/dev/null", O_WRONLY);
        if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0)
            _exit(126);
        if (!SANITIZED) {
            rlimit limit = {CHILD_ADDRESS_SPACE, CHILD_ADDRESS_SPACE};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(126);
        }
        execl(GAMEPACK_EXE, GAMEPACK_EXE, "game.txt", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return {-2, ""};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errPath)};
}

// A build of one face and one graphic.
std::string script(const std::string &face, const std::string &graphic)
{
    return "0,0,0,,0,T\n" + scriptRecord(0, face, "T", graphic, 1) + face + ",T\n";
}

// Each case writes its picture (and anything else it needs) into the build's
// folder as pic; the picture is used as the graphic, or as the face.
struct Case {
    const char *name;
    std::function<void(const std::string &path)> make;
    bool asFace;
    std::string message;  // the one line the build ends with; empty for a build
};

void bytes(const std::string &path, const std::string &content) { writeFile(path, content); }

// A file of the given size whose bytes past content are a hole: a valid
// picture of hundreds of megabytes that costs no disk.
void sparse(const std::string &path, const std::string &content, off_t size)
{
    writeFile(path, content);
    ASSERT_EQ(0, truncate(path.c_str(), size));
}

std::string yuvHeader(uint32_t code, int32_t width, int32_t height, uint32_t sizeImage, size_t fill)
{
    std::string s = bmpHeader(width, height, 16, code, sizeImage);
    return s + std::string(fill, '\x80');
}

void runCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        std::string dir = makeTempDir();
        const std::string pic = "pic";
        c.make(dir + "/" + pic);
        writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
        writeFlatPgm(dir + "/graphic.pgm", 144, 8, WHITE);
        writeFile(dir + "/game.txt", c.asFace ? script(pic, "graphic.pgm") : script("face.pgm", pic));
        Outcome o = buildLimited(dir);
        if (c.message.empty()) {
            EXPECT_EQ(0, o.status) << c.name << ": " << o.err;
        } else {
            EXPECT_EQ(1, o.status) << c.name;
            EXPECT_EQ(c.message, withoutPlaces(o.err)) << c.name;
        }
        std::filesystem::remove_all(dir);
    }
}

TEST(Hostile, HeadersClaimingMoreThanTheFileHolds)
{
    const std::vector<Case> cases = {
        {"54-byte BMP of 16000 x 44000, graphic", [](auto p) { bytes(p, bmpHeader(16000, 44000, 24)); },
         false, "BAD SIZE (pic)\n"},
        {"54-byte BMP of 16000 x 44000, face", [](auto p) { bytes(p, bmpHeader(16000, 44000, 24)); }, true,
         "BAD SIZE (pic)\n"},
        {"54-byte BMP of 16000 x 2000, graphic", [](auto p) { bytes(p, bmpHeader(16000, 2000, 24)); }, false,
         ""},
        {"23-byte BMP of bit depth 0", [](auto p) { bytes(p, bmpHeader(40000, 40000, 0).substr(0, 23)); },
         false, "CANNOT OPEN (pic)\n"},
        {"23-byte BMP of bit depth 0, face",
         [](auto p) { bytes(p, bmpHeader(40000, 40000, 0).substr(0, 23)); }, true, "CANNOT OPEN (pic)\n"},
        {"P2 46340 46340 255, graphic", [](auto p) { bytes(p, "P2 46340 46340 255"); }, false, ""},
        {"P2 46340 46340 255, face", [](auto p) { bytes(p, "P2 46340 46340 255"); }, true,
         "BAD SIZE (pic)\n"},
        {"P5 46340 46340 255 with no raster", [](auto p) { bytes(p, "P5 46340 46340 255"); }, false,
         "CANNOT OPEN (pic)\n"},
        {"P2 1 100000 255, graphic", [](auto p) { bytes(p, "P2 1 100000 255"); }, false, "BAD SIZE (pic)\n"},
        {"P2 1 100000 255, face", [](auto p) { bytes(p, "P2 1 100000 255"); }, true,
         "IMAGE TOO LARGE (pic)\n"},
        {"P1 762 2000000, face", [](auto p) { bytes(p, "P1 762 2000000"); }, true, "IMAGE TOO LARGE (pic)\n"},
        {"P1 763 8, face", [](auto p) { bytes(p, "P1 763 8"); }, true, "BAD SIZE (pic)\n"},
        {"P1 762 8, face", [](auto p) { bytes(p, "P1 762 8"); }, true, ""},
        {"P3 2000000 1000000 255, graphic", [](auto p) { bytes(p, "P3 2000000 1000000 255"); }, false, ""},
        {"YUY2 of 20000 x 20000 in 70 bytes",
         [](auto p) { bytes(p, yuvHeader(0x32595559, 20000, 20000, ~0u, 16)); }, false, ""},
        {"Y41P of 30000 x 20000 in 197 bytes",
         [](auto p) { bytes(p, yuvHeader(0x50313459, 30000, 20000, ~0u, 143)); }, false, ""},
        {"I420 of 40000 x 30000 in 100 bytes",
         [](auto p) { bytes(p, yuvHeader(0x30323449, 40000, 30000, 1u << 31, 46)); }, false, ""},
        {"YVU9 of 20000 x 40000, graphic",
         [](auto p) { bytes(p, yuvHeader(0x39555659, 20000, 40000, 0, 0)); }, false, "BAD SIZE (pic)\n"},
        {"YUY2 of 20000 x 20000, face",
         [](auto p) { bytes(p, yuvHeader(0x32595559, 20000, 20000, ~0u, 16)); }, true, "BAD SIZE (pic)\n"},
        // A PNG is read row by row, but an interlaced one is decoded whole:
        // past the library's cap on that (64 MiB) it is refused, well below
        // what the child may allocate, while the same picture not interlaced
        // builds.
        {"gray PNG of 16000 x 16000, graphic", [](auto p) { bytes(p, grayPng(16000, 16000, false)); }, false,
         ""},
        {"interlaced gray PNG of 16000 x 16000, graphic",
         [](auto p) { bytes(p, grayPng(16000, 16000, true)); }, false, "CANNOT OPEN (pic)\n"},
        // 144 MB decoded: within the child's limit, past the cap.
        {"interlaced gray PNG of 12000 x 12000, graphic",
         [](auto p) { bytes(p, grayPng(12000, 12000, true)); }, false, "CANNOT OPEN (pic)\n"},
        {"interlaced gray PNG of 8000 x 8000, graphic", [](auto p) { bytes(p, grayPng(8000, 8000, true)); },
         false, ""},
        {"gray PNG of 16000 x 16000, face", [](auto p) { bytes(p, grayPng(16000, 16000, false)); }, true,
         "BAD SIZE (pic)\n"},
        {"interlaced gray PNG of 16000 x 16000, face", [](auto p) { bytes(p, grayPng(16000, 16000, true)); },
         true, "BAD SIZE (pic)\n"},
        {"interlaced gray PNG of 762 x 2000000, face", [](auto p) { bytes(p, grayPng(762, 2000000, true)); },
         true, "IMAGE TOO LARGE (pic)\n"},
        {"interlaced gray PNG of 762 x 40, face", [](auto p) { bytes(p, grayPng(762, 40, true)); }, true, ""},
    };
    runCases(cases);
}

// 29826162 x 144 is 2^32 + 32: in 32 bits the scaled height wraps to 32.
TEST(Hostile, SizesJudgedExactly)
{
    const std::vector<Case> cases = {
        {"BMP of 1 x 29826162", [](auto p) { bytes(p, bmpHeader(1, 29826162, 24)); }, false,
         "BAD SIZE (pic)\n"},
        {"PGM of 1 x 29826162", [](auto p) { bytes(p, "P2 1 29826162 255"); }, false, "BAD SIZE (pic)\n"},
        // 11000 x 8250 x 24 bits is 2^31 bits and more; the picture is valid.
        {"valid BMP of 11000 x 8250",
         [](auto p) { sparse(p, bmpHeader(11000, 8250, 24), 54 + off_t{33000} * 8250); }, false, ""},
        {"valid BMP of 16000 x 12000",
         [](auto p) { sparse(p, bmpHeader(16000, 12000, 24), 54 + off_t{48000} * 12000); }, false, ""},
        {"valid BMP of 16000 x 12000 as a face",
         [](auto p) { sparse(p, bmpHeader(16000, 12000, 24), 54 + off_t{48000} * 12000); }, true,
         "BAD SIZE (pic)\n"},
        // Scaled to 144 x 144: 20000000 x 144 wraps in 32 bits, so the height
        // must be derived exactly.
        {"BMP of 20000000 x 20000000 in 54 bytes",
         [](auto p) { bytes(p, bmpHeader(20000000, 20000000, 24)); }, false, ""},
    };
    runCases(cases);
}

// Anything but a regular file is refused at once: a FIFO with no writer
// would otherwise hold the build for ever, a device would be read without
// end.
TEST(Hostile, NoRegularFile)
{
    const std::vector<Case> cases = {
        {"FIFO", [](auto p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0644)); }, false, "CANNOT OPEN (pic)\n"},
        {"FIFO as a face", [](auto p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0644)); }, true,
         "CANNOT OPEN (pic)\n"},
        {"folder", [](auto p) { std::filesystem::create_directory(p); }, false, "CANNOT OPEN (pic)\n"},
        {"device", [](auto p) { std::filesystem::create_symlink("/dev/zero", p); }, false,
         "CANNOT OPEN (pic)\n"},
    };
    runCases(cases);
}

// 31 graphics of 19 bytes each that claim 46340 x 46340 pixels: all build,
// rows past the end of a file costing nothing.
TEST(Hostile, ManyTinyGraphicsClaimingHugePictures)
{
    std::string dir = makeTempDir();
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    std::string text = "0,0,0,g0.pgm,0,T\n";
    writeFile(dir + "/g0.pgm", "P2 46340 46340 255");
    for (int i = 1; i <= 30; i++) {
        std::string name = "g" + std::to_string(i) + ".pgm";
        writeFile(dir + "/" + name, "P2 46340 46340 255");
        text += scriptRecord(i == 30 ? 0 : i, "face.pgm", "T", name, i);
    }
    writeFile(dir + "/game.txt", text + "face.pgm,T\n");
    Outcome o = buildLimited(dir);
    EXPECT_EQ(0, o.status) << o.err;
    std::filesystem::remove_all(dir);
}

// The library alone, in a child under the same limit: loading a header that
// claims more than memory holds whole fails with IMG_NO_MEMORY, and one
// scaled down loads.
TEST(Hostile, LibraryUnderTheLimit)
{
    std::string dir = makeTempDir();
    struct LibCase {
        const char *name;
        std::string file;
        int width, height;  // for imgLoadConv to IMG_GRAY
        int result;
        int error;
    };
    const std::vector<LibCase> cases = {
        {"whole 16000 x 44000", bmpHeader(16000, 44000, 24), 0, 0, 0, IMG_NO_MEMORY},
        {"16000 x 44000 to 144 wide", bmpHeader(16000, 44000, 24), 144, 0, 1, IMG_NO_ERROR},
        {"whole P2 46340 x 46340", "P2 46340 46340 255", 0, 0, 0, IMG_NO_MEMORY},
        {"P2 46340 x 46340 to 144 wide", "P2 46340 46340 255", 144, 0, 1, IMG_NO_ERROR},
        {"P2 46340 x 46340 to 100 x 3000", "P2 46340 46340 255", 100, 3000, 1, IMG_NO_ERROR},
        {"PNG 16000 x 16000 to 144 wide", grayPng(16000, 16000, false), 144, 0, 1, IMG_NO_ERROR},
        {"interlaced PNG 16000 x 16000 to 144 wide", grayPng(16000, 16000, true), 144, 0, 0, IMG_NO_MEMORY},
    };
    for (const LibCase &c : cases) {
        // Without the limit a whole load would really take its 2 GB.
        if (SANITIZED && c.width == 0)
            continue;
        std::string path = dir + "/p";
        writeFile(path, c.file);
        pid_t pid = fork();
        if (pid == 0) {
            if (!SANITIZED) {
                rlimit limit = {CHILD_ADDRESS_SPACE, CHILD_ADDRESS_SPACE};
                if (setrlimit(RLIMIT_AS, &limit) != 0)
                    _exit(126);
            }
            imgParam.exit_on_error = 0;
            IMG img = imgNull;
            int ok = imgLoadConv(&img, path.c_str(), IMG_GRAY, c.width, c.height);
            _exit(ok == c.result && imgGetError() == c.error ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
