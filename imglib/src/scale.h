// The library's one converter and scaler, fed from any row reader: the
// rows of a picture file as imgLoadConv reads them, or an image in memory
// for imgConv and imgZoom. Private to the image library.
#ifndef IMGLIB_SRC_SCALE_H
#define IMGLIB_SRC_SCALE_H

#include "imglib.h"
#include "rows.h"

namespace imgint {

// What the reader's pixels are turned into on the way: imgConv's
// conversion to type with the threshold, or nothing (type is then the
// reader's own).
struct Conversion {
    bool convert;
    int type;
    int threshold;
};

// Every pixel of the reader converted into its place in *img, which has the
// reader's size. False when a row cannot be read (reader.failure says why).
[[nodiscard]] bool convertRows(IMG *img, RowReader &reader, const Conversion &conv);

// The reader's picture, converted, scaled into *img (allocated at the size
// wanted, cleared, at least 1 x 1) as imgZoom scales: by nearest pixel, the
// pixel whose top left corner a destination pixel's falls on; smoothing by
// box averages when reducing, by interpolation within each source pixel's
// block when enlarging. False when a row cannot be read (reader.failure),
// or an intermediate image cannot be allocated (its error set).
[[nodiscard]] bool scaleRows(IMG *img, RowReader &reader, const Conversion &conv, bool smooth);

}  // namespace imgint

#endif
