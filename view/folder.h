// The folder a view is written into, which gameview owns as far as the
// names it writes go: each file of a view is written under a temporary name
// beside its own and renamed into place only when all of them are complete,
// and only then are the files of an earlier view that this one does not
// write removed. A run that fails leaves the earlier view whole, and one
// ended by a signal that can be held back (all but SIGKILL) leaves either
// the earlier view or the new one; no other file of the folder is ever
// touched.
#ifndef GAMEPACK_VIEW_FOLDER_H
#define GAMEPACK_VIEW_FOLDER_H

#include <sys/types.h>

#include <string>
#include <vector>

struct StagedFile {
    std::string name;  // in the folder
    std::string temp;  // the temporary file's path
    mode_t mode;       // the permissions it gets
};

// The files of one view on their way into dir. The temporary files still
// there when the record ends are removed.
struct ViewFolder {
    std::string dir;
    std::vector<StagedFile> staged;

    explicit ViewFolder(std::string folder) : dir(std::move(folder)) {}
    ~ViewFolder();
    ViewFolder(const ViewFolder &) = delete;
    ViewFolder &operator=(const ViewFolder &) = delete;
};

// Makes an empty temporary file in the folder for the file name and returns
// its path for the caller to write; empty when it cannot be made. The file
// keeps the permissions of the one it replaces; a new one gets newMode less
// the umask.
std::string stageFile(ViewFolder &folder, const std::string &name, mode_t newMode);

// Renames every staged file over its name, then removes the files of an
// earlier view that this one did not write. False with the path that could
// not be put in place in failed.
[[nodiscard]] bool placeView(ViewFolder &folder, std::string &failed);

// Whether gameview writes files of this name into a view's folder:
// text_NN.png, face_NN.png, graphic_NN.png, sheet.png and index.html, and
// the temporary names they are written under.
bool isViewFileName(const std::string &name);

#endif
