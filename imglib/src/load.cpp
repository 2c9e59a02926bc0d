// Loading pictures: the one table of formats, which every loader goes
// through with one error policy. imgLoad reads every row into the image;
// imgLoadConv converts and scales on the way in through the scaler that
// imgConv and imgZoom use, so that it holds the destination and a few row
// buffers, never the whole source, and gives the same bytes as converting
// the loaded image and then scaling it.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "imglib.h"
#include "readers.h"
#include "reason.h"
#include "rows.h"
#include "scale.h"
#include "sizes.h"

using imgint::Conversion;
using imgint::RowReader;

namespace {

// The dimension left open, from the one asked for and the source's aspect
// ratio (other / given), truncated: exact in 64 bits, since a tall or wide
// source can make the product pass 32 bits while the result is small, or
// make the result itself too large for an image. False when it does not fit
// an image's int dimension; 0 (not scaled) when given is 0.
[[nodiscard]] bool otherDimension(int other, int wanted, int given, int *result)
{
    int64_t derived = given == 0 ? 0 : int64_t{other} * int64_t{wanted} / int64_t{given};
    if (derived > INT32_MAX) {
        return false;
    }
    *result = static_cast<int>(derived);
    return true;
}

// One picture format: the name users know it by, the test of its files'
// first bytes and its reader's opener. imgLoad's order is the table's.
struct Format {
    const char *name;
    imgint::SignatureTest matches;
    imgint::Opener open;
};

constexpr size_t FORMAT_COUNT = 5;
constexpr std::array<Format, FORMAT_COUNT> FORMATS = {{
    {"PNM", imgint::pnmSignature, imgint::pnmOpen},
    {"BMP", imgint::bmpSignature, imgint::bmpOpen},
    {"PNG", imgint::pngSignature, imgint::pngOpen},
    {"JPEG", imgint::jpegSignature, imgint::jpegOpen},
    {"GIF", imgint::gifSignature, imgint::gifOpen},
}};

// Formats the library does not read but knows by their files' first bytes,
// so that a file in one of them is named rather than called unknown.
struct KnownSignature {
    const char *name;
    size_t offset;
    size_t size;
    const char *bytes;
};

constexpr std::array<KnownSignature, 11> UNREAD_FORMATS = {{
    {"WebP", 8, 4, "WEBP"},  // behind "RIFF" and the chunk's size
    {"TIFF", 0, 4, "II*\0"},
    {"TIFF", 0, 4, "MM\0*"},
    {"QOI", 0, 4, "qoif"},
    {"Photoshop", 0, 4, "8BPS"},
    {"AVIF", 4, 8, "ftypavif"},
    {"HEIF", 4, 8, "ftypheic"},
    {"JPEG XL", 0, 2, "\xFF\x0A"},
    {"JPEG 2000", 0, 12, "\0\0\0\x0CjP  \r\n\x87\n"},
    {"ICO", 0, 4, "\0\0\1\0"},
    {"PAM", 0, 3, "P7\n"},
}};
static_assert(IMG_KIND_BYTES >= 12 && IMG_KIND_BYTES >= imgint::SIGNATURE_BYTES,
              "IMG_KIND_BYTES covers every signature");

bool hasSignature(const unsigned char *head, size_t n, const KnownSignature &known)
{
    if (n < known.offset + known.size || std::memcmp(head + known.offset, known.bytes, known.size) != 0) {
        return false;
    }
    return std::strcmp(known.name, "WebP") != 0 || std::memcmp(head, "RIFF", 4) == 0;
}

constexpr const char *CANNOT_OPEN_REASON = "cannot open the file";

// "not a PNM, BMP, PNG, JPEG or GIF file": the names in the table's order.
const char *unknownFormatReason()
{
    static const std::string text = [] {
        std::string t = "not a ";
        for (size_t i = 0; i < FORMATS.size(); i++) {
            t += i == 0 ? "" : (i + 1 == FORMATS.size() ? " or " : ", ");
            t += FORMATS[i].name;
        }
        return t + " file";
    }();
    return text.c_str();
}

// "not a PNG file", for each format of the table.
const char *otherFormatReason(const Format &format)
{
    static const std::array<std::string, FORMAT_COUNT> texts = [] {
        std::array<std::string, FORMAT_COUNT> t;
        for (size_t i = 0; i < FORMATS.size(); i++) {
            t[i] = std::string("not a ") + FORMATS[i].name + " file";
        }
        return t;
    }();
    return texts[static_cast<size_t>(&format - FORMATS.data())].c_str();
}

// The row of the format named, for the per-format loaders; FORMAT_COUNT for
// a name the table does not hold, which loadFormat refuses to compile.
constexpr size_t formatIndex(std::string_view name)
{
    for (size_t i = 0; i < FORMATS.size(); i++) {
        if (name == FORMATS[i].name) {
            return i;
        }
    }
    return FORMAT_COUNT;
}

// Opens path and hands it to the reader of its format, or to the one format
// asked for (only), so that every loader reads files the same way.
[[nodiscard]] imgint::Status openReader(RowReader *reader, const char *path, const Format *only = nullptr)
{
    imgint::FileDescriptor file;
    if (!imgint::openPicture(file, path)) {
        return imgint::refused(CANNOT_OPEN_REASON);
    }
    std::array<unsigned char, imgint::SIGNATURE_BYTES> head{};
    uint64_t size = imgint::fileSize(file.fd);
    size_t n = size < head.size() ? static_cast<size_t>(size) : head.size();
    imgint::readAt(file.fd, 0, head.data(), n);
    for (const Format &f : FORMATS) {
        if ((only == nullptr || only == &f) && f.matches(head.data(), n)) {
            return f.open(reader, file);
        }
    }
    return imgint::refused(only == nullptr ? unknownFormatReason() : otherFormatReason(*only));
}

// A public loader's failure: the reason kept, and the code reported (which
// ends the process under exit_on_error).
int loadFailed(const imgint::Status &failure)
{
    imgint::setError(failure.code, failure.reason);
    return 0;
}

// The reason for a failure the library's own record check or allocation
// reported, which has set its code already.
const char *ownFailureReason()
{
    return imgGetError() == IMG_WRONG_IMAGE ? "not a valid image record" : imgint::NO_MEMORY_REASON;
}

// A load that failed after the file was opened. A row or the end of the file
// the reader could not give is reported here, the way every other failure
// is; an allocation or a record check that failed has reported itself
// already, and only its reason is added.
int rowsFailed(const RowReader &reader)
{
    if (succeeded(reader.failure)) {
        imgint::setReason(ownFailureReason());
        return 0;
    }
    return loadFailed(reader.failure);
}

// The per-format loaders' one policy, a missing file's: a file declined or
// refused gives 0 with the reason and no error code, so that a caller can
// offer it to another loader; running out of memory is reported
// (imgAlloc's own failure has been already).
int loadAs(IMG *img, const char *path, const Format &format)
{
    imgint::setReason("");
    RowReader reader;
    imgint::Status opened = openReader(&reader, path, &format);
    if (succeeded(opened) && imgint::readAllRows(img, reader)) {
        return 1;
    }
    const imgint::Status &failure = succeeded(opened) ? reader.failure : opened;
    if (succeeded(failure)) {
        imgint::setReason(ownFailureReason());
    } else if (failure.code == IMG_NO_MEMORY) {
        loadFailed(failure);
    } else {
        imgint::setReason(failure.reason);
    }
    return 0;
}

template <size_t FORMAT>
int loadFormat(IMG *img, const char *path)
{
    static_assert(FORMAT < FORMAT_COUNT, "a per-format loader of a format the table does not hold");
    return loadAs(img, path, FORMATS[FORMAT]);
}

}  // namespace

