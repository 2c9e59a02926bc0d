// The run of one build and the layout of the memory image: header, index,
// texts, font, then the face and graphic sections and the game records.
#include "driver/build.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/messages.h"
#include "hex/hex.h"
#include "imglib.h"

namespace {

// Longest text, in glyphs, that a record's length byte can count.
constexpr int MAX_TEXT_GLYPHS = 255;

struct ScriptFile {
    int fd;
    explicit ScriptFile(const char *path) : fd(open(path, O_RDONLY)) {}
    ~ScriptFile()
    {
        if (fd >= 0)
            close(fd);
    }
    ScriptFile(const ScriptFile &) = delete;
    ScriptFile &operator=(const ScriptFile &) = delete;
};

// Reads the whole script; 0 when it cannot be opened, -1 when it cannot be
// read or holds MAX_SCRIPT characters or more.
int readScript(const char *path, std::array<char, MAX_SCRIPT> &text, std::size_t &length)
{
    ScriptFile file(path);
    if (file.fd < 0)
        return 0;
    length = 0;
    while (length < text.size()) {
        ssize_t n = read(file.fd, text.data() + length, text.size() - length);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        length += static_cast<std::size_t>(n);
    }
    return length < text.size() ? 1 : -1;
}

int layoutTexts(Build &b, int pos)
{
    const auto &texts = b.script.textTable;
    for (int i = 0; i < texts.count; i++) {
        const std::string &text = texts.names[i];
        // A character is at least one byte, so the text needs no more room than its length.
        if (!haveRoom(pos, 1 + text.size(), text))
            return -1;
        b.textPos[i] = pos;
        int n = encodeText(&b.bin[pos + 1], b.codeTable, text.c_str());
        if (n < 0) {
            print(MSG_TOO_MANY_CHARACTERS, text.c_str());
            return -1;
        }
        if (n > MAX_TEXT_GLYPHS) {
            print(MSG_TOO_LONG, text.c_str());
            return -1;
        }
        b.bin[pos] = static_cast<unsigned char>(n);
        pos += 1 + n;
    }
    b.textPos[texts.count] = pos;
    return pos;
}

int layoutGame(Build &b, int pos)
{
    const Script &s = b.script;
    std::size_t size =
        GAME_INIT_SIZE + GAME_RECORD_SIZE * static_cast<std::size_t>(s.recordCount) + GAME_END_SIZE;
    if (!haveRoom(pos, size, "GAME"))
        return -1;
    auto byte = [](int32_t v) { return static_cast<unsigned char>(static_cast<uint32_t>(v) & 0xFF); };

    unsigned char *p = &b.bin[pos];
    b.gameInitPos = pos;
    const GameInit &init = s.gameInit;
    *p++ = byte(init.param0);
    *p++ = byte(init.param1);
    *p++ = byte(init.param2);
    *p++ = init.initGraphic < 0 ? NO_ITEM : byte(graphicItem(b, init.initGraphic));
    *p++ = byte(textItem(b, init.initText));

    b.gamePos = pos + GAME_INIT_SIZE;
    for (int i = 0; i < s.recordCount; i++) {
        const GameRecord &r = s.records[i];
        *p++ = byte(r.number);
        *p++ = byte(faceItem(b, r.faces[0]));
        *p++ = byte(textItem(b, r.texts[0]));
        for (int f = 1; f < RECORD_FACES; f++)
            *p++ = byte(faceItem(b, r.faces[f]));
        for (int t = 1; t < RECORD_TEXTS; t++)
            *p++ = byte(textItem(b, r.texts[t]));
        *p++ = byte(graphicItem(b, r.graphic));
    }
    *p++ = NO_ITEM;
    *p++ = byte(faceItem(b, s.endFace));
    *p++ = byte(textItem(b, s.endText));
    return pos + static_cast<int>(size);
}

int writeFiles(Build &b)
{
    std::string listing = makePath(b.scriptDir, b.baseName + "_n.txt");
    b.hexPath = makePath(b.scriptDir, b.baseName + ".ihx");
    auto length = static_cast<unsigned>(b.length);
    if (writeHexAbs(listing.c_str(), b.bin.data(), LOAD_ADDRESS, length, 1) != length) {
        print(MSG_CANNOT_WRITE, listing.c_str());
        return 0;
    }
    if (writeHexAbs(b.hexPath.c_str(), b.bin.data(), LOAD_ADDRESS, length, 0) != length) {
        print(MSG_CANNOT_WRITE, b.hexPath.c_str());
        return 0;
    }
    return 1;
}

}  // namespace

