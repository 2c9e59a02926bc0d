// Paths on Windows: the backslash separates folders as the slash does, and
// names are characters, held in UTF-8 and asked of the system in UTF-16.
#include "common/paths.h"

#include <windows.h>

#include "common/text.h"
#include "widename.h"

bool backslashSeparatesFolders() { return true; }

std::string systemFileName(const std::string &name, bool utf8)
{
    return utf8 ? name : shiftJisToUtf8(name);
}

bool namesAreUtf8() { return true; }

std::vector<std::string> folderNames(const std::string &folder)
{
    std::vector<std::string> names;
    std::wstring pattern = imgint::wideName(folder.empty() ? std::string(".") : folder);
    // "C:" alone is the drive's current folder, as "C:*" lists it.
    if (pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(imgint::utf8Name(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
