// The build's messages: every message goes to standard error and, while a
// run has its log open, to the end of the build log as well.
#ifndef GAMEPACK_DRIVER_LOG_H
#define GAMEPACK_DRIVER_LOG_H

#include <string>

// From now on messages are also appended to the log at path. A file of that
// name left by an earlier build is deleted first, so the log holds this
// run's messages only; it is created again by the first message.
void logStart(const std::string &path);

// Messages go to standard error only from now on.
void logStop();

// Stops the log when the scope that started it ends, on every way out.
struct LogSession {
    explicit LogSession(const std::string &path) { logStart(path); }
    ~LogSession() { logStop(); }
    LogSession(const LogSession &) = delete;
    LogSession &operator=(const LogSession &) = delete;
};

// Writes the formatted message, whole, to standard error and appends it to
// the log. The log is opened and closed for every message, so it is complete
// on disk after every line; a log that cannot be opened is skipped silently.
void print(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
