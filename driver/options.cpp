// gamepack's command line and the grammar of its options' values.
#include "driver/options.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "common/text.h"
#include "driver/messages.h"

namespace {

enum class Option {
    Output,
    DepFile,
    Encoding,
    WarningsAreErrors,
    WarningAsError,  // -Werror=NAME
    WarningOff,      // -Wno-NAME
    Colour,
    Check,
    Quiet,
    Levels,
    Dither,
    Help,
    Version,
};

struct OptionSpelling {
    const char *name;  // as typed: "-o", "--quiet"
    bool takesValue;
    Option option;
    bool joinedOnly = false;  // the value is joined to it alone: -Wno-NAME
};

// Every spelling the command line knows. A short option's value may be
// joined to it (-ogame) or follow it; a long option's may follow an "=".
constexpr std::array<OptionSpelling, 17> OPTIONS = {{
    {"-o", true, Option::Output},
    {"-M", true, Option::DepFile},
    {"--encoding", true, Option::Encoding},
    {"-Werror", false, Option::WarningsAreErrors},
    {"-Werror=", true, Option::WarningAsError, true},
    {"-Wno-", true, Option::WarningOff, true},
    {"--color", true, Option::Colour},
    {"--colour", true, Option::Colour},
    {"--check", false, Option::Check},
    {"--levels", true, Option::Levels},
    {"--dither", true, Option::Dither},
    {"-q", false, Option::Quiet},
    {"--quiet", false, Option::Quiet},
    {"-h", false, Option::Help},
    {"--help", false, Option::Help},
    {"-V", false, Option::Version},
    {"--version", false, Option::Version},
}};

constexpr std::pair<const char *, ColourChoice> COLOURS[] = {
    {"auto", ColourChoice::Auto},
    {"always", ColourChoice::Always},
    {"never", ColourChoice::Never},
};

constexpr std::pair<const char *, ScriptEncoding> ENCODINGS[] = {
    {"auto", ScriptEncoding::Auto},
    {"utf-8", ScriptEncoding::Utf8},
    {"shift-jis", ScriptEncoding::ShiftJis},
};

// The value that a table of names gives the name value; false for a name
// the table does not hold.
template <typename T, std::size_t N>
[[nodiscard]] bool findNamed(const std::pair<const char *, T> (&table)[N], const char *value, T &found)
{
    for (const auto &[name, named] : table) {
        if (std::strcmp(value, name) == 0) {
            found = named;
            return true;
        }
    }
    return false;
}

// The spelling that arg starts with, and where its joined value starts
// (null when none is joined); null when arg is no known option.
const OptionSpelling *findOption(const char *arg, const char *&joined)
{
    joined = nullptr;
    bool isLong = arg[1] == '-';
    for (const OptionSpelling &o : OPTIONS) {
        std::size_t n = std::strlen(o.name);
        if (std::strncmp(arg, o.name, n) != 0)
            continue;
        if (arg[n] == '\0')
            return o.joinedOnly ? nullptr : &o;
        if (!o.takesValue)
            continue;
        if (!isLong) {
            joined = arg + n;
            return &o;
        }
        if (arg[n] == '=') {
            joined = arg + n + 1;
            return &o;
        }
    }
    return nullptr;
}

// The values of --levels and --dither as given, for the message that
// refuses the two together once every option is read.
struct ShadeValues {
    const char *levels = nullptr;
    const char *dither = nullptr;
};

// Reads the value of --levels into cut-offs; false after printing why it
// names none.
[[nodiscard]] bool applyLevels(const char *value, Shades &shades)
{
    std::array<int, SHADES> y{};
    switch (readLevels(value, shades.cutoffs, y)) {
    case LevelsFault::None: return true;
    case LevelsFault::BadForm: std::fprintf(stderr, MSG_BAD_LEVELS, value); return false;
    case LevelsFault::OutOfRange: std::fprintf(stderr, MSG_LEVELS_RANGE, value); return false;
    case LevelsFault::NotRising: std::fprintf(stderr, MSG_LEVELS_NOT_RISING, value); return false;
    case LevelsFault::ColoursFlat:
        std::fprintf(stderr, MSG_COLOURS_NOT_RISING, value, y[0], y[1], y[2], y[3]);
        return false;
    }
    return false;
}

// Takes the value of an option into what it sets. The options a build
// takes are listed in OPTIONS; this is the one place that knows what each
// of them does. False after printing why the value is wrong.
[[nodiscard]] bool applyOption(Option option, const char *value, BuildOptions &options, ShadeValues &given)
{
    switch (option) {
    case Option::Output: options.outputBase = value; return true;
    case Option::DepFile: options.depFile = value; return true;
    case Option::Encoding:
        if (findNamed(ENCODINGS, value, options.encoding))
            return true;
        std::fprintf(stderr, MSG_UNKNOWN_ENCODING, value);
        return false;
    case Option::WarningsAreErrors: options.warnings.allAreErrors = true; return true;
    case Option::WarningAsError:
    case Option::WarningOff: {
        WarningKind kind{};
        if (!findWarning(value, kind)) {
            std::fprintf(stderr, MSG_UNKNOWN_WARNING, value, warningNames().c_str());
            return false;
        }
        options.warnings.states[static_cast<std::size_t>(kind)] =
            option == Option::WarningOff ? WarningState::Off : WarningState::Error;
        return true;
    }
    case Option::Colour:
        if (findNamed(COLOURS, value, options.colour))
            return true;
        std::fprintf(stderr, MSG_BAD_COLOUR, value);
        return false;
    case Option::Check: options.check = true; return true;
    case Option::Levels: given.levels = value; return applyLevels(value, options.shades);
    case Option::Dither:
        given.dither = value;
        if (readDither(value, options.shades.dither))
            return true;
        std::fprintf(stderr, MSG_BAD_DITHER, value);
        return false;
    case Option::Quiet: options.quiet = true; return true;
    case Option::Help:
    case Option::Version: return true;
    }
    return false;
}

// Reads a whole decimal number at *p up to a comma or the end; numbers
// beyond 255 are kept at 256, which is out of range all the same.
bool readNumber(const char *&p, int &value)
{
    if (*p < '0' || *p > '9')
        return false;
    value = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        value = value > 255 ? 256 : value * 10 + (*p - '0');
    if (value > 255)
        value = 256;
    return true;
}

// Reads #rrggbb at *p into a pixel value.
bool readColour(const char *&p, int &colour)
{
    if (*p != '#')
        return false;
    colour = 0;
    for (int i = 1; i <= 6; i++) {
        int d = hexDigit(p[i]);
        if (d < 0)
            return false;
        colour = colour * 16 + d;
    }
    p += 7;
    return true;
}

// Steps past the comma between two values, or checks the end after the last.
bool readSeparator(const char *&p, bool last)
{
    if (last)
        return *p == '\0';
    if (*p != ',')
        return false;
    p++;
    return true;
}

}  // namespace

