// A build's outputs put in place through common/placing.h: the lock of a
// base, beside its HEX file, and the permissions and the writing of one
// output.
#ifndef GAMEPACK_DRIVER_OUTPUTS_H
#define GAMEPACK_DRIVER_OUTPUTS_H

#include <string>

#include "common/placing.h"

// Whether base, as -o gives it, names files of its own: false when its last
// component is empty (it ends with a slash, or is empty), "." or "..", where
// the outputs would be hidden files named only by their suffixes.
[[nodiscard]] bool isOutputBase(const std::string &base);

// Waits for the lock of the base whose HEX file is hexPath (the hidden file
// ".game.ihx.lock" beside it), so that builds to one base take turns and
// each leaves a whole set. A wait that lasts a second is said once on
// standard error, for the person waiting alone: never held back or logged.
// False when the lock file cannot be made or locked (then no output could
// be made there).
[[nodiscard]] bool lockOutputs(PlacingLock &lock, const std::string &hexPath);

// Writes all of bytes to the staged output, gives it the permissions of the
// file it replaces (or, for a new one, those a plain create would give:
// 0666 less the umask), syncs it to the disk and closes it, checking each
// step.
[[nodiscard]] bool fillOutput(StagedFile &out, const std::string &bytes);

// The base's lock (where it can be had) and the output staged, filled and
// put in place, for a file written alone.
[[nodiscard]] bool writeOutput(const std::string &path, const std::string &hexPath, const std::string &bytes);

#endif
