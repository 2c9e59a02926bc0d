// The JSON listing: what gameview found in a checked image as one JSON
// object, for editors, CI steps and scripts that would otherwise read the
// listing's columns.
#ifndef GAMEPACK_VIEW_JSON_H
#define GAMEPACK_VIEW_JSON_H

#include <string>

#include "view/view.h"

// The JSON object of a checked image read from the file at path, with a
// line end behind it. Addresses are device addresses, as numbers.
std::string imageJson(const ImageView &view, const std::string &path);

#endif
