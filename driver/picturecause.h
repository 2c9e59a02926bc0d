// Why a face or graphic picture could not be loaded, in plain words: the
// file is missing (perhaps there in another case), no regular file, not to
// be read, in a format or layout the image library does not read, or
// damaged. One loading failure has many causes, and each wants its own
// remedy.
#ifndef GAMEPACK_DRIVER_PICTURECAUSE_H
#define GAMEPACK_DRIVER_PICTURECAUSE_H

#include <cstddef>
#include <string>

#include "driver/pictures.h"
#include "driver/script.h"
#include "encode/pattern.h"

// The cause of the failed load of the picture at path, named in the script
// as name: a phrase such as "no such file" or "a WebP picture, a format not
// read". Call it right after the failed load, while the library still
// holds its reason.
[[nodiscard]] std::string pictureCause(const std::string &path, const std::string &name);

// The refusals of a face or graphic: each prints the place of the value
// that named it and the cause, then the system's message. Shared by the
// build and --check, so that both say the same.
void refuseUnloadable(const Script &script, Entry entry, std::size_t index, const std::string &path);
void refuseFaceSize(const Script &script, std::size_t index, int width);
void refuseGraphicSize(const Script &script, std::size_t index, int width, int height);
void refuseFaceRoom(const Script &script, std::size_t index, std::size_t room);
// A picture past the image library's decoding limit, as imgOversize gives it.
void refuseOversize(const Script &script, Entry entry, std::size_t index);

// The refusal a failed load calls for; room is what was left for a face.
void refusePicture(const Script &script, Entry entry, std::size_t index, const std::string &path,
                   PictureLoad load, std::size_t room);

// Warns when graphic index, loaded as scaled from a picture width pixels
// wide, is pixel art whose pixels do not scale to the device's width by a
// whole factor, naming the nearest widths that do.
void warnUnevenScale(const Script &script, std::size_t index, int width, const IMG &scaled);

// Widest face a pattern's band header can count.
constexpr int MAX_FACE_WIDTH = 6 * MAX_FACE_GROUPS;

#endif
