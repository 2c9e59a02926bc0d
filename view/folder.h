// The folder a view is written into, which gameview owns as far as the
// names it writes go. Each file of a view is staged through
// common/placing.h: written under a temporary name beside its own, synced,
// and renamed into place only when all of them are complete, under the
// folder's lock (".index.html.lock"), so that two runs into one folder take
// turns; only then are the files of an earlier view that this one does not
// write removed. A run that fails leaves the earlier view whole, and one
// ended by a signal that can be held back (all but SIGKILL) leaves either
// the earlier view or the new one and no temporary file; what a run killed
// outright leaves, the next removes once that run has ended. No other file
// of the folder is ever touched.
#ifndef GAMEPACK_VIEW_FOLDER_H
#define GAMEPACK_VIEW_FOLDER_H

#include <string>
#include <vector>

#include "common/placing.h"

// The files of one view on their way into dir. The temporary files still
// there when the record ends are removed, and then the lock is let go.
struct ViewFolder {
    std::string dir;
    PlacingLock lock;
    bool opened = false;  // the lock tried and an ended run's leftovers removed
    std::vector<StagedFile> staged;
    std::vector<unsigned> modes;  // the permissions each staged file gets when new

    explicit ViewFolder(std::string folder) : dir(std::move(folder)) {}
    ViewFolder(const ViewFolder &) = delete;
    ViewFolder &operator=(const ViewFolder &) = delete;
};

// Makes room for the count files of a view, each staged at its place in
// any order, and put in place in the order of their places.
void makePlaces(ViewFolder &folder, std::size_t count);

// Makes an empty temporary file in the folder for the file name, at its
// place, and returns its path for the caller to write by; empty when it
// cannot be made. The first call waits for the folder's lock. The file
// keeps the permissions of the one it replaces; a new one gets newMode less
// the umask. Only the thread that holds the folder's record stages files.
std::string stageFile(ViewFolder &folder, std::size_t place, const std::string &name, unsigned newMode);

// Syncs every staged file and renames it over its name, in the order of
// their places, then removes the files of an earlier view that this one did
// not write. False with the path that could not be put in place in failed.
[[nodiscard]] bool placeView(ViewFolder &folder, std::string &failed);

// Whether gameview writes files of this name into a view's folder:
// text_NN.png, face_NN.png, graphic_NN.png, sheet.png and index.html.
bool isViewFileName(const std::string &name);

#endif
