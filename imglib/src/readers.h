// The picture readers that load.cpp's format table offers a file to: for
// each format, a test of the file's first bytes and an opener. Private to
// the image library.
#ifndef IMGLIB_SRC_READERS_H
#define IMGLIB_SRC_READERS_H

#include <cstddef>

#include "fileio.h"
#include "rows.h"

namespace imgint {

// The most bytes a signature test looks at.
constexpr size_t SIGNATURE_BYTES = 8;

// Whether the first n bytes of a file (n is SIGNATURE_BYTES, or less for a
// shorter file) begin this format's files.
using SignatureTest = bool (*)(const unsigned char *head, size_t n);
// Opens a reader over file, a regular file at offset 0 whose signature
// matched, taking the descriptor over: fills *reader with the type and size
// from the header alone, checking every size before anything is allocated
// for it, or says why the file is refused.
using Opener = Status (*)(RowReader *reader, FileDescriptor &file);

bool pnmSignature(const unsigned char *head, size_t n);
[[nodiscard]] Status pnmOpen(RowReader *reader, FileDescriptor &file);

bool bmpSignature(const unsigned char *head, size_t n);
// The layout (IMG_BMP_*) that the first n bytes of a BMP file name, as the
// reader would read the header, and the bits per pixel it gives.
int bmpLayoutOf(const unsigned char *head, size_t n, int *bits);
[[nodiscard]] Status bmpOpen(RowReader *reader, FileDescriptor &file);

bool pngSignature(const unsigned char *head, size_t n);
[[nodiscard]] Status pngOpen(RowReader *reader, FileDescriptor &file);

bool jpegSignature(const unsigned char *head, size_t n);
[[nodiscard]] Status jpegOpen(RowReader *reader, FileDescriptor &file);

bool gifSignature(const unsigned char *head, size_t n);
[[nodiscard]] Status gifOpen(RowReader *reader, FileDescriptor &file);

}  // namespace imgint

#endif
