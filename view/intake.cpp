// The HEX intake: the one place where gameview reads a file, and reads it
// strictly. Only what the builder writes, or a tool that copies it
// faithfully, is an image: every line one record, its checksum right and
// nothing behind it; the data records give every byte from the load address
// to the image's last exactly once; the end record closes the file;
// extended address records (types 02 and 04) are taken only with the value
// 0, which some tools write in front of a 16-bit image. Every fault is named
// with its line. The file is read in blocks and cut into lines, of which
// only the first LINE_KEEP characters are kept (more than the longest record
// needs, so that what lies past a record is still seen), and every byte
// given is noted with its line until the whole image is known.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <vector>

#include "encode/layout.h"
#include "fileio.h"
#include "hex/hex.h"
#include "view/messages.h"
#include "view/view.h"

namespace {

// Intel HEX addresses of 16 bits reach this many bytes.
constexpr unsigned ADDRESS_SPACE = 0x10000;
// The longest record, ':' and 255 data bytes with their five fields around
// them, is 521 characters; anything kept past that is already junk.
constexpr std::size_t LINE_KEEP = 600;
constexpr std::size_t READ_BLOCK = 65536;

constexpr int RECORD_DATA = 0x00;
constexpr int RECORD_END = 0x01;
constexpr int RECORD_SEGMENT = 0x02;
constexpr int RECORD_LINEAR = 0x04;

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

// One line's record: the fields are taken one byte, two digits, at a time.
struct Cursor {
    const std::string &line;
    std::size_t at = 1;
    unsigned sum = 0;

    // The next byte into value; false with the cause when the line ends or
    // holds no hexadecimal digit there.
    bool next(int &value, std::string &cause)
    {
        for (std::size_t k = 0; k < 2; k++) {
            if (at + k >= line.size()) {
                cause = HEX_CUT_SHORT;
                return false;
            }
            if (hexDigit(line[at + k]) < 0) {
                cause = formatMessage(HEX_BAD_DIGIT, static_cast<int>(at + k + 1));
                return false;
            }
        }
        value = hexDigit(line[at]) * 16 + hexDigit(line[at + 1]);
        at += 2;
        sum += static_cast<unsigned>(value);
        return true;
    }
};

bool takeLine(Intake &in, const std::string &line, bool longer)
{
    in.lineNumber++;
    if (in.endLine != 0)
        return in.fail(HEX_AFTER_END);
    if (line.empty() || line[0] != ':')
        return in.fail(HEX_NO_START);

    Cursor c{line};
    std::string cause;
    int count = 0, addrHi = 0, addrLo = 0, type = 0;
    if (!c.next(count, cause) || !c.next(addrHi, cause) || !c.next(addrLo, cause) || !c.next(type, cause))
        return in.fail(cause);
    std::array<int, 255> data{};
    for (int i = 0; i < count; i++) {
        if (!c.next(data[static_cast<std::size_t>(i)], cause))
            return in.fail(cause);
    }
    unsigned expected = (0x100 - (c.sum & 0xFF)) & 0xFF;
    int checksum = 0;
    if (!c.next(checksum, cause))
        return in.fail(cause);
    if (c.at < line.size() || longer)
        return in.fail(formatMessage(HEX_JUNK, static_cast<int>(c.at + 1)));
    if (static_cast<unsigned>(checksum) != expected)
        return in.fail(formatMessage(HEX_CHECKSUM, expected));

    switch (type) {
    case RECORD_DATA: break;
    case RECORD_END:
        if (count != 0)
            return in.fail(formatMessage(HEX_END_DATA, count));
        in.endLine = in.lineNumber;
        return true;
    case RECORD_SEGMENT:
    case RECORD_LINEAR: {
        if (count != 2)
            return in.fail(formatMessage(HEX_EXTENDED_SIZE, count));
        int value = data[0] << 8 | data[1];
        if (value != 0)
            return in.fail(formatMessage(HEX_EXTENDED, static_cast<unsigned>(value)));
        return true;
    }
    default: return in.fail(formatMessage(HEX_RECORD_TYPE, static_cast<unsigned>(type)));
    }

    // The builder never writes one, and it would count as data that gives
    // no byte, leaving the image without a first byte.
    if (count == 0)
        return in.fail(HEX_DATA_EMPTY);
    unsigned address = static_cast<unsigned>(addrHi) << 8 | static_cast<unsigned>(addrLo);
    if (address + static_cast<unsigned>(count) > ADDRESS_SPACE)
        return in.fail(HEX_PAST_FFFF);
    for (int i = 0; i < count; i++) {
        std::size_t a = address + static_cast<unsigned>(i);
        if (in.givenOn[a] != 0)
            return in.fail(formatMessage(HEX_GIVEN_TWICE, static_cast<unsigned>(a), in.givenOn[a]));
        in.givenOn[a] = in.lineNumber;
        in.memory[a] = static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    }
    in.dataRecords++;
    return true;
}

// The file's lines, each without its line end ("\n" or "\r\n"); a last line
// without one counts as well.
bool takeLines(Intake &in, int fd)
{
    std::vector<unsigned char> block(READ_BLOCK);
    std::string line;
    bool longer = false, open = false;  // the line was cut at LINE_KEEP; a line has begun
    for (;;) {
        uint64_t got = imgint::readFully(fd, block.data(), block.size());
        for (uint64_t i = 0; i < got; i++) {
            char ch = static_cast<char>(block[i]);
            open = true;
            if (ch != '\n') {
                if (line.size() < LINE_KEEP)
                    line += ch;
                else
                    longer = true;
                continue;
            }
            if (!longer && !line.empty() && line.back() == '\r')
                line.pop_back();
            if (!takeLine(in, line, longer))
                return false;
            line.clear();
            longer = open = false;
        }
        if (got < block.size())
            break;
    }
    return !open || takeLine(in, line, longer);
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
    imgint::FileDescriptor file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        message = formatMessage(MSG_CANNOT_OPEN, path);
        return false;
    }
    if (!readHexLines(file.fd, path, view.bin, message))
        return false;
    view.length = static_cast<int>(view.bin.size());
    return true;
}
