// The HEX intake: the one place where gameview reads a file. A built image
// is taken from an Intel HEX file only when the file is whole, read strictly
// (hexlines.h), and the image starts at the load address and fits the
// device's memory.
#include <fcntl.h>
#include <sys/stat.h>

#include "fileio.h"
#include "view/hexlines.h"
#include "view/messages.h"
#include "view/view.h"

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
