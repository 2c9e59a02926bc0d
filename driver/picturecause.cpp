// The causes of a picture that does not load.
#include "driver/picturecause.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/format.h"
#include "common/paths.h"
#include "driver/diagnostics.h"
#include "driver/hints.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "encode/layout.h"
#include "encode/pattern.h"
#include "fileio.h"
#include "imglib.h"

namespace {

// A file of the name in another case in the same folder, or empty.
std::string otherCase(const std::string &path)
{
    // Where the file system ignores case, such a file would have been found.
    if (imgint::namesIgnoreCase())
        return std::string();
    // With no slash the folder is "." and the base is the whole path. A slash at position 0 is
    // kept, so "/a.png" is looked for in "/" and not in an empty folder name, while "pics/a.png"
    // gives "pics" and "a.png".
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path that ends in a slash leaves no file name to compare.
    if (base.empty())
        return std::string();
    // The first match wins and comes back without its folder. An entry spelled exactly like base
    // is passed over, since it is no other case of the name.
    for (const std::string &name : folderNames(dir)) {
        if (name != base && name.size() == base.size() && strcasecmp(name.c_str(), base.c_str()) == 0)
            return name;
    }
    return std::string();
}

// pictureCause deals with Missing and Regular before it calls this, so the default stands for the
// remaining kinds that have no phrase of their own.
const char *fileKind(imgint::FileKind kind)
{
    switch (kind) {
    case imgint::FileKind::Folder: return KIND_FOLDER;
    case imgint::FileKind::Fifo: return KIND_FIFO;
    case imgint::FileKind::Socket: return KIND_SOCKET;
    case imgint::FileKind::Device: return KIND_DEVICE;
    default: return KIND_OTHER;
    }
}

// A BMP by the layout its header names.
std::string bmpLayout(const IMG_KIND &kind)
{
    // Only the plain layout carries a figure, its bits per pixel; the others are fixed phrases.
    switch (kind.bmpLayout) {
    case IMG_BMP_OS2V1: return BMP_OS2V1;
    case IMG_BMP_OS2V2: return BMP_OS2V2;
    case IMG_BMP_RLE8: return BMP_RLE8;
    case IMG_BMP_RLE4: return BMP_RLE4;
    case IMG_BMP_HOLDS_JPEG: return BMP_HOLDS_JPEG;
    case IMG_BMP_HOLDS_PNG: return BMP_HOLDS_PNG;
    case IMG_BMP_CMYK: return BMP_CMYK;
    case IMG_BMP_PLAIN: return formatMessage(BMP_PLAIN, kind.bmpBits);
    default: break;
    }
    return BMP_CUT_SHORT;  // too short to tell its layout; the library says why
}

}  // namespace

