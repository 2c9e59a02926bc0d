// Writing a build's outputs. Each is written to a temporary file first and
// renamed into place only when all of them are complete, under the base's
// lock; a failed build's log holds its one message. No output goes into a
// file the build reads, nor a failed build's log into a file that any value
// of the script names, and the list of those files is made here.
#include "driver/writing.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/format.h"
#include "driver/depfile.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/names.h"
#include "driver/outputs.h"
#include "hex/hex.h"

namespace {

// The identities of the build's inputs that exist now.
std::vector<FileId> inputIds(const Build &b)
{
    std::vector<FileId> ids;
    for (const std::string &path : b.openedInputs) {
        FileId id;
        if (fileId(path, id))
            ids.push_back(id);
    }
    return ids;
}

// The identities of the files that any value of the script names, in
// whatever slot it stands, with the inputs: a comma slip that fails the
// build may have moved a picture's name into a text or number slot, and the
// author still means that file.
std::vector<FileId> namedIds(const Build &b)
{
    std::vector<FileId> ids = inputIds(b);
    const ScriptSource &source = b.script.source;
    const char *text = source.read.data();
    Cursor cursor{text, text + source.read.size()};
    std::string value;
    for (getValue(value, cursor); cursor.valueStart != cursor.end; getValue(value, cursor)) {
        if (value.empty())
            continue;
        std::string name = writtenForm(source, static_cast<std::size_t>(cursor.valueStart - text),
                                       static_cast<std::size_t>(cursor.valueEnd - text));
        FileId id;
        if (fileId(picturePath(b.scriptDir, name, source.utf8), id))
            ids.push_back(id);
    }
    return ids;
}

// What an output is, for the line that says why it cannot be written.
const char *outputKind(const Build &b, const std::string &path)
{
    if (&path == &b.listingPath)
        return OUTPUT_LISTING;
    if (&path == &b.hexPath)
        return OUTPUT_HEX;
    if (&path == &b.logPath)
        return OUTPUT_LOG;
    return OUTPUT_DEPFILE;
}

// The system's reason for the last failure, or a general one.
const char *systemReason(int error, const char *otherwise)
{
    return error != 0 ? std::strerror(error) : otherwise;
}

// Says why the output at path cannot be written, then gives the message.
void cannotWrite(const Build &b, const std::string &path, const std::string &why)
{
    diagnoseScript(b.scriptPath, Severity::Error,
                   formatMessage(CAUSE_CANNOT_WRITE, outputKind(b, path), path.c_str(), why.c_str()));
    print(MSG_CANNOT_WRITE, path.c_str());
}

}  // namespace

