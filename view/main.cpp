// gameview: checks a built memory image, lists what is in it, and shows
// every text, face and graphic as pictures and as a web page.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <mutex>

#include "common/terminal.h"
#include "imglib.h"
#include "view/json.h"
#include "view/messages.h"
#include "view/view.h"

namespace {

// HELP spells out this default and the upper limit, and MSG_BAD_SCALE the limit, so a change here
// needs those texts changed too.
constexpr int DEFAULT_SCALE = 3;
// Must stay at 9 or below, because parseScale reads one character and compares it with '0' +
// MAX_SCALE.
constexpr int MAX_SCALE = 8;

// Errors go to standard error, which leaves standard output to the listing or the JSON. The 1 is
// for main to return as its exit status.
int failWith(const std::string &message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// A scale is one digit from 1 to MAX_SCALE.
int parseScale(const char *s)
{
    // The order of the tests matters: an empty string fails on its terminator before s[1] is read.
    // With a limit of 8, "9" and "12" both fail. Zero is no valid scale and so can stand for
    // failure.
    if (s == nullptr || s[0] < '1' || s[0] > '0' + MAX_SCALE || s[1] != '\0')
        return 0;
    return s[0] - '0';
}

}  // namespace

int main(int argc, char **argv)
{
    terminalStart(argc, argv);
    int scale = DEFAULT_SCALE;
    bool checkOnly = false, json = false;
    const char *hexPath = nullptr, *outDir = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            std::printf("%s\n", MSG_USAGE);
            std::fputs(HELP, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("gameview %s\n", GAMEPACK_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--check") == 0) {
            checkOnly = true;
        } else if (std::strcmp(arg, "--json") == 0) {
            json = true;
        } else if (std::strcmp(arg, "--scale") == 0) {
            scale = parseScale(i + 1 < argc ? argv[i + 1] : nullptr);
            if (scale == 0)
                return failWith(formatMessage(MSG_BAD_SCALE, i + 1 < argc ? argv[i + 1] : ""));
            i++;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return failWith(MSG_USAGE);
        } else if (!hexPath) {
            hexPath = arg;
        } else if (!outDir) {
            outDir = arg;
        } else {
            return failWith(MSG_USAGE);
        }
    }
    if (!hexPath)
        return failWith(MSG_USAGE);

    imgParam.exit_on_error = 0;
    ImageView view;
    std::string problem;
    if (!readImageFile(hexPath, view, problem) || !checkImage(view, problem))
        return failWith(problem);
    if (json) {
        std::fputs(imageJson(view, hexPath).c_str(), stdout);
        return 0;
    }
    if (checkOnly) {
        printListing(stdout, view);
        return 0;
    }

    // The listing and the page read the image alone, and the text they show
    // takes a character set converter to open, so they are made on one of
    // the pictures' threads, by the page's job, while the pictures are
    // drawn; the page is still staged after them. Where that job never
    // runs, they are made here, before any failure is told, so that it
    // follows the listing. No thread is started while the converter is
    // opened: a new thread waits for the library loader, which opening it
    // holds.
    const std::filesystem::path hex = std::filesystem::u8path(hexPath);
    const std::string title = hex.filename().u8string();
    std::string html;
    std::once_flag described;
    auto describe = [&] {
        std::call_once(described, [&] {
            printListing(stdout, view);
            html = pageHtml(view, title, scale);
        });
    };

    // Names are UTF-8 where the system's are characters (u8path), and bytes
    // as given elsewhere.
    std::string dir = outDir ? std::string(outDir) : (hex.parent_path() / hex.stem()).u8string() + "_view";
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::u8path(dir), error);
    if (!std::filesystem::is_directory(std::filesystem::u8path(dir), error)) {
        describe();
        return failWith(formatMessage(MSG_CANNOT_WRITE, dir.c_str()));
    }
    ViewFolder folder(dir);
    std::string failed;
    // The page is staged last, and so put in place last.
    const LastFile page{"index.html", 0666, [&](const std::string &temp) {
                            describe();
                            return writePage(temp, html);
                        }};
    bool drawn = writePictures(view, folder, scale, &page, failed);
    describe();
    if (!drawn || !placeView(folder, failed))
        return failWith(formatMessage(MSG_CANNOT_WRITE, failed.c_str()));
    return 0;
}
