// Paths on POSIX systems: only the slash separates folders, and names are
// bytes.
#include "common/paths.h"

#include <dirent.h>

#include <memory>

bool backslashSeparatesFolders() { return false; }

std::string systemFileName(const std::string &name, bool) { return name; }

bool namesAreUtf8() { return false; }

std::vector<std::string> folderNames(const std::string &folder)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(folder.c_str()), closedir);
    if (!dir)
        return names;
    while (const dirent *entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}
