// The face section: one pattern per face, in the order the script first
// names them, right behind the font.
#include "driver/build.h"
#include "driver/messages.h"
#include "encode/pattern.h"

int layoutFaces(Build &b)
{
    const auto &faces = b.script.faceTable;
    int pos = b.facePos[0];
    for (int j = 0; j < faces.count; j++) {
        const std::string &name = faces.names[j];
        b.facePos[j] = pos;
        std::string path = makePath(b.scriptDir, name);
        int n = makePat(&b.bin[pos], BIN_SIZE - static_cast<std::size_t>(pos), path.c_str());
        if (n == PAT_CANNOT_LOAD) {
            print(MSG_CANNOT_OPEN, name.c_str());
            return 0;
        }
        if (n == PAT_BAD_SIZE) {
            print(MSG_BAD_SIZE, name.c_str());
            return 0;
        }
        if (n < 0) {
            print(MSG_IMAGE_TOO_LARGE, name.c_str());
            return 0;
        }
        pos += n;
    }
    b.facePos[faces.count] = pos;
    return 1;
}
