// The HEX intake: the one place where gameview reads a file. A built image
// is taken from an Intel HEX file only when the file is whole and the image
// starts at the load address and fits the device's memory.
#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "fileio.h"
#include "hex/hex.h"
#include "view/messages.h"
#include "view/view.h"

namespace {

// Intel HEX files of 16-bit addresses reach this many bytes.
constexpr unsigned ADDRESS_SPACE = 0x10000;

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
    // Every 16-bit address has its byte here, so one reading stores the
    // whole file wherever its records lie, and measures it too.
    std::vector<unsigned char> memory(ADDRESS_SPACE, 0);
    unsigned lowest = 0;
    bool ended = false;
    unsigned span = readHex(path, memory.data(), &lowest, ADDRESS_SPACE, 1, &ended);
    if (span == 0) {
        message = formatMessage(MSG_BAD_HEX, path);
        return false;
    }
    // A file cut off after a whole line holds whole records; only the end
    // record tells that nothing is missing behind them.
    if (!ended) {
        message = formatMessage(MSG_NO_END, path);
        return false;
    }
    if (lowest != LOAD_ADDRESS) {
        message = formatMessage(MSG_NOT_AT_LOAD_ADDRESS, path, lowest, LOAD_ADDRESS);
        return false;
    }
    if (span > BIN_SIZE) {
        message = formatMessage(MSG_TOO_LARGE, path, span, static_cast<unsigned>(BIN_SIZE));
        return false;
    }
    view.bin.assign(memory.begin() + lowest, memory.begin() + lowest + span);
    view.length = static_cast<int>(span);
    return true;
}
