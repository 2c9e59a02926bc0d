// What putting files in place asks of the operating system, one small call
// each: common/placing.cpp is written over these alone, and each system has
// one file that implements them (common/placing_posix.cpp; the build picks
// it). Nothing outside the placing room includes this header.
//
// A failed call leaves errno saying why, as the C library words it, so that
// callers can give the reason.
#ifndef GAMEPACK_COMMON_PLACING_OS_H
#define GAMEPACK_COMMON_PLACING_OS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/placing.h"

// An open file as the system hands it out (a descriptor, a handle).
using OsFile = std::intptr_t;
constexpr OsFile NO_FILE = -1;

// The random part that osCreateTemporary fills in at the end of a name.
constexpr char TEMP_RANDOM[] = "XXXXXX";
constexpr std::size_t TEMP_RANDOM_LENGTH = sizeof TEMP_RANDOM - 1;

// --- Names

// The position of the last folder separator in path; npos for none.
std::size_t osLastSeparator(const std::string &path);

// The identity of the file at path, links followed; false when there is none.
bool osFileId(const std::string &path, FileId &id);

// What stands at path, links followed.
enum class OsKind {
    Missing,     // nothing: a file may be made there
    Regular,     // a regular file
    Other,       // a folder, a FIFO, a device, a socket
    Unreadable,  // cannot be told (errno says why)
};
OsKind osKind(const std::string &path);

// Whether path itself is a symbolic link.
bool osIsLink(const std::string &path);

// The absolute form of path with every link resolved; empty when it cannot
// be resolved.
std::string osResolved(const std::string &path);

// Whether this process may write the existing file at path, and replace it
// now; errno EBUSY where another program holds it open so that it cannot
// be.
bool osMayWrite(const std::string &path);

// --- Files

// Makes a new file, for this process alone, at path, whose last
// TEMP_RANDOM_LENGTH characters are TEMP_RANDOM and become a name no file
// has yet. NO_FILE when it cannot be made.
OsFile osCreateTemporary(std::string &path);

// Opens the existing file at path for writing; NO_FILE when it cannot.
OsFile osOpenExisting(const std::string &path);

// Writes all of size bytes.
bool osWriteAll(OsFile file, const char *bytes, std::size_t size);

// Gives the open file the permissions a file put in place at target gets:
// those of a regular file standing there already, or newMode as a plain
// create with that mode would give it.
bool osSetPlacedMode(OsFile file, const std::string &target, unsigned newMode);

// Puts the file's contents on the disk; a file system that has no such
// step counts as done.
bool osSync(OsFile file);

// Closes the file; a full disk may show only here.
bool osClose(OsFile file);

// Puts the file at from in place at to in one step, replacing what is there.
bool osRenameOver(const std::string &from, const std::string &to);

// Puts the folder's entries on the disk, where the system keeps them apart
// from the files; nothing can be done about a folder that cannot be.
void osSyncFolder(const std::string &folder);

// Removes the file at path; nothing when there is none.
void osRemove(const std::string &path);

// --- Processes and locks

long long osProcessId();

// Whether no process with this id runs any more (one of another user still
// runs, and so does one that cannot be told).
bool osProcessEnded(long long id);

// Opens the lock file at path, made when there is none, without following
// a link; NO_FILE when it cannot be.
OsFile osOpenLock(const std::string &path);

// Locks the open lock file for this process: waiting for other holders when
// wait is true, else false at once (errno EWOULDBLOCK) while another holds it.
bool osLock(OsFile file, bool wait);

// Whether file, which holds a lock, is still the file at path: a holder
// removes its lock file as it lets go, and a lock on the removed file locks
// nothing any more. Safe to call while the process is being ended.
bool osHoldsLockAt(OsFile file, const char *path);

// --- Ending the process from outside

// Holds back the requests that end the process from outside (the ending
// signals: SIGINT, SIGTERM, SIGHUP, SIGQUIT), from the outermost hold to its
// release; one that comes meanwhile takes effect at the release.
void osHoldEnding();
void osReleaseEnding();

// From now on an ending request first calls beforeEnd, then ends the
// process as it would have ended without it. Requests the process was
// started to ignore stay ignored. Calls after the first do nothing.
void osCatchEnding(void (*beforeEnd)());

// Removes the file at path while the process is being ended.
void osRemoveWhileEnding(const char *path);

#endif
