// The checks of a read script: each fault with its place, and the warnings
// on what builds but is probably not meant.
#ifndef GAMEPACK_DRIVER_SCRIPTCHECK_H
#define GAMEPACK_DRIVER_SCRIPTCHECK_H

#include "driver/script.h"

// Prints, in the order of the script's values, the warnings and every
// value's fault: its place, then the system's message. With all unset it
// stops after the first fault. False when a value has a fault.
[[nodiscard]] bool reportScript(const Script &script, bool all);

#endif
