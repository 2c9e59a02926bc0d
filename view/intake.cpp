// The HEX intake: the one place where gameview reads a file, and reads it
// strictly. Only what the builder writes, or a tool that copies it
// faithfully, is an image: every line one record, its checksum right and
// nothing behind it (the record grammar of hex/); the data records, none of
// them empty, give every byte from the load address to the image's last
// exactly once; the end record closes the file; extended address records
// (types 02 and 04) are taken only with the value 0, which some tools write
// in front of a 16-bit image. Every fault is named with its line. The file
// is read in blocks and cut into lines, of which only the first LINE_KEEP
// characters are kept (more than the longest record needs, so that what
// lies past a record is still seen), and every byte given is noted with its
// line until the whole image is known.

#include <vector>

#include "encode/layout.h"
#include "fileio.h"
#include "hex/hex.h"
#include "view/messages.h"
#include "view/view.h"

namespace {

// Intel HEX addresses of 16 bits reach this many bytes.
constexpr unsigned ADDRESS_SPACE = 0x10000;
// Anything kept past the longest record is already junk.
constexpr std::size_t LINE_KEEP = 600;
static_assert(LINE_KEEP > HEX_LONGEST_RECORD + 1, "a line cut at LINE_KEEP still shows its junk");
constexpr std::size_t READ_BLOCK = 65536;

// The extended address records other tools write; only a value of 0 keeps
// the data within 16-bit addresses.
constexpr unsigned RECORD_SEGMENT = 0x02;
constexpr unsigned RECORD_LINEAR = 0x04;

struct Intake {
    const char *path;
    std::string &message;
    std::vector<unsigned char> memory = std::vector<unsigned char>(ADDRESS_SPACE, 0);
    std::vector<int> givenOn = std::vector<int>(ADDRESS_SPACE, 0);  // the line that gave each byte, or 0
    int lineNumber = 0;
    int dataRecords = 0;
    int endLine = 0;  // of the end record, once read