int ppmLoad(IMG *img, const char *path) { return loadFormat<formatIndex("PNM")>(img, path); }

int dibLoad(IMG *img, const char *path) { return loadFormat<formatIndex("BMP")>(img, path); }

int pngLoad(IMG *img, const char *path) { return loadFormat<formatIndex("PNG")>(img, path); }

int jpegLoad(IMG *img, const char *path) { return loadFormat<formatIndex("JPEG")>(img, path); }

int gifLoad(IMG *img, const char *path) { return loadFormat<formatIndex("GIF")>(img, path); }

IMG_KIND imgKindOf(const unsigned char *head, size_t n)
{
    IMG_KIND kind = {nullptr, 0, IMG_BMP_CUT_SHORT, 0};
    for (const Format &f : FORMATS) {
        if (f.matches(head, n < imgint::SIGNATURE_BYTES ? n : imgint::SIGNATURE_BYTES)) {
            kind.format = f.name;
            kind.read = 1;
            if (&f == &FORMATS[formatIndex("BMP")]) {
                kind.bmpLayout = imgint::bmpLayoutOf(head, n, &kind.bmpBits);
            }
            return kind;
        }
    }
    for (const KnownSignature &known : UNREAD_FORMATS) {
        if (hasSignature(head, n, known)) {
            kind.format = known.name;
            return kind;
        }
    }
    return kind;
}

