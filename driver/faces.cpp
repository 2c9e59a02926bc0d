// The face section: one pattern per face, in the order the script first
// names them, right behind the font.
#include "driver/buildstate.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/picturecause.h"
#include "encode/pattern.h"
#include "imglib.h"

bool layoutFaces(Build &b)
{
    const auto &faces = b.script.faceTable;
    std::size_t pos = b.facePos[0];
    for (std::size_t j = 0; j < faces.count; j++) {
        const std::string &name = faces.names[j];
        b.facePos[j] = pos;
        std::string path = makePath(b.scriptDir, name);
        std::size_t n = 0;
        // A full image leaves pos at the end of bin, where only a pointer may be formed.
        switch (makePat(b.bin.data() + pos, BIN_SIZE - pos, path.c_str(), n)) {
        case PatResult::Written: break;
        case PatResult::CannotLoad: refuseUnloadable(b.script, Entry::Face, j, path); return false;
        case PatResult::BadSize: {
            int type = 0, width = 0, height = 0;
            (void)imgLoadSize(path.c_str(), &type, &width, &height);
            refuseFaceSize(b.script, j, width);
            return false;
        }
        case PatResult::NoRoom: refuseFaceRoom(b.script, j, BIN_SIZE - pos); return false;
        }
        pos += n;
    }
    b.facePos[faces.count] = pos;
    return true;
}
