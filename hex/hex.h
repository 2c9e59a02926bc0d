// Intel HEX files with 16-bit addresses: the writer that delivers the memory
// image to the device (plain, or as a line-numbered listing) and its reader.
#ifndef GAMEPACK_HEX_HEX_H
#define GAMEPACK_HEX_HEX_H

#include <string>

#include "common/text.h"

// Writes device addresses start .. start + length - 1, found at base + address,
// as 16-byte data records and an end record; numbered puts each line's number
// in front. Returns length, or 0 when path is null or the file cannot be
// created or fully written (so an empty range also gives 0).
[[nodiscard]] unsigned writeHex(const char *path, const unsigned char *base, unsigned start, unsigned length,
                                int numbered);

// The same for a buffer whose first byte has device address start.
[[nodiscard]] unsigned writeHexAbs(const char *path, const unsigned char *data, unsigned start,
                                   unsigned length, int numbered);

// The text writeHexAbs writes, lines ending in "\n": for callers that put the
// file in place themselves.
std::string formatHex(const unsigned char *data, unsigned start, unsigned length, int numbered);

// ---- reader ----

// Reads data records (type 00) into memory: device address a goes to
// data + a for every a below limit; data null only measures the file, and
// then every record counts whole.
// - The reading ends, successfully, at a byte count of 0, an end record
//   (type 01), the end of the file, and, when storing, a record that starts
//   at or beyond the limit.
// - verify non-zero checks the checksum of every other data record, over all
//   of its data bytes, those beyond the limit included.
// - Returns the span, highest end address minus lowest address (0 when no
//   data), and stores the lowest address in *minOut when minOut is not null.
// - Returns 0 without touching *minOut when path is null, the file cannot be
//   opened or is empty, a line does not begin with ':' or holds a bad digit,
//   a record has another type, or a checksum fails.
// - Bytes stored before a failure stay stored.
// - When endOut is not null it tells, after a successful read, whether the
//   reading stopped at an end record (type 01; with verify, its checksum
//   right too). A file cut off after a whole line reads like a complete one
//   otherwise, so a checker that must refuse a cut-off image looks here.
//   It is false when the file just ends, when a data record of byte count 0
//   ends it, and when a record at the limit stops a storing read first.
//   Not touched on failure.
[[nodiscard]] unsigned readHex(const char *path, unsigned char *data, unsigned *minOut, unsigned limit,
                               int verify, bool *endOut = nullptr);

// Reads a file into the size bytes at buf, whose first byte receives the
// file's lowest address (stored in *minOut when not null); buf null only
// measures. Returns what readHex returns, 0 also for a file without data.
// When the result is not 0 and endOut is not null, *endOut tells whether
// the whole file, read to measure it, stops at an end record.
[[nodiscard]] unsigned readHexAbs(const char *path, unsigned char *buf, unsigned *minOut, unsigned size,
                                  int verify, bool *endOut = nullptr);

#endif
