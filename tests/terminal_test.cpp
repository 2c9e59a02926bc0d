// The report on a terminal: in a UTF-8 locale the script's Shift-JIS texts
// show in UTF-8, while the log and a redirected standard error keep the
// script's bytes.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "child_run.h"

extern char **environ;

namespace {

// Texts of the script in Shift-JIS and what a UTF-8 terminal shows for them.
struct Text {
    std::string shiftJis;
    std::string utf8;
};

const std::vector<Text> TEXTS = {
    {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},  // half-width katakana
    {"\x88\x9F\x82\xA0\x81\x49",
     "\xE4\xBA\x9C\xE3\x81\x82\xEF\xBC\x81"},  // a kanji, hiragana, a full-width sign
    {"Hi \\~", "Hi \\~"},                      // ASCII as it stands
    {"A\x80"
     "B",
     "A\xEF\xBF\xBD"
     "B"},  // a byte that starts no character
};

std::string scriptFor(const std::string &dir)
{
    writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
    writeFlatPgm(dir + "/pic.pgm", 144, 8, BLACK);
    std::string r = "0,";
    r += "face.pgm," + TEXTS[0].shiftJis + ",face.pgm,face.pgm,face.pgm";
    for (std::size_t i = 1; i < 11; i++)
        r += "," + TEXTS[i % TEXTS.size()].shiftJis;
    return "0,0,0,,0," + TEXTS[0].shiftJis + "\n" + r + ",pic.pgm,1\nface.pgm," + TEXTS[1].shiftJis + "\n";
}

// The environment with the locale variables set to locale alone.
std::vector<std::string> environmentWith(const std::string &locale)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG=", 5) != 0 &&
            std::strncmp(*e, "LANGUAGE=", 9) != 0)
            env.push_back(*e);
    }
    env.push_back("LANG=" + locale);
    env.push_back("LC_ALL=" + locale);
    return env;
}

struct TerminalRun {
    int status;
    std::string screen;  // all the terminal received
};

// Runs gamepack on a pseudo-terminal set raw, so that the bytes arrive as
// written, with line ends untranslated.
TerminalRun onTerminal(const std::string &dir, const std::string &locale,
                       std::vector<std::string> args = {"game.txt"}, const std::string &noColour = "")
{
    std::vector<std::string> env;
    for (std::string &e : environmentWith(locale)) {
        if (e.rfind("NO_COLOR=", 0) != 0)
            env.push_back(e);
    }
    if (!noColour.empty())
        env.push_back("NO_COLOR=" + noColour);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = GAMEPACK_EXE;
    std::vector<char *> argv{exe.data()};
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    struct termios raw;
    std::memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        alarm(30);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    TerminalRun run{-1, std::string()};
    if (pid < 0)
        return run;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            run.screen.append(buffer, static_cast<std::size_t>(n));
        else if (!(n < 0 && errno == EINTR))
            break;  // EIO once the program has closed the terminal
    }
    close(master);
    int raw_status = 0;
    waitpid(pid, &raw_status, 0);
    run.status = WIFEXITED(raw_status) ? WEXITSTATUS(raw_status) : -1;
    return run;
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The build of scriptFor's script in dir, standard error redirected to a file.
ChildResult redirectedRun(const std::string &dir, std::vector<std::string> args = {"game.txt"})
{
    writeFile(dir + "/game.txt", scriptFor(dir));
    ChildRun run;
    run.dir = dir;
    run.args = std::move(args);
    return runChild(run);
}