// Puts every output of a laid-out build in place, or none of them. Each is
// written to a temporary file first; the report is printed (and held back
// from standard error) between the HEX files and the log, since the log
// holds it. Only when all are complete are they renamed, the HEX files one
// right after the other and the log last, so that a new log always stands
// beside the HEX files it describes. The base's lock keeps another build to
// it from renaming its own files in between.
bool writeFiles(Build &b, bool showReport, LogAfterFailure &logAfter)
{
    std::vector<FileId> inputs = inputIds(b);
    std::vector<const std::string *> paths{&b.listingPath, &b.hexPath};
    if (!b.depPath.empty())
        paths.push_back(&b.depPath);
    paths.push_back(&b.logPath);
    const std::size_t LOG = paths.size() - 1;

    for (std::size_t i = 0; i < paths.size(); i++) {
        std::string why;
        errno = 0;
        if (!mayReplace(*paths[i], inputs)) {
            // EBUSY: another program holds the file open (Windows), so that
            // no rename could replace it.
            const bool held = errno == EBUSY;
            FileId id;
            bool input = fileId(*paths[i], id) && isOneOf(id, inputs);
            why = input ? CAUSE_OUTPUT_IS_INPUT : held ? CAUSE_OUTPUT_HELD_OPEN : CAUSE_OUTPUT_NOT_WRITABLE;
        }
        for (std::size_t j = 0; j < i && why.empty(); j++) {
            if (samePlace(*paths[i], *paths[j]))
                why = formatMessage(CAUSE_OUTPUT_TAKEN, outputKind(b, *paths[j]));
        }
        if (!why.empty()) {
            cannotWrite(b, *paths[i], why);
            if (i == LOG)
                logAfter = LogAfterFailure::Keep;
            return false;
        }
    }

    // The lock stands beside the HEX file and the listing, which is made
    // first: where it cannot be had, the listing could not be made either.
    PlacingLock lock;
    errno = 0;
    if (!lockOutputs(lock, b.hexPath)) {
        cannotWrite(b, b.listingPath, formatMessage(CAUSE_NO_LOCK, systemReason(errno, CAUSE_LOCK_HELD)));
        return false;
    }
    for (const std::string *path : paths)
        removeLeftTemporaries(*path);
    std::vector<StagedFile> pending(paths.size());
    for (std::size_t i = 0; i < paths.size(); i++) {
        errno = 0;
        if (!stageFile(pending[i], *paths[i])) {
            cannotWrite(b, *paths[i], systemReason(errno, CAUSE_NO_TEMPORARY));
            return false;
        }
    }

    // BIN_SIZE bounds the length, so it fits the writer's unsigned count.
    auto length = static_cast<unsigned>(b.imageLength);
    // The smaller HEX file first: a disk that fills up then stops the
    // build at the first file that does not fit.
    for (std::size_t i : {std::size_t{1}, std::size_t{0}}) {
        errno = 0;
        if (!fillOutput(pending[i], formatHex(b.bin.data(), LOAD_ADDRESS, length, i == 0 ? 1 : 0))) {
            cannotWrite(b, *paths[i], systemReason(errno, CAUSE_NOT_WRITTEN_WHOLE));
            return false;
        }
    }
    if (!b.depPath.empty()) {
        std::string rule;
        errno = 0;
        if (!formatDepfile({b.hexPath, b.listingPath, b.logPath}, b.inputs, rule) ||
            !fillOutput(pending[2], rule)) {
            cannotWrite(b, b.depPath, systemReason(errno, CAUSE_NOT_WRITTEN_WHOLE));
            return false;
        }
    }

    holdOutput();
    printReport(b);
    errno = 0;
    if (!fillOutput(pending[LOG], logText())) {
        int error = errno;
        logRestart();
        cannotWrite(b, b.logPath, systemReason(error, CAUSE_NOT_WRITTEN_WHOLE));
        logAfter = LogAfterFailure::Keep;
        return false;
    }
    std::size_t failed = 0;
    errno = 0;
    if (!placeStaged(pending, failed)) {
        int error = errno;
        logRestart();
        cannotWrite(b, *paths[failed], systemReason(error, CAUSE_NOT_PLACED));
        return false;
    }
    releaseHeld(showReport);
    return true;
}

void logFailure(Build &b, LogAfterFailure logAfter)
{
    if (logAfter == LogAfterFailure::Keep)
        return;
    if (b.inputs.empty())
        listInputs(b);
    if (!mayReplace(b.logPath, namedIds(b)))
        return;
    // Nothing more can be said: the build has given its one message.
    (void)writeOutput(b.logPath, b.hexPath, logText());
}

void listInputs(Build &b)
{
    std::vector<std::string> &inputs = b.inputs;
    inputs.clear();
    inputs.push_back(b.scriptPath);
    b.openedInputs = inputs;
    auto add = [&](const std::string &name) {
        bool viaUtf8 = false;
        std::string opened = picturePath(b.scriptDir, name, b.script.source.utf8, &viaUtf8);
        // As written, unless only the name's UTF-8 form is there: make then
        // finds the file read under that form alone.
        std::string path = viaUtf8 ? opened : makePath(b.scriptDir, name);
        for (const std::string &known : inputs) {
            if (known == path)
                return;
        }
        inputs.push_back(path);
        b.openedInputs.push_back(opened);
    };
    const Script &s = b.script;
    for (std::size_t j = 0; j < s.faceTable.count; j++)
        add(s.faceTable.names[j]);
    for (std::size_t k = 0; k < s.graphicTable.count; k++)
        add(s.graphicTable.names[k]);
}
