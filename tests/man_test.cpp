// The man pages as made by the build: lint-free under groff and mandoc, with
// the project's version, every message of the programs and every option
// their --help lists.
#include <gtest/gtest.h>

#include <regex>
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

// The upper-case head of every message a program's messages header defines
// ("CANNOT OPEN", "TOO MANY TEXTS").
std::set<std::string> messageHeads(const std::string &header)
{
    std::set<std::string> heads;
    std::string text = readFile(header);
    std::regex literal("\"([A-Z][A-Z ]*[A-Z])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator();
         ++it)
        heads.insert((*it)[1]);
    return heads;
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
    std::string text = readFile(MAN + "gamepack.1");
    std::regex option("(^|[\\s\\[|,])(--?[A-Za-z][A-Za-z-]*)");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), option); it != std::sregex_iterator();
         ++it) {
        std::string roff = std::regex_replace((*it)[2].str(), std::regex("-"), "\\-");
        EXPECT_NE(text.find(roff), std::string::npos) << (*it)[2] << " is not in the man page";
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
