// The pictures of a checked image: every text drawn with the image's own
// font, every face and graphic in its four levels, and one contact sheet of
// them all, labelled with the built-in font and each framed in a colour that
// is none of the device's grays, so that a white edge stays visible. The
// levels are drawn as the gray values 0, 85, 170 and 255, which the
// builder's thresholds read back as the same levels, so a picture at scale 1
// builds the same item again.
#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <exception>
#include <thread>

#include "encode/text.h"
#include "imglib.h"
#include "view/view.h"

namespace {

// Gray value of each level (white, light gray, dark gray, black).
constexpr std::array<int, 4> LEVEL_GRAY{255, 170, 85, 0};
constexpr int WHITE = 255;
constexpr int BLACK = 0;
// The sheet's frames: a colour, where every other pixel is a gray.
constexpr pix FRAME_COLOUR = 0xD6336Cu;
// Every colour a picture may hold, handed to the writer so that it need not
// look for them: an item's are the levels' grays, the sheet's the frame
// colour too.
constexpr std::array<pix, LEVEL_GRAY.size() + 1> PICTURE_COLOURS = [] {
    std::array<pix, LEVEL_GRAY.size() + 1> colours{};
    for (std::size_t i = 0; i < LEVEL_GRAY.size(); i++)
        colours[i] = static_cast<pix>(LEVEL_GRAY[i]) * 0x010101u;
    colours[LEVEL_GRAY.size()] = FRAME_COLOUR;
    return colours;
}();

// One line of text is drawn in cells of this size: the glyph and a gap.
constexpr int CELL = 8;
// The sheet's margins and the gap between its tiles, and the narrowest sheet.
constexpr int SHEET_GAP = 8;
constexpr int SHEET_MIN_WIDTH = 480;

// An item's gray picture at one pixel per device pixel.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> gray;

    Canvas(int w, int h)
        : width(w), height(h), gray(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), WHITE)
    {
    }
    std::size_t at(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};

Canvas levelCanvas(const LevelPicture &pic)
{
    Canvas c(pic.width, pic.height);
    for (std::size_t i = 0; i < c.gray.size(); i++)
        c.gray[i] = static_cast<unsigned char>(LEVEL_GRAY[pic.levels[i] & 3u]);
    return c;
}

// One glyph's inked pixels, its top left at (x0, y0), each plotted by plot.
template <typename Plot>
void drawGlyph(int x0, int y0, const Glyph &g, Plot plot)
{
    for (int x = 0; x < GLYPH_COLUMNS; x++) {
        for (int y = 0; y < 7; y++) {
            if ((g[static_cast<std::size_t>(x)] >> y & 1) != 0)
                plot(x0 + x, y0 + y);
        }
    }
}

// A text in the image's own font, one glyph per cell; an empty text is one
// empty cell, since a picture needs a pixel.
Canvas textCanvas(const ImageView &v, int i)
{
    int n = v.text[static_cast<std::size_t>(i)].glyphs;
    Canvas c(CELL * std::max(n, 1), CELL);
    const unsigned char *glyphs = textGlyphs(v, i);
    for (int j = 0; j < n; j++) {
        drawGlyph(CELL * j, 0, v.glyph[glyphs[j]], [&](int x, int y) {
            if (x < c.width && y < c.height)
                c.gray[c.at(x, y)] = BLACK;
        });
    }
    return c;
}

// The one place where pictures become images, which the library allocates:
// an item in gray, so that it builds again; the sheet, with its frames, in
// colour. Its pixels are left for the caller to write, every one.
bool makeImage(ImgOwner &out, bool colour, int width, int height)
{
    // The library records a failed allocation's error in one global.
    static std::mutex allocating;
    std::lock_guard<std::mutex> hold(allocating);
    return imgAlloc0(&out.img, colour ? IMG_COLOR : IMG_GRAY, colour ? 24 : 8, width, height) != 0;
}

unsigned char *rowOf(const IMG &img, int y)
{
    return img.image + static_cast<std::size_t>(y) * static_cast<std::size_t>(img.size_width);
}

bool itemImage(const Canvas &c, ImgOwner &out)
{
    if (!makeImage(out, false, c.width, c.height))
        return false;
    for (int y = 0; y < c.height; y++)
        std::memcpy(rowOf(out.img, y), &c.gray[c.at(0, y)], static_cast<std::size_t>(c.width));
    return true;
}

// Draws an ASCII label into the sheet with the built-in font, each
// character as the full-width character the builder reads it as.
void drawLabel(const IMG &sheet, int x0, int y0, const std::string &label)
{
    for (std::size_t i = 0; i < label.size(); i++) {
        const uint16_t jis = jisTable[static_cast<unsigned char>(label[i])];
        drawGlyph(x0 + CELL * static_cast<int>(i), y0, misakiGlyph(jis),
                  [&](int x, int y) { psetc(sheet, x, y, static_cast<pix>(BLACK) * 0x010101u); });
    }
}

