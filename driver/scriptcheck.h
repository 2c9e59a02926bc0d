// The checks of a read script: each fault with its place, the warnings on
// what builds but is probably not meant, and notes on the comma slip that
// likely put a value in the wrong slot. Also the places of the failures the
// layout meets, so that a build and --check say the same.
#ifndef GAMEPACK_DRIVER_SCRIPTCHECK_H
#define GAMEPACK_DRIVER_SCRIPTCHECK_H

#include <cstddef>
#include <string>

#include "driver/script.h"
#include "encode/text.h"

// Prints, in the order of the script's values, the warnings and every
// value's fault: its place, then the system's message. With all unset it
// stops after the first fault. False when a value has a fault.
[[nodiscard]] bool reportScript(const Script &script, bool all);

// The entries of the name tables, for the places of layout failures.
enum class Entry { Text, Face, Graphic };

// The value that first named entry index.
[[nodiscard]] std::size_t entryValue(const Script &script, Entry entry, std::size_t index);

// The entry's name as the messages show it: a text as the script writes it.
[[nodiscard]] const std::string &entryName(const Script &script, Entry entry, std::size_t index);

// An error at the value that first named the entry: its role, the value and
// what is wrong, followed by notes on a likely slip.
void explainEntry(const Script &script, Entry entry, std::size_t index, const std::string &what);

// Why text i cannot be encoded, as an error at its value. codeTable is the
// build's table as it stood when the text failed.
void explainTooManyCharacters(const Script &script, std::size_t text, const CodeTable &codeTable);
void explainTooLong(const Script &script, std::size_t text, int characters, int limit);

// The image's room is exhausted at entry index: it would need needed bytes.
void explainNoRoom(const Script &script, Entry entry, std::size_t index, std::size_t needed);

// The same for a section that no value names ("FONT", "GAME").
void explainSectionNoRoom(const Script &script, const char *section, std::size_t needed);

#endif
