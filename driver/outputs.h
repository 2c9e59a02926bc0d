// Files put in place whole: each output is written to a temporary file in
// the folder it belongs in, synced, and only then renamed over its name, so
// that a build that fails or is stopped leaves every output either as it was
// or as the build made it, never cut short. A build puts its set of outputs
// in place under a lock on its base, with the signals that end a process
// held back while it renames them, and an ending signal removes the build's
// temporary files first.
#ifndef GAMEPACK_DRIVER_OUTPUTS_H
#define GAMEPACK_DRIVER_OUTPUTS_H

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// A file on disk, as the system tells files apart.
struct FileId {
    dev_t device;
    ino_t inode;
};

// The identity of the file at path, links followed; false when there is none.
[[nodiscard]] bool fileId(const std::string &path, FileId &id);

// Whether the output at path may be replaced: not when it is (through links
// or other names too) one of the files in inputs, nor when something that is
// not a regular file stands there, nor when this process may not write it.
// A missing file may be made.
[[nodiscard]] bool mayReplace(const std::string &path, const std::vector<FileId> &inputs);

// The same place for two output paths (their folders resolved), so that one
// build never writes both.
[[nodiscard]] bool samePlace(const std::string &a, const std::string &b);

// Whether base, as -o gives it, names files of its own: false when its last
// component is empty (it ends with a slash, or is empty), "." or "..", where
// the outputs would be hidden files named only by their suffixes.
[[nodiscard]] bool isOutputBase(const std::string &base);

// The lock of one output base, held while a build puts its outputs in place
// so that builds to the same base take turns and each leaves a whole set. It
// is a hidden file beside the HEX file, removed when the lock ends (and by
// an ending signal).
struct OutputLock {
    std::string path;
    int fd = -1;
    int slot = -1;        // its place among the files an ending signal removes
    bool locked = false;  // fd holds the lock of the file at path

    OutputLock() = default;
    ~OutputLock();
    OutputLock(const OutputLock &) = delete;
    OutputLock &operator=(const OutputLock &) = delete;
};

// Waits for the lock of the base whose HEX file is hexPath. False when the
// lock file cannot be made or locked (then no output could be made there).
[[nodiscard]] bool lockOutputs(OutputLock &lock, const std::string &hexPath);

// Removes the temporary files for path that builds which no longer run
// left behind (a build killed outright cannot remove its own). Call it with
// the base's lock held.
void removeLeftTemporaries(const std::string &path);

// One output on its way into place. Its temporary file is removed when the
// record ends, unless the output was put in place.
struct PendingOutput {
    std::string path;      // as the build names it
    std::string target;    // where it lands: path, or the file path links to
    std::string tempPath;  // the temporary file beside target, once made
    int fd = -1;
    int slot = -1;  // its place among the files an ending signal removes

    PendingOutput() = default;
    ~PendingOutput();
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;
};

// Makes the temporary file for path beside the file it will replace. Its
// name is the output's own with this process's id behind it, so that one
// left behind can be told from one still being written.
[[nodiscard]] bool createOutput(PendingOutput &out, const std::string &path);

// Writes all of bytes to the temporary file, gives it the permissions of the
// file it replaces (or, for a new one, those a plain create would give:
// 0666 less the umask), syncs it to the disk and closes it, checking each
// step.
[[nodiscard]] bool fillOutput(PendingOutput &out, const std::string &bytes);

// Renames the filled temporary files over their outputs in the order given,
// with SIGINT, SIGTERM, SIGHUP and SIGQUIT held back from the first rename
// to the last (they take effect afterwards), then syncs the folders that
// hold them. False, with failed its index, when a rename fails; those before
// it stay in place.
[[nodiscard]] bool placeOutputs(std::vector<PendingOutput> &outs, std::size_t &failed);

// The base's lock (where it can be had), createOutput, fillOutput and
// placeOutputs in one, for a file written alone.
[[nodiscard]] bool writeOutput(const std::string &path, const std::string &hexPath, const std::string &bytes);

#endif
