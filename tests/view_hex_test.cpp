// gameview's strict reading of HEX files: the shipped example's file, damaged
// the ways a file gets damaged (a flipped digit, a cut, a lost or doubled
// record, junk behind a checksum, another tool's extended address records),
// is refused with the line and the cause, or read as the same image.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hex/hex.h"
#include "testutil.h"
#include "view/view.h"

namespace {

using Lines = std::vector<std::string>;

// Splits the file at each '\n' and keeps the lines without it, so index n holds line n + 1 of the
// file. The file must end with a line end: that makes the last step land exactly on text.size()
// and end the loop.
Lines exampleLines()
{
    Lines lines;
    std::string text = readFile(TESTDATA_DIR "/example/game.ihx");
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The inverse of exampleLines: each line gets its '\n' back, the last one too. Tests damage a copy
// of the lines and join them, so untouched lines come out as they were.
std::string joined(const Lines &lines)
{
    std::string s;
    for (const std::string &line : lines)
        s += line + "\n";
    return s;
}

// Reads the two hexadecimal digits at a 0-based index. In a record line ':' is at 0, the byte
// count at 1, the address at 3 and 5, the type at 7, the data from 9 on, and the checksum in the
// last two places.
unsigned field(const std::string &line, std::size_t at)
{
    return static_cast<unsigned>(std::stoul(line.substr(at, 2), nullptr, 16));
}
// The high byte comes first: a line starting ":10127E00" gives 0x12 << 8 | 0x7E = 0x127E, and
// count gives 0x10 = 16 data bytes.
unsigned address(const std::string &line) { return field(line, 3) << 8 | field(line, 5); }
unsigned count(const std::string &line) { return field(line, 1); }

// A record line of that type, address and data, as the HEX module writes it.
std::string record(unsigned type, unsigned addr, const std::vector<unsigned char> &data)
{
    // The text comes back without a line end, so it can go into Lines like any other line. Callers
    // that put it straight in front of a text add "\n" themselves.
    return formatHexRecord(type, addr, data.data(), static_cast<unsigned>(data.size()));
}

// Upper case and padded to two digits, as the expected messages spell a checksum: 7 becomes "07".
std::string hex2(unsigned v)
{
    char s[8];
    std::snprintf(s, sizeof s, "%02X", v);
    return s;
}
std::string hex4(unsigned v)
{
    // Room for the four digits of a 16-bit address and the closing NUL.
    char s[8];
    std::snprintf(s, sizeof s, "%04X", v);
    return s;
}

// What one reading gave. bin is taken over whether or not the reading succeeded, so a test can
// also check what a refused file leaves in the view.
struct Read {
    bool ok;
    std::string message;
    std::vector<unsigned char> bin;
};

// Writes the text to the same f.ihx in dir on each call, replacing the one before. The path is
// part of the error message, so a fixed name lets all cases of a test share one expected prefix.
Read readText(const std::string &dir, const std::string &text)
{
    std::string path = dir + "/f.ihx";
    writeFile(path, text);
    ImageView v;
    Read r{false, std::string(), {}};
    r.ok = readImageFile(path.c_str(), v, r.message);
    r.bin = v.bin;
    return r;
}

TEST(GameViewHex, EachDamageIsNamedWithItsLine)
{
    const Lines good = exampleLines();
    const std::string dir = makeTempDir();
    // The undamaged file is the yardstick: cases with an empty message must give exactly these
    // bytes.
    const Read intact = readText(dir, joined(good));
    ASSERT_TRUE(intact.ok) << intact.message;
    // Lines count from 1, so the size of the list is also the number of its last line. The check
    // below makes sure that line really is the end record.
    const std::size_t ends = good.size();  // the end record's line number
    ASSERT_EQ(good.back(), ":00000001FF");
    const std::string file = "BAD HEX FILE (" + dir + "/f.ihx): ";

    // Line 40 with one data digit flipped, and the checksum it then needs.
    Lines flipped = good;
    std::string &l40 = flipped[39];
    // Index 12 is the low digit of the second data byte. '0' becomes '1' and anything else becomes
    // '0', so the digit does change and stays a valid one, leaving the checksum as the only thing
    // wrong.
    l40[12] = l40[12] == '0' ? '1' : '0';
    std::vector<unsigned char> bytes40;
    // Collects count, address, type and data but stops before the checksum. A line with 16 data
    // bytes has 43 characters: at runs from 1 to 39, giving 20 bytes, and the checksum at 41 is
    // left out. The digits are the flipped ones, so the result is the checksum that the damaged
    // line needs.
    for (std::size_t at = 1; at + 2 < l40.size(); at += 2)
        bytes40.push_back(static_cast<unsigned char>(field(l40, at)));

    // Line 31 given again with its first byte changed.
    Lines doubled = good;
    std::vector<unsigned char> data31;
    for (unsigned i = 0; i < count(good[30]); i++)
        data31.push_back(static_cast<unsigned char>(field(good[30], 9 + 2 * i)));
    // XOR with a nonzero value changes the byte whatever it was, so the second record cannot turn
    // out equal to the first.
    data31[0] ^= 0x55;
    doubled.insert(doubled.begin() + 31, record(0, address(good[30]), data31));

    Lines dropped = good;
    dropped.erase(dropped.begin() + 19);
    const unsigned lost = address(good[19]);

    struct Case {
        const char *what;
        // Builds the text only when the loop calls it. The lambdas capture the lists above by
        // reference, so they must run while this test's locals exist.
        std::function<std::string()> make;
        std::string message;  // empty: read as the intact image
    };
    // The damaged line is named by its place in the damaged text, not in the original. The text of
    // other bytes is given with its length, 16, because it holds NUL bytes that would otherwise
    // end it early.
    const Case cases[] = {
        {"a flipped digit", [&] { return joined(flipped); },
         file + "line 40: the checksum should be " + hex2(hexChecksum(bytes40.data(), bytes40.size()))},
        {"a letter that is no digit",
         [&] {
             Lines l = good;
             l[2][11] = 'G';
             return joined(l);
         },
         file + "line 3: a bad digit at column 12"},
        {"a file cut inside line 23",
         [&] {
             std::string text = joined(good);
             std::size_t line23 = 0;
             for (int n = 0; n < 22; n++)
                 line23 = text.find('\n', line23) + 1;
             // Keeps 20 characters of the line: ':' and 19 digits. Eight of those are count,
             // address and type, so the cut falls in the middle of the sixth data byte.
             return text.substr(0, line23 + 20);
         },
         file + "line 23: the record is cut short"},
        {"an empty file", [] { return std::string(); }, file + "line 1: no data records"},
        {"an end record alone", [] { return std::string(":00000001FF\n"); },
         file + "line 1: no data records"},
        {"a file of other bytes", [] { return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16); },
         file + "line 1: no start code ':'"},
        {"a blank line",
         [&] {
             Lines l = good;
             l.insert(l.begin() + 10, "");
             return joined(l);
         },
         file + "line 11: no start code ':'"},
        {"a deleted record", [&] { return joined(dropped); },
         file + "line 20: no record gives the bytes " + hex4(lost) + "-" + hex4(lost + count(good[19]) - 1) +
             " before this record's"},
        {"a record given again with other data", [&] { return joined(doubled); },
         file + "line 32: byte " + hex4(address(good[30])) + " is given again, after line 31"},
        {"a record given again alike",
         [&] {
             Lines l = good;
             // Even an identical copy is refused: what counts is that an address is given twice,
             // not whether the data differ.
             l.insert(l.begin() + 60, good[59]);
             return joined(l);
         },
         file + "line 61: byte " + hex4(address(good[59])) + " is given again, after line 60"},
        {"junk after a checksum",
         [&] {
             Lines l = good;
             // The two digits are valid in themselves but lie beyond the length that the count
             // byte sets. The first of them is at the old length plus 1, the column in the
             // message.
             l[4] += "00";
             return joined(l);
         },
         file + "line 5: something follows the checksum, at column " + std::to_string(good[4].size() + 1)},
        {"a blank after a checksum",
         [&] {
             Lines l = good;
             l[6] += " ";
             return joined(l);
         },
         file + "line 7: something follows the checksum, at column " + std::to_string(good[6].size() + 1)},
        {"a line after the end record", [&] { return joined(good) + good[1] + "\n"; },
         file + "line " + std::to_string(ends + 1) + ": a line after the end record"},
        {"a start address record (type 03)",
         [&] {
             return record(3, 0, {0, 0, 0x12, 0x7E}) + "\n" + joined(good);
         },
         file + "line 1: a record of type 03, neither data (00), end (01) nor an extended address of 0 (02, "
                "04)"},
        {"an extended linear address of 1",
         [&] {
             // A linear address gives the upper 16 bits, so 1 would move the data to 0x10000, the
             // first address that 16 bits cannot hold.
             return record(4, 0, {0, 1}) + "\n" + joined(good);
         },
         file + "line 1: an extended address of 0001, which puts the data outside the device's 16-bit "
                "addresses"},
        {"an extended segment address of 1000",
         [&] {
             // A segment address is multiplied by 16, so 0x1000 also leads to 0x10000, here
             // through the other record type.
             return record(2, 0, {0x10, 0}) + "\n" + joined(good);
         },
         file + "line 1: an extended address of 1000, which puts the data outside the device's 16-bit "
                "addresses"},
        {"a record past FFFF",
         [&] {
             Lines l = good;
             // Goes in before the end record and so takes that record's old line number, ends. Its
             // first byte fits at FFFF and its second would be at 10000. The expected message
             // shows that this is reported ahead of any hole before FFFF.
             l.insert(l.end() - 1, record(0, 0xFFFF, {1, 2}));
             return joined(l);
         },
         file + "line " + std::to_string(ends) + ": the record runs past address FFFF"},
        {"an extended linear address of 0 in front",
         [&] {
             // A base of 0 moves no address, so the data behind it must read as if the record were
             // not there.
             return record(4, 0, {0, 0}) + "\n" + joined(good);
         },
         ""},
        {"an extended segment address of 0 in front",
         [&] {
             return record(2, 0, {0, 0}) + "\n" + joined(good);
         },
         ""},
        {"lower-case digits",
         [&] {
             std::string text = joined(good);
             // Only A to F need changing, as a record holds no other letters. The checksum covers
             // the byte values, not their spelling, so it still fits.
             for (char &c : text)
                 c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
             return text;
         },
         ""},
        {"lines ending in CR LF",
         [&] {
             std::string text;
             for (const std::string &line : good)
                 text += line + "\r\n";
             return text;
         },
         ""},
        {"no line end after the end record",
         [&] {
             std::string text = joined(good);
             text.pop_back();
             return text;
         },
         ""},
    };
    for (const Case &c : cases) {
        Read r = readText(dir, c.make());
        // An empty expected message marks a harmless change. For those success is not enough: the
        // bytes must equal the intact image's too.
        if (c.message.empty()) {
            EXPECT_TRUE(r.ok) << c.what << ": " << r.message;
            EXPECT_EQ(r.bin, intact.bin) << c.what;
        } else {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.message, c.message) << c.what;
        }
    }
}

