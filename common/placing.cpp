// Staged files, their renames into place, the lock of a set, the removal of
// what ended runs left, and of a run's own temporary files when it is ended
// from outside.
#include "common/placing.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "common/paths.h"
#include "common/placing_os.h"

namespace {

// Longest part of a file's own name kept in its temporary file's name,
// which adds a full stop in front and a process id and seven characters
// behind (at most 19 in all), and in its lock file's name, which adds six:
// both must still fit a file name's limit of 255 bytes.
constexpr std::size_t TEMP_NAME_KEEP = 200;

// How long a lock held by another is waited for before the wait is told,
// and how often it is tried until then.
constexpr std::chrono::seconds LOCK_WAIT_NOTICE{1};
constexpr std::chrono::milliseconds LOCK_RETRY{20};

// A file that an ending signal removes.
struct Removal {
    std::string path;
    OsFile lock;  // NO_FILE for a temporary file; for a lock, the file that must hold it
    volatile std::sig_atomic_t used;
};

// Read while the process is being ended. Entries are added with the ending
// signals held back, and an entry is marked used only once it is filled, so
// the reader never meets one half made. Never destroyed: a signal may still
// come while the process exits, after the destructors of its statics.
std::vector<Removal> &removals = *new std::vector<Removal>;

// How many WritingByName holds are open, those of this thread, and whether
// the removal of an ending run has begun; all read while the process is
// being ended.
std::atomic<int> writersByName{0};
thread_local int writersHere = 0;
std::atomic<bool> removalBegun{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read while the process is being ended");

void removeAll()
{
    removalBegun = true;
    // A file being written by its name on another thread is finished
    // first: removed before, it would be made again. One this thread was
    // writing is never written any further.
    while (writersByName.load() > writersHere) {
    }
    for (const Removal &r : removals) {
        if (r.used && (r.lock == NO_FILE || osHoldsLockAt(r.lock, r.path.c_str())))
            osRemoveWhileEnding(r.path.c_str());
    }
}

// Enters path among the files an ending signal removes; call it with the
// ending signals held back.
int addRemoval(const std::string &path, OsFile lock)
{
    osCatchEnding(removeAll);
    std::size_t slot = 0;
    while (slot < removals.size() && removals[slot].used)
        slot++;
    if (slot == removals.size())
        removals.push_back(Removal{std::string(), NO_FILE, 0});
    Removal &r = removals[slot];
    r.path = path;
    r.lock = lock;
    r.used = 1;
    return static_cast<int>(slot);
}

void dropRemoval(int &slot)
{
    if (slot >= 0)
        removals[static_cast<std::size_t>(slot)].used = 0;
    slot = -1;
}

// The folder part of path with its separator ("" for none) and the name after it.
void splitPath(const std::string &path, std::string &folder, std::string &name)
{
    std::size_t end = osLastSeparator(path);
    folder = end == std::string::npos ? std::string() : path.substr(0, end + 1);
    name = end == std::string::npos ? path : path.substr(end + 1);
}

// The folder of target, for a call that needs a name: "." for none.
std::string folderOf(const std::string &target)
{
    std::string folder, name;
    splitPath(target, folder, name);
    return folder.empty() ? std::string(".") : folder;
}

// The file a file put in place at path really replaces: what a link there
// points to. A rename onto the link itself would turn it into a plain file
// and cut off whatever the user linked the name to, so the link stays a link.
std::string landingPath(const std::string &path)
{
    if (osIsLink(path)) {
        std::string real = osResolved(path);
        if (!real.empty())
            return real;
    }
    return path;
}

// A file's own name as its temporary and lock files keep it.
std::string keptName(const std::string &name) { return name.substr(0, TEMP_NAME_KEEP); }

// The start of the names of target's temporary files, folder included:
// "folder/.name." (the name cut to TEMP_NAME_KEEP), then the writer's
// process id, a full stop and TEMP_RANDOM.
std::string temporaryPrefix(const std::string &target)
{
    std::string folder, name;
    splitPath(target, folder, name);
    return folder + "." + keptName(name) + ".";
}

// Reads name as a temporary file's: "." + own name + "." + the writer's
// process id + "." + TEMP_RANDOM_LENGTH characters. False when it is none.
bool readTemporaryName(const std::string &name, std::string &own, long long &writer)
{
    if (name.size() < 5 + TEMP_RANDOM_LENGTH || name[0] != '.')
        return false;
    std::size_t end = name.size() - TEMP_RANDOM_LENGTH - 1;
    if (name[end] != '.')
        return false;
    std::size_t start = end;
    while (start > 1 && name[start - 1] >= '0' && name[start - 1] <= '9')
        start--;
    // A process id fits an int; more digits are no process's.
    constexpr std::size_t MAX_DIGITS = 10;
    constexpr long long MAX_ID = 2147483647;
    if (start == end || end - start > MAX_DIGITS || name[start - 1] != '.' || start < 3)
        return false;
    long long id = 0;
    for (std::size_t i = start; i < end; i++)
        id = id * 10 + (name[i] - '0');
    if (id <= 0 || id > MAX_ID)
        return false;
    own = name.substr(1, start - 2);
    writer = id;
    return true;
}

// Removes the temporary files in folder ("" or ending in a separator) of
// processes that no longer run, whose own name isOwn accepts.
template <typename Accept>
void sweep(const std::string &folder, Accept isOwn)
{
    std::vector<std::string> left;
    for (const std::string &name : folderNames(folder.empty() ? "." : folder)) {
        std::string own;
        long long writer;
        if (readTemporaryName(name, own, writer) && isOwn(own) && osProcessEnded(writer))
            left.push_back(folder + name);
    }
    for (const std::string &path : left)
        osRemove(path);
}

// Syncs the folder entries of renamed files, so that the new names, not only
// the new contents, survive a power loss. The files are in place already: a
// folder that cannot be synced (some file systems refuse) changes nothing
// about the run's result.
void syncFolders(const std::vector<StagedFile> &files)
{
    std::vector<std::string> done;
    for (const StagedFile &file : files) {
        std::string folder = folderOf(file.target);
        bool seen = false;
        for (const std::string &d : done)
            seen = seen || d == folder;
        if (seen)
            continue;
        done.push_back(folder);
        osSyncFolder(folder);
    }
}

// Locks file, waiting for as long as another holds it; once that has taken
// LOCK_WAIT_NOTICE since start, onWait hears of it, once (noticed).
bool waitForLock(OsFile file, const std::string &path, std::chrono::steady_clock::time_point start,
                 bool &noticed, const LockWaitNotice &onWait)
{
    if (onWait && !noticed) {
        while (std::chrono::steady_clock::now() - start < LOCK_WAIT_NOTICE) {
            if (osLock(file, false))
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
            std::this_thread::sleep_for(LOCK_RETRY);
        }
        noticed = true;
        onWait(path);
    }
    return osLock(file, true);
}

}  // namespace

bool fileId(const std::string &path, FileId &id) { return osFileId(path, id); }

bool isOneOf(const FileId &id, const std::vector<FileId> &files)
{
    for (const FileId &file : files) {
        if (file.device == id.device && file.inode == id.inode)
            return true;
    }
    return false;
}

bool mayPlaceAt(const std::string &path)
{
    OsKind kind = osKind(path);
    return kind == OsKind::Missing || kind == OsKind::Regular;
}

bool mayReplace(const std::string &path, const std::vector<FileId> &inputs)
{
    OsKind kind = osKind(path);
    if (kind == OsKind::Missing)
        return true;
    FileId id;
    if (kind != OsKind::Regular || !osFileId(path, id) || isOneOf(id, inputs))
        return false;
    // A file its owner made read-only is one they mean to keep: the rename
    // that puts a file in place would replace it regardless, so it is
    // refused here.
    return osMayWrite(path);
}

bool samePlace(const std::string &a, const std::string &b)
{
    auto place = [](const std::string &path) {
        std::string target = landingPath(path), folder, name;
        splitPath(target, folder, name);
        std::string real = osResolved(folder.empty() ? "." : folder);
        return real.empty() ? target : real + "/" + name;
    };
    return place(a) == place(b);
}

WritingByName::WritingByName()
{
    ++writersHere;
    ++writersByName;
    mayWrite = !removalBegun;
}

WritingByName::~WritingByName()
{
    --writersByName;
    --writersHere;
}

EndingSignalsHeld::EndingSignalsHeld() { osHoldEnding(); }

EndingSignalsHeld::~EndingSignalsHeld() { osReleaseEnding(); }

PlacingLock::~PlacingLock()
{
    if (file == NO_FILE)
        return;
    EndingSignalsHeld held;
    // Removed while still locked: a run waiting on this file finds it gone
    // once it has the lock, and makes a new one.
    if (locked)
        osRemove(path);
    dropRemoval(slot);
    (void)osClose(file);
    file = NO_FILE;
}

bool takeLock(PlacingLock &lock, const std::string &first, const LockWaitNotice &onWait)
{
    std::string folder, name;
    splitPath(landingPath(first), folder, name);
    lock.path = folder + "." + keptName(name) + ".lock";
    const auto start = std::chrono::steady_clock::now();
    bool noticed = false;
    for (;;) {
        {
            EndingSignalsHeld held;
            lock.file = osOpenLock(lock.path);
            if (lock.file == NO_FILE)
                return false;
            // Removed by an ending signal only once this file holds it.
            lock.slot = addRemoval(lock.path, lock.file);
        }
        if (!waitForLock(lock.file, lock.path, start, noticed, onWait))
            return false;
        // The run that held the lock removes its file as it lets go: a lock
        // on that file locks nothing any more.
        if (osHoldsLockAt(lock.file, lock.path.c_str())) {
            lock.locked = true;
            return true;
        }
        EndingSignalsHeld held;
        dropRemoval(lock.slot);
        (void)osClose(lock.file);
        lock.file = NO_FILE;
    }
}

void removeLeftTemporaries(const std::string &path)
{
    std::string folder, name;
    splitPath(landingPath(path), folder, name);
    const std::string own = keptName(name);
    sweep(folder, [&](const std::string &n) { return n == own; });
}

void removeLeftTemporariesIn(const std::string &folder, bool (*isOwnName)(const std::string &name))
{
    sweep(folder.empty() ? folder : folder + "/", isOwnName);
}

StagedFile::~StagedFile()
{
    if (file != NO_FILE)
        (void)osClose(file);
    if (!tempPath.empty())
        osRemove(tempPath);
    dropRemoval(slot);
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : path(std::move(other.path)), target(std::move(other.target)), tempPath(std::move(other.tempPath)),
      file(other.file), slot(other.slot), sealed(other.sealed)
{
    other.tempPath.clear();
    other.file = NO_FILE;
    other.slot = -1;
}

bool stageFile(StagedFile &out, const std::string &path, Filling filling)
{
    out.path = path;
    out.target = landingPath(path);
    std::string temp = temporaryPrefix(out.target) + std::to_string(osProcessId()) + "." + TEMP_RANDOM;
    // Made and entered for removal in one step, so that no signal comes between.
    EndingSignalsHeld held;
    OsFile file = osCreateTemporary(temp);
    if (file == NO_FILE)
        return false;
    out.file = file;
    out.tempPath = temp;
    out.slot = addRemoval(temp, NO_FILE);
    if (filling == Filling::Bytes)
        return true;
    out.file = NO_FILE;
    return osClose(file);
}

bool fillStaged(StagedFile &out, const std::string &bytes, unsigned newMode)
{
    if (out.file == NO_FILE)
        return false;
    bool written = osWriteAll(out.file, bytes.data(), bytes.size());
    return sealStaged(out, newMode) && written;
}

bool sealStaged(StagedFile &out, unsigned newMode)
{
    if (out.tempPath.empty())
        return false;
    if (out.file == NO_FILE && (out.file = osOpenExisting(out.tempPath)) == NO_FILE)
        return false;
    bool ok = osSetPlacedMode(out.file, out.target, newMode);
    // On the disk before the rename makes it count, so that a power loss
    // cannot leave an empty or cut file under the file's name.
    ok = osSync(out.file) && ok;
    OsFile file = out.file;
    out.file = NO_FILE;
    // A full disk may show only here, where the last blocks are written.
    ok = osClose(file) && ok;
    out.sealed = ok;
    return ok;
}

bool placeStaged(std::vector<StagedFile> &files, std::size_t &failed)
{
    {
        EndingSignalsHeld held;
        for (std::size_t i = 0; i < files.size(); i++) {
            StagedFile &file = files[i];
            if (!file.sealed || file.tempPath.empty() || !osRenameOver(file.tempPath, file.target)) {
                failed = i;
                return false;
            }
            file.tempPath.clear();
            dropRemoval(file.slot);
        }
    }
    syncFolders(files);
    return true;
}
