// What the programs that put files in place share: the signals that end a
// run from outside, held back while a set of files is renamed into place,
// and the permissions a file put in place takes.
#ifndef GAMEPACK_COMMON_PLACING_H
#define GAMEPACK_COMMON_PLACING_H

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <string>

// The signals that end a run from outside and can be caught. SIGKILL cannot
// be; what it leaves, the next run removes.
constexpr std::array<int, 4> ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// ENDING_SIGNALS as a signal set.
sigset_t endingSignals();

// Holds the ending signals back for a scope; one that comes meanwhile takes
// effect when the scope ends, once every file is in place.
struct EndingSignalsHeld {
    sigset_t old;
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld &) = delete;
    EndingSignalsHeld &operator=(const EndingSignalsHeld &) = delete;
};

// The permissions for a file put in place at target: a regular file there
// already keeps its own, as writing it in place would have kept them; a new
// one gets newMode less the umask, as a plain create would give it.
mode_t placedMode(const std::string &target, mode_t newMode);

#endif
