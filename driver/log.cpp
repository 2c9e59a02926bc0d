// The message output of a run.
#include "driver/log.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/format.h"

namespace {

// The state of the running build's log.
struct LogState {
    bool logging = false;  // messages are collected in text
    bool holding = false;  // standard error's output waits in held
    bool utf8 = false;     // printEndingIn converts for standard error
    std::string text;
    std::string held;
};

LogState state;

// Sends the standard error view of a message and logs its exact bytes.
void emit(const std::string &view, const std::string &exact)
{
    if (state.holding) {
        state.held += view;
    } else {
        std::fwrite(view.data(), 1, view.size(), stderr);
        std::fflush(stderr);
    }
    if (state.logging)
        state.text += exact;
}

// What iconv_open returns when it fails.
iconv_t noConversion() { return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1)); }

struct IconvCloser {
    iconv_t cd;
    ~IconvCloser()
    {
        if (cd != noConversion())
            iconv_close(cd);
    }
};

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

}  // namespace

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

void logRestart()
{
    state.holding = false;
    state.text.clear();
    state.held.clear();
}

void holdOutput() { state.holding = true; }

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

void printEndingIn(const std::string &text, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string start = formatMessageV(fmt, args);
    va_end(args);
    std::string exact = start + text + "\n";
    emit(state.utf8 ? start + shiftJisToUtf8(text) + "\n" : exact, exact);
}

void printAside(const std::string &head, const std::string &rest)
{
    std::string view = head + (state.utf8 ? shiftJisToUtf8(rest) : rest);
    std::fwrite(view.data(), 1, view.size(), stderr);
    std::fflush(stderr);
}

void showScriptTextsInUtf8(bool on) { state.utf8 = on; }

std::string shiftJisToUtf8(const std::string &text)
{
    IconvCloser conv{iconv_open("UTF-8", "CP932")};
    if (conv.cd == noConversion())
        return text;
    std::string out;
    std::vector<char> in(text.begin(), text.end());
    char *next = in.data();
    std::size_t left = in.size();
    char buffer[256];
    while (left > 0) {
        char *put = buffer;
        std::size_t room = sizeof buffer;
        std::size_t r = iconv(conv.cd, &next, &left, &put, &room);
        out.append(buffer, static_cast<std::size_t>(put - buffer));
        if (r != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // An invalid or cut-off character: show that a byte was there and go on.
        out += REPLACEMENT;
        next++;
        left--;
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}
