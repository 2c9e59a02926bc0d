// The run of one build and the layout of the memory image: header, index,
// texts, font, then the face and graphic sections and the game records.
#include "driver/build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "driver/buildstate.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/outputs.h"
#include "driver/writing.h"
#include "fileio.h"
#include "imglib.h"

namespace {

enum class ScriptRead {
    Read,
    CannotOpen,
    TooLarge,  // more bytes than any script of MAX_SCRIPT characters has, or a read error
};

// Bytes a script may have on disk: a UTF-8 script's characters take up to
// three times the bytes of their Shift-JIS form (half-width katakana), and
// its byte-order mark three more.
constexpr std::size_t MAX_SCRIPT_FILE = 3 * (MAX_SCRIPT - 1) + UTF8_MARK_SIZE;

// Why a file could not be opened or read, in plain words.
std::string fileError(int error)
{
    switch (error) {
    case ENOENT: return "no such file";
    case EACCES: return "permission denied";
    case ENOTDIR: return "no such file (a part of its path is no folder)";
    default: return std::strerror(error);
    }
}

// Reads the whole script into bytes; cause gets why it cannot be. Only a
// regular file is read: a FIFO or a device could block the build for ever or
// never end, so it is refused before it is opened, and opened without
// blocking in case something else stands there by then.
[[nodiscard]] ScriptRead readScript(const char *path, std::string &bytes, std::string &cause)
{
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        cause = "cannot be read: it is not a regular file";
        return ScriptRead::CannotOpen;
    }
    imgint::FileDescriptor file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) {
        cause = "cannot be opened: " + fileError(errno);
        return ScriptRead::CannotOpen;
    }
    if (fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        cause = "cannot be read: it is a folder";  // a folder cannot be read as text
        return ScriptRead::TooLarge;
    }
    if (!S_ISREG(st.st_mode)) {
        cause = "cannot be read: it is not a regular file";
        return ScriptRead::CannotOpen;
    }
    std::vector<char> buffer(MAX_SCRIPT_FILE + 1);
    std::size_t length = 0;
    while (length < buffer.size()) {
        ssize_t n = read(file.fd, buffer.data() + length, buffer.size() - length);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            cause = "cannot be read: " + fileError(errno);
            return ScriptRead::TooLarge;
        }
        length += static_cast<std::size_t>(n);
    }
    bytes.assign(buffer.data(), length);
    if (length == buffer.size()) {
        cause = "holds " + std::to_string(st.st_size > 0 ? static_cast<long long>(st.st_size) : 0) +
                " bytes, and a script holds at most " + std::to_string(MAX_SCRIPT - 1) +
                " characters, comments and blanks included";
        return ScriptRead::TooLarge;
    }
    return ScriptRead::Read;
}

// Each layout step writes its section at pos and moves pos past it.

[[nodiscard]] bool layoutTexts(Build &b, std::size_t &pos)
{
    const auto &texts = b.script.textTable;
    for (std::size_t i = 0; i < texts.count; i++) {
        const std::string &text = texts.names[i];
        // A character is at least one byte, so the text needs no more room than its length.
        if (!haveRoom(b, pos, 1 + text.size(), Entry::Text, i))
            return false;
        b.textPos[i] = pos;
        const std::string &written = b.script.textWritten[i];
        int n = encodeText(b.bin.data() + pos + 1, b.codeTable, text.c_str());
        if (n < 0) {
            explainTooManyCharacters(b.script, i, b.codeTable);
            print(MSG_TOO_MANY_CHARACTERS, written.c_str());
            return false;
        }
        if (n > MAX_TEXT_GLYPHS) {
            explainTooLong(b.script, i, n, MAX_TEXT_GLYPHS);
            print(MSG_TOO_LONG, written.c_str());
            return false;
        }
        b.bin[pos] = static_cast<unsigned char>(n);
        pos += 1 + static_cast<std::size_t>(n);
    }
    b.textPos[texts.count] = pos;
    return true;
}

// The build's item counts, by which the records number their items.
ItemCounts itemCounts(const Build &b)
{
    const Script &s = b.script;
    return ItemCounts{static_cast<int>(s.textTable.count), static_cast<int>(s.faceTable.count),
                      static_cast<int>(s.graphicTable.count)};
}