// Copies a gray picture into the sheet at (x0, y0); what falls outside the
// sheet is dropped.
void paste(const IMG &sheet, int x0, int y0, const Canvas &src)
{
    const int left = std::max(0, -x0), right = std::min(src.width, sheet.width - x0);
    for (int y = std::max(0, -y0); left < right && y < src.height && y0 + y < sheet.height; y++) {
        // A colour pixel's bytes are blue, green, red: here all the gray.
        unsigned char *to = rowOf(sheet, y0 + y) + 3 * static_cast<std::size_t>(x0 + left);
        const unsigned char *from = &src.gray[src.at(left, y)];
        for (int x = left; x < right; x++, to += 3) {
            unsigned char g = *from++;
            to[0] = g;
            to[1] = g;
            to[2] = g;
        }
    }
}

// A frame of one pixel in the frame colour around the w by h pixels at (x0, y0).
void frame(const IMG &sheet, int x0, int y0, int w, int h)
{
    for (int x = x0 - 1; x <= x0 + w; x++) {
        psetc(sheet, x, y0 - 1, FRAME_COLOUR);
        psetc(sheet, x, y0 + h, FRAME_COLOUR);
    }
    for (int y = y0 - 1; y <= y0 + h; y++) {
        psetc(sheet, x0 - 1, y, FRAME_COLOUR);
        psetc(sheet, x0 + w, y, FRAME_COLOUR);
    }
}

// The one place where they become files: each in the fewest bits its few
// values need (2-bit gray, a small palette), each device pixel scale by
// scale pixels.
bool savePicture(const ImgOwner &picture, int scale, const std::string &path)
{
    const bool colour = picture.img.type == IMG_COLOR;
    const auto colours = static_cast<int>(colour ? PICTURE_COLOURS.size() : LEVEL_GRAY.size());
    return pngSaveCompactColors(picture.img, path.c_str(), PICTURE_COLOURS.data(), colours, scale) != 0;
}

struct Tile {
    std::string label;
    Canvas picture;
};

// The contact sheet, drawn straight into its image: one row of tiles per
// kind, wrapped at the sheet's width.
bool sheetImage(const std::vector<std::vector<Tile>> &kinds, ImgOwner &sheet)
{
    int width = SHEET_MIN_WIDTH;
    for (const auto &tiles : kinds) {
        for (const Tile &t : tiles)
            width = std::max(width, 2 * SHEET_GAP +
                                        std::max(t.picture.width, CELL * static_cast<int>(t.label.size())));
    }
    // Lay out twice: once to measure, once to draw.
    auto layout = [&](const IMG *draw) {
        int y = SHEET_GAP;
        for (const auto &tiles : kinds) {
            int x = SHEET_GAP, rowHeight = 0;
            for (const Tile &t : tiles) {
                int w = std::max(t.picture.width, CELL * static_cast<int>(t.label.size()));
                int h = CELL + 2 + t.picture.height;
                if (x > SHEET_GAP && x + w + SHEET_GAP > width) {
                    x = SHEET_GAP;
                    y += rowHeight + SHEET_GAP;
                    rowHeight = 0;
                }
                if (draw) {
                    drawLabel(*draw, x, y, t.label);
                    paste(*draw, x, y + CELL + 2, t.picture);
                    frame(*draw, x, y + CELL + 2, t.picture.width, t.picture.height);
                }
                x += w + SHEET_GAP;
                rowHeight = std::max(rowHeight, h);
            }
            y += rowHeight + SHEET_GAP;
        }
        return y;
    };
    if (!makeImage(sheet, true, width, layout(nullptr)))
        return false;
    for (int y = 0; y < sheet.img.height; y++)
        std::memset(rowOf(sheet.img, y), WHITE, static_cast<std::size_t>(sheet.img.size_width));
    layout(&sheet.img);
    return true;
}

// One file of a view: an item's picture, the sheet, drawn by its job from
// the items' tiles, or the last file, which writes itself.
struct PictureJob {
    std::string name;
    const Canvas *canvas;  // an item's; none for the sheet and the last file
    const LastFile *file;
    unsigned mode;
    std::size_t place;  // its place among the folder's files
    std::string temp;   // its temporary file, once staged
    bool written;
};

// The most pictures drawn at once. Each is a file of its own drawn from a
// canvas nothing changes any more, so they need no order; a few threads
// keep the sheet, the largest, from waiting for the others.
constexpr unsigned PICTURE_THREADS = 4;

// How far the staging of the jobs' files has come: files are staged on one
// thread, in the order the jobs are taken, while the jobs already draw.
struct Staging {
    std::mutex lock;
    std::condition_variable advanced;
    std::size_t staged = 0;  // the first so many jobs taken have their files
    bool failed = false;     // one could not be staged, and none after it is
};

