// Reading the build script from its file.
#include "driver/scriptfile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/format.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/script.h"
#include "fileio.h"

namespace {

// Why a file could not be opened or read, in plain words.
std::string fileError(int error)
{
    switch (error) {
    case ENOENT: return CAUSE_NO_SUCH_FILE;
    case EACCES: return CAUSE_PERMISSION_DENIED;
    case ENOTDIR: return CAUSE_PATH_NOT_FOLDER;
    default: return std::strerror(error);
    }
}

enum class ScriptRead {
    Read,
    CannotOpen,
    TooLarge,  // more bytes than any script of MAX_SCRIPT characters has, or a read error
};

// Bytes a script may have on disk: a UTF-8 script's characters take up to
// three times the bytes of their Shift-JIS form (half-width katakana), and
// its byte-order mark three more.
constexpr std::size_t MAX_SCRIPT_FILE = 3 * (MAX_SCRIPT - 1) + UTF8_MARK_SIZE;

// Reads the whole script into bytes; cause gets why it cannot be. Only a
// regular file is read: a FIFO or a device could block the build for ever or
// never end, so it is refused before it is opened, and opened without
// blocking in case something else stands there by then.
[[nodiscard]] ScriptRead readScript(const char *path, std::string &bytes, std::string &cause)
{
    const imgint::FileKind there = imgint::fileKindAt(path);
    if (there != imgint::FileKind::Missing && there != imgint::FileKind::Regular &&
        there != imgint::FileKind::Folder) {
        cause = CAUSE_SCRIPT_NOT_REGULAR;
        return ScriptRead::CannotOpen;
    }
    imgint::FileDescriptor file;
    if (!imgint::openForReading(file, path)) {
        cause = formatMessage(CAUSE_CANNOT_OPEN_FILE, fileError(errno).c_str());
        return ScriptRead::CannotOpen;
    }
    const imgint::FileKind kind = imgint::fileKindOf(file.fd);
    if (kind == imgint::FileKind::Missing || kind == imgint::FileKind::Folder) {
        cause = CAUSE_SCRIPT_FOLDER;  // a folder cannot be read as text
        return ScriptRead::TooLarge;
    }
    if (kind != imgint::FileKind::Regular) {
        cause = CAUSE_SCRIPT_NOT_REGULAR;
        return ScriptRead::CannotOpen;
    }
    std::vector<unsigned char> buffer(MAX_SCRIPT_FILE + 1);
    std::size_t length = 0;
    while (length < buffer.size()) {
        long long n = imgint::readSome(file.fd, buffer.data() + length, buffer.size() - length);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            cause = formatMessage(CAUSE_CANNOT_READ_FILE, fileError(errno).c_str());
            return ScriptRead::TooLarge;
        }
        length += static_cast<std::size_t>(n);
    }
    bytes.assign(reinterpret_cast<const char *>(buffer.data()), length);
    if (length == buffer.size()) {
        cause = formatMessage(CAUSE_SCRIPT_BYTES, static_cast<long long>(imgint::fileSize(file.fd)), MAX_SCRIPT - 1);
        return ScriptRead::TooLarge;
    }
    return ScriptRead::Read;
}

}  // namespace

bool loadScript(const char *path, ScriptEncoding encoding, ScriptSource &source)
{
    std::string bytes, cause;
    switch (readScript(path, bytes, cause)) {
    case ScriptRead::Read: break;
    case ScriptRead::CannotOpen:
        diagnoseScript(path, Severity::Error, formatMessage(CAUSE_SCRIPT, cause.c_str()));
        print(MSG_CANNOT_OPEN, path);
        return false;
    case ScriptRead::TooLarge:
        diagnoseScript(path, Severity::Error, formatMessage(CAUSE_SCRIPT, cause.c_str()));
        print(MSG_TOO_LARGE, path);
        return false;
    }
    decodeScript(bytes, encoding, source);
    if (source.read.size() >= MAX_SCRIPT) {
        diagnoseScript(
            path, Severity::Error,
            formatMessage(source.utf8 ? CAUSE_SCRIPT_SHIFT_JIS_CHARACTERS : CAUSE_SCRIPT_CHARACTERS,
                          source.read.size(), MAX_SCRIPT - 1));
        print(MSG_TOO_LARGE, path);
        return false;
    }
    return true;
}
