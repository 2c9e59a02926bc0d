// Where a failure or a doubt comes from: lines in the form editors and
// compilers use, "SCRIPT:LINE:COLUMN: error: ...", printed on standard
// error ahead of the system's message, with notes on the comma slip that
// likely put a value in the wrong slot, and the places of the failures the
// layout meets, so that a build and --check say the same. They are for the
// person at the terminal or in the editor: the log holds the system's
// messages alone.
#ifndef GAMEPACK_DRIVER_DIAGNOSTICS_H
#define GAMEPACK_DRIVER_DIAGNOSTICS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/script.h"
#include "driver/warnings.h"
#include "encode/text.h"

enum class Severity { Error, Note };

// How the lines reach standard error: each as it is met (a build, which
// stops at its first error), or held and printed by flushDiagnostics in the
// order of their places in the script, each error or warning followed by
// its notes (--check, which looks at everything in its own order).
enum class DiagnosticOrder { AsMet, ByPlace };

// Clears the counts, the held lines and the silenced lines. Warnings are
// given as the policy says, each line ending in its option
// ("[-Wmissing-glyph]", "[-Werror=missing-glyph]"); a warning switched off
// takes its notes with it. With colour set, the lines have gcc's colours.
void startDiagnostics(const WarningPolicy &warnings, bool colour,
                      DiagnosticOrder order = DiagnosticOrder::AsMet);

// Prints the held lines, sorted by line and column (what no line stands
// behind first), and forgets them.
void flushDiagnostics();

// Nothing more is said at line from now on: what its fault shifted is no
// fault of its own. An error or warning there is neither printed nor
// counted, and neither are its notes.
void silenceLine(std::size_t line);

// Errors and warnings printed since startDiagnostics; a warning given as
// an error counts as an error, and also in promotedWarnings.
[[nodiscard]] int errorCount();
[[nodiscard]] int warningCount();
[[nodiscard]] int promotedWarnings();

// "SCRIPT:LINE:COLUMN: severity: text" at the script's value number value.
void diagnoseValue(const Script &script, std::size_t value, Severity severity, const std::string &text);

// The same at offset at of the read text.
void diagnoseAt(const Script &script, std::size_t at, Severity severity, const std::string &text);

// A warning of the kind, at a value or an offset, as the policy gives it.
void diagnoseValue(const Script &script, std::size_t value, WarningKind kind, const std::string &text);
void diagnoseAt(const Script &script, std::size_t at, WarningKind kind, const std::string &text);

// "SCRIPT: severity: text", for what no value stands behind.
void diagnoseScript(const std::string &scriptPath, Severity severity, const std::string &text);

// The slot a value fills: "head, graphic", "record 3 (number 2), face1",
// "end, text".
[[nodiscard]] std::string roleOf(const Script &script, std::size_t value);

// The value as written, in quotes; and the same for what stands from at to
// end of the read text, which need not be one of the script's values.
[[nodiscard]] std::string quoted(const Script &script, std::size_t value);
[[nodiscard]] std::string quotedSpan(const Script &script, std::size_t at, std::size_t end);

// The line and column of a value, as "line L, column C".
[[nodiscard]] std::string placeOf(const Script &script, std::size_t value);

// The value as read, and as the script's file holds it (unquoted).
[[nodiscard]] std::string readForm(const Script &script, std::size_t value);
[[nodiscard]] std::string writtenValue(const Script &script, std::size_t value);

// A sign and digits, and nothing else: what a number slot reads in full.
[[nodiscard]] bool isNumber(const std::string &value);

// Whether the value ends in the extension of a picture file, in any case.
[[nodiscard]] bool hasPictureExtension(const std::string &value);

// Whether the value reads like what a slot of the kind holds (a number, an
// empty value, a picture name or a text), and whether it reads like a text
// and nothing else.
[[nodiscard]] bool readsLike(const std::string &value, ValueKind kind);
[[nodiscard]] bool readsLikeText(const std::string &value);

// An error at the value: its role, then what is wrong.
void valueError(const Script &script, std::size_t value, const std::string &what);

// Notes on the slip that likely put value i where it stands, when it does
// not read like what its slot holds. Unless always is set, only when a
// neighbouring slot tells which slip it was: a warning needs no guess.
void noteSlip(const Script &script, std::size_t i, bool always);

// One character of a text: where it starts in the read text, its bytes and
// the JIS code the text encoder gives it.
struct TextCharacter {
    std::size_t at;
    std::size_t size;
    uint16_t jis;
};

// The characters of the value's text, read as the text encoder reads them.
[[nodiscard]] std::vector<TextCharacter> textCharacters(const Script &script, std::size_t value);

// An error at the value that first named the entry: its role, the value and
// what is wrong, followed by notes on a likely slip.
void explainEntry(const Script &script, Entry entry, std::size_t index, const std::string &what);

// Why text i cannot be encoded, as an error at its value. codeTable is the
// build's table as it stood when the text failed.
void explainTooManyCharacters(const Script &script, std::size_t text, const CodeTable &codeTable);
void explainTooLong(const Script &script, std::size_t text, int characters, int limit);


#endif
