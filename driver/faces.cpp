// The face section: one pattern per face, in the order the script first
// names them, right behind the font.
#include "driver/buildstate.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/picturecause.h"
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
        // A full span leaves pos at the end of bin, where only a pointer may be formed.
        std::size_t room = LAYOUT_SPAN - pos;
        ImgOwner face;
        std::string path = picturePath(b.scriptDir, name, b.script.source.utf8);
        PictureLoad load = loadFace(path, room, face);
        if (load == PictureLoad::NoRoom) {
            (void)haveRoom(b, pos, room + 1, Entry::Face, j);  // past the span: told as the image's size
            return false;
        }
        if (load != PictureLoad::Loaded) {
            refusePicture(b.script, Entry::Face, j, path, load, room);
            return false;
        }
        shadePicture(face.img, b.shades);
        std::size_t n = 0;
        switch (makePat(b.bin.data() + pos, room, face.img, n)) {
        case PatResult::Written: break;
        case PatResult::BadSize:
            refusePicture(b.script, Entry::Face, j, path, PictureLoad::BadSize, room);
            return false;
        case PatResult::NoRoom: (void)haveRoom(b, pos, room + 1, Entry::Face, j); return false;
        }
        if (!haveRoom(b, pos, n, Entry::Face, j))
            return false;
        pos += n;
    }
    b.facePos[faces.count] = pos;
    return true;
}
