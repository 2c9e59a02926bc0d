// Random builds for the viewer's tests: a script with random texts from the
// whole font, random faces and graphics of many sizes saved as BMP and PNM
// files, and everything the tests need to know what the image must hold.
#ifndef GAMEPACK_TESTS_VIEW_FIXTURES_H
#define GAMEPACK_TESTS_VIEW_FIXTURES_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "encode/text.h"
#include "imglib.h"
#include "testutil.h"

// One character of a text: its script bytes and its JIS X 0208 code.
struct PlannedChar {
    std::string bytes;
    uint16_t jis;
};

struct PlannedRecord {
    int number;
    std::array<int, 4> faces;
    std::array<int, 11> texts;
    int graphic;
    int param;
};

// A build whose every name is numbered in order of first appearance, so the
// n-th text, face or graphic of the plan is text, face or graphic n of the image.
struct Plan {
    std::array<int, 3> params{};
    int initGraphic = -1;  // -1 for none
    int initGraphicParam = 0;
    int initText = 0;
    std::vector<PlannedRecord> records;  // the last one is the final record
    int endFace = 0;
    int endText = 0;
    std::vector<std::vector<PlannedChar>> texts;
    std::vector<std::string> faceFiles;     // file names, in face order
    std::vector<std::string> graphicFiles;  // in graphic order
    std::vector<int> graphicParam;          // the parameter given last, per graphic
};

inline std::string textBytes(const std::vector<PlannedChar> &text)
{
    std::string s;
    for (const PlannedChar &c : text)
        s += c.bytes;
    return s;
}

// The script of a plan, naming faces and graphics by the given names.
inline std::string planScript(const Plan &p, const std::function<std::string(int)> &faceName,
                              const std::function<std::string(int)> &graphicName)
{
    auto text = [&](int i) { return textBytes(p.texts[static_cast<std::size_t>(i)]); };
    std::string s = std::to_string(p.params[0]) + "," + std::to_string(p.params[1]) + "," +
                    std::to_string(p.params[2]) + ",";
    s += (p.initGraphic < 0 ? std::string() : graphicName(p.initGraphic)) + "," +
         std::to_string(p.initGraphicParam);
    // A comma that ends a line only separates, so an empty last value of a
    // line is written as a comma at the start of the next one.
    s += text(p.initText).empty() ? "\n," : "," + text(p.initText) + "\n";
    for (const PlannedRecord &r : p.records) {
        s += std::to_string(r.number) + "," + faceName(r.faces[0]) + "," + text(r.texts[0]);
        for (int f = 1; f < 4; f++)
            s += "," + faceName(r.faces[static_cast<std::size_t>(f)]);
        for (int t = 1; t < 11; t++)
            s += "," + text(r.texts[static_cast<std::size_t>(t)]);
        s += "," + graphicName(r.graphic) + "," + std::to_string(r.param) + "\n";
    }
    return s + faceName(p.endFace) + "," + text(p.endText) + "\n";
}

inline std::string planScript(const Plan &p)
{
    return planScript(
        p, [&](int j) { return p.faceFiles[static_cast<std::size_t>(j)]; },
        [&](int k) { return p.graphicFiles[static_cast<std::size_t>(k)]; });
}

// The level a gray value falls into (3 black, 2 dark gray, 1 light gray, 0 white).
inline int quantize(int gray) { return gray < 64 ? 3 : gray < 160 ? 2 : gray < 224 ? 1 : 0; }

// Copies the shipped example's script and pictures into dir.
inline void copyExample(const std::string &dir)
{
    std::error_code error;
    for (const auto &entry :
         std::filesystem::directory_iterator(std::string(SOURCE_DIR) + "/examples", error)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".txt" || ext == ".bmp" || ext == ".pgm" || ext == ".pbm" || ext == ".ppm" ||
            ext == ".png") {
            if (entry.path().filename().string().find("_n.txt") == std::string::npos)
                writeFile(dir + "/" + entry.path().filename().string(), readFile(entry.path().string()));
        }
    }
}

