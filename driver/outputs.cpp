// A build's outputs: its base named, its lock, and the permissions of a new
// output.
#include "driver/outputs.h"

#include <vector>

#include "common/format.h"
#include "driver/log.h"
#include "driver/messages.h"

namespace {

// A new output gets what a plain create would give it.
constexpr unsigned OUTPUT_MODE = 0666;

// The base a HEX file's path was made from, as written.
std::string baseOf(const std::string &hexPath)
{
    constexpr char HEX_SUFFIX[] = ".ihx";
    constexpr std::size_t LENGTH = sizeof HEX_SUFFIX - 1;
    bool suffixed =
        hexPath.size() > LENGTH && hexPath.compare(hexPath.size() - LENGTH, LENGTH, HEX_SUFFIX) == 0;
    return suffixed ? hexPath.substr(0, hexPath.size() - LENGTH) : hexPath;
}

}  // namespace

bool isOutputBase(const std::string &base)
{
    std::size_t slash = base.rfind('/');
    std::string last = slash == std::string::npos ? base : base.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
}

bool lockOutputs(PlacingLock &lock, const std::string &hexPath)
{
    const std::string base = baseOf(hexPath);
    return takeLock(lock, hexPath, [&](const std::string &lockPath) {
        printAside(formatMessage(WAITING_FOR_LOCK, base.c_str(), lockPath.c_str()), std::string());
    });
}

bool fillOutput(StagedFile &out, const std::string &bytes) { return fillStaged(out, bytes, OUTPUT_MODE); }

bool writeOutput(const std::string &path, const std::string &hexPath, const std::string &bytes)
{
    // A lone file is still put in place whole without the lock, where the
    // HEX file's folder cannot hold one (a log beside a script whose HEX
    // files go to a folder this user may not write).
    PlacingLock lock;
    if (lockOutputs(lock, hexPath))
        removeLeftTemporaries(path);
    std::vector<StagedFile> out(1);
    std::size_t failed;
    return stageFile(out[0], path) && fillOutput(out[0], bytes) && placeStaged(out, failed);
}
