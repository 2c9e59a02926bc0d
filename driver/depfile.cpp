// Make rules naming the files of a build.
#include "driver/depfile.h"

std::string makeEscaped(const std::string &path, bool asTarget)
{
    std::string out;
    for (char c : path) {
        switch (c) {
        case ' ': out += "\\ "; break;
        case '$': out += "$$"; break;
        case '#': out += "\\#"; break;
        case ':': out += "\\:"; break;
        case '%': out += asTarget ? "\\%" : "%"; break;
        default: out += c; break;
        }
    }
    return out;
}

bool formatDepfile(const std::vector<std::string> &targets, const std::vector<std::string> &inputs,
                   std::string &text)
{
    // Both lists are checked before text is cleared, so a false return leaves the caller's text
    // untouched.
    auto readable = [](const std::string &path) { return path.find_first_of("\n\r") == std::string::npos; };
    for (const std::string &path : targets) {
        if (!readable(path))
            return false;
    }
    for (const std::string &path : inputs) {
        if (!readable(path))
            return false;
    }
    text.clear();
    for (std::size_t i = 0; i < targets.size(); i++)
        text += (i ? " " : "") + makeEscaped(targets[i], true);
    text += ":";
    for (const std::string &path : inputs)
        text += " \\\n " + makeEscaped(path, false);
    text += "\n";
    // Starts at 1 because inputs[0] is the script. The paths stand as targets here, so "%" is
    // escaped too.
    for (std::size_t i = 1; i < inputs.size(); i++)
        text += "\n" + makeEscaped(inputs[i], true) + ":\n";
    return true;
}
