// Intel HEX files with 16-bit addresses: the writer that delivers the memory
// image to the device (plain, or as a line-numbered listing), its reader, and
// the record lines both ways that every reader of HEX files here goes
// through.
#ifndef GAMEPACK_HEX_HEX_H
#define GAMEPACK_HEX_HEX_H

#include <array>
#include <cstddef>
#include <string>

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

// ---- records ----

// A record line is ':' and pairs of hexadecimal digits, one pair a byte: the
// byte count, the address (high byte first), the type, that many data bytes
// and the checksum, which makes all of the record's bytes sum to 0 modulo 256.
constexpr unsigned HEX_DATA_RECORD = 0x00;
constexpr unsigned HEX_END_RECORD = 0x01;
constexpr unsigned HEX_HEAD_BYTES = 4;  // the byte count, the address and the type
constexpr unsigned HEX_MAX_DATA_BYTES = 255;
// The characters of the longest record, without its line end.
constexpr unsigned HEX_LONGEST_RECORD = 1 + 2 * (HEX_HEAD_BYTES + HEX_MAX_DATA_BYTES + 1);

// The checksum for a record of these bytes (count, address, type and data):
// the two's complement of their sum, modulo 256.
[[nodiscard]] unsigned hexChecksum(const unsigned char *bytes, std::size_t count);

// The record line, without a line end, for a record of that type at the
// 16-bit address holding count data bytes (at most HEX_MAX_DATA_BYTES).
std::string formatHexRecord(unsigned type, unsigned address, const unsigned char *data, unsigned count);
// The same line written at out, which must have room for HEX_LONGEST_RECORD
// characters; returns the end of what it wrote.
char *putHexRecord(char *out, unsigned type, unsigned address, const unsigned char *data, unsigned count);

// What keeps a line from being a whole record, the first met in line order.
enum class HexFault {
    None,      // a whole record, its checksum right, nothing behind it
    NoStart,   // the line is empty or does not begin with ':'
    BadDigit,  // a field holds a character that is no hexadecimal digit
    CutShort,  // the line ends inside the record
    Junk,      // something follows the checksum
    Checksum,  // the checksum is not the one the other bytes call for
};

// A line read as a record, as far as its fields go.
struct HexRecord {
    HexFault fault = HexFault::None;
    // Counted from 1: the bad digit, the first character behind the
    // checksum, or the place where the line ends too soon.
    unsigned column = 0;
    // How many of the record's bytes, the byte count first, the line gives
    // whole; the fields behind them are 0. All of them unless the fault is
    // BadDigit or CutShort, so that a reader that needs only the first
    // fields may take them from a line broken further on.
    unsigned decoded = 0;
    unsigned count = 0;
    unsigned address = 0;
    unsigned type = 0;
    std::array<unsigned char, HEX_MAX_DATA_BYTES> data{};
    unsigned checksum = 0;  // as the line gives it
    unsigned expected = 0;  // what the other bytes call for, once all are decoded
};

// Reads the length characters at line as one record. A line end left among
// them is a character like any other: junk behind a whole record.
[[nodiscard]] HexRecord parseHexRecord(const char *line, std::size_t length);

// Whether the record is decoded to its checksum and the checksum is right,
// whatever follows it.
[[nodiscard]] bool hexChecksumRight(const HexRecord &record);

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
