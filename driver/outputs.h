// Files put in place whole: each output is written to a temporary file in
// the folder it belongs in and only then renamed over its name, so that a
// build that fails or is killed leaves every output either as it was or as
// the build made it, never cut short.
#ifndef GAMEPACK_DRIVER_OUTPUTS_H
#define GAMEPACK_DRIVER_OUTPUTS_H

#include <sys/types.h>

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

// One output on its way into place. Its temporary file is removed when the
// record ends, unless the output was put in place.
struct PendingOutput {
    std::string path;      // as the build names it
    std::string target;    // where it lands: path, or the file path links to
    std::string tempPath;  // the temporary file beside target, once made
    int fd = -1;

    PendingOutput() = default;
    ~PendingOutput();
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;
};

// Makes the temporary file for path beside the file it will replace.
[[nodiscard]] bool createOutput(PendingOutput &out, const std::string &path);

// Writes all of bytes to the temporary file, gives it the permissions of the
// file it replaces (or, for a new one, those a plain create would give:
// 0666 less the umask) and closes it, checking each step.
[[nodiscard]] bool fillOutput(PendingOutput &out, const std::string &bytes);

// Renames the filled temporary file over the output.
[[nodiscard]] bool placeOutput(PendingOutput &out);

// createOutput, fillOutput and placeOutput in one, for a file written alone.
[[nodiscard]] bool writeOutput(const std::string &path, const std::string &bytes);

#endif