// Files whose only data are records of no byte, or whose end record comes
// first or alone: each is refused at the line at fault, as every damaged
// file is; none may reach the image as data that gives no first byte.
TEST(GameViewHex, EmptyRecordsAndMisplacedEndRecordsAreNamedWithTheirLine)
{
    const std::string dir = makeTempDir();
    const std::string file = "BAD HEX FILE (" + dir + "/f.ihx): ";
    // The data record holds 12 34 56 at 127E. Its bytes add up to 0x12F, and D1 brings the low
    // byte of the sum to 0, so the checksum gives no cause for refusal.
    const std::string data = ":03127E00123456D1\n", end = ":00000001FF\n";
    const std::string empty127E = ":00127E0070\n", empty0 = ":0000000000\n";
    const std::string linear0 = record(4, 0, {0, 0}) + "\n";
    const std::string noByte = "a data record of 0 bytes", afterEnd = "a line after the end record";
    struct Case {
        const char *what;
        std::string text;
        std::string cause;  // with its line, behind the file
    };
    // The cases also fix which cause wins: a wrong checksum is named before an empty record, and a
    // line after the end record is named as such whatever it holds. An end record's address plays
    // no part, as the one at 127E shows.
    const Case cases[] = {
        {"an empty record at 127E, then the end record", empty127E + end, "line 1: " + noByte},
        {"an empty record at 0000, then the end record", empty0 + end, "line 1: " + noByte},
        {"an empty record at FFFF, then the end record", ":00FFFF0002\n" + end, "line 1: " + noByte},
        {"an empty record alone", empty127E, "line 1: " + noByte},
        {"an empty record without a line end", ":00127E0070", "line 1: " + noByte},
        {"an empty record with a wrong checksum", ":00127E0071\n" + end, "line 1: the checksum should be 70"},
        {"an empty record behind data", data + empty127E + end, "line 2: " + noByte},
        {"an empty record behind an extended address of 0", linear0 + empty127E + end, "line 2: " + noByte},
        {"an empty record after the end record", data + end + empty127E, "line 3: " + afterEnd},
        {"the end record alone", end, "line 1: no data records"},
        {"the end record alone, at another address", ":00127E016F\n", "line 1: no data records"},
        {"the end record behind an extended address of 0", linear0 + end, "line 2: no data records"},
        {"the end record twice", end + end, "line 2: " + afterEnd},
        {"the end record first, then data", end + data, "line 2: " + afterEnd},
        {"the end record first, then an empty record", end + empty127E, "line 2: " + afterEnd},
        {"the end record first, then data and the end record", end + data + end, "line 2: " + afterEnd},
        {"an end record of a byte alone", ":01000001AA54\n", "line 1: an end record of 1 byte, not 0"},
        {"an end record of two bytes", ":02000001AABB98\n", "line 1: an end record of 2 bytes, not 0"},
        {"an extended address record of a byte alone", ":0100000400FB\n" + data + end,
         "line 1: an extended address record of 1 byte, not 2"},
    };
    for (const Case &c : cases) {
        Read r = readText(dir, c.text);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.message, file + c.cause) << c.what;
        // A refused file must leave no bytes in the view, even where a good data record was read
        // before the fault.
        EXPECT_TRUE(r.bin.empty()) << c.what;
    }
}

