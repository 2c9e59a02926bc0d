// The causes of a picture that does not load.
#include "driver/picturecause.h"

#include <dirent.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "encode/layout.h"
#include "encode/pattern.h"
#include "fileio.h"
#include "imglib.h"

namespace {

// Formats known by the first bytes of their files.
struct Signature {
    const char *format;
    std::size_t offset;
    std::size_t size;
    const char *bytes;
};

constexpr std::array<Signature, 15> SIGNATURES = {{
    {"PNG", 0, 8, "\x89PNG\r\n\x1A\n"},
    {"JPEG", 0, 3, "\xFF\xD8\xFF"},
    {"GIF", 0, 6, "GIF87a"},
    {"GIF", 0, 6, "GIF89a"},
    {"WebP", 8, 4, "WEBP"},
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

// Enough of a file's start to tell its format and a BMP's layout.
constexpr std::size_t HEAD_BYTES = 64;

uint32_t le32(const std::string &s, std::size_t at)
{
    uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;)
        v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

uint16_t le16(const std::string &s, std::size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1])
                                                                         << 8);
}

// A file of the name in another case in the same folder, or empty.
std::string otherCase(const std::string &path)
{
    // Where the file system ignores case, such a file would have been found.
    if (imgint::namesIgnoreCase())
        return std::string();
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
        return std::string();
    std::unique_ptr<DIR, int (*)(DIR *)> folder(opendir(dir.c_str()), closedir);
    if (!folder)
        return std::string();
    while (const dirent *entry = readdir(folder.get())) {
        std::string name = entry->d_name;
        if (name != base && name.size() == base.size() && strcasecmp(name.c_str(), base.c_str()) == 0)
            return name;
    }
    return std::string();
}

const char *fileKind(imgint::FileKind kind)
{
    switch (kind) {
    case imgint::FileKind::Folder: return "a folder";
    case imgint::FileKind::Fifo: return "a FIFO";
    case imgint::FileKind::Socket: return "a socket";
    case imgint::FileKind::Device: return "a device";
    default: return "no regular file";
    }
}

// A BMP by the layout its header names.
std::string bmpLayout(const std::string &head)
{
    if (head.size() < 34)
        return "a BMP";  // too short to tell its layout; the library says why
    uint32_t headerSize = le32(head, 14);
    if (headerSize == 12)
        return "a BMP with an OS/2 1.x header";
    if (headerSize == 16 || headerSize == 64)
        return "a BMP with an OS/2 2.x header";
    uint32_t compression = le32(head, 30);
    uint16_t bits = le16(head, 28);
    switch (compression) {
    case 1: return "a run-length (RLE8) BMP";
    case 2: return "a run-length (RLE4) BMP";
    case 4: return "a BMP holding a JPEG";
    case 5: return "a BMP holding a PNG";
    case 11:
    case 12:
    case 13: return "a CMYK BMP";
    default: break;
    }
    return "a BMP of " + std::to_string(bits) + " bits per pixel";
}

// The format the file's first bytes name, or empty.
std::string formatOf(const std::string &head)
{
    for (const Signature &s : SIGNATURES) {
        if (head.size() >= s.offset + s.size && head.compare(s.offset, s.size, s.bytes, s.size) == 0) {
            if (std::strcmp(s.format, "WebP") == 0 && head.compare(0, 4, "RIFF") != 0)
                continue;
            return s.format;
        }
    }
    if (head.size() >= 2 && head[0] == 'B' && head[1] == 'M')
        return "BMP";
    if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6')
        return "PNM";
    return std::string();
}

}  // namespace