namespace viewfixture {

using Rng = std::mt19937;

inline int uniform(Rng &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// A character from the whole font (every row and cell, assigned or not), a
// printable ASCII character or a half-width katakana.
inline PlannedChar randomChar(Rng &rng)
{
    int kind = uniform(rng, 0, 9);
    if (kind < 6) {
        int row = uniform(rng, 0x21, 0x7E), cell = uniform(rng, 0x21, 0x7E);
        int lead = (row + 1) / 2 + 0x70;
        if (lead >= 0xA0)
            lead += 0x40;
        int trail = row % 2 ? cell + 0x1F + (cell >= 0x60 ? 1 : 0) : cell + 0x7E;
        return PlannedChar{std::string{static_cast<char>(lead), static_cast<char>(trail)},
                           static_cast<uint16_t>(row << 8 | cell)};
    }
    unsigned char b = 0;
    do {
        b = static_cast<unsigned char>(kind < 9 ? uniform(rng, 0x21, 0x7E) : uniform(rng, 0xA1, 0xDF));
    } while (b == ',' || b == ';');
    return PlannedChar{std::string(1, static_cast<char>(b)), jisTable[b]};
}

// A gray value, mostly near one of the four levels' thresholds or anywhere.
inline int randomGray(Rng &rng)
{
    static constexpr std::array<int, 12> edges{0, 63, 64, 100, 159, 160, 200, 223, 224, 255, 85, 170};
    return uniform(rng, 0, 1) ? edges[static_cast<std::size_t>(uniform(rng, 0, 11))] : uniform(rng, 0, 255);
}

// Draws a picture band by band: flat, striped, noisy, only black and white,
// or a copy of an earlier band, so that runs, literals, one-plane bands and
// repeated chunks all occur.
inline std::vector<int> randomPicture(Rng &rng, int w, int h)
{
    std::vector<int> gray(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    auto at = [&](int x, int y) -> int & { return gray[static_cast<std::size_t>(y * w + x)]; };
    for (int y0 = 0; y0 < h; y0 += 8) {
        int mode = uniform(rng, 0, 4);
        int a = randomGray(rng), b = randomGray(rng), period = uniform(rng, 1, 9);
        for (int y = y0; y < std::min(h, y0 + 8); y++) {
            for (int x = 0; x < w; x++) {
                switch (mode) {
                case 0: at(x, y) = a; break;
                case 1: at(x, y) = (x / period + y) % 2 ? a : b; break;
                case 2: at(x, y) = randomGray(rng); break;
                case 3: at(x, y) = uniform(rng, 0, 1) ? 0 : 255; break;
                default: at(x, y) = y0 >= 8 ? at(x, y - 8) : a;
                }
            }
        }
    }
    return gray;
}

// Saves the picture in one of the BMP and PNM forms the builder reads.
inline bool savePicture(Rng &rng, const std::string &path, int w, int h, const std::vector<int> &gray,
                        int form)
{
    int type = form == 0 ? IMG_GRAY : form == 1 ? IMG_MONO : IMG_COLOR;
    IMG img = imgNull;
    if (!imgAlloc(&img, type, w, h))
        return false;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int g = gray[static_cast<std::size_t>(y * w + x)];
            if (type == IMG_COLOR) {
                // A tint that keeps the luminance close to the gray value.
                int d = uniform(rng, -3, 3);
                auto c = [](int v) { return static_cast<pix>(std::clamp(v, 0, 255)); };
                psetc(img, x, y, c(g + d) << 16 | c(g) << 8 | c(g - d));
            } else {
                psetg(img, x, y, g);
            }
        }
    }
    int ok = imgSaveSuf(img, path.c_str(), IMG_SAVE_BMP);
    imgFree(&img);
    return ok != 0;
}

}  // namespace viewfixture

