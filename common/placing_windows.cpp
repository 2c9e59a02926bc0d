// Putting files in place on Windows: names in UTF-8 opened through the wide
// API, FlushFileBuffers, MoveFileExW replacing with write-through, LockFileEx
// for the lock, and Ctrl-C, Ctrl-Break and closing the console held back
// while a set is renamed. A failed call leaves errno set from the system's
// error, so that callers give the same reasons as on POSIX systems.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "common/placing_os.h"
#include "widename.h"

namespace {

HANDLE handleOf(OsFile file) { return reinterpret_cast<HANDLE>(file); }

OsFile fileOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? NO_FILE : reinterpret_cast<OsFile>(handle);
}

// errno for the thread's last Windows error, in the C library's terms.
void takeSystemError()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE: errno = ENOENT; break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: errno = EBUSY; break;  // another program has the file open
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_DELETE_PENDING: errno = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_DIRECTORY: errno = ENOTDIR; break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: errno = ENOMEM; break;
    case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; break;
    default: errno = EIO; break;
    }
}

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that reads nothing but what the file system says of the file at
// path, links followed; folders open too.
HANDLE openForQuery(const std::string &path)
{
    HANDLE h = CreateFileW(imgint::wideName(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        takeSystemError();
    return h;
}

struct HandleCloser {
    HANDLE h;
    ~HandleCloser()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    HandleCloser(const HandleCloser &) = delete;
    HandleCloser &operator=(const HandleCloser &) = delete;
};

bool idOfHandle(HANDLE h, FileId &id, DWORD *attributes = nullptr)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        takeSystemError();
        return false;
    }
    id = FileId{info.dwVolumeSerialNumber,
                static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
    if (attributes)
        *attributes = info.dwFileAttributes;
    return true;
}

// The hold of the ending requests: the main thread holds it while a set is
// renamed, and the console's handler, which Windows runs on a thread of its
// own, takes it before it removes anything, so it waits for the last rename.
// A critical section may be entered again by its holder, which nests holds.
struct EndingHold {
    CRITICAL_SECTION section;
    EndingHold() { InitializeCriticalSection(&section); }
};

EndingHold &endingHold()
{
    static EndingHold hold;
    return hold;
}

// How many holds the main thread has open.
int holdDepth = 0;

void (*runBeforeEnd)() = nullptr;

BOOL WINAPI onConsoleEnding(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    EnterCriticalSection(&endingHold().section);
    if (runBeforeEnd)
        runBeforeEnd();
    // Ended as Windows ends a console program on Ctrl-C; the hold is kept,
    // so the run cannot begin another rename meanwhile.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

std::size_t osLastSeparator(const std::string &path)
{
    std::size_t last = path.find_last_of("/\\");
    // "C:name" is a name in the current folder of drive C.
    if (last == std::string::npos && path.size() >= 2 && path[1] == ':')
        return 1;
    return last;
}

bool osFileId(const std::string &path, FileId &id)
{
    HandleCloser h{openForQuery(path)};
    return h.h != INVALID_HANDLE_VALUE && idOfHandle(h.h, id);
}

OsKind osKind(const std::string &path)
{
    HandleCloser h{openForQuery(path)};
    if (h.h == INVALID_HANDLE_VALUE)
        return errno == ENOENT ? OsKind::Missing : OsKind::Unreadable;
    FileId id{};
    DWORD attributes = 0;
    if (!idOfHandle(h.h, id, &attributes))
        return OsKind::Unreadable;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return OsKind::Other;
    return GetFileType(h.h) == FILE_TYPE_DISK ? OsKind::Regular : OsKind::Other;
}

bool osIsLink(const std::string &path)
{
    DWORD attributes = GetFileAttributesW(imgint::wideName(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string osResolved(const std::string &path)
{
    HandleCloser h{openForQuery(path)};
    if (h.h == INVALID_HANDLE_VALUE)
        return std::string();
    DWORD size = GetFinalPathNameByHandleW(h.h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0)
        return std::string();
    std::wstring wide(size, L'\0');
    size = GetFinalPathNameByHandleW(h.h, &wide[0], size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    wide.resize(size);
    // The system's own long form: "\\?\C:\..." and "\\?\UNC\server\...".
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0)
        wide = L"\\\\" + wide.substr(8);
    else if (wide.rfind(L"\\\\?\\", 0) == 0)
        wide = wide.substr(4);
    return imgint::utf8Name(wide);
}

// Writable, and open in no other program: a rename over a file that another
// program holds open fails, whatever that program shares, and failing
// there would leave the set's earlier files renamed. Opened shared with
// none, the file is had only when no one else has it.
bool osMayWrite(const std::string &path)
{
    HANDLE h = CreateFileW(imgint::wideName(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        takeSystemError();
        return false;
    }
    CloseHandle(h);
    return true;
}

OsFile osCreateTemporary(std::string &path)
{
    if (path.size() < TEMP_RANDOM_LENGTH) {
        errno = EINVAL;
        return NO_FILE;
    }
    static std::mt19937_64 random(static_cast<std::uint64_t>(GetTickCount64()) ^
                                  static_cast<std::uint64_t>(GetCurrentProcessId()) << 32);
    static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int ATTEMPTS = 100;
    const std::size_t start = path.size() - TEMP_RANDOM_LENGTH;
    for (int attempt = 0; attempt < ATTEMPTS; attempt++) {
        std::uint64_t bits = random();
        for (std::size_t i = 0; i < TEMP_RANDOM_LENGTH; i++, bits /= sizeof LETTERS - 1)
            path[start + i] = LETTERS[bits % (sizeof LETTERS - 1)];
        HANDLE h = CreateFileW(imgint::wideName(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return fileOf(h);
        takeSystemError();
        if (errno != EEXIST)
            return NO_FILE;
    }
    return NO_FILE;
}

OsFile osOpenExisting(const std::string &path)
{
    HANDLE h = CreateFileW(imgint::wideName(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        takeSystemError();
    return fileOf(h);
}

bool osWriteAll(OsFile file, const char *bytes, std::size_t size)
{
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(handleOf(file), bytes, chunk, &put, nullptr) || put == 0) {
            takeSystemError();
            return false;
        }
        bytes += put;
        size -= put;
    }
    return true;
}

// Windows files have no mode bits: a new file gets what its folder gives,
// and one replaced was writable (a read-only one is refused before).
bool osSetPlacedMode(OsFile, const std::string &, unsigned) { return true; }

bool osSync(OsFile file)
{
    if (FlushFileBuffers(handleOf(file)))
        return true;
    takeSystemError();
    return false;
}

bool osClose(OsFile file)
{
    if (CloseHandle(handleOf(file)))
        return true;
    takeSystemError();
    return false;
}

bool osRenameOver(const std::string &from, const std::string &to)
{
    if (MoveFileExW(imgint::wideName(from).c_str(), imgint::wideName(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    takeSystemError();
    return false;
}

// MOVEFILE_WRITE_THROUGH has put the folder's entry on the disk already.
void osSyncFolder(const std::string &) {}

void osRemove(const std::string &path) { DeleteFileW(imgint::wideName(path).c_str()); }

long long osProcessId() { return static_cast<long long>(GetCurrentProcessId()); }

bool osProcessEnded(long long id)
{
    if (id <= 0 || id > 0xFFFFFFFFLL)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;  // no process has that id
    DWORD code = 0;
    bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

OsFile osOpenLock(const std::string &path)
{
    // A lock file its holder has just removed may still stand, waiting for
    // the last handle to close; it goes within moments.
    constexpr int ATTEMPTS = 100;
    constexpr DWORD PAUSE_MS = 20;
    for (int attempt = 0;; attempt++) {
        HANDLE h = CreateFileW(imgint::wideName(path).c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return fileOf(h);
        DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_DELETE_PENDING) || attempt + 1 >= ATTEMPTS) {
            takeSystemError();
            return NO_FILE;
        }
        Sleep(PAUSE_MS);
    }
}

bool osLock(OsFile file, bool wait)
{
    OVERLAPPED at{};
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(handleOf(file), flags, 0, MAXDWORD, MAXDWORD, &at))
        return true;
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
        errno = EWOULDBLOCK;
    else
        takeSystemError();
    return false;
}

bool osHoldsLockAt(OsFile file, const char *path)
{
    FileId mine{}, there{};
    return idOfHandle(handleOf(file), mine) && osFileId(path, there) && mine.device == there.device &&
           mine.inode == there.inode;
}

void osHoldEnding()
{
    EnterCriticalSection(&endingHold().section);
    holdDepth++;
}

void osReleaseEnding()
{
    if (holdDepth <= 0)
        return;
    holdDepth--;
    LeaveCriticalSection(&endingHold().section);
}

void osCatchEnding(void (*beforeEnd)())
{
    if (runBeforeEnd)
        return;
    runBeforeEnd = beforeEnd;
    endingHold();
    SetConsoleCtrlHandler(onConsoleEnding, TRUE);
}

void osRemoveWhileEnding(const char *path) { DeleteFileW(imgint::wideName(path).c_str()); }
