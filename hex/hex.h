// Intel HEX files with 16-bit addresses: the writer that delivers the memory
// image to the device (plain, or as a line-numbered listing) and its reader.
#ifndef GAMEPACK_HEX_HEX_H
#define GAMEPACK_HEX_HEX_H

// Writes device addresses start .. start + length - 1, found at base + address,
// as 16-byte data records and an end record; numbered puts each line's number
// in front. Returns length, or 0 when path is null or the file cannot be
// created or fully written (so an empty range also gives 0).
[[nodiscard]] unsigned writeHex(const char *path, const unsigned char *base,
                                unsigned start, unsigned length, int numbered);

// The same for a buffer whose first byte has device address start.
[[nodiscard]] unsigned writeHexAbs(const char *path, const unsigned char *data,
                                   unsigned start, unsigned length, int numbered);

// ---- reader ----

#endif
