// Files by name on POSIX systems: names are the bytes as given.
#include "fileio.h"

#include <sys/stat.h>

namespace {

// Supplies the system side of the file helpers as thin calls on stat, open, pread, read and write.
// A failed call shows as -1, Missing, a null File or a size of 0, and errno stays as the call left
// it, which lets the loops in fileio.h recognise EINTR and retry.
imgint::FileKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode)) {
        return imgint::FileKind::Regular;
    }
    if (S_ISDIR(mode)) {
        return imgint::FileKind::Folder;
    }
    if (S_ISFIFO(mode)) {
        return imgint::FileKind::Fifo;
    }
    if (S_ISSOCK(mode)) {
        return imgint::FileKind::Socket;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return imgint::FileKind::Device;
    }
    return imgint::FileKind::Other;
}

}  // namespace

imgint::FileKind imgint::fileKindAt(const char *path)
{
    struct stat st {};
    // stat follows links, so a link to a folder gives Folder and a dangling link gives Missing.
    return ::stat(path, &st) == 0 ? kindOfMode(st.st_mode) : FileKind::Missing;
}

imgint::FileKind imgint::fileKindOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? kindOfMode(st.st_mode) : FileKind::Missing;
}

bool imgint::namesIgnoreCase() { return false; }

bool imgint::openForReading(FileDescriptor &file, const char *path)
{
    // With O_NONBLOCK a FIFO opens at once, so openPicture gets to check its kind and refuse it.
    file.fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return file.fd >= 0;
}

bool imgint::createForWriting(FileDescriptor &file, const char *path, bool readBack)
{
    // The umask is taken off 0664: under 022 a new file gets 0644.
    file.fd = ::open(path, (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    return file.fd >= 0;
}

uint64_t imgint::fileSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}

long long imgint::readSomeAt(int fd, unsigned char *buffer, std::size_t count, uint64_t offset)
{
    return ::pread(fd, buffer, count, static_cast<off_t>(offset));
}

long long imgint::readSome(int fd, unsigned char *buffer, std::size_t count) { return ::read(fd, buffer, count); }

long long imgint::writeSome(int fd, const unsigned char *buffer, std::size_t count)
{
    return ::write(fd, buffer, count);
}

imgint::File imgint::openFile(const char *path, const char *mode)
{
    return File(path ? std::fopen(path, mode) : nullptr);
}
