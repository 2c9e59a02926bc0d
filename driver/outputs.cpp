// Outputs written beside their names and renamed into place.
#include "driver/outputs.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "fileio.h"

namespace {

// Longest part of an output's own name kept in its temporary file's name,
// which adds a full stop in front and seven characters behind and must
// still fit a file name's limit of 255 bytes.
constexpr std::size_t TEMP_NAME_KEEP = 200;

struct FreeDeleter {
    void operator()(char *p) const { free(p); }
};

// The resolved absolute form of path, or empty when it cannot be resolved.
std::string resolved(const std::string &path)
{
    std::unique_ptr<char, FreeDeleter> real(realpath(path.c_str(), nullptr));
    return real ? std::string(real.get()) : std::string();
}

// The folder part of path with its slash ("" for none) and the name after it.
void splitPath(const std::string &path, std::string &folder, std::string &name)
{
    std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file an output at path really replaces: what a link there points to,
// so that a link stays a link as it did when outputs were written through it.
std::string landingPath(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string real = resolved(path);
        if (!real.empty())
            return real;
    }
    return path;
}

// The mode of a newly created file, as open(2) would give it with 0666.
mode_t createMode()
{
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// An output that is there already keeps its permissions, as writing it in
// place kept them; a new one gets what a plain create would give it.
mode_t outputMode(const std::string &target)
{
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return createMode();
}

}  // namespace

bool fileId(const std::string &path, FileId &id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    id = FileId{st.st_dev, st.st_ino};
    return true;
}

bool mayReplace(const std::string &path, const std::vector<FileId> &inputs)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    for (const FileId &input : inputs) {
        if (input.device == st.st_dev && input.inode == st.st_ino)
            return false;
    }
    if (!S_ISREG(st.st_mode))
        return false;
    // A file its owner made read-only stays as it is, as it did when outputs
    // were opened for writing in place.
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool samePlace(const std::string &a, const std::string &b)
{
    auto place = [](const std::string &path) {
        std::string target = landingPath(path), folder, name;
        splitPath(target, folder, name);
        std::string real = resolved(folder.empty() ? "." : folder);
        return real.empty() ? target : real + "/" + name;
    };
    return place(a) == place(b);
}

PendingOutput::~PendingOutput()
{
    if (fd >= 0)
        ::close(fd);
    if (!tempPath.empty())
        ::unlink(tempPath.c_str());
}

bool createOutput(PendingOutput &out, const std::string &path)
{
    out.path = path;
    out.target = landingPath(path);
    std::string folder, name;
    splitPath(out.target, folder, name);
    std::string temp = folder + "." + name.substr(0, TEMP_NAME_KEEP) + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    out.fd = fd;
    out.tempPath = temp;
    return true;
}

bool fillOutput(PendingOutput &out, const std::string &bytes)
{
    if (out.fd < 0)
        return false;
    bool ok = imgint::writeAll(out.fd, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    ok = fchmod(out.fd, outputMode(out.target)) == 0 && ok;
    int fd = out.fd;
    out.fd = -1;
    // A full disk may show only here, where the last blocks are written.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool placeOutput(PendingOutput &out)
{
    if (out.fd >= 0 || out.tempPath.empty())
        return false;
    if (std::rename(out.tempPath.c_str(), out.target.c_str()) != 0)
        return false;
    out.tempPath.clear();
    return true;
}

bool writeOutput(const std::string &path, const std::string &bytes)
{
    PendingOutput out;
    return createOutput(out, path) && fillOutput(out, bytes) && placeOutput(out);
}
