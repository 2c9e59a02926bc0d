// The kinds of warning a build gives, each with the name that the command
// line switches it by (-Wno-NAME, -Werror=NAME) and that the warning's line
// ends in, as compilers show theirs ("[-Wmissing-glyph]"), and what the
// command line made of each.
#ifndef GAMEPACK_DRIVER_WARNINGS_H
#define GAMEPACK_DRIVER_WARNINGS_H

#include <array>
#include <cstddef>
#include <string>

enum class WarningKind {
    MissingGlyph,      // a character the font draws as a blank cell
    NotANumber,        // a number slot that holds no number
    TwoRecords,        // one line with values of two parts
    GraphicParameter,  // a graphic given another parameter again
    TextExtension,     // a text that ends in a picture extension
    UnevenScale,       // pixel art whose cells come out uneven at the device's width
};
constexpr std::size_t WARNING_KINDS = 6;

// The kind's name: "missing-glyph".
[[nodiscard]] const char *warningName(WarningKind kind);

// The kind of that name; false for a name no kind has.
[[nodiscard]] bool findWarning(const char *name, WarningKind &kind);

// Every name, comma-separated, for the message on a name no kind has.
[[nodiscard]] std::string warningNames();

enum class WarningState { On, Off, Error };

// What the command line asks of warnings: -Werror for all, and for each kind
// on, off (-Wno-NAME) or an error (-Werror=NAME); the option given last for
// a kind wins.
struct WarningPolicy {
    bool allAreErrors = false;
    std::array<WarningState, WARNING_KINDS> states{};
};

// How a warning of the kind is given under the policy.
enum class WarningOutcome { Hidden, Warning, Error };
[[nodiscard]] WarningOutcome warningOutcome(const WarningPolicy &policy, WarningKind kind);

#endif
