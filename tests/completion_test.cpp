// The shell completions: bash offers every option that --help lists and no
// other, the values of the options that take a fixed set, build scripts for
// gamepack and HEX files for gameview; zsh's file parses and names the same
// options.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "testutil.h"

namespace {

const std::string SOURCE = SOURCE_DIR;
const std::string BASH_FILE = SOURCE + "/completion/gamepack.bash";
const std::string ZSH_FILE = SOURCE + "/completion/_gamepack";

std::set<std::string> words(const std::string &text)
{
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.insert(w);
    return out;
}

// What the completion function offers for the command line `line`, whose
// last word is the one being completed, run in folder dir.
std::set<std::string> offered(const std::string &line, const std::string &dir = ".")
{
    std::string script = "cd " + shellQuote(dir) + " && source " + shellQuote(BASH_FILE) +
                         " && COMP_WORDS=(" + line + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1))" +
                         " && $(complete -p ${COMP_WORDS[0]} | sed 's/.*-F \\([^ ]*\\) .*/\\1/')" +
                         " && printf '%s\\n' \"${COMPREPLY[@]}\"";
    RunResult r = runCommand("bash -c " + shellQuote(script));
    EXPECT_EQ(r.status, 0) << line << ": " << r.err;
    return words(r.out);
}

// The options a program's --help lists: every word that starts with a dash.
std::set<std::string> helpOptions(const std::string &program)
{
    RunResult r = runCommand(shellQuote(program) + " --help");
    EXPECT_EQ(r.status, 0);
    std::set<std::string> out;
    for (std::string w : words(r.out)) {
        while (!w.empty() && (w.back() == ',' || w.back() == ']' || w.back() == ')' || w.back() == '.'))
            w.pop_back();
        while (!w.empty() && (w.front() == '[' || w.front() == '('))
            w.erase(0, 1);
        w = w.substr(0, w.find('='));
        // An option joined to a name, -Wno-NAME, is offered as its prefix.
        if (endsWith(w, "NAME"))
            w.erase(w.size() - 4);
        if (w.size() > 1 && w[0] == '-' && w != "--")
            out.insert(w);
    }
    return out;
}

TEST(Completion, BashOffersEveryOptionOfHelp)
{
    const struct {
        const char *program, *exe;
    } programs[] = {{"gamepack", GAMEPACK_EXE}, {"gameview", GAMEVIEW_EXE}};
    for (const auto &p : programs) {
        std::set<std::string> all = offered(std::string(p.program) + " -");
        std::set<std::string> zsh = words(readFile(ZSH_FILE));
        std::string zshText = readFile(ZSH_FILE);
        for (const std::string &option : helpOptions(p.exe)) {
            EXPECT_EQ(all.count(option), 1u) << p.program << " " << option << " is not offered by bash";
            EXPECT_NE(zshText.find(option), std::string::npos) << p.program << " " << option << " not in zsh";
        }
        EXPECT_FALSE(all.empty()) << p.program;
        // And nothing the program does not take.
        std::set<std::string> taken = helpOptions(p.exe);
        taken.insert({"--help", "--version", "--"});
        for (const std::string &option : all)
            EXPECT_EQ(taken.count(option), 1u) << p.program << " does not take " << option;
    }
    EXPECT_EQ(offered("gamepack --ver"), (std::set<std::string>{"--version"}));
}

TEST(Completion, BashOffersTheValuesOfAnOption)
{
    // Every warning's name, which --help lists.
    std::set<std::string> WARNING_OFF;
    for (const char *name : {"missing-glyph", "not-a-number", "two-records", "graphic-parameter",
                             "text-extension", "uneven-scale"}) {
        WARNING_OFF.insert(std::string("-Wno-") + name);
        EXPECT_NE(runCommand(shellQuote(GAMEPACK_EXE) + " --help").out.find(name), std::string::npos) << name;
    }
    struct Case {
        const char *line;
        std::set<std::string> want;
    };
    const Case cases[] = {
        {"gamepack --encoding ''", {"auto", "utf-8", "shift-jis"}},
        {"gamepack --encoding u", {"utf-8"}},
        {"gamepack --dither ''", {"none", "ordered", "diffusion"}},
        {"gamepack --color ''", {"auto", "always", "never"}},
        {"gamepack -Wno-", WARNING_OFF},
        {"gamepack -Wno-t", {"-Wno-two-records", "-Wno-text-extension"}},
        {"gamepack -Werror=u", {"-Werror=uneven-scale"}},
        {"gamepack -Werror = u", {"uneven-scale"}},  // as bash splits it at the "="
        {"gameview --scale ''", {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(offered(c.line), c.want) << c.line;
}

TEST(Completion, BashOffersScriptsToGamepackAndHexFilesToGameview)
{
    std::string dir = makeTempDir();
    for (const char *name : {"game.txt", "game.ihx", "game_n.txt", "hero.png"})
        writeFile(dir + "/" + name, "x");
    runCommand("mkdir " + shellQuote(dir + "/pics"));
    EXPECT_EQ(offered("gamepack ''", dir), (std::set<std::string>{"game.txt", "game_n.txt", "pics"}));
    EXPECT_EQ(offered("gamepack -q g", dir), (std::set<std::string>{"game.txt", "game_n.txt"}));
    EXPECT_EQ(offered("gameview ''", dir), (std::set<std::string>{"game.ihx", "pics"}));
    // The second operand is the folder the pictures go to.
    EXPECT_EQ(offered("gameview game.ihx ''", dir), (std::set<std::string>{"pics"}));
    EXPECT_EQ(offered("gameview --scale 2 ''", dir), (std::set<std::string>{"game.ihx", "pics"}));
}

TEST(Completion, ZshFileParsesAndIsLoadedForBothPrograms)
{
    if (!haveCommand("zsh"))
        GTEST_SKIP() << "zsh is missing (./setup.sh --tests installs it)";
    RunResult r = runCommand("zsh -n " + shellQuote(ZSH_FILE));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text = readFile(ZSH_FILE);
    EXPECT_EQ(text.rfind("#compdef gamepack gameview\n", 0), 0u);
}

}  // namespace
