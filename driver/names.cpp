// Paths relative to the build script.
#include "driver/names.h"

#include <cerrno>

#include "common/paths.h"
#include "common/text.h"
#include "fileio.h"

namespace {

// Cuts and joins paths as plain strings; only picturePath consults the file system, building up to
// two candidates with makePath and keeping the first unless just the second is found.
bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

std::string scriptDir(const std::string &scriptPath)
{
    // The index stops at 1, so "/game.txt" gives an empty directory, and an empty path never
    // enters the loop.
    for (std::size_t i = scriptPath.size(); i-- > 1;) {
        char c = scriptPath[i];
        if (c == ':')
            return scriptPath.substr(0, i + 1);
        if (c == '/' || c == '\\')
            return scriptPath.substr(0, i);
    }
    return std::string();
}

std::string makePath(const std::string &dir, const std::string &name)
{
    // Joining an empty dir would put a slash first and point at the root.
    if (dir.empty())
        return name;
    for (char c : name) {
        if (isSeparator(c))
            return name;
    }
    return dir + "/" + name;
}

std::string picturePath(const std::string &dir, const std::string &name, bool utf8Script, bool *viaUtf8)
{
    std::string path = makePath(dir, systemFileName(name, utf8Script));
    if (viaUtf8)
        *viaUtf8 = false;
    // errno must still be the one fileKindAt left, so no call may come between; a failure such as
    // denied permission keeps the first path.
    if (utf8Script || imgint::fileKindAt(path.c_str()) != imgint::FileKind::Missing ||
        (errno != ENOENT && errno != ENOTDIR))
        return path;
    std::string utf8;
    if (convertText(Charset::Cp932, Charset::Utf8, name, utf8) != Conversion::Done)
        return path;
    std::string other = makePath(dir, utf8);
    // A plain ASCII name converts to itself, which spares a second lookup.
    if (other == path || imgint::fileKindAt(other.c_str()) == imgint::FileKind::Missing)
        return path;
    if (viaUtf8)
        *viaUtf8 = true;
    return other;
}

std::string getBaseName(const std::string &path)
{
    for (std::size_t i = path.size(); i-- > 1;) {
        char c = path[i];
        if (isSeparator(c))
            break;
        if (c == '.') {
            if (isSeparator(path[i - 1]))
                break;  // a dot file's leading full stop is part of its name
            return path.substr(0, i);
        }
    }
    return path;
}