int textItem(const Build &, int text) { return text; }
int faceItem(const Build &b, int face) { return b.script.textTable.count + face; }
int graphicItem(const Build &b, int graphic)
{
    return b.script.textTable.count + b.script.faceTable.count + graphic;
}

bool haveRoom(int pos, std::size_t n, const std::string &item)
{
    if (pos < 0 || static_cast<std::size_t>(pos) > BIN_SIZE || n > BIN_SIZE - static_cast<std::size_t>(pos)) {
        print(MSG_IMAGE_TOO_LARGE, item.c_str());
        return false;
    }
    return true;
}

void putPointer(unsigned char *at, int pos)
{
    unsigned address = deviceAddress(pos);
    at[0] = static_cast<unsigned char>(address & 0xFF);
    at[1] = static_cast<unsigned char>(address >> 8);
}

int layoutImage(Build &b)
{
    const Script &s = b.script;
    int texts = s.textTable.count, faces = s.faceTable.count, graphics = s.graphicTable.count;
    b.bin[0] = 0;
    b.bin[1] = 0;
    int pos = INDEX_START + 2 * (texts + faces + graphics);

    pos = layoutTexts(b, pos);
    if (pos < 0)
        return 0;

    // The glyph count is known once every text is encoded.
    int glyphs = 0;
    while (glyphs < CODE_TABLE_SIZE && b.codeTable[glyphs] != 0)
        glyphs++;
    if (!haveRoom(pos, static_cast<std::size_t>(fontSize(glyphs)), "FONT"))
        return 0;
    b.fontPos = pos;
    pos += makeFont(&b.bin[pos], b.codeTable);

    b.facePos[0] = pos;
    if (!layoutFaces(b))
        return 0;
    b.graphicStart[0] = b.facePos[faces];
    if (!layoutGraphics(b))
        return 0;
    pos = layoutGame(b, b.graphicStart[graphics]);
    if (pos < 0)
        return 0;
    b.length = pos;

    putPointer(&b.bin[HEADER_FONT], b.fontPos);
    putPointer(&b.bin[HEADER_GAME_INIT], b.gameInitPos);
    putPointer(&b.bin[HEADER_GAME], b.gamePos);
    unsigned char *index = &b.bin[INDEX_START];
    for (int i = 0; i < texts; i++, index += 2)
        putPointer(index, b.textPos[i]);
    for (int j = 0; j < faces; j++, index += 2)
        putPointer(index, b.facePos[j]);
    for (int k = 0; k < graphics; k++, index += 2)
        putPointer(index, b.graphicPos[k]);
    return 1;
}

int runBuild(const char *scriptPath)
{
    auto build = std::make_unique<Build>();
    Build &b = *build;
    logFileName.clear();
    imgParam.exit_on_error = 0;

    auto text = std::make_unique<std::array<char, MAX_SCRIPT>>();
    std::size_t length = 0;
    int read = readScript(scriptPath, *text, length);
    if (read == 0) {
        print(MSG_CANNOT_OPEN, scriptPath);
        return 1;
    }
    if (read < 0) {
        print(MSG_TOO_LARGE, scriptPath);
        return 1;
    }

    b.scriptPath = scriptPath;
    b.scriptDir = scriptDir(b.scriptPath);
    b.baseName = getBaseName(b.scriptPath);
    logFileName = b.baseName + ".log";
    std::remove(logFileName.c_str());

    if (!parseScript(b.script, text->data(), length, b.scriptPath))
        return 1;
    if (!layoutImage(b))
        return 1;
    if (!writeFiles(b))
        return 1;
    printReport(b);
    return 0;
}