// Mutated copies of the example's file, one character changed, dropped or
// added: only a change that leaves the records as they were is taken (a
// hexadecimal letter in the other case, a carriage return before a line end,
// the last line end dropped), and every other is refused at the HEX level.
TEST(GameViewHex, AMutatedFileIsTakenOnlyWhenItsRecordsStayTheSame)
{
    const std::string good = joined(exampleLines());
    const std::string dir = makeTempDir();
    const Read intact = readText(dir, good);
    ASSERT_TRUE(intact.ok);
    // A fixed seed makes each run try the same mutations, so the number in a failure message is
    // enough to find the case again.
    std::mt19937 random(19);
    // Holds both cases of the hexadecimal letters, the start code and the line end characters, so
    // that harmless changes come up beside the damaging ones.
    const std::string alphabet = "0123456789ABCDEFabcdef:\r\n x";
    auto isHexLetter = [](char c) { return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    int taken = 0, refused = 0;
    for (int n = 0; n < 3000; n++) {
        std::string text = good;
        // Place, character and kind of change are drawn in separate statements, in this order.
        // Reordering them would give other mutations for the same seed.
        std::size_t at = random() % text.size();
        char c = alphabet[random() % alphabet.size()];
        bool benign = false;
        switch (random() % 3) {
        case 0:  // changed
            // Must be worked out before the character is overwritten. 'A' to 'a', or a character
            // replaced by itself, leaves the record as it was; 'A' to 'B' does not.
            benign = text[at] == c || (isHexLetter(text[at]) && lower(text[at]) == lower(c));
            text[at] = c;
            break;
        case 1:  // dropped
            // Only the last character, the line end behind the end record, can go without loss.
            benign = at + 1 == text.size();
            text.erase(at, 1);
            break;
        default:  // added
            // A carriage return put in right before '\n' makes that line end in CR LF, which is
            // accepted; anywhere else it is junk.
            benign = c == '\r' && text[at] == '\n';
            text.insert(at, 1, c);
            break;
        }
        Read r = readText(dir, text);
        // Checks both directions: damage that is accepted fails the test, and so does a harmless
        // change that is refused.
        EXPECT_EQ(r.ok, benign) << "mutation " << n << " at " << at << ": " << r.message;
        if (r.ok) {
            taken++;
            EXPECT_EQ(r.bin, intact.bin) << "mutation " << n;
        } else {
            refused++;
            // rfind with position 0 can match only at the start, so this tests that the message
            // begins with the prefix.
            EXPECT_EQ(r.message.rfind("BAD HEX FILE (", 0), 0u) << r.message;
        }
    }
    // Guards against a run that proves nothing, with every mutation falling on one side. Of the
    // 3000, at least one must be taken and more than 2500 refused.
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 2500);
}