// Makes a random build's pictures in dir and returns its plan. Faces are up
// to 762 pixels wide (the widest the builder takes), graphics up to 255 rows
// high after scaling to 144 wide; the whole stays within the image's size.
inline Plan makeRandomPlan(unsigned seed, const std::string &dir)
{
    using namespace viewfixture;
    Rng rng(seed);
    Plan p;
    imgParam.exit_on_error = 0;
    for (int &v : p.params)
        v = uniform(rng, -300, 300);

    std::set<std::string> seenTexts;
    std::set<uint16_t> codes;
    auto newText = [&]() {
        for (;;) {
            std::vector<PlannedChar> text;
            int n = uniform(rng, 0, 3) == 0 ? uniform(rng, 0, 2) : uniform(rng, 1, 24);
            for (int i = 0; i < n; i++) {
                PlannedChar c = randomChar(rng);
                // New characters stop well before the font's 256 glyphs.
                if (codes.size() >= 240 && codes.count(c.jis) == 0)
                    continue;
                codes.insert(c.jis);
                text.push_back(c);
            }
            std::string bytes = textBytes(text);
            if (seenTexts.insert(bytes).second) {
                p.texts.push_back(text);
                return;
            }
        }
    };
    int faceCount = 0, graphicCount = 0;
    auto pick = [&](int &count, int max, int newPercent, const std::function<void()> &make) {
        if (count == 0 || (count < max && uniform(rng, 1, 100) <= newPercent)) {
            if (make)
                make();
            return count++;
        }
        return uniform(rng, 0, count - 1);
    };
    int textCount = 0;
    auto text = [&]() { return pick(textCount, 14, 30, newText); };
    auto face = [&]() { return pick(faceCount, 4, 20, nullptr); };
    auto graphic = [&]() { return pick(graphicCount, 3, 30, nullptr); };

    if (uniform(rng, 0, 1)) {
        p.initGraphic = graphic();
        p.initGraphicParam = uniform(rng, 0, 600);
        p.graphicParam.push_back(p.initGraphicParam);
    }
    p.initText = text();
    int records = uniform(rng, 0, 4);
    for (int r = 0; r <= records; r++) {
        PlannedRecord rec{};
        rec.number = r == records ? 0 : uniform(rng, 0, 5) == 0 ? 256 : uniform(rng, 1, 400);
        rec.faces[0] = face();
        rec.texts[0] = text();
        for (int f = 1; f < 4; f++)
            rec.faces[static_cast<std::size_t>(f)] = face();
        for (int t = 1; t < 11; t++)
            rec.texts[static_cast<std::size_t>(t)] = text();
        rec.graphic = graphic();
        rec.param = uniform(rng, 0, 600);
        if (rec.graphic == static_cast<int>(p.graphicParam.size()))
            p.graphicParam.push_back(rec.param);
        else
            p.graphicParam[static_cast<std::size_t>(rec.graphic)] = rec.param;
        p.records.push_back(rec);
    }
    p.endFace = face();
    p.endText = text();

    static constexpr std::array<const char *, 4> suffixes{".pgm", ".pbm", ".bmp", ".ppm"};
    for (int j = 0; j < faceCount; j++) {
        bool wide = uniform(rng, 0, 7) == 0;
        int w = wide ? uniform(rng, 600, 762) : uniform(rng, 1, 60);
        int h = wide ? uniform(rng, 1, 8) : uniform(rng, 1, 40);
        int form = uniform(rng, 0, 3);
        std::string name = "face" + std::to_string(j) + suffixes[static_cast<std::size_t>(form)];
        savePicture(rng, dir + "/" + name, w, h, randomPicture(rng, w, h), form == 3 ? 2 : form);
        p.faceFiles.push_back(name);
    }
    for (int k = 0; k < graphicCount; k++) {
        // Pick the height after scaling, then a source size that gives it.
        int target = k == 0 && uniform(rng, 0, 3) == 0 ? uniform(rng, 200, 255) : uniform(rng, 1, 96);
        int w = uniform(rng, 0, 2) == 0 ? 144 : uniform(rng, 20, 300);
        int h = std::max(1, (target * w + 143) / 144);
        while (144 * h / w > 255)
            h--;
        while (144 * h / w < 1)
            h++;
        int form = uniform(rng, 0, 3);
        std::string name = "graphic" + std::to_string(k) + suffixes[static_cast<std::size_t>(form)];
        savePicture(rng, dir + "/" + name, w, h, randomPicture(rng, w, h), form == 3 ? 2 : form);
        p.graphicFiles.push_back(name);
    }
    return p;
}

#endif
