// File access with owners that close what they opened: a low-level
// descriptor with full reads and writes and a checked close, and a stdio
// stream. Private to the image library and the project's own modules (the
// hex module, the driver, the tools); never on a consumer's include path.
// Opening by name, sizes and reads at an offset are the system's own:
// fileio_posix.cpp and fileio_windows.cpp, one of which the build takes.
// Names are handed on as they are on POSIX systems; on Windows they are
// UTF-8 and opened through the wide API.
#ifndef IMGLIB_SRC_FILEIO_H
#define IMGLIB_SRC_FILEIO_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace imgint {

// A low-level descriptor closed when it goes out of scope. fd is -1 when the
// open failed.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    FileDescriptor(const char *path, int flags, int mode = 0) : fd(::open(path, flags, mode)) {}
    ~FileDescriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    // Handing a descriptor on leaves the giver without one.
    FileDescriptor(FileDescriptor &&other) noexcept : fd(other.fd) { other.fd = -1; }
    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            if (fd >= 0) {
                ::close(fd);
            }
            fd = other.fd;
            other.fd = -1;
        }
        return *this;
    }
};

// What stands at a name, or behind an open descriptor.
enum class FileKind {
    Missing,  // nothing there, or it cannot be told (errno says why)
    Regular,
    Folder,
    Fifo,
    Socket,
    Device,
    Other,
};

// The kind of what stands at path, links followed.
[[nodiscard]] FileKind fileKindAt(const char *path);

// The kind of the file open on fd.
[[nodiscard]] FileKind fileKindOf(int fd);

// Whether the system's file names ignore case, so that no name differs
// from another in case alone.
[[nodiscard]] bool namesIgnoreCase();

// Opens the file at path for reading into file (which must hold no
// descriptor). The open does not block, so a FIFO without a writer cannot
// hold the caller, and never makes a terminal the controlling one. False,
// with file.fd -1 and errno set, when it cannot be opened.
[[nodiscard]] bool openForReading(FileDescriptor &file, const char *path);

// Makes (or empties) the file at path for writing, and for reading back
// when readBack, with the usual permissions less the umask. False, with
// file.fd -1 and errno set, when it cannot.
[[nodiscard]] bool createForWriting(FileDescriptor &file, const char *path, bool readBack = false);

// Opens a picture file (or another file read by offset, such as a HEX
// file) for reading into file (which must hold no descriptor).
// Anything but a regular file (a FIFO, a device, a socket, a folder) is
// refused at once: a picture is read by offset and its size taken from the
// file. False, with file.fd -1, when the file cannot be opened or is no
// regular file.
[[nodiscard]] inline bool openPicture(FileDescriptor &file, const char *path)
{
    if (!openForReading(file, path)) {
        return false;
    }
    if (fileKindOf(file.fd) != FileKind::Regular) {
        ::close(file.fd);
        file.fd = -1;
        return false;
    }
    return true;
}

// The size of the open file in bytes; 0 when it cannot be told.
[[nodiscard]] uint64_t fileSize(int fd);

// One read of at most count bytes (at most 1 GiB), at offset without moving
// the descriptor: the bytes read, 0 at the end, -1 on an error (errno says
// which; EINTR is retried by the caller).
[[nodiscard]] long long readSomeAt(int fd, unsigned char *buffer, std::size_t count, uint64_t offset);

// One read or write of at most count bytes (at most 1 GiB) at the
// descriptor's position, as read(2) and write(2).
[[nodiscard]] long long readSome(int fd, unsigned char *buffer, std::size_t count);
[[nodiscard]] long long writeSome(int fd, const unsigned char *buffer, std::size_t count);

// Reads count bytes at offset without moving the descriptor; the bytes past
// the end of the file (or past a failed read) are set to 0, as a short file
// reads everywhere in the library.
inline void readAt(int fd, uint64_t offset, unsigned char *buffer, uint64_t count)
{
    uint64_t done = 0;
    while (done < count && offset + done <= static_cast<uint64_t>(INT64_MAX)) {
        uint64_t chunk = count - done;
        if (chunk > 0x40000000u) {
            chunk = 0x40000000u;
        }
        long long got = readSomeAt(fd, buffer + done, static_cast<std::size_t>(chunk), offset + done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<uint64_t>(got);
    }
    if (done < count) {
        std::memset(buffer + done, 0, static_cast<size_t>(count - done));
    }
}

// Reads count bytes, retrying short reads; returns the bytes read (fewer only
// at the end of the file or on an error).
inline uint64_t readFully(int fd, unsigned char *buffer, uint64_t count)
{
    uint64_t done = 0;
    while (done < count) {
        uint64_t chunk = count - done;
        if (chunk > 0x40000000u) {
            chunk = 0x40000000u;
        }
        long long got = readSome(fd, buffer + done, static_cast<std::size_t>(chunk));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<uint64_t>(got);
    }
    return done;
}

// Writes all count bytes, retrying short writes; false when the descriptor
// takes no more (a full disk) or fails.
inline bool writeAll(int fd, const unsigned char *buffer, uint64_t count)
{
    uint64_t done = 0;
    while (done < count) {
        uint64_t chunk = count - done;
        if (chunk > 0x40000000u) {
            chunk = 0x40000000u;
        }
        long long put = writeSome(fd, buffer + done, static_cast<std::size_t>(chunk));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<uint64_t>(put);
    }
    return true;
}

// Closes the descriptor and reports whether the close succeeded, which is
// where a written file's last failure shows; the holder no longer owns it.
inline bool closeChecked(FileDescriptor &file)
{
    int fd = file.fd;
    file.fd = -1;
    return ::close(fd) == 0;
}

// A stdio stream closed when it goes out of scope. Where a written file's
// close must be checked, take it back with release() and close it yourself.
struct FileCloser {
    void operator()(FILE *stream) const { std::fclose(stream); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens path with fopen's mode, always as bytes (never with a text mode's
// line ends); null when path is null or the open fails.
[[nodiscard]] File openFile(const char *path, const char *mode);

}  // namespace imgint

#endif