std::string pictureCause(const std::string &path, const std::string &name)
{
    if (name.empty())
        return "the slot is empty, so it names no file";
    int loadError = imgGetError();
    std::string reason = imgGetReason();
    const imgint::FileKind kind = imgint::fileKindAt(path.c_str());
    if (kind == imgint::FileKind::Missing) {
        if (errno == EACCES)
            return "permission denied on its folder";
        std::string other = otherCase(path);
        if (!other.empty())
            return "no such file, but there is '" + other + "' (names differ in case)";
        return errno == ENOTDIR ? "no such file (a part of its path is no folder)" : "no such file";
    }
    if (kind != imgint::FileKind::Regular)
        return std::string("not a regular file but ") + fileKind(kind);
    std::string head;
    {
        imgint::FileDescriptor file;
        if (!imgint::openForReading(file, path.c_str()))
            return errno == EACCES ? "permission denied"
                                   : std::string("cannot be opened: ") + std::strerror(errno);
        std::array<unsigned char, HEAD_BYTES> buffer{};
        long long n = imgint::readSome(file.fd, buffer.data(), buffer.size());
        if (n < 0)
            return std::string("cannot be read: ") + std::strerror(errno);
        head.assign(reinterpret_cast<const char *>(buffer.data()), static_cast<std::size_t>(n));
    }
    if (head.empty())
        return "an empty file";
    // A picture past one of the library's work-memory caps says which.
    if (loadError == IMG_NO_MEMORY)
        return reason.empty() ? "too large for the memory at hand"
                              : reason + ": it needs more work memory than the image library allows";
    std::string format = formatOf(head);
    std::string article = !format.empty() && std::strchr("AEIOU", format[0]) ? "an " : "a ";
    // The library says why it did not read the file; a file in none of the
    // formats it reads is named by its signature, when it has a known one.
    if (reason.rfind("not a ", 0) == 0) {
        if (format.empty())
            return "not a picture in a format the image library reads (" + reason + ")";
        return article + format + " picture, a format the image library does not read (" + reason + ")";
    }
    std::string what = format == "BMP"  ? bmpLayout(head)
                       : format.empty() ? "a file"
                                        : article + format + " file";
    if (reason.empty())
        return what + " that the image library could not read";
    return what + " that the image library could not read: " + reason;
}

void refuseUnloadable(const Script &script, Entry entry, std::size_t index, const std::string &path)
{
    const std::string &name = entryName(script, entry, index);
    explainEntry(script, entry, index, "cannot be opened: " + pictureCause(path, name));
    print(MSG_CANNOT_OPEN, name.c_str());
}

void refuseFaceSize(const Script &script, std::size_t index, int width)
{
    explainEntry(script, Entry::Face, index,
                 "is " + std::to_string(width) + " pixels wide, and a face is at most " +
                     std::to_string(MAX_FACE_WIDTH) + " (" + std::to_string(MAX_FACE_GROUPS) +
                     " groups of 6 columns)");
    print(MSG_BAD_SIZE, script.faceTable.names[index].c_str());
}

void refuseGraphicSize(const Script &script, std::size_t index, int width, int height)
{
    int64_t scaled = scaledGraphicHeight(width, height);
    explainEntry(script, Entry::Graphic, index,
                 "is " + std::to_string(width) + " by " + std::to_string(height) + " pixels, " +
                     std::to_string(scaled) + " rows once scaled to " + std::to_string(GRAPHIC_WIDTH) +
                     " wide, and a graphic has 1 to " + std::to_string(MAX_GRAPHIC_HEIGHT) + " rows");
    print(MSG_BAD_SIZE, script.graphicTable.names[index].c_str());
}

void refuseFaceRoom(const Script &script, std::size_t index, std::size_t room)
{
    explainEntry(script, Entry::Face, index,
                 "does not fit: its pattern needs more than the " + std::to_string(room) +
                     " bytes left of the device's " + std::to_string(BIN_SIZE));
    print(MSG_IMAGE_TOO_LARGE, script.faceTable.names[index].c_str());
}

void refusePicture(const Script &script, Entry entry, std::size_t index, const std::string &path,
                   PictureLoad load, std::size_t room)
{
    int type = 0, width = 0, height = 0;
    switch (load) {
    case PictureLoad::Loaded: return;
    case PictureLoad::CannotLoad: refuseUnloadable(script, entry, index, path); return;
    case PictureLoad::BadSize:
        (void)imgLoadSize(path.c_str(), &type, &width, &height);
        if (entry == Entry::Face)
            refuseFaceSize(script, index, width);
        else
            refuseGraphicSize(script, index, width, height);
        return;
    case PictureLoad::NoRoom: refuseFaceRoom(script, index, room); return;
    }
}
