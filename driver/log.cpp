// The message output of a run.
#include "driver/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/format.h"
#include "common/text.h"

namespace {

// The state of the running build's log.
struct LogState {
    bool logging = false;  // messages are collected in text
    bool holding = false;  // standard error's output waits in held
    bool utf8 = false;     // printEndingIn converts for standard error
    bool dropped = false;  // messages go nowhere
    std::string text;
    // Holds the standard error view, already converted when utf8 is set, while text keeps the
    // exact bytes.
    std::string held;
};

LogState state;

// Sends the standard error view of a message and logs its exact bytes.
void emit(const std::string &view, const std::string &exact)
{
    // Tested before both outputs, so a dropped message is missing from the log too and cannot be
    // released later.
    if (state.dropped)
        return;
    if (state.holding) {
        state.held += view;
    } else {
        std::fwrite(view.data(), 1, view.size(), stderr);
        std::fflush(stderr);
    }
    if (state.logging)
        state.text += exact;
}

}  // namespace

// Output still held is discarded unprinted; the utf8 and dropped settings carry over.
void logStart()
{
    state.logging = true;
    state.holding = false;
    state.text.clear();
    state.held.clear();
}

void logStop()
{
    state.logging = false;
    state.holding = false;
    state.text.clear();
    state.held.clear();
}

const std::string &logText() { return state.text; }

// Unlike logStart and logStop, leaves logging as it was.
void logRestart()
{
    state.holding = false;
    state.text.clear();
    state.held.clear();
}

void dropMessages(bool on) { state.dropped = on; }

void holdOutput() { state.holding = true; }

// With show false the held output is lost to standard error, but what emit logged meanwhile stays
// in text.
void releaseHeld(bool show)
{
    state.holding = false;
    if (show) {
        std::fwrite(state.held.data(), 1, state.held.size(), stderr);
        std::fflush(stderr);
    }
    state.held.clear();
}

void print(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string message = formatMessageV(fmt, args);
    va_end(args);
    emit(message, message);
}

// Only text is converted for standard error; what fmt produces goes out unchanged in both forms.
void printEndingIn(const std::string &text, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string start = formatMessageV(fmt, args);
    va_end(args);
    std::string exact = start + text + "\n";
    emit(state.utf8 ? start + shiftJisToUtf8(text) + "\n" : exact, exact);
}

// Splices value in place of the first "%s" without printf, so any other percent sign stays
// literal: "a %s b" splits at 2 into "a " and " b". Without "%s", value lands at the end.
void printNaming(const char *format, const std::string &value)
{
    std::string f = format;
    std::size_t at = f.find("%s");
    std::string head = f.substr(0, at), tail = at == std::string::npos ? std::string() : f.substr(at + 2);
    std::string exact = head + value + tail;
    emit(state.utf8 ? head + shiftJisToUtf8(value) + tail : exact, exact);
}

// Bypasses emit: it is never logged, ignores dropMessages, and appears ahead of output still held.
void printAside(const std::string &head, const std::string &rest)
{
    std::string view = head + (state.utf8 ? shiftJisToUtf8(rest) : rest);
    std::fwrite(view.data(), 1, view.size(), stderr);
    std::fflush(stderr);
}

void showScriptTextsInUtf8(bool on) { state.utf8 = on; }
