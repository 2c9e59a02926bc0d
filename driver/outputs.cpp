// A build's outputs: its base named, its lock, and the permissions of a new
// output.
#include "driver/outputs.h"

namespace {

// A new output gets what a plain create would give it.
constexpr unsigned OUTPUT_MODE = 0666;

}  // namespace

bool isOutputBase(const std::string &base)
{
    std::size_t slash = base.rfind('/');
    std::string last = slash == std::string::npos ? base : base.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
}

bool lockOutputs(OutputLock &lock, const std::string &hexPath) { return takeLock(lock, hexPath); }

bool createOutput(PendingOutput &out, const std::string &path) { return stageFile(out, path); }

bool fillOutput(PendingOutput &out, const std::string &bytes) { return fillStaged(out, bytes, OUTPUT_MODE); }

bool placeOutputs(std::vector<PendingOutput> &outs, std::size_t &failed) { return placeStaged(outs, failed); }

bool writeOutput(const std::string &path, const std::string &hexPath, const std::string &bytes)
{
    // A lone file is still put in place whole without the lock, where the
    // HEX file's folder cannot hold one (a log beside a script whose HEX
    // files go to a folder this user may not write).
    OutputLock lock;
    if (lockOutputs(lock, hexPath))
        removeLeftTemporaries(path);
    std::vector<PendingOutput> out(1);
    std::size_t failed;
    return createOutput(out[0], path) && fillOutput(out[0], bytes) && placeOutputs(out, failed);
}
