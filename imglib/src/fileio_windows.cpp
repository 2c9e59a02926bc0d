// Files by name on Windows: names are UTF-8 and opened through the wide API,
// every descriptor in binary mode, so that bytes go through as they are.
#include "fileio.h"

#include <windows.h>

#include <io.h>
#include <sys/stat.h>

#include "widename.h"

// Turns UTF-8 names into wide ones for the Windows calls, and reads and writes through the C
// runtime's descriptors. Both name converters measure first, then fill a string of that length,
// and return an empty string on failure. The kind test and the two descriptor opens report such an
// empty name as ENOENT without calling the system.
std::wstring imgint::wideName(const std::string &name)
{
    if (name.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(name.size());
    UINT codePage = CP_UTF8;
    // The strict flag makes malformed UTF-8 fail with 0 instead of yielding replacement
    // characters; that 0 selects the ANSI code page below.
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    if (length <= 0) {
        codePage = CP_ACP;
        length = MultiByteToWideChar(codePage, 0, name.data(), size, nullptr, 0);
    }
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    // As the size is passed explicitly, length counts no terminator: a two-byte UTF-8 letter gives
    // 1.
    MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, name.data(), size, &wide[0],
                        length);
    return wide;
}

std::string imgint::utf8Name(const std::wstring &name)
{
    if (name.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(name.size());
    int length = WideCharToMultiByte(CP_UTF8, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), size, &narrow[0], length, nullptr, nullptr);
    return narrow;
}

namespace {

imgint::FileKind kindOfMode(unsigned mode)
{
    // The mask drops the permission bits, leaving the file type alone to compare.
    switch (mode & _S_IFMT) {
    case _S_IFREG: return imgint::FileKind::Regular;
    case _S_IFDIR: return imgint::FileKind::Folder;
    case _S_IFIFO: return imgint::FileKind::Fifo;
    case _S_IFCHR: return imgint::FileKind::Device;
    default: return imgint::FileKind::Other;
    }
}

}  // namespace

imgint::FileKind imgint::fileKindAt(const char *path)
{
    const std::wstring wide = wideName(path);
    struct _stat64 st {};
    if (wide.empty()) {
        errno = ENOENT;
        return FileKind::Missing;
    }
    return _wstat64(wide.c_str(), &st) == 0 ? kindOfMode(st.st_mode) : FileKind::Missing;
}

imgint::FileKind imgint::fileKindOf(int fd)
{
    struct _stat64 st {};
    return _fstat64(fd, &st) == 0 ? kindOfMode(st.st_mode) : FileKind::Missing;
}

bool imgint::namesIgnoreCase() { return true; }

bool imgint::openForReading(FileDescriptor &file, const char *path)
{
    const std::wstring wide = wideName(path);
    if (wide.empty()) {
        errno = ENOENT;
        file.fd = -1;
        return false;
    }
    // In text mode the runtime would turn CR LF into LF and stop at Ctrl-Z, so byte counts would
    // no longer match the file.
    file.fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    return file.fd >= 0;
}

bool imgint::createForWriting(FileDescriptor &file, const char *path, bool readBack)
{
    const std::wstring wide = wideName(path);
    if (wide.empty()) {
        errno = ENOENT;
        file.fd = -1;
        return false;
    }
    // Without _S_IWRITE a newly made file would be marked read-only.
    file.fd = _wopen(wide.c_str(), (readBack ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
    return file.fd >= 0;
}

uint64_t imgint::fileSize(int fd)
{
    // The 64-bit form holds sizes of 2 GiB and more.
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0 || st.st_size < 0) {
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}

// Windows has no pread: the position is moved for the read and put back.
long long imgint::readSomeAt(int fd, unsigned char *buffer, std::size_t count, uint64_t offset)
{
    const long long position = _lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || _lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) {
        return -1;
    }
    const long long got = readSome(fd, buffer, count);
    // The seek that restores the position may change errno, and readAt decides whether to retry
    // from the read's own value.
    const int error = errno;
    _lseeki64(fd, position, SEEK_SET);
    errno = error;
    return got;
}

long long imgint::readSome(int fd, unsigned char *buffer, std::size_t count)
{
    // The runtime takes an unsigned int count and returns an int; chunks of at most 1 GiB fit
    // both.
    return _read(fd, buffer, static_cast<unsigned>(count));
}

long long imgint::writeSome(int fd, const unsigned char *buffer, std::size_t count)
{
    return _write(fd, buffer, static_cast<unsigned>(count));
}

imgint::File imgint::openFile(const char *path, const char *mode)
{
    if (!path) {
        return File(nullptr);
    }
    // The mode is completed here: "r" becomes "rbN", and "rb" becomes "rbN" without a second b.
    std::string binary = mode;
    if (binary.find('b') == std::string::npos) {
        binary += 'b';
    }
    binary += 'N';  // not inherited by child processes
    return File(_wfopen(wideName(path).c_str(), wideName(binary).c_str()));
}