[[nodiscard]] bool layoutGame(Build &b, std::size_t &pos)
{
    const Script &s = b.script;
    std::size_t size = GAME_INIT_SIZE + GAME_RECORD_SIZE * s.recordCount + GAME_END_SIZE;
    if (!haveRoom(b, pos, size, "GAME"))
        return false;
    const ItemCounts items = itemCounts(b);
    auto text = [&](int i) { return itemNumber(items, ItemKind::TEXT, i); };
    auto face = [&](int j) { return itemNumber(items, ItemKind::FACE, j); };
    auto graphic = [&](int k) { return itemNumber(items, ItemKind::GRAPHIC, k); };

    unsigned char *p = &b.bin[pos];
    b.gameInitPos = pos;
    const GameInit &init = s.gameInit;
    RecordFields head;
    head.numbers = {init.param0, init.param1, init.param2};
    head.graphic = init.initGraphic < 0 ? NO_ITEM : graphic(init.initGraphic);
    head.texts[0] = text(init.initText);
    writeGameInit(p, head);
    p += GAME_INIT_SIZE;

    b.gamePos = pos + GAME_INIT_SIZE;
    for (std::size_t i = 0; i < s.recordCount; i++, p += GAME_RECORD_SIZE) {
        const GameRecord &r = s.records[i];
        RecordFields record;
        record.numbers[0] = r.number;
        for (std::size_t f = 0; f < RECORD_FACES; f++)
            record.faces[f] = face(r.faces[f]);
        for (std::size_t t = 0; t < RECORD_TEXTS; t++)
            record.texts[t] = text(r.texts[t]);
        record.graphic = graphic(r.graphic);
        writeGameRecord(p, record);
    }
    RecordFields end;
    end.faces[0] = face(s.endFace);
    end.texts[0] = text(s.endText);
    writeGameEnd(p, end);
    pos += size;
    return true;
}

// The closing line: the share of the device's memory the image takes, in
// tenths of a percent rounded to the nearest.
void printBudget(std::size_t used)
{
    std::size_t tenths = capacityTenths(used);
    std::fprintf(stderr, BUDGET_LINE, used, BIN_SIZE, tenths / 10, tenths % 10, BIN_SIZE - used);
    std::fflush(stderr);
}

}  // namespace

namespace {

bool fitsBin(std::size_t pos, std::size_t n) { return pos <= BIN_SIZE && n <= BIN_SIZE - pos; }

}  // namespace

bool haveRoom(const Build &b, std::size_t pos, std::size_t n, Entry entry, std::size_t index)
{
    if (fitsBin(pos, n))
        return true;
    const Script &s = b.script;
    explainNoRoom(s, entry, index, pos + n);
    print(MSG_IMAGE_TOO_LARGE, entryName(s, entry, index).c_str());
    return false;
}

bool haveRoom(const Build &b, std::size_t pos, std::size_t n, const char *section)
{
    if (fitsBin(pos, n))
        return true;
    explainSectionNoRoom(b.script, section, pos + n);
    print(MSG_IMAGE_TOO_LARGE, section);
    return false;
}

bool layoutImage(Build &b)
{
    const Script &s = b.script;
    std::size_t texts = s.textTable.count, faces = s.faceTable.count, graphics = s.graphicTable.count;
    auto pos = static_cast<std::size_t>(indexEntryAt(static_cast<int>(texts + faces + graphics)));

    if (!layoutTexts(b, pos))
        return false;

    // The glyph count is known once every text is encoded.
    int glyphs = 0;
    while (glyphs < CODE_TABLE_SIZE && b.codeTable[static_cast<std::size_t>(glyphs)] != 0)
        glyphs++;
    if (!haveRoom(b, pos, static_cast<std::size_t>(fontSize(glyphs)), "FONT"))
        return false;
    b.fontPos = pos;
    // An empty font may start at the very end of bin: form a pointer, do not index.
    pos += static_cast<std::size_t>(makeFont(b.bin.data() + pos, b.codeTable));

    b.facePos[0] = pos;
    if (!layoutFaces(b))
        return false;
    b.graphicStart[0] = b.facePos[faces];
    if (!layoutGraphics(b))
        return false;
    pos = b.graphicStart[graphics];
    if (!layoutGame(b, pos))
        return false;
    b.imageLength = pos;

    writeHeader(b.bin.data(), b.fontPos, b.gameInitPos, b.gamePos);
    const ItemCounts items = itemCounts(b);
    auto entry = [&](ItemKind kind, std::size_t n, std::size_t at) {
        putPointer(
            &b.bin[static_cast<std::size_t>(indexEntryAt(itemNumber(items, kind, static_cast<int>(n))))], at);
    };
    for (std::size_t i = 0; i < texts; i++)
        entry(ItemKind::TEXT, i, b.textPos[i]);
    for (std::size_t j = 0; j < faces; j++)
        entry(ItemKind::FACE, j, b.facePos[j]);
    for (std::size_t k = 0; k < graphics; k++)
        entry(ItemKind::GRAPHIC, k, b.graphicPos[k]);
    return true;
}

