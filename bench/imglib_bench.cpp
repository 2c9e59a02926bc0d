// Loading a 4000 x 3000 picture, converting it to gray and scaling it to 144
// pixels wide: the builder's path for a large graphic, from a 24-bit BMP, an
// 8-bit BMP and a raw PGM. The inputs are written to the temporary folder by
// the benchmark itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imglib.h"

namespace {

constexpr int WIDTH = 4000;
constexpr int HEIGHT = 3000;

// Appends the low byte first, the order BMP headers use, and drops bits above the sixteenth.
void put16(std::string *s, uint32_t v)
{
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string *s, uint32_t v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A bottom-up BMP with a 40-byte header; pixel(x, y) gives each pixel's bytes.
template <typename Pixel>
std::string bmpFile(int bits, Pixel pixel)
{
    uint32_t paletteBytes = bits == 8 ? 1024 : 0;
    // Rows are padded to whole 4-byte units: at 24 bits, (96000 + 31) / 32 * 4 gives 12000 bytes,
    // at 8 bits 4000, so at this width neither has padding.
    uint32_t stride = (static_cast<uint32_t>(WIDTH * bits) + 31) / 32 * 4;
    // The pixels follow the 14-byte file header, the 40-byte header and the palette: offset 54 at
    // 24 bits, 1078 at 8.
    uint32_t off = 54 + paletteBytes;
    std::string s = "BM";
    put32(&s, off + stride * HEIGHT);
    put32(&s, 0);
    put32(&s, off);
    put32(&s, 40);
    put32(&s, WIDTH);
    put32(&s, HEIGHT);
    put16(&s, 1);
    put16(&s, static_cast<uint32_t>(bits));
    // Zero compression means plain pixels, and zero colours used means a full palette of 256 at 8
    // bits, which matches the 1024 bytes above.
    for (int i = 0; i < 6; i++) {
        put32(&s, 0);
    }
    for (uint32_t i = 0; i < paletteBytes / 4; i++) {
        // Written low byte first, an entry is blue, green, red, zero: entry 100 gives 100, 155,
        // 188.
        put32(&s, ((i * 7) & 0xFF) << 16 | (255 - i) << 8 | i);
    }
    std::string row(stride, '\0');
    for (int r = 0; r < HEIGHT; r++) {
        for (int x = 0; x < WIDTH; x++) {
            // The positive height in the header means the bottom row is stored first, so r = 0
            // holds y = 2999.
            pixel(&row, x, HEIGHT - 1 - r);
        }
        s += row;
    }
    return s;
}

bool writeBytes(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the test, so the file is closed even after a short write; a failure
    // to flush counts too.
    return std::fclose(f) == 0 && ok;
}

const std::string &inputPath(int which)
{
    // Built on the first call only; later calls reuse the paths, so which must be 0 to 2, in this
    // order.
    static const std::vector<std::string> paths = [] {
        std::string base = "/tmp/imglib_bench_";
        std::vector<std::string> p = {base + "24.bmp", base + "8.bmp", base + "raw.pgm"};
        writeBytes(p[0], bmpFile(24, [](std::string *row, int x, int y) {
                       (*row)[3 * static_cast<size_t>(x)] = static_cast<char>(x ^ y);
                       (*row)[3 * static_cast<size_t>(x) + 1] = static_cast<char>(x + y);
                       (*row)[3 * static_cast<size_t>(x) + 2] = static_cast<char>(x * 3);
                   }));
        writeBytes(p[1], bmpFile(8, [](std::string *row, int x, int y) {
                       (*row)[static_cast<size_t>(x)] = static_cast<char>((x / 7) ^ (y / 5));
                   }));
        std::string pgm = "P5\n" + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + "\n255\n";
        for (int y = 0; y < HEIGHT; y++) {
            for (int x = 0; x < WIDTH; x++) {
                pgm.push_back(static_cast<char>(x + 2 * y));
            }
        }
        writeBytes(p[2], pgm);
        std::printf("inputs: %s %s %s\n", p[0].c_str(), p[1].c_str(), p[2].c_str());
        return p;
    }();
    return paths[static_cast<size_t>(which)];
}

void loadGrayScaled(benchmark::State &state)
{
    imgParam.exit_on_error = 0;
    // Fetched before the timed loop, so that writing the inputs is not measured.
    const std::string &path = inputPath(static_cast<int>(state.range(0)));
    IMG img = imgNull;
    for (auto _ : state) {
        if (!imgLoadConv(&img, path.c_str(), IMG_GRAY, 144, 0)) {
            state.SkipWithError("cannot load");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(img.image);
        // Freed in every pass, so the time measured includes the release.
        imgFree(&img);
    }
    imgFreeTmp();
}

}  // namespace

BENCHMARK(loadGrayScaled)->Arg(0)->ArgName("bmp24")->Unit(benchmark::kMillisecond);
BENCHMARK(loadGrayScaled)->Arg(1)->ArgName("bmp8")->Unit(benchmark::kMillisecond);
BENCHMARK(loadGrayScaled)->Arg(2)->ArgName("pgm")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
