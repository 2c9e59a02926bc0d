// JPEG reader through libjpeg-turbo: gray files as IMG_GRAY, YCbCr and RGB
// files as IMG_COLOR, handed out row by row through the library's scanline
// interface, so that a sequential file costs a few rows of work memory
// whatever its size, and the rows a scaled load drops cost no pixels, in
// the byte order the image stores. A progressive file is complete only after its last
// scan, so libjpeg keeps all its coefficients; what that takes is computed
// from the header and capped before any of it is decoded. The decoder's
// defaults (accurate integer DCT, fancy upsampling) are pinned, so that the
// pixels are those djpeg gives. libjpeg ends the process on an error unless
// told otherwise: every call into it goes through one guard that turns an
// error, and every warning about damaged data, into a failure with its
// reason. CMYK and YCCK files are refused; EXIF orientation is not applied.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "imglib.h"
#include "fileio.h"
#include "readers.h"
#include "rows.h"
#include "sizes.h"

namespace {

using imgint::refused;
using imgint::Status;
using imgint::succeeded;

constexpr unsigned char SIGNATURE[3] = {0xFF, 0xD8, 0xFF};

// Bytes of the file read at a time.
constexpr size_t INPUT_BLOCK = 64 * 1024;

// A progressive file may hold any number of scans, and each costs a pass
// over all coefficients: a small file of many tiny scans takes minutes. Real
// encoders write about ten; this is far above any of them, and the limit
// libjpeg-turbo's own fuzzing sets.
constexpr int SCAN_LIMIT = 500;

// What libjpeg keeps per 8x8 block of a progressive file: 64 coefficients.
constexpr uint64_t BLOCK_BYTES = 64 * sizeof(JCOEF);

constexpr const char *DAMAGED = "damaged JPEG data";
constexpr const char *CMYK = "CMYK JPEG";
constexpr const char *UNSUPPORTED = "unsupported JPEG layout";
constexpr const char *TOO_MANY_SCANS = "too many JPEG scans";

// One JPEG file being read. libjpeg holds pointers into it, so it stays
// where it was made (it lives behind a shared pointer).
struct JpegSource {
    imgint::FileDescriptor file;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr input{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    Status failure;  // why the decoder stopped; it takes no call after that
    bool created = false;
    bool started = false;
    bool finished = false;
    bool tooLarge = false;             // a progressive file past the cap
    std::vector<unsigned char> block;  // the file's bytes being decoded
    int type = 0;
    int width = 0;
    int height = 0;
    // The last row decoded, in the image's row format, for the windows of
    // it that are asked one by one.
    std::vector<unsigned char> row;
    int rowY = -1;

    JpegSource() = default;
    JpegSource(const JpegSource &) = delete;
    JpegSource &operator=(const JpegSource &) = delete;
    ~JpegSource()
    {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
};

JpegSource &sourceOf(j_common_ptr c) { return *static_cast<JpegSource *>(c->client_data); }

// Leaves the decoder for the guard that called into it.
[[noreturn]] void stop(j_common_ptr c, Status why)
{
    JpegSource &s = sourceOf(c);
    s.failure = why;
    std::longjmp(s.jump, 1);
}

[[noreturn]] void onError(j_common_ptr c)
{
    switch (c->err->msg_code) {
    case JERR_OUT_OF_MEMORY: stop(c, {IMG_NO_MEMORY, imgint::NO_MEMORY_REASON});
    // Only a file past the memory cap asks for a backing store.
    case JERR_NO_BACKING_STORE: stop(c, {IMG_NO_MEMORY, imgint::TOO_LARGE_REASON});
    case JERR_INPUT_EOF: stop(c, refused(imgint::CUT_SHORT_REASON));
    case JERR_BAD_PRECISION:
    case JERR_NOT_COMPILED: stop(c, refused(UNSUPPORTED));
    default: stop(c, refused(DAMAGED));
    }
}

// Warnings (level -1) about the data mean the picture would be partly
// made up, so they fail the file; the harmless ones about its labels pass.
// Trace messages are dropped: the library prints nothing.
void onMessage(j_common_ptr c, int level)
{
    if (level >= 0) {
        return;
    }
    switch (c->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
    // Padding between markers, which some cameras write after the scan:
    // skipped, it costs no pixel, and djpeg reads such files too.
    case JWRN_EXTRANEOUS_DATA: return;
    case JWRN_JPEG_EOF: stop(c, refused(imgint::CUT_SHORT_REASON));
    default: stop(c, refused(DAMAGED));
    }
}

void onProgress(j_common_ptr c)
{
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > SCAN_LIMIT) {
        stop(c, refused(TOO_MANY_SCANS));
    }
}

// The file as libjpeg's input: read a block at a time; its end before the
// decoder is done is a file cut short, not the fake end of image marker
// that libjpeg's own readers insert.
void initInput(j_decompress_ptr) {}

void termInput(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr c)
{
    j_common_ptr common = reinterpret_cast<j_common_ptr>(c);
    JpegSource &s = sourceOf(common);
    uint64_t got = imgint::readFully(s.file.fd, s.block.data(), s.block.size());
    if (got == 0) {
        stop(common, refused(imgint::CUT_SHORT_REASON));
    }
    s.input.next_input_byte = s.block.data();
    s.input.bytes_in_buffer = static_cast<size_t>(got);
    return TRUE;
}

void skipInput(j_decompress_ptr c, long count)
{
    if (count <= 0) {
        return;
    }
    JpegSource &s = sourceOf(reinterpret_cast<j_common_ptr>(c));
    size_t left = static_cast<size_t>(count);
    while (left > s.input.bytes_in_buffer) {
        left -= s.input.bytes_in_buffer;
        fillInput(c);
    }
    s.input.next_input_byte += left;
    s.input.bytes_in_buffer -= left;
}

// Runs step, which calls into libjpeg, where an error or a fatal warning
// can come back to. step must hold nothing that needs destroying, as the
// way back skips its frame.
template <typename Step>
Status guarded(JpegSource &s, Step step)
{
    if (!succeeded(s.failure)) {
        return s.failure;
    }
    if (setjmp(s.jump) != 0) {
        return s.failure;
    }
    step();
    return {};
}

// The bytes libjpeg keeps for a progressive file: all coefficient blocks of
// every component, each component's block rows and columns rounded up to
// its sampling factors, as its coefficient buffer allocates them.
uint64_t coefficientBytes(const jpeg_decompress_struct &cinfo)
{
    uint64_t total = 0;
    for (int i = 0; i < cinfo.num_components; i++) {
        const jpeg_component_info &c = cinfo.comp_info[i];
        uint64_t h = static_cast<uint64_t>(c.h_samp_factor), v = static_cast<uint64_t>(c.v_samp_factor);
        uint64_t columns = (c.width_in_blocks + h - 1) / h * h;
        uint64_t rows = (c.height_in_blocks + v - 1) / v * v;
        total += columns * rows * BLOCK_BYTES;
    }
    return total;
}

// Reads the header up to the first scan and checks what it claims against
// the library's limits; nothing large is allocated here.
Status openJpeg(JpegSource &s)
{
    s.block.resize(INPUT_BLOCK);
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = onError;
    s.errors.emit_message = onMessage;
    s.cinfo.client_data = &s;
    Status o = guarded(s, [&s] { jpeg_create_decompress(&s.cinfo); });
    if (!succeeded(o)) {
        return o;
    }
    s.created = true;
    s.input.init_source = initInput;
    s.input.fill_input_buffer = fillInput;
    s.input.skip_input_data = skipInput;
    s.input.resync_to_restart = jpeg_resync_to_restart;
    s.input.term_source = termInput;
    s.cinfo.src = &s.input;
    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;
    // libjpeg's own bound on its work memory, behind the cap below, so that
    // all it keeps, coefficients and buffers together, stays within the cap:
    // past it, libjpeg asks for a backing store, which this build lacks.
    s.cinfo.mem->max_memory_to_use = static_cast<long>(IMG_WORK_MEMORY_LIMIT);

    int header = 0;
    o = guarded(s, [&s, &header] { header = jpeg_read_header(&s.cinfo, TRUE); });
    if (!succeeded(o)) {
        return o;
    }
    if (header != JPEG_HEADER_OK) {
        return refused(DAMAGED);
    }
    jpeg_decompress_struct &c = s.cinfo;
    switch (c.jpeg_color_space) {
    case JCS_GRAYSCALE:
        s.type = IMG_GRAY;
        c.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        s.type = IMG_COLOR;
        // A colour row stores blue first: libjpeg writes it so.
        c.out_color_space = JCS_EXT_BGR;
        break;
    case JCS_CMYK:
    case JCS_YCCK: return refused(CMYK);
    default: return refused(UNSUPPORTED);
    }
    c.dct_method = JDCT_ISLOW;
    c.do_fancy_upsampling = TRUE;
    c.scale_num = 1;
    c.scale_denom = 1;

    // libjpeg keeps sizes below 65536, so the products below cannot wrap. The
    // decoded samples are the file's components, one byte each.
    uint64_t w = c.image_width, h = c.image_height;
    uint64_t samples = w * h * static_cast<uint64_t>(c.num_components);
    if (w == 0 || h == 0) {
        return refused(imgint::TOO_LARGE_REASON);
    }
    imgint::Status limit = imgint::checkDecodeLimit(w, h, samples);
    if (!imgint::succeeded(limit)) {
        return limit;
    }
    // Past the cap the header still gives the size; the first row fails.
    s.tooLarge = jpeg_has_multiple_scans(&c) && coefficientBytes(c) > IMG_WORK_MEMORY_LIMIT;
    s.width = static_cast<int>(w);
    s.height = static_cast<int>(h);
    s.row.resize(static_cast<size_t>(w) * 3);
    return {};
}

// Starts decoding at the first row asked for.
Status startRows(JpegSource &s)
{
    if (s.started) {
        return {};
    }
    if (s.tooLarge) {
        return s.failure = {IMG_NO_MEMORY, "progressive JPEG too large"};
    }
    Status o = guarded(s, [&s] { jpeg_start_decompress(&s.cinfo); });
    if (!succeeded(o)) {
        return o;
    }
    s.started = true;
    if (s.cinfo.output_width != static_cast<JDIMENSION>(s.width) ||
        s.cinfo.output_height != static_cast<JDIMENSION>(s.height)) {
        return s.failure = refused(DAMAGED);
    }
    return {};
}

// Decodes the next row into s.row, in the image's row format.
Status nextRow(JpegSource &s)
{
    Status o = startRows(s);
    if (!succeeded(o)) {
        return o;
    }
    JSAMPROW out = s.row.data();
    JDIMENSION got = 0;
    o = guarded(s, [&s, &out, &got] { got = jpeg_read_scanlines(&s.cinfo, &out, 1); });
    if (!succeeded(o)) {
        return o;
    }
    if (got != 1) {
        return s.failure = refused(DAMAGED);
    }
    s.rowY++;
    return {};
}

// Passes over the count rows after the last one decoded with libjpeg's own
// skip, which still reads all their entropy-coded data (so damage there
// fails as it would when decoded) but makes no pixels of them, and keeps
// the rows after them exactly as a full decode gives them. The caller
// decodes at least one row after these: a skip to the last row would have
// libjpeg take the end of the image for read without reading it.
Status skipRows(JpegSource &s, int count)
{
    Status o = startRows(s);
    if (!succeeded(o)) {
        return o;
    }
    JDIMENSION skipped = 0;
    o = guarded(s, [&s, &skipped, count] {
        skipped = jpeg_skip_scanlines(&s.cinfo, static_cast<JDIMENSION>(count));
    });
    if (!succeeded(o)) {
        return o;
    }
    if (skipped != static_cast<JDIMENSION>(count)) {
        return s.failure = refused(DAMAGED);
    }
    s.rowY += count;
    return {};
}

// Decodes row y, passing over the rows between, and the rest of the file
// once the last row is read, so that a file cut short before its end marker
// fails.
Status rowsUpTo(JpegSource &s, int y)
{
    if (s.rowY + 1 < y) {
        Status o = skipRows(s, y - 1 - s.rowY);
        if (!succeeded(o)) {
            return o;
        }
    }
    while (s.rowY < y) {
        Status o = nextRow(s);
        if (!succeeded(o)) {
            return o;
        }
    }
    if (s.rowY == s.height - 1 && !s.finished) {
        Status o = guarded(s, [&s] { jpeg_finish_decompress(&s.cinfo); });
        if (!succeeded(o)) {
            return o;
        }
        s.finished = true;
    }
    return {};
}

// Window [x0, x0 + count) of row y; rows go in order, each decoded once,
// those passed over skipped.
Status readJpegRow(JpegSource &s, int y, int x0, int count, unsigned char *out)
{
    if (y < s.rowY) {
        return refused("JPEG rows asked out of order");
    }
    Status o = rowsUpTo(s, y);
    if (!succeeded(o)) {
        return o;
    }
    std::memcpy(out, s.row.data() + imgint::pixelBytes(s.type, x0), imgint::pixelBytes(s.type, count));
    return {};
}

}  // namespace

bool imgint::jpegSignature(const unsigned char *head, size_t n)
{
    return n >= sizeof SIGNATURE && std::equal(SIGNATURE, SIGNATURE + sizeof SIGNATURE, head);
}

imgint::Status imgint::jpegOpen(RowReader *reader, FileDescriptor &file)
{
    auto s = std::make_shared<JpegSource>();
    s->file = std::move(file);
    Status o = openJpeg(*s);
    if (!succeeded(o)) {
        return o;
    }
    reader->type = s->type;
    reader->width = s->width;
    reader->height = s->height;
    reader->read = [s](int y, int x0, int count, unsigned char *out) {
        return readJpegRow(*s, y, x0, count, out);
    };
    // The rows a caller did not ask for, and the end of the file, so that a
    // file cut short fails whatever rows were kept.
    reader->finish = [s] { return rowsUpTo(*s, s->height - 1); };
    return {};
}
