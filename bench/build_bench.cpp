// A whole build near every limit at once: 31 texts using 256 distinct
// characters, 31 faces, and photograph-sized 24-bit graphics until the memory
// image is full. Reports the time of one build; run it by hand.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "driver/build.h"
#include "imglib.h"

namespace {

constexpr int PHOTO_WIDTH = 2400;
constexpr int PHOTO_HEIGHT = 1800;

// A picture with the structure of a photograph: smooth light, a few large
// shapes and fine grain, so that bands rarely repeat.
void writePhoto(const std::string &path, unsigned seed)
{
    std::mt19937 rng(seed);
    IMG img = imgNull;
    if (!imgAlloc(&img, IMG_COLOR, PHOTO_WIDTH, PHOTO_HEIGHT))
        std::abort();
    int cx = static_cast<int>(rng() % PHOTO_WIDTH), cy = static_cast<int>(rng() % PHOTO_HEIGHT);
    for (int y = 0; y < PHOTO_HEIGHT; y++) {
        for (int x = 0; x < PHOTO_WIDTH; x++) {
            int dx = (x - cx) / 8, dy = (y - cy) / 8;
            int light = 255 - (dx * dx + dy * dy) / 200;
            int grain = static_cast<int>(rng() % 48);
            int v = (light < 0 ? 0 : light) * (x + y) / (PHOTO_WIDTH + PHOTO_HEIGHT) + grain;
            v = v > 255 ? 255 : v;
            psetc(img, x, y, static_cast<uint32_t>(v << 16 | (v * 7 / 8) << 8 | (v * 3 / 4)));
        }
    }
    if (!imgSave(img, path.c_str(), IMG_SAVE_BMP))
        std::abort();
    imgFree(&img);
}

void writeFace(const std::string &path, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string pgm = "P5\n48 32\n255\n";
    for (int i = 0; i < 48 * 32; i++)
        pgm += static_cast<char>(rng() & 0xFF);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(pgm.data(), 1, pgm.size(), f);
    std::fclose(f);
}

// Shift-JIS of the i-th kanji from row 0x30 on.
std::string kanji(int i)
{
    int row = 0x30 + i / 94, cell = 0x21 + i % 94;
    std::string s(1, static_cast<char>((row + 1) / 2 + 0x70));
    s += static_cast<char>(row % 2 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E);
    return s;
}

// 31 texts (the head's, 29 in records, the end's) sharing 256 characters;
// 31 faces, four per record; the graphics one per record.
std::string script(int graphics)
{
    std::string texts[31];
    for (int c = 0; c < 256; c++)
        texts[c % 31] += kanji(c);
    std::string s = "1,2,3,g0.bmp,1," + texts[0] + "\n";
    int records = 8;
    if (graphics > records)
        records = graphics;
    for (int r = 0; r < records; r++) {
        s += std::to_string(r + 1 == records ? 0 : r + 1);
        for (int slot = 0; slot < 15; slot++) {
            bool face = slot == 0 || (slot >= 2 && slot <= 4);
            if (face) {
                int f = r * 4 + (slot == 0 ? 0 : slot - 1);
                s += ",f" + std::to_string(f % 30) + ".pgm";
            } else {
                int t = 1 + (r * 11 + (slot == 1 ? 0 : slot - 4)) % 29;
                s += "," + texts[t];
            }
        }
        s += ",g" + std::to_string(r % graphics) + ".bmp," + std::to_string(r) + "\n";
    }
    return s + "f30.pgm," + texts[30] + "\n";
}

struct Quiet {
    int saved;
    Quiet() : saved(dup(2))
    {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~Quiet()
    {
        dup2(saved, 2);
        close(saved);
    }
};

// The folder of the benchmark's inputs, made once and removed at the end.
std::string inputDir;

void writeScript(const std::string &text)
{
    FILE *f = std::fopen((inputDir + "/game.txt").c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string prepare(int &graphics)
{
    static int count = 0;
    if (!inputDir.empty()) {
        graphics = count;
        return inputDir;
    }
    char templ[] = "/tmp/gamepack-bench-XXXXXX";
    if (!mkdtemp(templ))
        std::abort();
    inputDir = templ;
    imgParam.exit_on_error = 0;
    for (int f = 0; f < 31; f++)
        writeFace(inputDir + "/f" + std::to_string(f) + ".pgm", static_cast<unsigned>(100 + f));
    // Add photographs while the image still takes them.
    for (count = 1; count <= 31; count++) {
        writePhoto(inputDir + "/g" + std::to_string(count - 1) + ".bmp", static_cast<unsigned>(count));
        writeScript(script(count));
        if (runBuild((inputDir + "/game.txt").c_str()) != 0)
            break;
    }
    count--;
    writeScript(script(count));
    graphics = count;
    return inputDir;
}

void BM_BuildNearEveryLimit(benchmark::State &state)
{
    int graphics = 0;
    std::string dir = prepare(graphics);
    std::string path = dir + "/game.txt";
    Quiet quiet;
    for (auto _ : state) {
        if (runBuild(path.c_str()) != 0)
            state.SkipWithError("the build failed");
    }
    state.counters["graphics"] = graphics;
}
BENCHMARK(BM_BuildNearEveryLimit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!inputDir.empty())
        std::filesystem::remove_all(inputDir);
    return 0;
}
