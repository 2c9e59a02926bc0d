// Outputs written beside their names and renamed into place, the lock of
// an output base, and the removal of temporary files when a signal ends the
// build.
#include "driver/outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/placing.h"
#include "fileio.h"

namespace {

// Longest part of an output's own name kept in its temporary file's name,
// which adds a full stop in front and a process id and seven characters
// behind (at most 19 in all), and in its lock file's name, which adds six:
// both must still fit a file name's limit of 255 bytes.
constexpr std::size_t TEMP_NAME_KEEP = 200;

// The random part mkostemp fills in at the end of a temporary file's name.
constexpr char TEMP_RANDOM[] = "XXXXXX";
constexpr std::size_t TEMP_RANDOM_LENGTH = sizeof TEMP_RANDOM - 1;

// Files that an ending signal removes: at most the four outputs of a set and
// the base's lock at a time, with room to spare.
constexpr std::size_t REMOVAL_SLOTS = 8;

struct Removal {
    char path[PATH_MAX];
    int lockFd;  // -1 for a temporary file; for the lock, the descriptor that must hold it
    volatile sig_atomic_t used;
};

// Read by the signal handler: a slot is filled with the ending signals held
// back, and only then marked used.
std::array<Removal, REMOVAL_SLOTS> removals;

// Whether the file at path is the one fd has open; safe in a signal handler.
bool isOpenFile(int fd, const char *path)
{
    struct stat mine, there;
    return fstat(fd, &mine) == 0 && stat(path, &there) == 0 && mine.st_dev == there.st_dev &&
           mine.st_ino == there.st_ino;
}

// Whether the lock file at path is the one fd holds locked, so that it is
// this build's to remove. Only calls that are safe in a signal handler:
// fstat and stat are, and flock is one plain system call.
bool holdsLockFile(int fd, const char *path)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0 && isOpenFile(fd, path);
}

// Removes the build's temporary files and its lock, then ends the process by
// the same signal, as it would have ended without the handler.
void removeAndEnd(int sig)
{
    int savedErrno = errno;
    for (Removal &r : removals) {
        if (r.used && (r.lockFd < 0 || holdsLockFile(r.lockFd, r.path)))
            unlink(r.path);
    }
    signal(sig, SIG_DFL);
    raise(sig);  // waits, since the handler holds its own signal back
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    errno = savedErrno;  // only if the signal did not end the process after all
}