// Stages, then draws and writes, every job: the sheet first, then the last
// file, whose writing may take work of its own, then the largest first. Each
// job's file is sealed (synced to the disk, ready for its rename) as soon as
// it is written, setting the job's written: the syncs of many files take
// little longer than one's when they overlap. Each job is drawn before it
// waits for its file, so that the staging hides behind the drawing. Where no
// thread can be had, this one does it all. False with the file that could
// not be staged in failed.
bool saveAll(std::vector<PictureJob> &jobs, const std::vector<std::vector<Tile>> &kinds, ViewFolder &folder,
             int scale, std::string &failed)
{
    std::vector<std::size_t> order(jobs.size());
    for (std::size_t i = 0; i < order.size(); i++)
        order[i] = i;
    auto pixels = [&](std::size_t i) {
        const PictureJob &j = jobs[i];
        return j.canvas ? static_cast<long long>(j.canvas->width) * j.canvas->height
                        : (j.file ? LLONG_MAX - 1 : LLONG_MAX);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pixels(a) > pixels(b); });
    Staging staging;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < order.size(); i = next++) {
            PictureJob &j = jobs[order[i]];
            ImgOwner picture;
            bool drawn = j.file || (j.canvas ? itemImage(*j.canvas, picture) : sheetImage(kinds, picture));
            {
                std::unique_lock<std::mutex> hold(staging.lock);
                staging.advanced.wait(hold, [&] { return staging.staged > i || staging.failed; });
                if (staging.staged <= i)
                    return;
            }
            bool filled = false;
            {
                // The file is made again by its name: an ending signal
                // waits for it before it removes it.
                WritingByName writing;
                filled = writing.mayWrite && drawn &&
                         (j.file ? j.file->write(j.temp) : savePicture(picture, scale, j.temp));
            }
            j.written = filled && sealStaged(folder.staged[j.place], folder.modes[j.place]);
        }
    };
    unsigned threads = std::min({PICTURE_THREADS, std::max(1u, std::thread::hardware_concurrency()),
                                 static_cast<unsigned>(std::min<std::size_t>(jobs.size(), PICTURE_THREADS))});
    std::vector<std::thread> helpers;
    {
        // The helpers keep the ending signals held back all their lives, so
        // that only this thread, which stages the files and holds them back
        // itself while it does so or draws, ever removes the files: never
        // while a file is being written here, and after those being written
        // elsewhere.
        EndingSignalsHeld held;
        for (unsigned k = 1; k < threads; k++) {
            try {
                helpers.emplace_back(work);
            } catch (const std::exception &) {
                break;
            }
        }
    }
    for (std::size_t i = 0; i < order.size(); i++) {
        PictureJob &j = jobs[order[i]];
        std::string temp = stageFile(folder, j.place, j.name, j.mode);
        std::lock_guard<std::mutex> hold(staging.lock);
        if (temp.empty()) {
            failed = folder.dir + "/" + j.name;
            staging.failed = true;
        } else {
            j.temp = temp;
            staging.staged = i + 1;
        }
        staging.advanced.notify_all();
        if (staging.failed)
            break;
    }
    if (!staging.failed) {
        EndingSignalsHeld held;
        work();
    }
    for (std::thread &t : helpers)
        t.join();
    return !staging.failed;
}

}  // namespace

std::string pictureFile(ItemKind kind, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s_%02d.png", kindName(kind), n);
    return name;
}

bool writePictures(const ImageView &v, ViewFolder &folder, int scale, const LastFile *last,
                   std::string &failed)
{
    // Pictures get the permissions a picture the library creates gets.
    constexpr unsigned PICTURE_MODE = 0664;
    std::vector<std::vector<Tile>> kinds(3);
    std::vector<std::string> names;
    auto add = [&](ItemKind kind, int n, Canvas c, std::vector<Tile> &tiles, const char *label) {
        names.push_back(pictureFile(kind, n));
        char text[32];
        std::snprintf(text, sizeof text, "%s %d", label, n);
        tiles.push_back(Tile{text, std::move(c)});
    };
    for (int i = 0; i < v.texts; i++)
        add(ItemKind::TEXT, i, textCanvas(v, i), kinds[0], "TEXT");
    for (int j = 0; j < v.faces; j++)
        add(ItemKind::FACE, j, levelCanvas(v.face[static_cast<std::size_t>(j)].picture), kinds[1], "FACE");
    for (int k = 0; k < v.graphics; k++)
        add(ItemKind::GRAPHIC, k, levelCanvas(v.graphic[static_cast<std::size_t>(k)].picture), kinds[2],
            "GRAPHIC");

    // Each file has its place among the folder's files, in which they are
    // put in place: the items', the sheet, then the last.
    std::vector<PictureJob> jobs;
    std::size_t n = 0;
    for (const auto &tiles : kinds) {
        for (const Tile &t : tiles) {
            jobs.push_back(PictureJob{names[n], &t.picture, nullptr, PICTURE_MODE, n, std::string(), false});
            n++;
        }
    }
    jobs.push_back(PictureJob{"sheet.png", nullptr, nullptr, PICTURE_MODE, n++, std::string(), false});
    if (last)
        jobs.push_back(PictureJob{last->name, nullptr, last, last->newMode, n++, std::string(), false});
    makePlaces(folder, n);
    if (!saveAll(jobs, kinds, folder, scale, failed))
        return false;
    for (const PictureJob &j : jobs) {
        if (!j.written) {
            failed = folder.dir + "/" + j.name;
            return false;
        }
    }
    return true;
}
