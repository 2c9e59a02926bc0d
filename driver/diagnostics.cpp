// Location lines for the script's values.
#include "driver/diagnostics.h"

#include "driver/log.h"

namespace {

struct Counts {
    bool warningsAreErrors = false;
    int errors = 0;
    int warnings = 0;
};

// Shared by the whole process: label adds to it, and startDiagnostics replaces it, so the counts
// cover one run.
Counts counts;

// The severity's word, counting what is printed.
std::string label(Severity severity)
{
    switch (severity) {
    case Severity::Error: counts.errors++; return "error: ";
    case Severity::Warning:
        // A promoted warning counts as an error only, so warningCount stays 0 while the flag is
        // set.
        if (counts.warningsAreErrors) {
            counts.errors++;
            return "error: ";
        }
        counts.warnings++;
        return "warning: ";
    case Severity::Note: return "note: ";
    }
    return "";
}

// Marks promoted warnings only; a genuine error ends in a plain line end.
std::string suffix(Severity severity)
{
    return severity == Severity::Warning && counts.warningsAreErrors ? " [-Werror]\n" : "\n";
}

}  // namespace

void startDiagnostics(bool warningsAreErrors)
{
    counts = Counts{};
    counts.warningsAreErrors = warningsAreErrors;
}

int errorCount() { return counts.errors; }
int warningCount() { return counts.warnings; }
bool warningsAreErrors() { return counts.warningsAreErrors; }

void diagnoseValue(const Script &script, std::size_t value, Severity severity, const std::string &text)
{
    // An index past the last value stands for the end of the read text, so a value that is absent
    // can still be given a place.
    std::size_t at = value < script.values.size() ? script.values[value].at : script.source.read.size();
    diagnoseAt(script, at, severity, text);
}

void diagnoseAt(const Script &script, std::size_t at, Severity severity, const std::string &text)
{
    LineColumn place = lineColumn(script.source, at);
    std::string head = script.path + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                       ": " + label(severity);
    // The path stays in head because printAside converts only its second argument.
    printAside(head, text + suffix(severity));
}

void diagnoseScript(const std::string &scriptPath, Severity severity, const std::string &text)
{
    printAside(scriptPath + ": " + label(severity), text + suffix(severity));
}

std::string roleOf(const Script &script, std::size_t value)
{
    // Value must be a valid index here, as in quoted and placeOf; only diagnoseValue accepts one
    // past the end.
    const ScriptValue &v = script.values[value];
    std::string slot = slotName(v.part, v.field);
    switch (v.part) {
    case Part::Head: return "head, " + slot;
    case Part::End: return "end, " + slot;
    case Part::Record: break;
    }
    std::string role = "record " + std::to_string(v.record);
    // Records are numbered from 1 but stored from 0. A record 0 would turn into a huge index and
    // fail the range test below.
    auto r = static_cast<std::size_t>(v.record - 1);
    // The record's own number is left out when the value is that number.
    if (v.field != RECORD_NUMBER && r < script.recordCount)
        role += " (number " + std::to_string(script.records[r].number) + ")";
    return role + ", " + slot;
}

std::string quoted(const Script &script, std::size_t value)
{
    const ScriptValue &v = script.values[value];
    // Taken from the written text, so a UTF-8 script is quoted as typed and not in its Shift-JIS
    // form.
    return "'" + writtenForm(script.source, v.at, v.end) + "'";
}

std::string placeOf(const Script &script, std::size_t value)
{
    LineColumn place = lineColumn(script.source, script.values[value].at);
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}