// The text without its colour sequences (ESC [ ... m, and ESC [ K).
std::string withoutColour(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\x1B' && i + 1 < s.size() && s[i + 1] == '[') {
            std::size_t end = s.find_first_of("mK", i + 2);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// gcc's colours of a warning's line: the place bold, the word and the
// warning's name magenta.
const std::string COLOURED_WARNING = "\x1B[01m\x1B[Kgame.txt:2:53:\x1B[m\x1B[K \x1B[01;35m\x1B[Kwarning: \x1B[m\x1B[K";
const std::string COLOURED_NAME = " [\x1B[01;35m\x1B[K-Wmissing-glyph\x1B[m\x1B[K]\n";

TEST(Terminal, AUtf8TerminalShowsTheTextsInUtf8AndTheLogKeepsTheirBytes)
{
    // The report as the script's bytes: standard error redirected to a file.
    std::string redirected = makeTempDir();
    ChildResult plain = redirectedRun(redirected);
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The byte that starts no character draws a blank cell, which a warning
    // tells; it is converted like the texts on a UTF-8 terminal.
    ASSERT_NE(plain.err.find("warning: record 1 (number 0), text3: the bytes 80 42"), std::string::npos)
        << plain.err;
    ASSERT_EQ(readFile(redirected + "/game.log"), withoutPlaces(reportPart(plain.err)));
    ASSERT_NE(plain.err.find("\t" + TEXTS[1].shiftJis + "\n"), std::string::npos) << plain.err;

    std::string converted = plain.err;
    for (const Text &t : TEXTS)
        converted = replaceAll(converted, t.shiftJis, t.utf8);
    ASSERT_NE(converted, plain.err);

    struct Case {
        const char *locale;
        std::string screen;
    };
    const Case cases[] = {
        {"C.UTF-8", converted},
        {"C", plain.err},
        {"POSIX", plain.err},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        std::string dir = makeTempDir();
        writeFile(dir + "/game.txt", scriptFor(dir));
        TerminalRun t = onTerminal(dir, c.locale);
        EXPECT_EQ(t.status, 0) << t.screen;
        // A terminal gets the warning in colour, and nothing else changes.
        EXPECT_EQ(t.screen.rfind(COLOURED_WARNING, 0), 0u) << t.screen;
        EXPECT_NE(t.screen.find(COLOURED_NAME), std::string::npos) << t.screen;
        EXPECT_EQ(withoutColour(t.screen), c.screen);
        EXPECT_EQ(readFile(dir + "/game.log"), withoutPlaces(reportPart(plain.err)))
            << "the log keeps the script's bytes";
        EXPECT_EQ(readFile(dir + "/game.ihx"), readFile(redirected + "/game.ihx"));
    }

    // A UTF-8 locale alone changes nothing while standard error is a file.
    RunResult r = runCommand("cd " + shellQuote(redirected) + " && LC_ALL=C.UTF-8 LANG=C.UTF-8 " +
                             shellQuote(GAMEPACK_EXE) + " game.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, plain.err);
}

// Colour goes to a terminal unless NO_COLOR or --color=never says no, to a
// redirected stream only with --color=always, and never into the log.
TEST(Terminal, ColourOnlyWhereItIsWanted)
{
    struct Case {
        const char *what;
        bool terminal;
        std::vector<std::string> args;
        std::string noColour;
        bool coloured;
    };
    const Case cases[] = {
        {"a terminal", true, {"game.txt"}, "", true},
        {"a terminal and NO_COLOR", true, {"game.txt"}, "1", false},
        {"a terminal, --color=never", true, {"--color=never", "game.txt"}, "", false},
        {"a terminal, --color never", true, {"--color", "never", "game.txt"}, "", false},
        {"a terminal, NO_COLOR and --color=always", true, {"--color=always", "game.txt"}, "1", true},
        {"a file", false, {"game.txt"}, "", false},
        {"a file, --color=auto", false, {"--color=auto", "game.txt"}, "", false},
        {"a file, --color=always", false, {"--color=always", "game.txt"}, "", true},
    };
    std::string reference = makeTempDir();
    ChildResult plain = redirectedRun(reference);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = makeTempDir();
        writeFile(dir + "/game.txt", scriptFor(dir));
        std::string screen;
        if (c.terminal) {
            TerminalRun t = onTerminal(dir, "C", c.args, c.noColour);
            EXPECT_EQ(t.status, 0) << t.screen;
            screen = t.screen;
        } else {
            ChildResult r = redirectedRun(dir, c.args);
            EXPECT_EQ(r.status, 0) << r.err;
            screen = r.err;
        }
        EXPECT_EQ(screen.rfind(COLOURED_WARNING, 0) == 0, c.coloured) << screen;
        EXPECT_EQ(screen.find('\x1B') != std::string::npos, c.coloured) << screen;
        EXPECT_EQ(withoutColour(screen), plain.err);
        EXPECT_EQ(readFile(dir + "/game.log"), withoutPlaces(reportPart(plain.err)));
    }
    // A wrong value is a wrong command line.
    ChildRun wrong;
    wrong.dir = reference;
    wrong.args = {"--color=sometimes", "game.txt"};
    ChildResult w = runChild(wrong);
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(w.err.rfind("gamepack: --color 'sometimes': give auto, always or never\nusage: ", 0), 0u) << w.err;
}

}  // namespace

namespace {

// The message that stops a build names a value of the script: a UTF-8
// terminal shows that value in UTF-8 too, while the log keeps its bytes.
TEST(Terminal, AUtf8TerminalShowsTheMessagesValueInUtf8)
{
    const std::string heroSjis = "\x97\x45\x8E\xD2", heroUtf8 = "\xE5\x8B\x87\xE8\x80\x85";  // 勇者
    std::string longSjis, longUtf8;
    for (int i = 0; i < 256; i++) {
        longSjis += "\x82\xA0";    // あ
        longUtf8 += "\xE3\x81\x82";
    }
    struct Case {
        const char *what;
        std::string script;
        std::string message;  // with its value in Shift-JIS; the screen's in UTF-8
        std::string shown;
    };
    const Case cases[] = {
        {"a missing picture", "0,0,0,,0,T\n" + scriptRecord(0, heroSjis + ".pgm", "T", "pic.pgm") + "face.pgm,T\n",
         "CANNOT OPEN (" + heroSjis + ".pgm)\n", "CANNOT OPEN (" + heroUtf8 + ".pgm)\n"},
        {"a text too long", "0,0,0,,0," + longSjis + "\n" + scriptRecord(0, "face.pgm", "T", "pic.pgm") + "face.pgm,T\n",
         "TOO LONG (" + longSjis + ")\n", "TOO LONG (" + longUtf8 + ")\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *locale : {"C.UTF-8", "C"}) {
            SCOPED_TRACE(locale);
            std::string dir = makeTempDir();
            writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
            writeFlatPgm(dir + "/pic.pgm", 144, 8, BLACK);
            writeFile(dir + "/game.txt", c.script);
            TerminalRun t = onTerminal(dir, locale);
            EXPECT_EQ(t.status, 1);
            bool utf8 = std::string(locale) == "C.UTF-8";
            EXPECT_TRUE(endsWith(t.screen, utf8 ? c.shown : c.message)) << t.screen;
            EXPECT_EQ(readFile(dir + "/game.log"), c.message);
        }
    }
}

// A UTF-8 script's texts are shown as written, on a terminal too: never
// converted a second time.
TEST(Terminal, AUtf8ScriptShowsItsTextsAsWritten)
{
    auto scriptIn = [](const std::string &dir) {
        writeFlatPgm(dir + "/face.pgm", 12, 8, WHITE);
        writeFlatPgm(dir + "/pic.pgm", 144, 8, BLACK);
        writeFile(dir + "/game.txt", "0,0,0,,0,はじめての冒険\n" +
                                         scriptRecord(0, "face.pgm", "ｶﾀｶﾅ！", "pic.pgm") +
                                         "face.pgm,おしまい\n");
    };
    std::string redirected = makeTempDir();
    scriptIn(redirected);
    ChildRun run;
    run.dir = redirected;
    run.args = {"game.txt"};
    ChildResult plain = runChild(run);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_NE(plain.err.find("\tはじめての冒険\n"), std::string::npos) << plain.err;
    for (const char *locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        std::string dir = makeTempDir();
        scriptIn(dir);
        TerminalRun t = onTerminal(dir, locale);
        EXPECT_EQ(t.status, 0) << t.screen;
        EXPECT_EQ(t.screen, plain.err);
        EXPECT_EQ(readFile(dir + "/game.log"), reportPart(plain.err));
    }
}

}  // namespace
