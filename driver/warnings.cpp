// The warning kinds' names and the policy over them.
#include "driver/warnings.h"

#include <cstring>

namespace {

// In the order of WarningKind.
constexpr std::array<const char *, WARNING_KINDS> NAMES = {
    "missing-glyph", "not-a-number", "two-records", "graphic-parameter", "text-extension", "uneven-scale",
};

}  // namespace

// The kind's value is used unchecked as the index, so NAMES must keep the enum's order.
const char *warningName(WarningKind kind) { return NAMES[static_cast<std::size_t>(kind)]; }

bool findWarning(const char *name, WarningKind &kind)
{
    for (std::size_t i = 0; i < NAMES.size(); i++) {
        if (std::strcmp(name, NAMES[i]) == 0) {
            // The index is the kind: "two-records" at 2 gives TwoRecords. Without a match, kind
            // stays as the caller left it.
            kind = static_cast<WarningKind>(i);
            return true;
        }
    }
    return false;
}

std::string warningNames()
{
    std::string names;
    // names is empty only before the first name, so no comma leads the list.
    for (const char *name : NAMES)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

WarningOutcome warningOutcome(const WarningPolicy &policy, WarningKind kind)
{
    // A kind's own Off or Error is settled first, so Off hides it even when allAreErrors is set.
    switch (policy.states[static_cast<std::size_t>(kind)]) {
    case WarningState::Off: return WarningOutcome::Hidden;
    case WarningState::Error: return WarningOutcome::Error;
    case WarningState::On: break;
    }
    return policy.allAreErrors ? WarningOutcome::Error : WarningOutcome::Warning;
}
