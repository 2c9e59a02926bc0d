// Writing a build's outputs: the listing, the HEX file, the dependency file
// and the log put in place together under the base's lock, or none of them,
// and the log a failed build leaves.
#ifndef GAMEPACK_DRIVER_WRITING_H
#define GAMEPACK_DRIVER_WRITING_H

#include "driver/buildstate.h"

// How a failed build leaves its log.
enum class LogAfterFailure {
    Replace,  // the log holds the one message
    Keep,     // the log cannot take it; the earlier one, naming the HEX files still there, stays
};

// Puts every output of a laid-out build in place, or none of them, printing
// the report between the HEX files and the log (shown on standard error when
// showReport is set). False after the message that says which output cannot
// be written and why; logAfter then says whether the log may still take it.
[[nodiscard]] bool writeFiles(Build &b, bool showReport, LogAfterFailure &logAfter);

// After a failure once the script was read, the log holds the one message
// instead of an earlier report, unless it would replace an input, or the
// log itself was what failed.
void logFailure(Build &b, LogAfterFailure logAfter);

#endif