// Catches the ending signals once, leaving alone those the build was
// started with ignored (as nohup does for SIGHUP): they must stay ignored.
void catchEndingSignals()
{
    static bool caught = false;
    if (caught)
        return;
    caught = true;
    struct sigaction action = {};
    action.sa_handler = removeAndEnd;
    action.sa_mask = endingSignals();
    for (int sig : ENDING_SIGNALS) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

// Enters path in a free slot of the files an ending signal removes; call it
// with the ending signals held back. -1 when no slot is free or the path is
// longer than any the system takes.
int addRemoval(const std::string &path, int lockFd)
{
    catchEndingSignals();
    if (path.size() >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < removals.size(); i++) {
        Removal &r = removals[i];
        if (r.used)
            continue;
        std::memcpy(r.path, path.c_str(), path.size() + 1);
        r.lockFd = lockFd;
        r.used = 1;
        return static_cast<int>(i);
    }
    return -1;
}

void dropRemoval(int &slot)
{
    if (slot >= 0)
        removals[static_cast<std::size_t>(slot)].used = 0;
    slot = -1;
}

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

// The start of the names of path's temporary files, folder included:
// "folder/.name." (the name cut to TEMP_NAME_KEEP), then the writer's
// process id, a full stop and TEMP_RANDOM.
std::string temporaryPrefix(const std::string &target)
{
    std::string folder, name;
    splitPath(target, folder, name);
    return folder + "." + name.substr(0, TEMP_NAME_KEEP) + ".";
}

// The process id in the name of a temporary file, whose name (without its
// folder) starts with prefix; false when the name is not a temporary file's.
bool writerOf(const std::string &name, const std::string &prefix, pid_t &pid)
{
    if (name.size() <= prefix.size() + 1 + TEMP_RANDOM_LENGTH || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::size_t end = name.size() - TEMP_RANDOM_LENGTH - 1;
    if (name[end] != '.')
        return false;
    long long id = 0;
    for (std::size_t i = prefix.size(); i < end; i++) {
        char c = name[i];
        if (c < '0' || c > '9' || id > INT_MAX / 10)
            return false;
        id = id * 10 + (c - '0');
    }
    if (id <= 0 || id > INT_MAX)
        return false;
    pid = static_cast<pid_t>(id);
    return true;
}

// The folder of target, for a call that needs a name: "." for none.
std::string folderOf(const std::string &target)
{
    std::string folder, name;
    splitPath(target, folder, name);
    return folder.empty() ? std::string(".") : folder;
}

// Syncs the folder entries of renamed files, so that the new names, not only
// the new contents, survive a power loss. The files are in place already: a
// folder that cannot be synced (some file systems refuse) changes nothing
// about the build's result.
void syncFolders(const std::vector<PendingOutput> &outs)
{
    std::vector<std::string> done;
    for (const PendingOutput &out : outs) {
        std::string folder = folderOf(out.target);
        bool seen = false;
        for (const std::string &d : done)
            seen = seen || d == folder;
        if (seen)
            continue;
        done.push_back(folder);
        imgint::FileDescriptor dir(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir.fd >= 0)
            (void)fsync(dir.fd);
    }
}

// The file an output at path really replaces: what a link there points to.
// A rename onto the link itself would turn it into a plain file and cut off
// whatever the user linked the output to, so the link stays a link.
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

// An output that is there already keeps its permissions, as writing it in
// place kept them; a new one gets what a plain create would give it.
mode_t outputMode(const std::string &target) { return placedMode(target, 0666); }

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
    // A file its owner made read-only is one they mean to keep: the rename
    // that puts an output in place would replace it regardless, so it is
    // refused here.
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
    dropRemoval(slot);
}

bool isOutputBase(const std::string &base)
{
    std::size_t slash = base.rfind('/');
    std::string last = slash == std::string::npos ? base : base.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
}

OutputLock::~OutputLock()
{
    if (fd < 0)
        return;
    EndingSignalsHeld held;
    // Removed while still locked: a build waiting on this file finds it gone
    // once it has the lock, and makes a new one.
    if (locked)
        ::unlink(path.c_str());
    dropRemoval(slot);
    ::close(fd);
    fd = -1;
}

bool lockOutputs(OutputLock &lock, const std::string &hexPath)
{
    std::string folder, name;
    splitPath(landingPath(hexPath), folder, name);
    lock.path = folder + "." + name.substr(0, TEMP_NAME_KEEP) + ".lock";
    for (;;) {
        {
            EndingSignalsHeld held;
            constexpr int FLAGS = O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
            lock.fd = ::open(lock.path.c_str(), O_RDWR | FLAGS, 0666);
            // Another user's lock file may be readable only; a local lock needs no more.
            if (lock.fd < 0 && errno == EACCES)
                lock.fd = ::open(lock.path.c_str(), O_RDONLY | FLAGS, 0666);
            if (lock.fd < 0)
                return false;
            // The handler removes the file only once this descriptor holds it.
            lock.slot = addRemoval(lock.path, lock.fd);
            if (lock.slot < 0)
                return false;  // the destructor closes, and removes nothing
        }
        int r;
        do {
            r = flock(lock.fd, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        if (r != 0)
            return false;
        // The build that held the lock removes its file as it lets go: a
        // lock on that file locks nothing any more.
        if (isOpenFile(lock.fd, lock.path.c_str())) {
            lock.locked = true;
            return true;
        }
        EndingSignalsHeld held;
        dropRemoval(lock.slot);
        ::close(lock.fd);
        lock.fd = -1;
    }
}

void removeLeftTemporaries(const std::string &path)
{
    std::string target = landingPath(path), prefix = temporaryPrefix(target), folder, namePrefix;
    splitPath(prefix, folder, namePrefix);
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> left;
    while (struct dirent *entry = readdir(dir)) {
        pid_t writer;
        // A process that no longer exists; one of another user still runs.
        if (writerOf(entry->d_name, namePrefix, writer) && kill(writer, 0) != 0 && errno == ESRCH)
            left.push_back(folder + entry->d_name);
    }
    closedir(dir);
    for (const std::string &name : left)
        ::unlink(name.c_str());
}

bool createOutput(PendingOutput &out, const std::string &path)
{
    out.path = path;
    out.target = landingPath(path);
    std::string temp = temporaryPrefix(out.target) + std::to_string(getpid()) + "." + TEMP_RANDOM;
    // Made and entered for removal in one step, so that no signal comes between.
    EndingSignalsHeld held;
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    out.fd = fd;
    out.tempPath = temp;
    out.slot = addRemoval(temp, -1);
    return out.slot >= 0;
}

bool fillOutput(PendingOutput &out, const std::string &bytes)
{
    if (out.fd < 0)
        return false;
    bool ok = imgint::writeAll(out.fd, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    ok = fchmod(out.fd, outputMode(out.target)) == 0 && ok;
    // On the disk before the rename makes it count, so that a power loss
    // cannot leave an empty or cut file under the output's name. EINVAL: a
    // file system that cannot sync has nothing more to do.
    ok = (fsync(out.fd) == 0 || errno == EINVAL) && ok;
    int fd = out.fd;
    out.fd = -1;
    // A full disk may show only here, where the last blocks are written.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool placeOutputs(std::vector<PendingOutput> &outs, std::size_t &failed)
{
    {
        EndingSignalsHeld held;
        for (std::size_t i = 0; i < outs.size(); i++) {
            PendingOutput &out = outs[i];
            if (out.fd >= 0 || out.tempPath.empty() ||
                std::rename(out.tempPath.c_str(), out.target.c_str()) != 0) {
                failed = i;
                return false;
            }
            out.tempPath.clear();
            dropRemoval(out.slot);
        }
    }
    syncFolders(outs);
    return true;
}

bool writeOutput(const std::string &path, const std::string &hexPath, const std::string &bytes)
{
    // A lone file is still put in place whole without the lock, where the
    // HEX file's folder cannot hold one (a log beside a script whose HEX
    // files go to a folder this user may not write).
    OutputLock lock;
    if (lockOutputs(lock, hexPath))
        removeLeftTemporaries(path);
    std::vector<PendingOutput> out(1);
    std::size_t failed;
    return createOutput(out[0], path) && fillOutput(out[0], bytes) && placeOutputs(out, failed);
}