// IMG_FILE: a reader opened by imgOpen, for one imgLoadConvFrom.
struct IMG_FILE {
    RowReader reader;
    bool loaded = false;
};

namespace {

// What a loader reports when the file would not open: a picture past the
// decoding limit as such, anything else as a file no reader takes.
int openFailed(const imgint::Status &opened)
{
    return loadFailed({opened.code == IMG_TOO_LARGE ? IMG_TOO_LARGE : IMG_CANNOT_LOAD, opened.reason});
}

}  // namespace

IMG_FILE *imgOpen(const char *path, int *type, int *width, int *height)
{
    imgint::setReason("");
    auto file = std::make_unique<IMG_FILE>();
    imgint::Status opened = openReader(&file->reader, path);
    if (!succeeded(opened)) {
        openFailed(opened);
        return nullptr;
    }
    *type = file->reader.type;
    *width = file->reader.width;
    *height = file->reader.height;
    return file.release();
}

void imgClose(IMG_FILE *file) { delete file; }

int imgLoadSize(const char *path, int *type, int *width, int *height)
{
    ImgFileOwner file;
    file.file = imgOpen(path, type, width, height);
    return file.file != nullptr ? 1 : 0;
}

int imgLoad(IMG *img, const char *path)
{
    imgint::setReason("");
    RowReader reader;
    imgint::Status opened = openReader(&reader, path);
    if (!succeeded(opened)) {
        return openFailed(opened);
    }
    if (!imgint::readAllRows(img, reader)) {
        return loadFailed(
            {IMG_CANNOT_LOAD, succeeded(reader.failure) ? ownFailureReason() : reader.failure.reason});
    }
    return 1;
}

int imgLoadConv(IMG *img, const char *path, int type, int width, int height)
{
    int t = 0, w = 0, h = 0;
    ImgFileOwner file;
    file.file = imgOpen(path, &t, &w, &h);
    return file.file != nullptr ? imgLoadConvFrom(img, file.file, type, width, height) : 0;
}

int imgLoadConvFrom(IMG *img, IMG_FILE *file, int type, int width, int height)
{
    imgint::setReason("");
    if (file == nullptr) {
        return loadFailed(imgint::refused("no file"));
    }
    if (file->loaded) {
        return loadFailed(imgint::refused("the file was loaded already"));
    }
    file->loaded = true;
    RowReader &reader = file->reader;
    bool derived = true;
    if (width > 0 && height <= 0) {
        derived = otherDimension(reader.height, width, reader.width, &height);
    } else if (height > 0 && width <= 0) {
        derived = otherDimension(reader.width, height, reader.height, &width);
    }
    if (!derived) {
        return loadFailed({IMG_WRONG_IMAGE, imgint::TOO_LARGE_REASON});
    }
    bool convert = type == IMG_MONO || type == IMG_GRAY || type == IMG_COLOR;
    // Scaling to the source's own size is a copy.
    bool scale = width > 0 && height > 0 && (width != reader.width || height != reader.height);
    if (!convert && !scale) {
        return imgint::readAllRows(img, reader) ? 1 : rowsFailed(reader);
    }
    Conversion conv = {convert, convert ? type : reader.type, imgParam.threshold};
    if (!scale) {
        if (!imgAlloc(img, conv.type, reader.width, reader.height)) {
            return 0;
        }
        return imgint::convertRows(img, reader, conv) && imgint::finishRows(reader) ? 1 : rowsFailed(reader);
    }
    if (!imgAlloc(img, conv.type, width, height)) {
        return 0;
    }
    bool done = imgint::scaleRows(img, reader, conv, imgParam.smooth != 0);
    return done && imgint::finishRows(reader) ? 1 : rowsFailed(reader);
}
