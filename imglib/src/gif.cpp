// GIF reader through giflib: the first frame only, drawn at its offset on a
// canvas of the logical screen's size that is white wherever the frame does
// not reach or is transparent, and always read as IMG_COLOR. Rows go out in
// display order: a frame stored row by row is decoded as the rows are
// asked, an interlaced one is decoded whole at its first row (so what it
// takes is capped). Nothing after the first frame is read.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <gif_lib.h>

#include "imglib.h"
#include "fileio.h"
#include "pixels.h"
#include "readers.h"
#include "rows.h"
#include "sizes.h"

namespace {

using imgint::refused;
using imgint::Status;
using imgint::succeeded;

constexpr const char *DAMAGED = "damaged GIF data";
constexpr const char *NO_COLOURS = "GIF without a colour table";
constexpr const char *NO_FRAME = "GIF without a picture";

constexpr pix WHITE = 0xFFFFFF;

// Bytes of the file read at a time: giflib asks for a few bytes per call.
constexpr size_t INPUT_BLOCK = 64 * 1024;

// An interlaced frame's passes: the first row and the step of each.
constexpr std::array<int, 4> PASS_START = {0, 4, 2, 1};
constexpr std::array<int, 4> PASS_STEP = {8, 8, 4, 2};

struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// One GIF file being read.
struct GifSource {
    imgint::FileDescriptor file;
    std::vector<unsigned char> block;
    size_t blockPos = 0;
    size_t blockLen = 0;
    bool inputEnded = false;  // a read asked for more than the file holds
    std::unique_ptr<GifFileType, GifCloser> gif;
    int width = 0;  // the canvas
    int height = 0;
    // The frame: its place on the canvas and size, and its colours with the
    // transparent one made white; indexes past the table's end are black.
    int left = 0;
    int top = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool interlaced = false;
    std::array<pix, 256> colours{};
    Status failure;  // giflib takes no call after a failure
    // Rows of the frame decoded so far: the last one, or all of an
    // interlaced frame.
    std::unique_ptr<unsigned char[]> frame;
    int frameRowsRead = 0;
    // The last canvas row made, in the image's row format.
    std::vector<unsigned char> row;
    int rowY = -1;
};

int readInput(GifFileType *gif, GifByteType *out, int count)
{
    GifSource &s = *static_cast<GifSource *>(gif->UserData);
    size_t done = 0, wanted = count > 0 ? static_cast<size_t>(count) : 0;
    while (done < wanted) {
        if (s.blockPos == s.blockLen) {
            s.blockPos = 0;
            s.blockLen = static_cast<size_t>(imgint::readFully(s.file.fd, s.block.data(), s.block.size()));
            if (s.blockLen == 0) {
                s.inputEnded = true;
                break;
            }
        }
        size_t n = std::min(wanted - done, s.blockLen - s.blockPos);
        std::memcpy(out + done, s.block.data() + s.blockPos, n);
        s.blockPos += n;
        done += n;
    }
    return static_cast<int>(done);
}

// The code and reason for giflib's error code. giflib reports a read that
// came short, and some values it does not take (an LZW code size past 8),
// as a failed read, and a short screen descriptor as none: only the file's
// end tells which.
Status failed(const GifSource &s, int gifError)
{
    switch (gifError) {
    case D_GIF_ERR_NOT_ENOUGH_MEM: return {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_NO_SCRN_DSCR:
    case D_GIF_ERR_EOF_TOO_SOON: return refused(s.inputEnded ? imgint::CUT_SHORT_REASON : DAMAGED);
    default: return refused(DAMAGED);
    }
}

// Reads the records up to the first frame's descriptor, keeping the last
// transparent colour given before it.
Status findFrame(GifSource &s, int *transparent)
{
    GifFileType *gif = s.gif.get();
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            return failed(s, gif->Error);
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            return DGifGetImageHeader(gif) == GIF_ERROR ? failed(s, gif->Error) : Status{};
        }
        if (record != EXTENSION_RECORD_TYPE) {
            return refused(NO_FRAME);
        }
        int code = 0;
        GifByteType *data = nullptr;
        if (DGifGetExtension(gif, &code, &data) == GIF_ERROR) {
            return failed(s, gif->Error);
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && data != nullptr) {
            GraphicsControlBlock gcb{};
            if (DGifExtensionToGCB(data[0], data + 1, &gcb) == GIF_ERROR) {
                return refused(DAMAGED);
            }
            *transparent = gcb.TransparentColor;
        }
        while (data != nullptr) {
            if (DGifGetExtensionNext(gif, &data) == GIF_ERROR) {
                return failed(s, gif->Error);
            }
        }
    }
}