// Every single data record of the example is needed: without it the image
// has a hole, or, for the last one, ends early and is refused by the check.
TEST(GameViewHex, NoDataRecordCanBeLeftOut)
{
    const Lines good = exampleLines();
    const std::string dir = makeTempDir();
    // Stops before the last line, the end record, which holds no data.
    for (std::size_t n = 0; n + 1 < good.size(); n++) {
        Lines l = good;
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(n));
        std::string path = dir + "/f.ihx";
        writeFile(path, joined(l));
        ImageView v;
        std::string message;
        bool read = readImageFile(path.c_str(), v, message);
        // checkImage runs only if the reading succeeded. A refusal by either one satisfies the
        // test, since a missing last data record leaves no hole for the reader to find.
        EXPECT_FALSE(read && checkImage(v, message)) << "without line " << n + 1;
    }
}

// Files that srec_cat writes from the example, with 32-byte records and an
// extended linear address record in front, hold the same image.
TEST(GameViewHex, ACopyBySrecCatReadsAsTheSameImage)
{
    if (!haveCommand("srec_cat"))
        GTEST_SKIP() << "no srec_cat (setup.sh installs Debian's srecord)";
    const std::string dir = makeTempDir();
    ImageView want;
    std::string message;
    ASSERT_TRUE(readImageFile(TESTDATA_DIR "/example/game.ihx", want, message)) << message;
    // The sizes move the record boundaries, up to 255, the largest count one byte can hold. The
    // image must not depend on how the bytes are divided into records.
    for (const char *options : {"-obs=32", "-obs=16", "-obs=255"}) {
        std::string out = dir + "/copy.ihx";
        RunResult r = runCommand("srec_cat " + shellQuote(TESTDATA_DIR "/example/game.ihx") + " -intel -o " +
                                 shellQuote(out) + " -intel " + options);
        ASSERT_EQ(r.status, 0) << r.err;
        ImageView v;
        ASSERT_TRUE(readImageFile(out.c_str(), v, message)) << options << ": " << message;
        EXPECT_EQ(v.bin, want.bin) << options;
        EXPECT_TRUE(checkImage(v, message)) << message;
    }
}

}  // namespace
