// A view's folder: staged files, put in place together, and the earlier
// view's leftovers removed.
#include "view/folder.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The page, whose lock is the folder's.
constexpr char PAGE[] = "index.html";

}  // namespace

void makePlaces(ViewFolder &folder, std::size_t count)
{
    folder.staged.resize(count);
    folder.modes.resize(count);
}

std::string stageFile(ViewFolder &folder, std::size_t place, const std::string &name, unsigned newMode)
{
    if (!folder.opened) {
        folder.opened = true;
        // Where no lock can be had, no file could be staged either.
        if (takeLock(folder.lock, folder.dir + "/" + PAGE))
            removeLeftTemporariesIn(folder.dir, isViewFileName);
    }
    StagedFile &file = folder.staged[place];
    if (!stageFile(file, folder.dir + "/" + name, Filling::ByName))
        return std::string();
    folder.modes[place] = newMode;
    return file.tempPath;
}

bool placeView(ViewFolder &folder, std::string &failed)
{
    // Everything that can be told before the first rename is, so that a
    // view that cannot be put in place leaves the earlier one as it was.
    for (std::size_t i = 0; i < folder.staged.size(); i++) {
        StagedFile &file = folder.staged[i];
        // A file may have been sealed as soon as it was written.
        if (!mayPlaceAt(file.path) || (!file.sealed && !sealStaged(file, folder.modes[i]))) {
            failed = file.path;
            return false;
        }
    }
    // An ending signal waits until the earlier view's leftovers are gone too,
    // so that it leaves the new view alone in the folder.
    EndingSignalsHeld held;
    std::size_t at = 0;
    if (!placeStaged(folder.staged, at)) {
        failed = folder.staged[at].path;
        return false;
    }
    std::set<std::string> written;
    for (const StagedFile &file : folder.staged)
        written.insert(file.path.substr(folder.dir.size() + 1));
    // What an earlier view left: its names that this one did not write.
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder.dir), error)) {
        std::string name = entry.path().filename().u8string();
        if (isViewFileName(name) && written.count(name) == 0 && entry.is_regular_file(error))
            stale.push_back(entry.path());
    }
    for (const auto &path : stale)
        std::filesystem::remove(path, error);
    return true;
}

bool isViewFileName(const std::string &name)
{
    if (name == "sheet.png" || name == PAGE)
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