void listInputs(Build &b)
{
    std::vector<std::string> &inputs = b.inputs;
    inputs.clear();
    inputs.push_back(b.scriptPath);
    auto add = [&](const std::string &name) {
        std::string path = makePath(b.scriptDir, name);
        for (const std::string &known : inputs) {
            if (known == path)
                return;
        }
        inputs.push_back(path);
    };
    const Script &s = b.script;
    for (std::size_t j = 0; j < s.faceTable.count; j++)
        add(s.faceTable.names[j]);
    for (std::size_t k = 0; k < s.graphicTable.count; k++)
        add(s.graphicTable.names[k]);
}

int runBuild(const BuildOptions &options)
{
    constexpr int SUCCESS = 0, FAILURE = 1;
    auto build = std::make_unique<Build>();
    Build &b = *build;
    imgParam.exit_on_error = 0;
    startDiagnostics(options.warningsAreErrors);

    const char *scriptPath = options.scriptPath;
    std::string bytes, cause;
    switch (readScript(scriptPath, bytes, cause)) {
    case ScriptRead::Read: break;
    case ScriptRead::CannotOpen:
        diagnoseScript(scriptPath, Severity::Error, "the script " + cause);
        print(MSG_CANNOT_OPEN, scriptPath);
        return FAILURE;
    case ScriptRead::TooLarge:
        diagnoseScript(scriptPath, Severity::Error, "the script " + cause);
        print(MSG_TOO_LARGE, scriptPath);
        return FAILURE;
    }
    ScriptSource source;
    decodeScript(bytes, options.encoding, source);
    if (source.read.size() >= MAX_SCRIPT) {
        diagnoseScript(scriptPath, Severity::Error,
                       "the script holds " + std::to_string(source.read.size()) +
                           (source.utf8 ? " characters in its Shift-JIS form" : " characters") +
                           ", and a script holds at most " + std::to_string(MAX_SCRIPT - 1) +
                           ", comments and blanks included");
        print(MSG_TOO_LARGE, scriptPath);
        return FAILURE;
    }
    // A UTF-8 script's texts are shown as written; a Shift-JIS script's are
    // converted for a terminal that expects UTF-8.
    showScriptTextsInUtf8(options.utf8Report && !source.utf8);

    b.scriptPath = scriptPath;
    b.scriptDir = scriptDir(b.scriptPath);
    b.baseName = getBaseName(b.scriptPath);
    if (options.check) {
        bool clean = readValues(b.script, std::move(source), b.scriptPath, true);
        clean = reportScript(b.script, true) && clean;
        clean = checkContent(b) && clean;
        std::fprintf(stderr, CHECK_SUMMARY, errorCount(), errorCount() == 1 ? "" : "s", warningCount(),
                     warningCount() == 1 ? "" : "s");
        return clean && errorCount() == 0 ? SUCCESS : FAILURE;
    }
    if (options.outputBase) {
        std::string base = options.outputBase;
        if (!isOutputBase(base)) {
            diagnoseScript(b.scriptPath, Severity::Error,
                           "the output base '" + base +
                               "' names no file of its own: its last component is empty, '.' or '..'");
            print(MSG_CANNOT_WRITE, base.c_str());
            return FAILURE;
        }
        b.listingPath = base + "_n.txt";
        b.hexPath = base + ".ihx";
        b.logPath = base + ".log";
    } else {
        // The base name keeps the script's directory, so the outputs stand beside it.
        b.listingPath = b.baseName + "_n.txt";
        b.hexPath = b.baseName + ".ihx";
        b.logPath = b.baseName + ".log";
    }
    if (options.depFile)
        b.depPath = options.depFile;
    b.shades = options.shades;
    LogSession log;

    LogAfterFailure logAfter = LogAfterFailure::Replace;
    bool read = readValues(b.script, std::move(source), b.scriptPath, false);
    if (!reportScript(b.script, false) || !read) {
        logFailure(b, logAfter);
        return FAILURE;
    }
    if (warningsAreErrors() && errorCount() > 0) {
        print(MSG_WARNINGS_ARE_ERRORS, b.scriptPath.c_str());
        logFailure(b, logAfter);
        return FAILURE;
    }
    if (!layoutImage(b)) {
        logFailure(b, logAfter);
        return FAILURE;
    }
    listInputs(b);
    if (!writeFiles(b, !options.quiet, logAfter)) {
        logFailure(b, logAfter);
        return FAILURE;
    }
    if (!options.quiet)
        printBudget(b.imageLength);
    return SUCCESS;
}

int runBuild(const char *scriptPath)
{
    BuildOptions options;
    options.scriptPath = scriptPath;
    return runBuild(options);
}