// Opens the file and reads everything up to the first frame's pixels,
// checking every size against the library's limits.
Status openGif(GifSource &s)
{
    s.block.resize(INPUT_BLOCK);
    int error = 0;
    s.gif.reset(DGifOpen(&s, readInput, &error));
    if (!s.gif) {
        return failed(s, error);
    }
    int transparent = -1;
    Status o = findFrame(s, &transparent);
    if (!succeeded(o)) {
        return o;
    }
    const GifFileType &g = *s.gif;
    const GifImageDesc &d = g.Image;
    if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) {
        return refused(DAMAGED);
    }
    // A screen of no size is the frame's own extent.
    s.width = g.SWidth > 0 ? g.SWidth : d.Left + d.Width;
    s.height = g.SHeight > 0 ? g.SHeight : d.Top + d.Height;
    s.left = d.Left;
    s.top = d.Top;
    s.frameWidth = d.Width;
    s.frameHeight = d.Height;
    s.interlaced = d.Interlace;
    // giflib's sizes are below 65536: their products fit 64 bits. The frame
    // decodes to one byte a pixel; the canvas is the picture made of it,
    // so that a small file cannot claim a vast one either.
    uint64_t canvas = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height);
    uint64_t frame = static_cast<uint64_t>(d.Width) * static_cast<uint64_t>(d.Height);
    Status limit =
        imgint::checkDecodeLimit(static_cast<uint64_t>(s.width), static_cast<uint64_t>(s.height), canvas);
    if (succeeded(limit)) {
        limit =
            imgint::checkDecodeLimit(static_cast<uint64_t>(d.Width), static_cast<uint64_t>(d.Height), frame);
    }
    if (!succeeded(limit)) {
        return limit;
    }
    const ColorMapObject *map = d.ColorMap != nullptr ? d.ColorMap : g.SColorMap;
    if (map == nullptr || map->Colors == nullptr) {
        return refused(NO_COLOURS);
    }
    for (int i = 0; i < map->ColorCount && i < static_cast<int>(s.colours.size()); i++) {
        const GifColorType &c = map->Colors[i];
        s.colours[static_cast<size_t>(i)] = (pix{c.Red} << 16) | (pix{c.Green} << 8) | pix{c.Blue};
    }
    if (transparent >= 0 && transparent < static_cast<int>(s.colours.size())) {
        s.colours[static_cast<size_t>(transparent)] = WHITE;
    }
    s.row.resize(imgint::pixelBytes(IMG_COLOR, s.width));
    return {};
}

// The frame's row buffer, or all of it for an interlaced frame (capped when
// the file was opened).
Status frameBuffer(GifSource &s)
{
    if (!s.frame) {
        // Past the cap the header still gives the size; the first row fails.
        uint64_t frame = static_cast<uint64_t>(s.frameWidth) * static_cast<uint64_t>(s.frameHeight);
        if (s.interlaced && frame > IMG_WORK_MEMORY_LIMIT) {
            return s.failure = {IMG_NO_MEMORY, "interlaced GIF too large"};
        }
        size_t rows = s.interlaced ? static_cast<size_t>(s.frameHeight) : 1;
        s.frame.reset(new (std::nothrow) unsigned char[rows * static_cast<size_t>(s.frameWidth)]());
        if (!s.frame) {
            return s.failure = {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON};
        }
    }
    return {};
}

