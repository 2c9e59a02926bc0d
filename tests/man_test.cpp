// The man pages as made by the build: lint-free under groff and mandoc, with
// the project's version, every message of the programs and every option
// their --help lists.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "testutil.h"

namespace {

const std::string SOURCE = SOURCE_DIR;
const std::string MAN = std::string(BUILD_DIR) + "/man/";

struct Lint {
    const char *tool;
    const char *command;  // the page's path follows
};
const Lint LINTERS[] = {
    {"groff", "groff -man -ww -z"},
    {"mandoc", "mandoc -Tlint -W warning"},
};

RunResult lint(const Lint &l, const std::string &page)
{
    return runCommand(std::string("LC_ALL=C.UTF-8 ") + l.command + " " + shellQuote(page));
}

TEST(ManPages, RenderWithoutWarnings)
{
    for (const Lint &l : LINTERS) {
        ASSERT_TRUE(haveCommand(l.tool)) << l.tool << " is missing (setup.sh installs it)";
        for (const char *page : {"gamepack.1", "gameview.1"}) {
            ASSERT_TRUE(fileExists(MAN + page)) << page;
            RunResult r = lint(l, MAN + page);
            EXPECT_EQ(r.status, 0) << l.tool << " " << page;
            EXPECT_EQ(r.out + r.err, "") << l.tool << " " << page;
        }
    }
}

// The lint commands do see a fault: a page with an unknown macro, a
// section before the title and an unclosed example.
TEST(ManPages, LintCatchesAFault)
{
    std::string page = makeTempDir() + "/bad.1";
    writeFile(page, ".SH NAME\nbad \\- a page\n.TH BAD 1\n.XY unknown\n.EX\ntext\n");
    for (const Lint &l : LINTERS) {
        RunResult r = lint(l, page);
        EXPECT_NE(r.out + r.err, "") << l.tool;
    }
}

TEST(ManPages, CarryTheProjectVersion)
{
    for (const char *page : {"gamepack.1", "gameview.1"}) {
        std::string text = readFile(MAN + page);
        EXPECT_NE(text.find("\n.TH "), std::string::npos) << page;
        EXPECT_NE(text.find("\"gamepack " PROJECT_VERSION "\""), std::string::npos) << page;
        EXPECT_EQ(text.find("@VERSION@"), std::string::npos) << page;
    }
}

// The upper-case head of every message constant (MSG_...) in a program's
// messages header ("CANNOT OPEN", "TOO MANY TEXTS"): the start of the first
// string literal after its name. Hand-parsed: std::regex trips GCC 12's
// uninitialised-use warning under the sanitizers.
std::set<std::string> messageHeads(const std::string &header)
{
    std::set<std::string> heads;
    std::string text = readFile(header);
    for (std::size_t name = text.find("char MSG_"); name != std::string::npos;
         name = text.find("char MSG_", name + 1)) {
        std::size_t at = text.find('"', name);
        if (at == std::string::npos)
            break;
        std::size_t end = at + 1;
        while (end < text.size() && ((text[end] >= 'A' && text[end] <= 'Z') || text[end] == ' '))
            end++;
        std::string head = text.substr(at + 1, end - at - 1);
        while (!head.empty() && head.back() == ' ')
            head.pop_back();
        if (!head.empty())
            heads.insert(head);
    }
    return heads;
}

// Every word of a help text that starts with "-" after a blank, "[", "|" or
// ",", up to the first character that cannot be in an option's name.
std::set<std::string> optionsIn(const std::string &help)
{
    std::set<std::string> options;
    for (std::size_t i = 0; i < help.size(); i++) {
        bool starts =
            help[i] == '-' && (i == 0 || std::string(" \t\n[|,").find(help[i - 1]) != std::string::npos);
        if (!starts)
            continue;
        std::size_t end = i;
        while (end < help.size() && (help[end] == '-' || std::isalnum(static_cast<unsigned char>(help[end]))))
            end++;
        std::string option = help.substr(i, end - i);
        // A value joined to its option, -Wno-NAME, stands for the prefix.
        std::size_t joined = option.rfind('-');
        if (joined > 1 && option.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", joined + 1) == std::string::npos)
            option.erase(joined + 1);
        if (option.find_first_not_of('-') != std::string::npos)
            options.insert(option);
        i = end;
    }
    return options;
}

TEST(ManPages, ListEveryMessage)
{
    struct Case {
        const char *page;
        std::string header;
    };
    const Case cases[] = {
        {"gamepack.1", SOURCE + "/driver/messages.h"},
        {"gameview.1", SOURCE + "/view/messages.h"},
    };
    EXPECT_EQ(messageHeads(cases[0].header).count("TOO MANY CHUNKS"), 1u) << "the header is read wrongly";
    for (const Case &c : cases) {
        if (!fileExists(c.header))
            continue;  // the program is not in this tree
        std::set<std::string> heads = messageHeads(c.header);
        EXPECT_FALSE(heads.empty()) << c.header;
        std::string text = readFile(MAN + c.page);
        std::string diagnostics = text.substr(text.find("\n.SH DIAGNOSTICS"));
        for (const std::string &head : heads)
            EXPECT_NE(diagnostics.find(head), std::string::npos) << c.page << " lacks " << head;
    }
}

TEST(ManPages, ListEveryOptionOfHelp)
{
    RunResult r = runCommand(shellQuote(GAMEPACK_EXE) + " --help");
    ASSERT_EQ(r.status, 0);
    const std::set<std::string> sample = {"-o", "-M", "--help", "--version"};
    EXPECT_EQ(optionsIn("usage: gamepack [-o BASE] [-M DEPFILE] SCRIPT\n  --help, --version|x-y\n"), sample);
    EXPECT_EQ(optionsIn("[-Wno-NAME] [--no-color]"), (std::set<std::string>{"-Wno-", "--no-color"}));
    std::string text = readFile(MAN + "gamepack.1");
    for (const std::string &option : optionsIn(r.out)) {
        std::string roff;
        for (char c : option)
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(text.find(roff), std::string::npos) << option << " is not in the man page";
    }
}

TEST(ManPages, HaveTheirSections)
{
    struct Case {
        const char *page;
        std::set<std::string> sections;
    };
    const Case cases[] = {
        {"gamepack.1",
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "THE BUILD SCRIPT", "EXAMPLE", "FILES", "DIAGNOSTICS",
          "EXIT STATUS", "SEE ALSO"}},
        {"gameview.1",
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "CHECKS", "LISTING", "FILES", "EXAMPLE",
          "DIAGNOSTICS", "EXIT STATUS", "SEE ALSO"}},
    };
    for (const Case &c : cases) {
        std::string text = readFile(MAN + c.page);
        for (const std::string &section : c.sections)
            EXPECT_NE(text.find("\n.SH " + section + "\n"), std::string::npos)
                << c.page << " lacks " << section;
    }
}

}  // namespace