// The tests run from the outside in: the name, what stands at the path, opening, reading, and only
// then the library's own reason. Each return depends on the earlier tests having passed.
std::string pictureCause(const std::string &path, const std::string &name)
{
    if (name.empty())
        return CAUSE_EMPTY_SLOT;
    // Both are taken before the file is looked at again, so that what is reported belongs to the
    // failed load.
    int loadError = imgGetError();
    std::string reason = imgGetReason();
    const imgint::FileKind there = imgint::fileKindAt(path.c_str());
    if (there == imgint::FileKind::Missing) {
        // errno is still the one fileKindAt left; a call put in between could replace it.
        if (errno == EACCES)
            return CAUSE_FOLDER_DENIED;
        std::string other = otherCase(path);
        if (!other.empty())
            return formatMessage(CAUSE_OTHER_CASE, other.c_str());
        return errno == ENOTDIR ? CAUSE_PATH_NOT_FOLDER : CAUSE_NO_SUCH_FILE;
    }
    if (there != imgint::FileKind::Regular)
        return formatMessage(CAUSE_NOT_REGULAR, fileKind(there));
    // Only the first IMG_KIND_BYTES are read, for the signature and header. A shorter file is
    // fine, because length records how many bytes came and goes to imgKindOf with them.
    std::array<unsigned char, IMG_KIND_BYTES> head{};
    std::size_t length = 0;
    {
        imgint::FileDescriptor file;
        // Opening the file again tells a denied permission from other failures.
        if (!imgint::openForReading(file, path.c_str()))
            return errno == EACCES ? CAUSE_PERMISSION_DENIED
                                   : formatMessage(CAUSE_CANNOT_OPEN_FILE, std::strerror(errno));
        long long n = imgint::readSome(file.fd, head.data(), head.size());
        if (n < 0)
            return formatMessage(CAUSE_CANNOT_READ_FILE, std::strerror(errno));
        length = static_cast<std::size_t>(n);
    }
    // Tested before the library's error, so an empty file is called empty whatever the load
    // reported.
    if (length == 0)
        return CAUSE_EMPTY_FILE;
    // A picture past one of the library's work-memory caps says which.
    if (loadError == IMG_NO_MEMORY)
        return reason.empty() ? std::string(CAUSE_NO_MEMORY)
                              : formatMessage(CAUSE_WORK_MEMORY, reason.c_str());
    IMG_KIND kind = imgKindOf(head.data(), length);
    // The format is null for an unknown signature, and a std::string must not be built from null.
    std::string format = kind.format ? kind.format : "";
    const char *article = !format.empty() && std::strchr("AEIOU", format[0]) ? "an " : "a ";
    // The library says why it did not read the file; a file in none of the
    // formats it reads is named by its signature, when it has a known one.
    if (reason.rfind("not a ", 0) == 0) {
        // rfind from position 0 matches only at the start, so a "not a " later in the reason does
        // not lead here.
        if (format.empty())
            return formatMessage(CAUSE_UNKNOWN_FORMAT, reason.c_str());
        return formatMessage(CAUSE_FORMAT_NOT_READ, article, format.c_str(), reason.c_str());
    }
    // From here the reason is something other than a foreign format, so the phrase says what the
    // file is and the reason, if there is one, follows it.
    std::string what = format == "BMP"  ? bmpLayout(kind)
                       : format.empty() ? std::string(KIND_FILE)
                                        : formatMessage(KIND_FORMAT_FILE, article, format.c_str());
    if (reason.empty())
        return formatMessage(CAUSE_NOT_READ, what.c_str());
    return formatMessage(CAUSE_NOT_READ_BECAUSE, what.c_str(), reason.c_str());
}

// Must run before another library call replaces the failed load's error, which pictureCause reads.
// The place and cause come first, then the hints, then the closing message.
void refuseUnloadable(const Script &script, Entry entry, std::size_t index, const std::string &path)
{
    const std::string &name = entryName(script, entry, index);
    std::string cause = pictureCause(path, name);
    explainEntry(script, entry, index, formatMessage(CAUSE_CANNOT_OPEN_FILE, cause.c_str()));
    std::size_t value = entryValue(script, entry, index);
    // Causes are compared by their text. One that found the name in another case does not count as
    // missing, as it already tells the remedy.
    bool missing = cause == CAUSE_NO_SUCH_FILE || cause == CAUSE_PATH_NOT_FOLDER;
    // An index past the values means that no value can be pointed at, so the hints are left out.
    if (value < script.values.size() && (missing || cause == CAUSE_EMPTY_SLOT)) {
        // A name that is not there: what the slip that made it likely was.
        if (missing && !noteTwoNames(script, value) && !noteBackslash(script, value))
            (void)noteNearName(script, value, path);
        // This also runs for an empty slot, which the hints above pass over. The cut text is tried
        // only when no split text was noted.
        if (!hasPictureExtension(readForm(script, value)) && !noteSplitText(script, value))
            (void)noteCutText(script, value);
    }
    printNaming(MSG_CANNOT_OPEN, name);
}

void refuseFaceSize(const Script &script, std::size_t index, int width)
{
    explainEntry(script, Entry::Face, index,
                 formatMessage(CAUSE_FACE_WIDTH, width, MAX_FACE_WIDTH, MAX_FACE_GROUPS));
    printNaming(MSG_BAD_SIZE, script.faceTable.names[index]);
}

