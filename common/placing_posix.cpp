// Putting files in place on a POSIX system: descriptors, rename(2),
// fsync(2), flock(2), kill(2) for whether a process runs, and the ending
// signals blocked and caught.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/placing_os.h"

namespace {

// The signals that end a run from outside and can be caught. SIGKILL cannot
// be; what it leaves, the next run removes.
constexpr std::array<int, 4> ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS)
        sigaddset(&set, sig);
    return set;
}

int fd(OsFile file) { return static_cast<int>(file); }

struct FreeDeleter {
    void operator()(char *p) const { free(p); }
};

// How many holds of the ending signals are open, and the mask from before
// the outermost; a run is single-threaded here.
int holdDepth = 0;
sigset_t maskBeforeHold;

void (*runBeforeEnd)() = nullptr;

// Runs the removals, then ends the process by the same signal, as it would
// have ended without the handler.
void removeAndEnd(int sig)
{
    int savedErrno = errno;
    if (runBeforeEnd)
        runBeforeEnd();
    signal(sig, SIG_DFL);
    raise(sig);  // waits, since the handler holds its own signal back
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    errno = savedErrno;  // only if the signal did not end the process after all
}

// Whether the file at path is the one fd has open; safe in a signal handler.
bool isOpenFile(int fd, const char *path)
{
    struct stat mine, there;
    return fstat(fd, &mine) == 0 && stat(path, &there) == 0 && mine.st_dev == there.st_dev &&
           mine.st_ino == there.st_ino;
}

// The files the renames replaced, each held open from just before its
// rename: the last reference to a replaced file frees its space, which
// costs a file system far more than the rename itself, so that doing it
// inside each rename would make the renames of a set slow, and the time
// from the first to the last long. Released once the folders are synced,
// on a few threads at once. The renames of a set are made on one thread.
std::vector<int> replacedFiles;
constexpr std::size_t RELEASE_THREADS = 4;

// Holds the file at path, if there is one, until releaseReplaced; -1 when
// none is held (then a rename over it frees its space itself).
int holdReplaced(const std::string &path)
{
#if defined(O_PATH) && !defined(__EMSCRIPTEN__)
    return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
    (void)path;
    return -1;
#endif
}

void releaseReplaced()
{
    std::vector<int> held;
    held.swap(replacedFiles);
    std::size_t threads = std::min(RELEASE_THREADS, held.size() / 2);
    auto closeShare = [&held, threads](std::size_t first) {
        for (std::size_t i = first; i < held.size(); i += threads == 0 ? 1 : threads)
            ::close(held[i]);
    };
    std::vector<std::thread> helpers;
    std::size_t started = 1;
    for (; started < threads; started++) {
        try {
            helpers.emplace_back(closeShare, started);
        } catch (const std::system_error &) {
            break;
        }
    }
    // Where fewer threads could be had, this one closes the shares left.
    for (std::size_t first = started; first < threads; first++)
        closeShare(first);
    closeShare(0);
    for (std::thread &t : helpers)
        t.join();
}

}  // namespace

std::size_t osLastSeparator(const std::string &path) { return path.rfind('/'); }

bool osFileId(const std::string &path, FileId &id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

OsKind osKind(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? OsKind::Missing : OsKind::Unreadable;
    return S_ISREG(st.st_mode) ? OsKind::Regular : OsKind::Other;
}

bool osIsLink(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string osResolved(const std::string &path)
{
    std::unique_ptr<char, FreeDeleter> real(realpath(path.c_str(), nullptr));
    return real ? std::string(real.get()) : std::string();
}

bool osMayWrite(const std::string &path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

OsFile osCreateTemporary(std::string &path)
{
    int made = mkostemp(path.data(), O_CLOEXEC);
    return made < 0 ? NO_FILE : made;
}

OsFile osOpenExisting(const std::string &path)
{
    int opened = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    return opened < 0 ? NO_FILE : opened;
}

bool osWriteAll(OsFile file, const char *bytes, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        ssize_t put = ::write(fd(file), bytes + done, size - done);
        if (put <= 0 && !(put < 0 && errno == EINTR))
            return false;
        done += put > 0 ? static_cast<std::size_t>(put) : 0;
    }
    return true;
}

bool osSetPlacedMode(OsFile file, const std::string &target, unsigned newMode)
{
    // A regular file there already keeps its own permissions, as writing it
    // in place would have kept them.
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
#ifdef __EMSCRIPTEN__
        // Emscripten's file systems apply no umask to a create, and its
        // umask call answers 0777 whatever was set: the mode stands as given.
        mode = static_cast<mode_t>(newMode);
#else
        // umask can only be read by setting it, so files sealed on several
        // threads take turns at it.
        static std::mutex reading;
        mode_t mask = 0;
        {
            std::lock_guard<std::mutex> hold(reading);
            mask = ::umask(0);
            ::umask(mask);
        }
        mode = static_cast<mode_t>(newMode) & ~mask;
#endif
    }
    return fchmod(fd(file), mode) == 0;
}

// EINVAL: a file system that cannot sync has nothing more to do.
bool osSync(OsFile file) { return fsync(fd(file)) == 0 || errno == EINVAL; }

bool osClose(OsFile file) { return ::close(fd(file)) == 0; }

bool osRenameOver(const std::string &from, const std::string &to)
{
    int held = holdReplaced(to);
    bool renamed = std::rename(from.c_str(), to.c_str()) == 0;
    if (held >= 0) {
        if (renamed)
            replacedFiles.push_back(held);
        else
            ::close(held);
    }
    return renamed;
}

void osSyncFolder(const std::string &folder)
{
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
        ::close(dir);
    }
    releaseReplaced();
}

void osRemove(const std::string &path) { ::unlink(path.c_str()); }

long long osProcessId() { return getpid(); }

bool osProcessEnded(long long id)
{
    if (id <= 0 || id > INT_MAX)
        return false;
    return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

OsFile osOpenLock(const std::string &path)
{
    constexpr int FLAGS = O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int opened = ::open(path.c_str(), O_RDWR | FLAGS, 0666);
    // Another user's lock file may be readable only; a local lock needs no more.
    if (opened < 0 && errno == EACCES)
        opened = ::open(path.c_str(), O_RDONLY | FLAGS, 0666);
    return opened < 0 ? NO_FILE : opened;
}

bool osLock(OsFile file, bool wait)
{
    int r;
    do {
        r = flock(fd(file), LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (r != 0 && errno == EINTR && wait);
    return r == 0;
}

// fstat and stat are safe in a signal handler, and flock is one plain
// system call.
bool osHoldsLockAt(OsFile file, const char *path)
{
    return flock(fd(file), LOCK_EX | LOCK_NB) == 0 && isOpenFile(fd(file), path);
}

void osHoldEnding()
{
    if (holdDepth++ > 0)
        return;
    sigset_t set = endingSignals();
    sigprocmask(SIG_BLOCK, &set, &maskBeforeHold);
}

void osReleaseEnding()
{
    if (holdDepth <= 0 || --holdDepth > 0)
        return;
    sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

void osCatchEnding(void (*beforeEnd)())
{
    if (runBeforeEnd)
        return;
    runBeforeEnd = beforeEnd;
    struct sigaction action = {};
    action.sa_handler = removeAndEnd;
    action.sa_mask = endingSignals();
    for (int sig : ENDING_SIGNALS) {
        // Those the run was started with ignored (as nohup does for SIGHUP)
        // must stay ignored.
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

void osRemoveWhileEnding(const char *path) { unlink(path); }
