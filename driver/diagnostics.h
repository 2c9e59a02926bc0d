// Where a failure or a doubt comes from: lines in the form editors and
// compilers use, "SCRIPT:LINE:COLUMN: error: ...", printed on standard
// error ahead of the system's message. They are for the person at the
// terminal or in the editor: the log holds the system's messages alone.
#ifndef GAMEPACK_DRIVER_DIAGNOSTICS_H
#define GAMEPACK_DRIVER_DIAGNOSTICS_H

#include <cstddef>
#include <string>

#include "driver/script.h"

enum class Severity { Error, Warning, Note };

// Clears the counts; with warningsAreErrors set, warnings print and count as
// errors.
void startDiagnostics(bool warningsAreErrors);

// Errors and warnings printed since startDiagnostics.
[[nodiscard]] int errorCount();
[[nodiscard]] int warningCount();

// Whether warnings count as errors.
[[nodiscard]] bool warningsAreErrors();

// "SCRIPT:LINE:COLUMN: severity: text" at the script's value number value.
void diagnoseValue(const Script &script, std::size_t value, Severity severity, const std::string &text);

// The same at offset at of the read text.
void diagnoseAt(const Script &script, std::size_t at, Severity severity, const std::string &text);

// "SCRIPT: severity: text", for what no value stands behind.
void diagnoseScript(const std::string &scriptPath, Severity severity, const std::string &text);

// The slot a value fills: "head, graphic", "record 3 (number 2), face1",
// "end, text".
[[nodiscard]] std::string roleOf(const Script &script, std::size_t value);

// The value as written, in quotes.
[[nodiscard]] std::string quoted(const Script &script, std::size_t value);

// The line and column of a value, as "line L, column C".
[[nodiscard]] std::string placeOf(const Script &script, std::size_t value);

#endif
