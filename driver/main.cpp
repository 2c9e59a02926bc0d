// gamepack: builds the memory image of one piece of content for the
// four-gray handheld from one build script.
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/terminal.h"
#include "driver/build.h"
#include "driver/log.h"
#include "driver/messages.h"
#include "encode/shades.h"

namespace {

enum class Command {
    Build,
    Help,
    Version,
    Wrong,  // the reason is printed; the usage follows
};

enum class Option {
    Output,
    DepFile,
    Encoding,
    WarningsAreErrors,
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
};

// Every spelling the command line knows. A short option's value may be
// joined to it (-ogame) or follow it; a long option's may follow an "=".
constexpr std::array<OptionSpelling, 13> OPTIONS = {{
    {"-o", true, Option::Output},
    {"-M", true, Option::DepFile},
    {"--encoding", true, Option::Encoding},
    {"-Werror", false, Option::WarningsAreErrors},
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

constexpr std::pair<const char *, ScriptEncoding> ENCODINGS[] = {
    {"auto", ScriptEncoding::Auto},
    {"utf-8", ScriptEncoding::Utf8},
    {"shift-jis", ScriptEncoding::ShiftJis},
};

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
            return &o;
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
        for (const auto &[name, encoding] : ENCODINGS) {
            if (std::strcmp(value, name) == 0) {
                options.encoding = encoding;
                return true;
            }
        }
        std::fprintf(stderr, MSG_UNKNOWN_ENCODING, value);
        return false;
    case Option::WarningsAreErrors: options.warningsAreErrors = true; return true;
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

// Reads the options, wherever they stand, and the one script. "--" ends the
// options; "-" alone is a file name. As with GNU tools, every option is read
// before the scripts are counted, so --help answers also beside two scripts.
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

}  // namespace

int main(int argc, char **argv)
{
    terminalStart(argc, argv);
    BuildOptions options;
    switch (parseCommandLine(argc, argv, options)) {
    case Command::Wrong: std::fputs(USAGE, stderr); return 1;
    case Command::Help:
        std::fputs(USAGE, stdout);
        std::fputs(HELP, stdout);
        return 0;
    case Command::Version: std::printf("gamepack %s\n", GAMEPACK_VERSION); return 0;
    case Command::Build: break;
    }
    options.utf8Report = stderrExpectsUtf8();
    return runBuild(options);
}
