// The face section: one pattern per face, in the order the script first
// names them, right behind the font.
#include "driver/buildstate.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/pictures.h"
#include "encode/pattern.h"
#include "encode/shades.h"

bool layoutFaces(Build &b)
{
    const auto &faces = b.script.faceTable;
    std::size_t pos = b.facePos[0];
    for (std::size_t j = 0; j < faces.count; j++) {
        const std::string &name = faces.names[j];
        b.facePos[j] = pos;
        // A full image leaves pos at the end of bin, where only a pointer may be formed.
        std::size_t room = BIN_SIZE - pos;
        ImgOwner face;
        PictureLoad load = loadFace(makePath(b.scriptDir, name), room, face);
        if (load != PictureLoad::Loaded) {
            printLoadFailure(load, name);
            return false;
        }
        shadePicture(face.img, b.shades);
        std::size_t n = 0;
        switch (makePat(b.bin.data() + pos, room, face.img, n)) {
        case PatResult::Written: break;
        case PatResult::BadSize: print(MSG_BAD_SIZE, name.c_str()); return false;
        case PatResult::NoRoom: print(MSG_IMAGE_TOO_LARGE, name.c_str()); return false;
        }
        pos += n;
    }
    b.facePos[faces.count] = pos;
    return true;
}
