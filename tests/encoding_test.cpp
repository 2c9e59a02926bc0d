// Scripts saved in UTF-8, as today's editors save them: each builds exactly
// as its Shift-JIS twin (made here by iconv), shows its texts as written,
// and fails on a character that has no Shift-JIS form; --encoding decides
// the reading when auto is not wanted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder_fixtures.h"
#include "driver/encoding.h"

namespace {

// Texts of every kind the device draws: hiragana and kanji, katakana,
// half-width katakana, full-width forms, ASCII.
const std::vector<std::string> TEXTS = {
    "はじめての冒険", "カタカナ", "ﾎｳｷﾞｮｸ", "ＡＢＣ１２３！「」", "Hi! 30/30",
};

// A script naming the face "顔.pgm" (in the script's own encoding), whose
// texts are TEXTS, followed by extra.
std::string utf8Script(const std::string &extra = "")
{
    std::string record = "0,顔.pgm," + TEXTS[0] + ",顔.pgm,顔.pgm,顔.pgm";
    for (std::size_t i = 1; i <= 10; i++)
        record += "," + (i < TEXTS.size() ? TEXTS[i] : std::string());
    return "1,2,3,pic.pgm,4," + TEXTS[4] + "\n" + record + ",pic.pgm,4\n顔.pgm," + TEXTS[3] + "\n" + extra;
}

// What iconv makes of bytes between two encodings; empty on failure.
std::string iconvTool(const std::string &bytes, const char *from, const char *to)
{
    std::string dir = makeTempDir();
    writeFile(dir + "/in", bytes);
    RunResult r = runCommand(std::string("iconv -f ") + from + " -t " + to + " " + shellQuote(dir + "/in"));
    return r.status == 0 ? r.out : std::string();
}

struct Built {
    std::string dir;
    RunResult run;
};

// Builds script in a fresh folder holding the face under faceName and the graphic.
Built build(const std::string &script, const std::string &faceName, const std::string &args = "game.txt")
{
    Built b;
    b.dir = makeTempDir();
    writeFlatPgm(b.dir + "/" + faceName, 12, 8, LIGHT);
    writeFlatPgm(b.dir + "/pic.pgm", 144, 16, DARK);
    writeFile(b.dir + "/game.txt", script);
    b.run = runCommand("cd " + shellQuote(b.dir) + " && " + shellQuote(GAMEPACK_EXE) + " " + args);
    return b;
}

const std::string BOM = "\xEF\xBB\xBF";

TEST(Encoding, Utf8ScriptsBuildAsTheirShiftJisTwins)
{
    ASSERT_TRUE(haveCommand("iconv"));
    std::string utf8 = utf8Script();
    std::string sjis = iconvTool(utf8, "UTF-8", "CP932");
    ASSERT_FALSE(sjis.empty());
    ASSERT_NE(sjis, utf8);
    Built twin = build(sjis, iconvTool("顔.pgm", "UTF-8", "CP932"));
    ASSERT_EQ(twin.run.status, 0) << twin.run.err;
    std::string twinLog = readFile(twin.dir + "/game.log");

    for (const std::string &mark : {std::string(), BOM}) {
        SCOPED_TRACE(mark.empty() ? "without the byte-order mark" : "with the byte-order mark");
        Built b = build(mark + utf8, "顔.pgm");
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        EXPECT_EQ(readFile(b.dir + "/game.ihx"), readFile(twin.dir + "/game.ihx"));
        EXPECT_EQ(readFile(b.dir + "/game_n.txt"), readFile(twin.dir + "/game_n.txt"));
        // The report shows the texts and names as written: the twin's, in UTF-8.
        std::string log = readFile(b.dir + "/game.log");
        EXPECT_EQ(log, iconvTool(twinLog, "CP932", "UTF-8"));
        EXPECT_NE(log.find("\t" + TEXTS[0] + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("\t顔.pgm\n"), std::string::npos) << log;
        EXPECT_EQ(reportPart(b.run.err), log) << "redirected, standard error is the log too";
    }
}

TEST(Encoding, TheLimitCountsTheShiftJisForm)
{
    // 1400 hiragana: 4200 bytes in UTF-8, 2800 in Shift-JIS.
    std::string comment = ";";
    for (int i = 0; i < 1400; i++)
        comment += "あ";
    comment += "\n";
    Built fits = build(utf8Script(comment), "顔.pgm");
    EXPECT_EQ(fits.run.status, 0) << fits.run.err;
    Built over = build(utf8Script(comment + comment), "顔.pgm");
    EXPECT_EQ(over.run.status, 1);
    EXPECT_TRUE(endsWith(over.run.err, "TOO LARGE (game.txt)\n")) << over.run.err;
    EXPECT_NE(over.run.err.find("game.txt: error: the script holds "), std::string::npos) << over.run.err;
    EXPECT_NE(over.run.err.find(" characters in its Shift-JIS form, and a script holds at most 4095"),
              std::string::npos)
        << over.run.err;
}

struct BadCase {
    const char *what;
    std::string script;
    std::string place;  // the location line's start
    std::string message;
};

TEST(Encoding, ACharacterWithoutAShiftJisFormFailsTheBuild)
{
    std::string script = utf8Script();
    auto with = [&](const std::string &from, const std::string &to) {
        std::string s = script;
        return s.replace(s.find(from), from.size(), to);
    };
    const BadCase cases[] = {
        {"an accented letter in a text", with("Hi! 30/30", "Café"), "game.txt:1:20: error: head, text: 'é'",
         "BAD CHARACTER (Café)\n"},
        {"an emoji in a text", with("カタカナ", "カタ😀カナ"),
         "game.txt:2:37: error: record 1 (number 0), text1: '😀'", "BAD CHARACTER (カタ😀カナ)\n"},
        {"a character beyond the basic plane", with("はじめての冒険", "𠮷"),
         "game.txt:2:9: error: record 1 (number 0), text0: '𠮷'", "BAD CHARACTER (𠮷)\n"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.what);
        Built b = build(c.script, "顔.pgm");
        EXPECT_EQ(b.run.status, 1);
        EXPECT_TRUE(endsWith(b.run.err, c.message)) << b.run.err;
        EXPECT_EQ(b.run.err.rfind(c.place, 0), 0u) << b.run.err;
        EXPECT_EQ(readFile(b.dir + "/game.log"), c.message);
        EXPECT_FALSE(fileExists(b.dir + "/game.ihx"));
    }
    // In a comment it does no harm.
    Built comment = build(utf8Script("; Café 😀\n"), "顔.pgm");
    EXPECT_EQ(comment.run.status, 0) << comment.run.err;
}

// Notepad's "Unicode" and "Unicode big endian": UTF-16 with its byte-order
// mark reads as the UTF-8 script of the same characters, builds to the same
// bytes, and names a fault at the same place with the same message.
TEST(Encoding, Utf16ScriptsReadAsTheirUtf8Twins)
{
    ASSERT_TRUE(haveCommand("iconv"));
    const std::string good = utf8Script();
    std::string bad = good;
    bad.replace(bad.find("カタカナ"), std::string("カタカナ").size(), "カタ😀カナ");
    struct Order {
        const char *name;
        std::string mark;
    };
    const Order orders[] = {{"UTF-16LE", "\xFF\xFE"}, {"UTF-16BE", "\xFE\xFF"}};
    for (const std::string &utf8 : {good, bad}) {
        Built twin = build(utf8, "顔.pgm");
        for (const Order &order : orders) {
            SCOPED_TRACE(std::string(order.name) + (utf8 == good ? ", builds" : ", fails"));
            std::string utf16 = iconvTool(utf8, "UTF-8", order.name);
            ASSERT_FALSE(utf16.empty());
            Built b = build(order.mark + utf16, "顔.pgm");
            EXPECT_EQ(b.run.status, twin.run.status);
            EXPECT_EQ(b.run.err, twin.run.err);
            for (const char *file : {"game.ihx", "game_n.txt", "game.log"})
                EXPECT_EQ(readFile(b.dir + "/" + file), readFile(twin.dir + "/" + file)) << file;
        }
    }
}

// What is no character in UTF-16 is a bad character where it stands.
TEST(Encoding, Utf16ThatIsNoCharacterIsRefusedAtItsPlace)
{
    // "1,2,3,pic.pgm,4," then an unpaired high surrogate as the head's text.
    std::string head = "1,2,3,pic.pgm,4,";
    std::string le = "\xFF\xFE";
    for (char c : head)
        le += std::string{c, '\0'};
    le += std::string("\x3D\xD8", 2);  // U+D83D alone
    le += std::string("\n\0", 2);
    Built b = build(le, "顔.pgm");
    EXPECT_EQ(b.run.status, 1);
    EXPECT_EQ(b.run.err.rfind("game.txt:1:17: error: head, text: ", 0), 0u) << b.run.err;
    EXPECT_NE(b.run.err.find("BAD CHARACTER"), std::string::npos) << b.run.err;
}

TEST(Encoding, AnEncodingGivenIsTheOneRead)
{
    std::string script = "7,2,3,,0,Café\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n";
    // Shift-JIS reads the bytes as they are: é is two half-width katakana,
    // and the byte-order mark is part of the first number, which reads as 0.
    for (const std::string &mark : {std::string(), BOM}) {
        Built b = build(mark + script, "face.pgm", "--encoding shift-jis game.txt");
        ASSERT_EQ(b.run.status, 0) << b.run.err;
        std::string log = readFile(b.dir + "/game.log");
        EXPECT_NE(log.find("\t6\tCaf\xC3\xA9\n"), std::string::npos) << log;
        Built bytes = build(mark + script, "face.pgm", "--encoding=shift-jis game.txt");
        EXPECT_EQ(readFile(bytes.dir + "/game.ihx"), readFile(b.dir + "/game.ihx"));
        if (!mark.empty()) {
            EXPECT_NE(b.run.err.find("game.txt:1:1: warning: head, param0:"), std::string::npos) << b.run.err;
            EXPECT_EQ(
                readFile(b.dir + "/game.ihx"),
                readFile(build("0" + script.substr(1), "face.pgm", "--encoding shift-jis game.txt").dir +
                         "/game.ihx"));
        }
    }
    // auto and utf-8 take the mark away, and é has no Shift-JIS form.
    for (const char *args : {"game.txt", "--encoding utf-8 game.txt"}) {
        Built b = build(BOM + script, "face.pgm", args);
        EXPECT_EQ(b.run.status, 1);
        EXPECT_TRUE(endsWith(b.run.err, "BAD CHARACTER (Café)\n")) << b.run.err;
        EXPECT_EQ(b.run.err.rfind("game.txt:1:13: error: head, text: 'é'", 0), 0u) << b.run.err;
    }
    // ASCII with a mark is UTF-8 too: the mark goes, the first number is 7.
    std::string ascii = "7,2,3,,0,Cafe\n" + scriptRecord(0, "face.pgm", "A", "pic.pgm") + "face.pgm,A\n";
    Built marked = build(BOM + ascii, "face.pgm");
    ASSERT_EQ(marked.run.status, 0) << marked.run.err;
    EXPECT_EQ(readFile(marked.dir + "/game.ihx"), readFile(build(ascii, "face.pgm").dir + "/game.ihx"));

    // An unknown encoding is a wrong command line.
    Built wrong = build(script, "face.pgm", "--encoding latin1 game.txt");
    EXPECT_EQ(wrong.run.status, 1);
    EXPECT_EQ(
        wrong.run.err.rfind("gamepack: unknown encoding 'latin1' (auto, utf-8 or shift-jis)\nusage:", 0), 0u)
        << wrong.run.err;
}

// Columns count characters: a UTF-8 sequence, a Shift-JIS pair and a tab are
// one each; lines end at LF, CR LF or a lone CR.
TEST(Encoding, PlacesCountCharactersAndEveryLineEnd)
{
    struct Case {
        const char *what;
        std::string head;  // the first line, before the records
        std::string place;
    };
    const std::string missing = "0,gone.pgm";
    const Case cases[] = {
        {"UTF-8 characters before it", "1,2,3,,0,はじめて\n", "game.txt:2:3: "},
        {"CR LF line ends", "1,2,3,,0,A\r\n; note\r\n", "game.txt:3:3: "},
        {"lone CR line ends", "1,2,3,,0,A\r; note\r", "game.txt:3:3: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Built b = build(c.head + scriptRecord(0, "gone.pgm", "A", "pic.pgm") + "face.pgm,A\n", "face.pgm");
        EXPECT_EQ(b.run.status, 1);
        EXPECT_EQ(b.run.err.rfind(c.place + "error: record 1 (number 0), face0: 'gone.pgm'", 0), 0u)
            << b.run.err;
    }
    // On one line a tab, a Shift-JIS pair or UTF-8 sequence and a half-width
    // kana are a character each.
    for (const std::string &kana : {std::string("\x82\xA0\xB1"), std::string("あｱ")}) {
        Built b = build("1,2,3,,0,X\n0,face.pgm,\t" + kana + ",gone.pgm\n", "face.pgm");
        EXPECT_EQ(b.run.err.rfind("game.txt:2:16: error: record 1 (number 0), face1: 'gone.pgm'", 0), 0u)
            << b.run.err;
    }
}

}  // namespace

namespace {

TEST(Encoding, AutoTellsUtf8FromShiftJis)
{
    struct Case {
        const char *what;
        std::string bytes;
        bool utf8;
        std::string read;
    };
    const Case cases[] = {
        {"ASCII alone", "1,2,A\n", false, "1,2,A\n"},
        {"ASCII behind the mark", BOM + "1,2,A\n", true, "1,2,A\n"},
        {"hiragana in UTF-8", "あ,い", true, "\x82\xA0,\x82\xA2"},
        {"hiragana in Shift-JIS", "\x82\xA0,\x82\xA2", false, "\x82\xA0,\x82\xA2"},
        {"half-width katakana in Shift-JIS, which is no UTF-8", "\xB1\xB2", false, "\xB1\xB2"},
        {"an overlong form is no UTF-8", "\xC0\xAF", false, "\xC0\xAF"},
        {"a surrogate is no UTF-8", "\xED\xA0\x80", false, "\xED\xA0\x80"},
        {"UTF-8 cut off at the end", "あ\xE3\x81", false, "あ\xE3\x81"},
        {"the yen sign and the wave dash", "¥〜", true, "\x5C\x81\x60"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptSource s;
        decodeScript(c.bytes, ScriptEncoding::Auto, s);
        EXPECT_EQ(s.utf8, c.utf8);
        EXPECT_EQ(s.read, c.read);
        EXPECT_TRUE(s.badCharacters.empty());
    }
    // Forced UTF-8: every byte that starts no character is one without a
    // Shift-JIS form, and stands as one character in what is read.
    ScriptSource forced;
    decodeScript("a\xB1"
                 "b\xE3\x81",
                 ScriptEncoding::Utf8, forced);
    EXPECT_EQ(forced.read, "a?b??");
    EXPECT_EQ(forced.badCharacters, (std::vector<std::size_t>{1, 3, 4}));
    EXPECT_EQ(writtenForm(forced, 2, 4), "b\xE3");
}

TEST(Encoding, PlacesOfOffsets)
{
    ScriptSource s;
    decodeScript("ab\r\ncd\ref\n\tあx", ScriptEncoding::Auto, s);
    ASSERT_TRUE(s.utf8);
    struct Case {
        std::size_t at;  // in the read text: "ab\r\ncd\ref\n\t" then the pair 82 A0, then x
        std::size_t line, column;
    };
    const Case cases[] = {{0, 1, 1},  {2, 1, 3},  {3, 1, 3},  {4, 2, 1}, {7, 3, 1},
                          {10, 4, 1}, {11, 4, 2}, {13, 4, 3}, {14, 4, 4}};
    for (const Case &c : cases) {
        LineColumn place = lineColumn(s, c.at);
        EXPECT_EQ(place.line, c.line) << c.at;
        EXPECT_EQ(place.column, c.column) << c.at;
    }
}

}  // namespace
