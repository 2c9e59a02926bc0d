// A build's outputs put in place whole through common/placing.h: the set of
// a base under the lock beside its HEX file, and a file written alone.
#ifndef GAMEPACK_DRIVER_OUTPUTS_H
#define GAMEPACK_DRIVER_OUTPUTS_H

#include <string>
#include <vector>

#include "common/placing.h"

// Whether base, as -o gives it, names files of its own: false when its last
// component is empty (it ends with a slash, or is empty), "." or "..", where
// the outputs would be hidden files named only by their suffixes.
[[nodiscard]] bool isOutputBase(const std::string &base);

// The lock of one output base: the hidden file ".game.ihx.lock" beside the
// HEX file, so that builds to the same base take turns and each leaves a
// whole set.
using OutputLock = PlacingLock;

// Waits for the lock of the base whose HEX file is hexPath. False when the
// lock file cannot be made or locked (then no output could be made there).
[[nodiscard]] bool lockOutputs(OutputLock &lock, const std::string &hexPath);

// One output on its way into place.
using PendingOutput = StagedFile;

// Makes the temporary file for path beside the file it will replace.
[[nodiscard]] bool createOutput(PendingOutput &out, const std::string &path);

// Writes all of bytes to the temporary file, gives it the permissions of the
// file it replaces (or, for a new one, those a plain create would give:
// 0666 less the umask), syncs it to the disk and closes it, checking each
// step.
[[nodiscard]] bool fillOutput(PendingOutput &out, const std::string &bytes);

// Renames the filled temporary files over their outputs in the order given
// (see placeStaged).
[[nodiscard]] bool placeOutputs(std::vector<PendingOutput> &outs, std::size_t &failed);

// The base's lock (where it can be had), createOutput, fillOutput and
// placeOutputs in one, for a file written alone.
[[nodiscard]] bool writeOutput(const std::string &path, const std::string &hexPath, const std::string &bytes);

#endif
