// The run of one build: the script read and checked, the image laid out,
// the outputs written, and the one message or the closing line.
#include "driver/build.h"

#include <cstdio>
#include <memory>

#include "common/format.h"
#include "driver/buildstate.h"
#include "driver/diagnostics.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "driver/outputs.h"
#include "driver/scriptcheck.h"
#include "driver/scriptfile.h"
#include "driver/writing.h"
#include "imglib.h"

namespace {

// The closing line: the share of the device's memory the image takes, in
// tenths of a percent rounded to the nearest.
void printBudget(std::size_t used)
{
    std::size_t tenths = capacityTenths(used);
    std::fprintf(stderr, BUDGET_LINE, used, BIN_SIZE, tenths / 10, tenths % 10, BIN_SIZE - used);
    std::fflush(stderr);
}

// The end of --check: what it found, in the order of the script, and the
// count of the errors and warnings.
void printCheckSummary()
{
    flushDiagnostics();
    std::fprintf(stderr, CHECK_SUMMARY, errorCount(), errorCount() == 1 ? "" : "s", warningCount(),
                 warningCount() == 1 ? "" : "s");
}

// Warnings that -Werror made errors end the build where they are met, with
// the one message and a failed build's log.
bool endedByWarnings(Build &b, LogAfterFailure logAfter)
{
    if (promotedWarnings() == 0)
        return false;
    print(MSG_WARNINGS_ARE_ERRORS, b.scriptPath.c_str());
    logFailure(b, logAfter);
    return true;
}

}  // namespace

ColourChoice resolveColour(ColourChoice choice, bool stderrIsTerminal, const char *noColour)
{
    if (choice != ColourChoice::Auto)
        return choice;
    bool refused = noColour && noColour[0] != '\0';
    return stderrIsTerminal && !refused ? ColourChoice::Always : ColourChoice::Never;
}

int runBuild(const BuildOptions &options)
{
    constexpr int SUCCESS = 0, FAILURE = 1;
    auto build = std::make_unique<Build>();
    Build &b = *build;
    imgParam.exit_on_error = 0;
    startDiagnostics(options.warnings, options.colour == ColourChoice::Always,
                     options.check ? DiagnosticOrder::ByPlace : DiagnosticOrder::AsMet);
    // --check's lines say what is wrong; the log's messages would say it twice.
    dropMessages(options.check);

    const char *scriptPath = options.scriptPath;
    ScriptSource source;
    if (!loadScript(scriptPath, options.encoding, source)) {
        if (options.check)
            printCheckSummary();
        return FAILURE;
    }
    // A UTF-8 script's texts are shown as written; a Shift-JIS script's are
    // converted for a terminal that expects UTF-8.
    showScriptTextsInUtf8(options.utf8Report && !source.utf8);

    b.scriptPath = scriptPath;
    b.scriptDir = scriptDir(b.scriptPath);
    b.baseName = getBaseName(b.scriptPath);
    b.shades = options.shades;
    if (options.check) {
        bool clean = readValues(b.script, std::move(source), b.scriptPath, true);
        clean = reportScript(b.script, true) && clean;
        clean = checkContent(b) && clean;
        printCheckSummary();
        return clean && errorCount() == 0 ? SUCCESS : FAILURE;
    }
    if (options.outputBase) {
        std::string base = options.outputBase;
        if (!isOutputBase(base)) {
            diagnoseScript(b.scriptPath, Severity::Error, formatMessage(CAUSE_OUTPUT_BASE, base.c_str()));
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
    LogSession log;

    LogAfterFailure logAfter = LogAfterFailure::Replace;
    bool read = readValues(b.script, std::move(source), b.scriptPath, false);
    if (!reportScript(b.script, false) || !read) {
        logFailure(b, logAfter);
        return FAILURE;
    }
    if (endedByWarnings(b, logAfter))
        return FAILURE;
    if (!layoutImage(b)) {
        logFailure(b, logAfter);
        return FAILURE;
    }
    // The pictures' own warnings come with the layout.
    if (endedByWarnings(b, logAfter))
        return FAILURE;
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
