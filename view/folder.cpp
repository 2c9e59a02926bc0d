// A view's folder: staged files, put in place together, and the earlier
// view's leftovers removed.
#include "view/folder.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "common/placing.h"

namespace {

// A temporary name is the file's own behind a full stop, with this many
// random characters after another.
constexpr std::size_t TEMP_RANDOM = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The names a view holds, without the temporaries.
bool isOwnName(const std::string &name)
{
    if (name == "sheet.png" || name == "index.html")
        return true;
    for (const char *kind : {"text_", "face_", "graphic_"}) {
        std::string prefix = kind;
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            isDigit(name[prefix.size()]) && isDigit(name[prefix.size() + 1]) &&
            name.compare(prefix.size() + 2, 4, ".png") == 0)
            return true;
    }
    return false;
}

}  // namespace

ViewFolder::~ViewFolder()
{
    for (const StagedFile &file : staged) {
        if (!file.temp.empty())
            ::unlink(file.temp.c_str());
    }
}

std::string stageFile(ViewFolder &folder, const std::string &name, mode_t newMode)
{
    std::string temp = folder.dir + "/." + name + "." + std::string(TEMP_RANDOM, 'X');
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return std::string();
    ::close(fd);
    folder.staged.push_back(StagedFile{name, temp, placedMode(folder.dir + "/" + name, newMode)});
    return temp;
}

bool placeView(ViewFolder &folder, std::string &failed)
{
    std::set<std::string> written;
    // Everything that can be told before the first rename is, so that a
    // view that cannot be put in place leaves the earlier one as it was.
    for (const StagedFile &file : folder.staged) {
        std::string path = folder.dir + "/" + file.name;
        struct stat st {};
        bool blocked = ::stat(path.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT;
        if (blocked || ::chmod(file.temp.c_str(), file.mode) != 0) {
            failed = path;
            return false;
        }
    }
    EndingSignalsHeld held;
    for (StagedFile &file : folder.staged) {
        std::string path = folder.dir + "/" + file.name;
        if (std::rename(file.temp.c_str(), path.c_str()) != 0) {
            failed = path;
            return false;
        }
        file.temp.clear();
        written.insert(file.name);
    }
    // What an earlier view left: its names that this one did not write, and
    // temporaries of a run that was killed.
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (const auto &entry : std::filesystem::directory_iterator(folder.dir, error)) {
        std::string name = entry.path().filename().string();
        if (isViewFileName(name) && written.count(name) == 0 && entry.is_regular_file(error))
            stale.push_back(entry.path());
    }
    for (const auto &path : stale)
        std::filesystem::remove(path, error);
    return true;
}

bool isViewFileName(const std::string &name)
{
    if (isOwnName(name))
        return true;
    // A temporary: "." + a view's name + "." + the random characters.
    if (name.size() < 2 + TEMP_RANDOM || name[0] != '.' || name[name.size() - TEMP_RANDOM - 1] != '.')
        return false;
    return isOwnName(name.substr(1, name.size() - TEMP_RANDOM - 2));
}
