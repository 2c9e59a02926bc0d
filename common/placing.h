// Files put in place whole, for every program that writes a set of files:
// each file is written to a temporary file beside the one it replaces,
// synced to the disk, and only then renamed over its name, the set in the
// order given with the signals that end a process held back, and their
// folders synced afterwards. So a run that fails or is stopped leaves each
// file either as it was or as the run made it, never cut short. A lock
// beside the set's first file makes runs to one set take turns; what a run
// killed outright leaves, the next removes once its process has ended, and
// never a temporary file of a run still going. An ending signal removes the
// run's temporary files and its lock first.
//
// Whatever the operating system decides (files by name, renames, syncs,
// locks, signals, processes, permissions) is asked through
// common/placing_os.h, one implementation per system.
#ifndef GAMEPACK_COMMON_PLACING_H
#define GAMEPACK_COMMON_PLACING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A file on disk, as the system tells files apart.
struct FileId {
    std::uint64_t device;
    std::uint64_t inode;
};

// The identity of the file at path, links followed; false when there is none.
[[nodiscard]] bool fileId(const std::string &path, FileId &id);

// Whether id is one of files.
[[nodiscard]] bool isOneOf(const FileId &id, const std::vector<FileId> &files);

// Whether a file may be put in place at path: nothing stands there, or a
// regular file (links followed).
[[nodiscard]] bool mayPlaceAt(const std::string &path);

// Whether the file at path may be replaced: mayPlaceAt, and not when it is
// (through links or other names too) one of the files in inputs, nor when
// this process may not write it.
[[nodiscard]] bool mayReplace(const std::string &path, const std::vector<FileId> &inputs);

// The same place for two paths (their folders resolved, a link at either
// followed), so that one run never writes both.
[[nodiscard]] bool samePlace(const std::string &a, const std::string &b);

// Holds the ending signals back for a scope; one that comes meanwhile takes
// effect when the scope ends, once every file is in place.
struct EndingSignalsHeld {
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld &) = delete;
    EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;
};

// Held by a thread while it writes a staged file by its name
// (Filling::ByName), which makes the file again if it is gone: an ending
// signal's removal of the run's files waits until every hold has ended, and
// a hold begun once the removal has begun lets nothing be written
// (mayWrite), so that no file comes back after it. A thread that holds one
// keeps the ending signals held back, as the threads a run starts do: the
// removal runs on any thread that takes them, and on a thread the holder
// waits for it would wait for ever.
struct WritingByName {
    bool mayWrite;

    WritingByName();
    ~WritingByName();
    WritingByName(const WritingByName &) = delete;
    WritingByName &operator=(const WritingByName &) = delete;
};

// The lock of one set of files, held while a run puts them in place. It is
// the hidden file "." + name + ".lock" beside the set's first file, removed
// when the lock ends (and by an ending signal).
struct PlacingLock {
    std::string path;
    std::intptr_t file = -1;
    int slot = -1;        // its place among the files an ending signal removes
    bool locked = false;  // file holds the lock of the file at path

    PlacingLock() = default;
    ~PlacingLock();
    PlacingLock(const PlacingLock &) = delete;
    PlacingLock &operator=(const PlacingLock &) = delete;
};

// Called once when a lock is still held by another after a second of
// waiting, with the lock file's path; the wait goes on.
using LockWaitNotice = std::function<void(const std::string &lockPath)>;

// Waits for the lock of the set whose first file is first (where a link
// there lands). False when the lock file cannot be made or locked (then no
// file could be put in place there).
[[nodiscard]] bool takeLock(PlacingLock &lock, const std::string &first,
                            const LockWaitNotice &onWait = nullptr);

// Removes the temporary files for path that runs which no longer go left
// behind (a run killed outright cannot remove its own). Call it with the
// set's lock held.
void removeLeftTemporaries(const std::string &path);

// The same for every file in folder whose own name isOwnName accepts.
void removeLeftTemporariesIn(const std::string &folder, bool (*isOwnName)(const std::string &name));

// One file on its way into place. Its temporary file is removed when the
// record ends, unless the file was put in place.
struct StagedFile {
    std::string path;      // as the run names it
    std::string target;    // where it lands: path, or the file a link there points to
    std::string tempPath;  // the temporary file beside target, once made
    std::intptr_t file = -1;
    int slot = -1;        // its place among the files an ending signal removes
    bool sealed = false;  // synced and closed, ready for its rename

    StagedFile() = default;
    ~StagedFile();
    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&) = delete;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;
};

// How a staged file gets its bytes.
enum class Filling {
    Bytes,   // from fillStaged, through the file stageFile leaves open
    ByName,  // written by its tempPath by the caller; stageFile closes it
};

// Makes the temporary file for path beside the file it will replace. Its
// name is the file's own with this process's id behind it
// (".game.ihx.4711.Xq3ZbT"), so that one left behind can be told from one
// still being written.
[[nodiscard]] bool stageFile(StagedFile &out, const std::string &path, Filling filling = Filling::Bytes);

// Writes all of bytes to the open temporary file, then sealStaged.
[[nodiscard]] bool fillStaged(StagedFile &out, const std::string &bytes, unsigned newMode);

// Gives the temporary file the permissions of the file it replaces (or, for
// a new one, newMode less the umask, as a plain create gives), syncs it to
// the disk and closes it, checking each step. One filled by name is opened
// again for this. Different files may be sealed on different threads at once.
[[nodiscard]] bool sealStaged(StagedFile &out, unsigned newMode);

// Renames the sealed temporary files over their files in the order given,
// with the ending signals held back from the first rename to the last (they
// take effect afterwards), then syncs the folders that hold them. False,
// with failed its index, when a rename fails; those before it stay in place.
[[nodiscard]] bool placeStaged(std::vector<StagedFile> &files, std::size_t &failed);

#endif