// Decodes the frame's next stored row into where it belongs in s.frame.
Status decodeFrameRow(GifSource &s)
{
    Status o = frameBuffer(s);
    if (!succeeded(o)) {
        return o;
    }
    size_t w = static_cast<size_t>(s.frameWidth);
    int stored = s.frameRowsRead;
    int at = 0;  // the row's place in s.frame
    if (s.interlaced) {
        int rows = s.frameHeight;
        for (size_t pass = 0; pass < PASS_START.size(); pass++) {
            int inPass = rows > PASS_START[pass]
                             ? (rows - PASS_START[pass] + PASS_STEP[pass] - 1) / PASS_STEP[pass]
                             : 0;
            if (stored < inPass) {
                at = PASS_START[pass] + stored * PASS_STEP[pass];
                break;
            }
            stored -= inPass;
        }
    }
    if (DGifGetLine(s.gif.get(), s.frame.get() + static_cast<size_t>(at) * w, s.frameWidth) == GIF_ERROR) {
        return s.failure = failed(s, s.gif->Error);
    }
    s.frameRowsRead++;
    return {};
}

// Makes canvas row y in s.row.
Status makeRow(GifSource &s, int y)
{
    if (!succeeded(s.failure)) {
        return s.failure;
    }
    unsigned char *out = s.row.data();
    for (int x = 0; x < s.width; x++) {
        imgint::putColour(out, static_cast<size_t>(x), WHITE);
    }
    int frameY = y - s.top;
    if (frameY < 0 || frameY >= s.frameHeight) {
        return {};
    }
    // An interlaced frame's rows come in passes: all of them are read
    // before its first is shown.
    int needed = s.interlaced ? s.frameHeight : frameY + 1;
    while (s.frameRowsRead < needed) {
        Status o = decodeFrameRow(s);
        if (!succeeded(o)) {
            return o;
        }
    }
    const unsigned char *indexes = s.frame.get();
    if (s.interlaced) {
        indexes += static_cast<size_t>(frameY) * static_cast<size_t>(s.frameWidth);
    }
    int end = std::min(s.width, s.left + s.frameWidth);
    for (int x = s.left; x < end; x++) {
        imgint::putColour(out, static_cast<size_t>(x), s.colours[indexes[x - s.left]]);
    }
    return {};
}

// Window [x0, x0 + count) of canvas row y; rows go in order.
Status readGifRow(GifSource &s, int y, int x0, int count, unsigned char *out)
{
    if (y < s.rowY) {
        return refused("GIF rows asked out of order");
    }
    if (y != s.rowY) {
        Status o = makeRow(s, y);
        if (!succeeded(o)) {
            return o;
        }
        s.rowY = y;
    }
    std::memcpy(out, s.row.data() + imgint::pixelBytes(IMG_COLOR, x0), imgint::pixelBytes(IMG_COLOR, count));
    return {};
}

// The frame's rows a caller passed over, so that damage in them fails the
// load whatever rows were kept.
Status finishGifRows(GifSource &s)
{
    while (succeeded(s.failure) && s.frameRowsRead < s.frameHeight) {
        (void)decodeFrameRow(s);
    }
    return s.failure;
}

}  // namespace

bool imgint::gifSignature(const unsigned char *head, size_t n)
{
    return n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
}

imgint::Status imgint::gifOpen(RowReader *reader, FileDescriptor &file)
{
    auto s = std::make_shared<GifSource>();
    s->file = std::move(file);
    Status o = openGif(*s);
    if (!succeeded(o)) {
        return o;
    }
    reader->type = IMG_COLOR;
    reader->width = s->width;
    reader->height = s->height;
    reader->read = [s](int y, int x0, int count, unsigned char *out) {
        return readGifRow(*s, y, x0, count, out);
    };
    reader->finish = [s] { return finishGifRows(*s); };
    return {};
}
