// The build report: where every part of the memory image landed and how
// large it is, on standard error and in the log. Texts and names are shown
// as the script writes them and end their lines, so that a UTF-8 terminal
// can be shown a Shift-JIS script's converted while the log keeps its bytes.
#include "driver/buildstate.h"
#include "driver/log.h"

namespace {

// A pointer stored in the image, shown as its value.
void printPointerLine(const Build &b, std::size_t at, const std::string &name)
{
    printEndingIn(name, "\t%04X\t%02X%02X\t", deviceAddress(at), b.bin[at + 1], b.bin[at]);
}

// The bytes from one position of bin to a later one; BIN_SIZE bounds it.
int span(std::size_t from, std::size_t to) { return static_cast<int>(to - from); }

}  // namespace

void printReport(const Build &b)
{
    const Script &s = b.script;
    const auto &texts = s.textTable;
    const auto &faces = s.faceTable;
    const auto &graphics = s.graphicTable;

    print("* HEADER *\n");
    printPointerLine(b, HEADER_FONT, "FONT");
    printPointerLine(b, HEADER_GAME_INIT, "GAME_INIT");
    printPointerLine(b, HEADER_GAME, "GAME");

    print("* INDEX *\n");
    std::size_t entry = INDEX_START;
    for (std::size_t i = 0; i < texts.count; i++, entry += POINTER_SIZE)
        printPointerLine(b, entry, s.textWritten[i]);
    for (std::size_t j = 0; j < faces.count; j++, entry += POINTER_SIZE)
        printPointerLine(b, entry, faces.names[j]);
    for (std::size_t k = 0; k < graphics.count; k++, entry += POINTER_SIZE)
        printPointerLine(b, entry, graphics.names[k]);

    print("* TEXT *\n");
    for (std::size_t i = 0; i < texts.count; i++)
        printEndingIn(s.textWritten[i], "\t%04X\t%d\t", deviceAddress(b.textPos[i]),
                      span(b.textPos[i], b.textPos[i + 1]));

    print("* FONT *\n");
    print("\t%04X\t%d\n", deviceAddress(b.fontPos), span(b.fontPos, b.facePos[0]));

    print("* FACE *\n");
    for (std::size_t j = 0; j < faces.count; j++)
        printEndingIn(faces.names[j], "\t%04X\t%d\t", deviceAddress(b.facePos[j]),
                      span(b.facePos[j], b.facePos[j + 1]));

    print("* GRAPHIC *\n");
    for (std::size_t k = 0; k < graphics.count; k++) {
        int added = span(b.graphicStart[k], b.graphicStart[k + 1]);
        int percent = b.rawSize[k] > 0 ? 100 * added / b.rawSize[k] : 0;
        printEndingIn(graphics.names[k], "\t%04X\t%d(%d%%)\t", deviceAddress(b.graphicPos[k]), added,
                      percent);
    }

    print("* GAME_INIT *\n");
    print("\t%04X\t%d\n", deviceAddress(b.gameInitPos), GAME_INIT_SIZE);
    print("* GAME *\n");
    print("\t%04X\t%d\n", deviceAddress(b.gamePos), span(b.gamePos, b.imageLength));
    print("\n");
    print("%s:%04X-%04X\n", b.hexPath.c_str(), LOAD_ADDRESS, deviceAddress(b.imageLength - 1));
}