LevelsFault readLevels(const char *text, Cutoffs &cutoffs, std::array<int, SHADES> &luminances)
{
    const char *p = text;
    if (*p == '#') {
        for (std::size_t i = 0; i < SHADES; i++) {
            int colour = 0;
            if (!readColour(p, colour) || !readSeparator(p, i + 1 == SHADES))
                return LevelsFault::BadForm;
            luminances[i] = pix2y(colour);
        }
        for (std::size_t i = 1; i < SHADES; i++) {
            if (luminances[i] <= luminances[i - 1])
                return LevelsFault::ColoursFlat;
        }
        cutoffs = cutoffsBetween(luminances);
        return LevelsFault::None;
    }
    Cutoffs read{};
    bool inRange = true;
    for (std::size_t i = 0; i < read.size(); i++) {
        if (!readNumber(p, read[i]) || !readSeparator(p, i + 1 == read.size()))
            return LevelsFault::BadForm;
        inRange = inRange && read[i] >= 1 && read[i] <= 255;
    }
    if (!inRange)
        return LevelsFault::OutOfRange;
    for (std::size_t i = 1; i < read.size(); i++) {
        if (read[i] <= read[i - 1])
            return LevelsFault::NotRising;
    }
    cutoffs = read;
    return LevelsFault::None;
}

bool readDither(const char *text, Dither &dither)
{
    struct Name {
        const char *name;
        Dither dither;
    };
    static constexpr std::array<Name, 3> NAMES{{
        {"none", Dither::None},
        {"ordered", Dither::Ordered},
        {"diffusion", Dither::Diffusion},
    }};
    for (const Name &n : NAMES) {
        if (std::strcmp(text, n.name) == 0) {
            dither = n.dither;
            return true;
        }
    }
    return false;
}

Command parseCommandLine(int argc, char **argv, BuildOptions &options)
{
    const char *script = nullptr;
    const char *second = nullptr;
    bool optionsEnded = false;
    ShadeValues given;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
            if (!script)
                script = arg;
            else if (!second)
                second = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        const char *value = nullptr;
        const OptionSpelling *o = findOption(arg, value);
        if (!o) {
            std::fprintf(stderr, MSG_UNKNOWN_OPTION, arg);
            return Command::Wrong;
        }
        if (o->option == Option::Help)
            return Command::Help;
        if (o->option == Option::Version)
            return Command::Version;
        if (o->takesValue && !value) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, MSG_OPTION_NEEDS_VALUE, o->name);
                return Command::Wrong;
            }
            value = argv[++i];
        }
        if (!applyOption(o->option, value, options, given))
            return Command::Wrong;
    }
    if (!shadesAgree(options.shades)) {
        std::fprintf(stderr, MSG_DITHER_WITH_LEVELS, given.dither, given.levels);
        return Command::Wrong;
    }
    if (second) {
        std::fprintf(stderr, MSG_SECOND_SCRIPT, second, script);
        return Command::Wrong;
    }
    if (!script) {
        if (argc > 1)
            std::fputs(MSG_NO_SCRIPT, stderr);
        return Command::Wrong;
    }
    options.scriptPath = script;
    return Command::Build;
}
