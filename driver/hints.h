// The hints: notes that name the likely fix of a slip the user can make in
// a value, printed after the error or warning that the slip caused. Each
// prints its note at the place of the slip and is true when it found one;
// none of them prints anything else.
#ifndef GAMEPACK_DRIVER_HINTS_H
#define GAMEPACK_DRIVER_HINTS_H

#include <cstddef>
#include <string>

#include "driver/script.h"

// A number written in full-width digits ("'１' is a full-width digit; write 1").
bool noteFullWidthNumber(const Script &script, std::size_t value);

// Two picture names in one value, the comma between them forgotten.
bool noteTwoNames(const Script &script, std::size_t value);

// The same for what stands from at to end of the read text, a value that
// need not be one of the script's values (one of a line of the wrong count).
bool noteTwoNamesIn(const Script &script, std::size_t at, std::size_t end);

// A backslash in a picture's path where only the slash separates folders.
bool noteBackslash(const Script &script, std::size_t value);

// The value was split off the text before it by a comma that the text was
// meant to hold: the full-width comma keeps it whole.
bool noteSplitText(const Script &script, std::size_t value);

// The same for the text from textAt to textEnd and the value from at to end
// of the read text after it, which need not be the script's values.
bool noteSplitTextIn(const Script &script, std::size_t textAt, std::size_t textEnd, std::size_t at,
                     std::size_t end);

// A semicolon glued to a text at or before the value, on its line or the
// one before, made the rest of that line a comment.
bool noteCutText(const Script &script, std::size_t value);

// A picture at path, named by value, is not there, but a file of a name
// that differs in one or two characters, or in the extension alone, is.
bool noteNearName(const Script &script, std::size_t value, const std::string &path);

#endif
