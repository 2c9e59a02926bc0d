// The face section: one pattern per face, in the order the script first
// names them, right behind the font.
#include "driver/buildstate.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "encode/pattern.h"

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
        case PatResult::CannotLoad: print(MSG_CANNOT_OPEN, name.c_str()); return false;
        case PatResult::BadSize: print(MSG_BAD_SIZE, name.c_str()); return false;
        case PatResult::NoRoom: print(MSG_IMAGE_TOO_LARGE, name.c_str()); return false;
        }
        pos += n;
    }
    b.facePos[faces.count] = pos;
    return true;
}