    bool fail(const std::string &cause)
    {
        message = formatMessage(MSG_BAD_HEX, path, lineNumber, cause.c_str());
        return false;
    }
};

// The cause for a line that is no whole record.
std::string recordFault(const HexRecord &r)
{
    switch (r.fault) {
    case HexFault::None: break;
    case HexFault::NoStart: return HEX_NO_START;
    case HexFault::BadDigit: return formatMessage(HEX_BAD_DIGIT, static_cast<int>(r.column));
    case HexFault::CutShort: return HEX_CUT_SHORT;
    case HexFault::Junk: return formatMessage(HEX_JUNK, static_cast<int>(r.column));
    case HexFault::Checksum: return formatMessage(HEX_CHECKSUM, r.expected);
    }
    return std::string();
}

bool takeLine(Intake &in, const std::string &line)
{
    in.lineNumber++;
    if (in.endLine != 0)
        return in.fail(HEX_AFTER_END);
    const HexRecord r = parseHexRecord(line.data(), line.size());
    if (r.fault != HexFault::None)
        return in.fail(recordFault(r));

    switch (r.type) {
    case HEX_DATA_RECORD: break;
    case HEX_END_RECORD:
        if (r.count != 0)
            return in.fail(formatMessage(HEX_END_DATA, static_cast<int>(r.count), r.count == 1 ? "" : "s"));
        in.endLine = in.lineNumber;
        return true;
    case RECORD_SEGMENT:
    case RECORD_LINEAR: {
        if (r.count != 2)
            return in.fail(formatMessage(HEX_EXTENDED_SIZE, static_cast<int>(r.count), r.count == 1 ? "" : "s"));
        unsigned value = static_cast<unsigned>(r.data[0]) << 8 | r.data[1];
        if (value != 0)
            return in.fail(formatMessage(HEX_EXTENDED, value));
        return true;
    }
    default: return in.fail(formatMessage(HEX_RECORD_TYPE, r.type));
    }

    // The image is found from the bytes the records give, so a data record
    // gives at least one; the builder never writes an empty one.
    if (r.count == 0)
        return in.fail(HEX_DATA_EMPTY);
    if (r.address + r.count > ADDRESS_SPACE)
        return in.fail(HEX_PAST_FFFF);
    for (unsigned i = 0; i < r.count; i++) {
        std::size_t a = r.address + i;
        if (in.givenOn[a] != 0)
            return in.fail(formatMessage(HEX_GIVEN_TWICE, static_cast<unsigned>(a), in.givenOn[a]));
        in.givenOn[a] = in.lineNumber;
        in.memory[a] = r.data[i];
    }
    in.dataRecords++;
    return true;
}

// The file's lines, each without its line end ("\n" or "\r\n"); a last line
// without one counts as well. Of a longer line only LINE_KEEP characters are
// kept, enough to show that something follows its record.
bool takeLines(Intake &in, int fd)
{
    std::vector<unsigned char> block(READ_BLOCK);
    std::string line;
    bool open = false;  // a line has begun
    for (;;) {
        uint64_t got = imgint::readFully(fd, block.data(), block.size());
        for (uint64_t i = 0; i < got; i++) {
            char ch = static_cast<char>(block[i]);
            open = true;
            if (ch != '\n') {
                if (line.size() < LINE_KEEP)
                    line += ch;
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!takeLine(in, line))
                return false;
            line.clear();
            open = false;
        }
        if (got < block.size())
            break;
    }
    return !open || takeLine(in, line);
}

// Reads the HEX file open on fd into image, the bytes from the load address
// to the last one given; false with the one message that names the line at
// fault (or, for an image not at the load address, too large or without an
// end record, the file).
bool readHexLines(int fd, const char *path, std::vector<unsigned char> &image, std::string &message)
{
    image.clear();
    Intake in{path, message};
    if (!takeLines(in, fd))
        return false;
    if (in.dataRecords == 0) {
        in.lineNumber = in.endLine != 0 ? in.endLine : in.lineNumber + 1;
        return in.fail(HEX_NO_DATA);
    }
    // A file cut off after a whole line holds whole records; only the end
    // record tells that nothing is missing behind them.
    if (in.endLine == 0) {
        message = formatMessage(MSG_NO_END, path);
        return false;
    }
    // Every data record taken gave at least one byte, so both searches stop
    // inside the address space.
    unsigned lowest = 0;
    while (lowest < ADDRESS_SPACE && in.givenOn[lowest] == 0)
        lowest++;
    unsigned highest = ADDRESS_SPACE;  // one past the last byte given
    while (highest > lowest && in.givenOn[highest - 1] == 0)
        highest--;
    if (lowest != LOAD_ADDRESS) {
        message = formatMessage(MSG_NOT_AT_LOAD_ADDRESS, path, lowest, LOAD_ADDRESS);
        return false;
    }
    if (highest - lowest > BIN_SIZE) {
        message = formatMessage(MSG_TOO_LARGE, path, highest - lowest, static_cast<unsigned>(BIN_SIZE));
        return false;
    }
    for (unsigned a = lowest; a < highest; a++) {
        if (in.givenOn[a] != 0)
            continue;
        unsigned b = a;
        while (in.givenOn[b] == 0)
            b++;
        in.lineNumber = in.givenOn[b];
        return in.fail(formatMessage(HEX_HOLE, a, b - 1));
    }
    image.assign(in.memory.begin() + lowest, in.memory.begin() + highest);
    return true;
}

}  // namespace

bool readImageFile(const char *path, ImageView &view, std::string &message)
{
    view = ImageView{};
    // Only a regular file: opening a FIFO without a writer would wait for ever.
    imgint::FileDescriptor file;
    if (!imgint::openPicture(file, path)) {
        message = formatMessage(MSG_CANNOT_OPEN, path);
        return false;
    }
    if (!readHexLines(file.fd, path, view.bin, message))
        return false;
    view.length = static_cast<int>(view.bin.size());
    return true;
}