void refuseGraphicSize(const Script &script, std::size_t index, int width, int height)
{
    // The same function loadGraphic judges by, so the message shows the height that was refused.
    // The division truncates: a picture ten times GRAPHIC_WIDTH wide and 9 high comes to 0, below
    // the minimum of 1.
    int64_t scaled = scaledGraphicHeight(width, height);
    explainEntry(script, Entry::Graphic, index,
                 formatMessage(CAUSE_GRAPHIC_SIZE, width, height, static_cast<long long>(scaled),
                               GRAPHIC_WIDTH, MAX_GRAPHIC_HEIGHT));
    printNaming(MSG_BAD_SIZE, script.graphicTable.names[index]);
}

void refuseFaceRoom(const Script &script, std::size_t index, std::size_t room)
{
    explainEntry(script, Entry::Face, index, formatMessage(CAUSE_FACE_NO_ROOM, room, BIN_SIZE));
    printNaming(MSG_IMAGE_TOO_LARGE, script.faceTable.names[index]);
}

void refuseOversize(const Script &script, Entry entry, std::size_t index)
{
    IMG_OVERSIZE size = imgOversize();
    auto width = static_cast<unsigned long long>(size.width);
    auto height = static_cast<unsigned long long>(size.height);
    auto limit = static_cast<unsigned long long>(IMG_DECODE_LIMIT);
    // A byte count at the 64-bit maximum is not printed as a figure; that message gives only the
    // picture's size and the limit.
    explainEntry(script, entry, index,
                 size.decodedBytes == UINT64_MAX
                     ? formatMessage(CAUSE_PAST_DECODE_LIMIT_64, width, height, limit)
                     : formatMessage(CAUSE_PAST_DECODE_LIMIT, width, height,
                                     static_cast<unsigned long long>(size.decodedBytes), limit));
    printNaming(MSG_BAD_SIZE, entryName(script, entry, index));
}

// Turns each PictureLoad into its refusal. NoRoom comes only from loadFace, so its refusal takes
// no entry, and room is used there alone.
void refusePicture(const Script &script, Entry entry, std::size_t index, const std::string &path,
                   PictureLoad load, std::size_t room)
{
    int type = 0, width = 0, height = 0;
    switch (load) {
    case PictureLoad::Loaded: return;
    case PictureLoad::CannotLoad: refuseUnloadable(script, entry, index, path); return;
    // BadSize carries no dimensions, so they are read again from the file for the message.
    case PictureLoad::BadSize:
        (void)imgLoadSize(path.c_str(), &type, &width, &height);
        if (entry == Entry::Face)
            refuseFaceSize(script, index, width);
        else
            refuseGraphicSize(script, index, width, height);
        return;
    case PictureLoad::PastDecodeLimit: refuseOversize(script, entry, index); return;
    case PictureLoad::NoRoom: refuseFaceRoom(script, index, room); return;
    }
}

void warnUnevenScale(const Script &script, std::size_t index, int width, const IMG &scaled)
{
    // The arithmetic on the width comes first and spares evenly scaled pictures the pass over
    // their pixels.
    if (scalesEvenly(width) || !looksLikePixelArt(scaled, width))
        return;
    std::size_t value = entryValue(script, Entry::Graphic, index);
    if (value >= script.values.size())
        return;
    // A width one above GRAPHIC_WIDTH, for example, gets GRAPHIC_WIDTH below and twice that above.
    EvenWidths near = evenWidthsNear(width);
    // Held in named strings, so that the pointers given to formatMessage stay valid.
    std::string role = roleOf(script, value), name = quoted(script, value);
    std::string what =
        near.below > 0 ? formatMessage(WARN_UNEVEN_SCALE, role.c_str(), name.c_str(), width, GRAPHIC_WIDTH,
                                       near.below, near.above)
                       : formatMessage(WARN_UNEVEN_SCALE_NARROW, role.c_str(), name.c_str(), width, GRAPHIC_WIDTH,
                                       near.above);
    diagnoseValue(script, value, WarningKind::UnevenScale, what);
}
