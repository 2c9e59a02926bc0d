// The build's messages: every message goes to standard error and, while a
// run has its log open, into the log's text, which the run writes out whole
// at its end. Standard error can show texts from the script in UTF-8 when it
// is a terminal that expects it; the log always keeps the script's bytes.
#ifndef GAMEPACK_DRIVER_LOG_H
#define GAMEPACK_DRIVER_LOG_H

#include <string>

// From now on messages are also collected as the log's text, empty at first.
void logStart();

// Messages go to standard error only from now on; held output is dropped.
void logStop();

// Collects the log of the scope that started it, and stops on every way out.
struct LogSession {
    LogSession() { logStart(); }
    ~LogSession() { logStop(); }
    LogSession(const LogSession &) = delete;
    LogSession &operator=(const LogSession &) = delete;
};

// The log's text so far.
[[nodiscard]] const std::string &logText();

// Forgets what was logged and held so far and stops holding, so that the
// log can hold one message in place of an unfinished report.
void logRestart();

// Standard error's output is held back from now on, until releaseHeld
// writes it (or, when show is false, drops it) or logRestart drops it: a
// report shows only once its build is in place.
void holdOutput();
void releaseHeld(bool show);

// From now on the system's messages (print, printEndingIn) are dropped, or
// no longer: --check says what is wrong in its place lines alone.
void dropMessages(bool on);

// Writes the formatted message, whole, to standard error (or holds it) and
// adds it to the log's text.
void print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Prints a line that ends in a text or name from the script: the formatted
// start, then text and a line end. On a UTF-8 terminal (see
// showScriptTextsInUtf8) standard error shows text converted from Shift-JIS.
void printEndingIn(const std::string &text, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Prints a message whose one directive, %s, stands for a value of the
// script (a name or a text as written) and adds it to the log's text with
// the value's bytes; a UTF-8 terminal (see showScriptTextsInUtf8) is shown
// the value converted from Shift-JIS, as the lines before it show it.
void printNaming(const char *format, const std::string &value);

// Writes a line that is for the person at the terminal alone: straight to
// standard error, never held or logged. The line is head, shown as it is,
// then rest, whose Shift-JIS bytes a UTF-8 terminal (see
// showScriptTextsInUtf8) is shown converted.
void printAside(const std::string &head, const std::string &rest);

// Whether printEndingIn converts its text for standard error.
void showScriptTextsInUtf8(bool on);

#endif
