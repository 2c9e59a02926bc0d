// The ending signals held back, and the permissions of a file put in place.
#include "common/placing.h"

#include <sys/stat.h>

sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ENDING_SIGNALS)
        sigaddset(&set, sig);
    return set;
}

EndingSignalsHeld::EndingSignalsHeld()
{
    sigset_t set = endingSignals();
    sigprocmask(SIG_BLOCK, &set, &old);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }

mode_t placedMode(const std::string &target, mode_t newMode)
{
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
#ifdef __EMSCRIPTEN__
    // Emscripten's file systems apply no umask to a create, and its umask
    // call answers 0777 whatever was set: the mode stands as given.
    return newMode;
#else
    // umask can only be read by setting it; a run is single-threaded here.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return newMode & ~mask;
#endif
}
