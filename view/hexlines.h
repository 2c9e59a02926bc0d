// The checker's strict reading of an Intel HEX file: only what the builder
// writes, or a tool that copies it faithfully, is an image. The data records
// give every byte from the load address to the image's last exactly once;
// nothing follows a record's checksum on its line; the end record closes the
// file; extended address records (types 02 and 04) are taken only with the
// value 0, which some tools write in front of a 16-bit image. Every fault is
// named with its line.
#ifndef GAMEPACK_VIEW_HEXLINES_H
#define GAMEPACK_VIEW_HEXLINES_H

#include <string>
#include <vector>

// Reads the HEX file open on fd (named path in messages) into image, the
// bytes from the load address to the last one given. Returns false with the
// one message that names the line at fault (or, for an image that is not at
// the load address, too large or without an end record, the file) in
// message.
[[nodiscard]] bool readHexLines(int fd, const char *path, std::vector<unsigned char> &image,
                                std::string &message);

#endif
