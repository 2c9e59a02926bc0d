// Tests of the Intel HEX reader: records read into memory and measured,
// malformed files refused, and files made by writeHex and by binutils.
#include "hex/hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

// These tests put Intel HEX text into temporary files and read it back through readHex, which
// stores bytes at their own addresses, and readHexAbs, which stores the lowest byte at the start
// of the buffer. They check the returned span, the lowest address, the stored bytes and the flag
// that tells whether an end record was met. Outputs are preset to values that no read would give,
// so a test can tell a result that was stored from one left alone. The last tests read files
// written by writeHex's family and by objcopy.
constexpr unsigned LOAD = 0x127E;
// One past the highest address that the four address digits of a record can name, so as a limit it
// cuts off nothing in these files.
constexpr unsigned MEMORY = 0x10000;

// The path is initialized before the constructor body runs, so the text is written to a folder of
// this object's own and two files in one test do not collide.
struct HexFile {
    std::string path = makeTempDir() + "/in.hex";
    explicit HexFile(const std::string &text) { writeFile(path, text); }
};

// Reads a text into a cleared 64 KiB memory through readHex.
struct Read {
    // The distance from the lowest address to one past the highest, gaps included; 0 for a refused
    // file and also for one without data.
    unsigned result;
    unsigned lowest;
    std::vector<unsigned char> memory;
};

Read readText(const std::string &text, unsigned limit, int verify)
{
    HexFile file(text);
    // 0xDEAD is no address these files use, so finding it afterwards means that readHex did not
    // store a lowest address.
    Read r{0, 0xDEAD, std::vector<unsigned char>(MEMORY, 0)};
    r.result = readHex(file.path.c_str(), r.memory.data(), &r.lowest, limit, verify);
    return r;
}

// The bytes 12 34 56 at 127E, then the end record. It ends in a line end, so other tests can
// append lines to it.
const std::string THREE = ":03127E00123456D1\n:00000001FF\n";

TEST(ReadHex, StoresDataRecordAtItsAddress)
{
    Read r = readText(THREE, MEMORY, 1);
    EXPECT_EQ(r.result, 3u);
    EXPECT_EQ(r.lowest, 0x127Eu);
    // The neighbours on both sides, 0x127D and 0x1281, have to stay clear.
    EXPECT_EQ(r.memory[0x127D], 0);
    EXPECT_EQ(r.memory[0x127E], 0x12);
    EXPECT_EQ(r.memory[0x127F], 0x34);
    EXPECT_EQ(r.memory[0x1280], 0x56);
    EXPECT_EQ(r.memory[0x1281], 0);
}

TEST(ReadHex, AcceptedVariants)
{
    struct Case {
        const char *what;
        std::string text;
        int verify;
    };
    // With verify 0 the checksum may be wrong or absent altogether. The last two rows are verified
    // and still succeed: a zero count or an end record stops the reading, so the text behind it
    // does no harm.
    const Case cases[] = {
        {"lower-case digits", ":03127e00123456d1\n:00000001ff\n", 1},
        {"no end record", ":03127E00123456D1\n", 1},
        {"CR LF line ends", ":03127E00123456D1\r\n:00000001FF\r\n", 1},
        {"bad checksum unverified", ":03127E00123456D2\n:00000001FF\n", 0},
        {"checksum not even digits, unverified", ":03127E00123456\n:00000001FF\n", 0},
        {"end record, junk after it", THREE + "junk\n", 1},
        {"zero byte count ends the file", ":03127E00123456D1\n:0000000000\nnot hex\n", 1},
        {"end record with data ends the file", ":03127E00123456D1\n:01000001AAxx\nnot hex\n", 1},
    };
    for (const Case &c : cases) {
        Read r = readText(c.text, MEMORY, c.verify);
        EXPECT_EQ(r.result, 3u) << c.what;
        EXPECT_EQ(r.lowest, 0x127Eu) << c.what;
        EXPECT_EQ(r.memory[0x127E], 0x12) << c.what;
        EXPECT_EQ(r.memory[0x1280], 0x56) << c.what;
    }
}

TEST(ReadHex, RefusedFiles)
{
    // The line starts with a complete, correct record, so it is not refused for a fault in its
    // first 17 characters.
    const std::string longLine = ":03127E00123456D1" + std::string(300, '0') + "\n";
    struct Case {
        const char *what;
        std::string text;
    };
    // The records of type 02 and 03 carry correct checksums, so it is their type that gets them
    // refused. In the rows for type 03 and the blank line a good data record comes first, which
    // shows that the lowest address is stored only once the whole file has been accepted.
    const Case cases[] = {
        {"empty file", ""},
        {"bad checksum verified", ":03127E00123456D2\n:00000001FF\n"},
        {"record type 02", ":020000021000EC\n" + THREE},
        {"record type 03", ":03127E00123456D1\n:040000030000127E69\n:00000001FF\n"},
        {"blank line", ":03127E00123456D1\n\n:00000001FF\n"},
        {"no colon", "03127E00123456D1\n"},
        {"bad digit in data", ":03127E0012G456D1\n"},
        {"bad digit in count", ":0Z127E00123456D1\n"},
        {"line cut short", ":03127E001234\n"},
        {"line longer than 255 characters", longLine},
    };
    for (const Case &c : cases) {
        Read r = readText(c.text, MEMORY, 1);
        EXPECT_EQ(r.result, 0u) << c.what;
        EXPECT_EQ(r.lowest, 0xDEADu) << c.what << ": minOut must stay untouched";
    }
    // A null path and a file that cannot be opened both give 0 and leave the preset 7 in place.
    unsigned lowest = 7;
    std::array<unsigned char, 4> mem{};
    EXPECT_EQ(readHex(nullptr, mem.data(), &lowest, 4, 0), 0u);
    EXPECT_EQ(readHex("/nonexistent/in.hex", mem.data(), &lowest, 4, 0), 0u);
    EXPECT_EQ(lowest, 7u);
}

// Bytes go into memory as each record is read and are not taken back: a caller that gets 0 must
// not assume that its memory is unchanged.
TEST(ReadHex, DataBeforeAFailureStaysStored)
{
    Read r = readText(":03127E00123456D1\n:020000021000EC\n", MEMORY, 1);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.memory[0x127E], 0x12);
}

// The result is 0 as for a refused file, but here readHex stores 0xFFFF as the lowest address,
// where a refusal leaves the caller's value alone.
TEST(ReadHex, NoDataGivesZeroButSucceeds)
{
    Read r = readText(":00000001FF\n", MEMORY, 1);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.lowest, 0xFFFFu) << "an empty file's range is stored";
}

// A record of no byte ends the reading as the end record does, wherever it
// stands: whatever follows is never read, and a file that gives no byte
// before it reads as no data, with nothing stored and, through readHexAbs,
// the lowest address left alone.
TEST(ReadHex, EmptyRecordsAndEndRecordsEndTheReading)
{
    // Each piece ends its own line, so the rows can join them in any order.
    const std::string data = ":03127E00123456D1\n", end = ":00000001FF\n";
    const std::string empty127E = ":00127E0070\n", empty0 = ":0000000000\n";
    struct Case {
        const char *what;
        std::string text;
        unsigned span;  // what both readers return, verified or not
    };
    // The record behind the end in the rows of span 3 would put 77 at 0x1281 and has no checksum:
    // reading on would store a byte without verification and refuse the file with it.
    const Case cases[] = {
        {"an empty record at 127E, then the end record", empty127E + end, 0},
        {"an empty record at 0000, then the end record", empty0 + end, 0},
        {"an empty record at FFFF", ":00FFFF0002\n", 0},
        {"an empty record alone, without a line end", ":00127E0070", 0},
        {"an empty record, then data", empty127E + data + end, 0},
        {"the end record alone", end, 0},
        {"the end record twice", end + end, 0},
        {"the end record first, then data", end + data, 0},
        {"the end record first, then damage", end + ":0312\nnot hex\n", 0},
        {"data, an empty record, then more data", data + empty127E + ":0112810077\n" + end, 3},
        {"data, the end record, then more data", data + end + ":0112810077\n", 3},
    };
    for (const Case &c : cases) {
        for (int verify = 0; verify <= 1; verify++) {
            SCOPED_TRACE(std::string(c.what) + (verify ? ", verified" : ""));
            Read r = readText(c.text, MEMORY, verify);
            EXPECT_EQ(r.result, c.span);
            EXPECT_EQ(r.memory[0x1281], 0) << "nothing behind the end is stored";
            // As many zeros as there are bytes means that nothing was stored anywhere in the 64
            // KiB.
            if (c.span == 0) {
                EXPECT_EQ(std::count(r.memory.begin(), r.memory.end(), 0), static_cast<std::ptrdiff_t>(MEMORY));
            }

            HexFile file(c.text);
            std::array<unsigned char, 8> buf{};
            unsigned lowest = 0xDEAD;
            EXPECT_EQ(readHexAbs(file.path.c_str(), buf.data(), &lowest, 8, verify), c.span);
            // This is where the two readers differ: for a file without data readHexAbs leaves the
            // preset, while readHex stores 0xFFFF.
            EXPECT_EQ(lowest, c.span ? LOAD : 0xDEADu);
            // Offset 3 is where 0x1281 would land in a buffer that starts at 0x127E.
            EXPECT_EQ(buf[3], 0);
        }
    }
}

TEST(ReadHex, LimitCutsRecords)
{
    // Only 0x127E and 0x127F lie below the limit.
    Read r = readText(THREE, 0x1280, 0);
    // The limit is an address and is itself excluded: of 0x127E to 0x1280, two bytes remain and
    // the result counts only those.
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(r.memory[0x127F], 0x34);
    EXPECT_EQ(r.memory[0x1280], 0) << "nothing may be written at the limit";

    // With verification the checksum still covers the bytes beyond the limit.
    EXPECT_EQ(readText(THREE, 0x1280, 1).result, 2u);
    EXPECT_EQ(readText(":03127E00123456D2\n", 0x1280, 1).result, 0u);
    EXPECT_EQ(readText(":03127E00123456D2\n", 0x1280, 0).result, 2u);
    // The bad digits stand for the byte at 0x1280, beyond the limit. Verification has to decode
    // them for the checksum and refuses the file; without it they are never needed.
    EXPECT_EQ(readText(":03127E001234XXD1\n", 0x1280, 1).result, 0u);
    EXPECT_EQ(readText(":03127E001234XXD1\n", 0x1280, 0).result, 2u);
}

TEST(ReadHex, RecordAtOrBeyondLimitEndsTheReading)
{
    // The second record starts at the limit: the reading ends there with
    // success, and the malformed line after it is never looked at.
    const std::string text = ":02100000AABB89\n:0112000077\nnonsense\n";
    Read r = readText(text, 0x1200, 0);
    EXPECT_EQ(r.result, 2u);
    EXPECT_EQ(r.lowest, 0x1000u);
    EXPECT_EQ(r.memory[0x1200], 0);
    // Verification does not look into such a record either.
    EXPECT_EQ(readText(text, 0x1200, 1).result, 2u);
}

// With a null memory pointer nothing is stored and the limit does not cut a record that starts
// below it. The second record covers 0x2000 to 0x2003, so the span is 0x2004 - 0x1000 = 0x1004;
// cutting at 0x2002 would give 0x1002.
TEST(ReadHex, MeasuringCountsWholeRecords)
{
    HexFile file(":02100000AABB89\n:0420000001020304D2\n");
    unsigned lowest = 0;
    EXPECT_EQ(readHex(file.path.c_str(), nullptr, &lowest, 0x2002, 1), 0x1004u);
    EXPECT_EQ(lowest, 0x1000u);
}

// For readHexAbs the limit is the size of the buffer, not an address as in readHex.
TEST(ReadHexAbs, LandsAtBufferStart)
{
    HexFile file(THREE);
    std::array<unsigned char, 4> buf{};
    unsigned lowest = 0;
    EXPECT_EQ(readHexAbs(file.path.c_str(), buf.data(), &lowest, 4, 1), 3u);
    EXPECT_EQ(lowest, 0x127Eu);
    EXPECT_EQ(buf[0], 0x12);
    EXPECT_EQ(buf[1], 0x34);
    EXPECT_EQ(buf[2], 0x56);
    EXPECT_EQ(buf[3], 0);
}

TEST(ReadHexAbs, BufferSmallerThanFileIsNotOverrun)
{
    HexFile file(THREE);
    // The reader is told of two bytes only; the third shows whether it writes past them.
    std::array<unsigned char, 3> guarded{};  // buf is the first two bytes
    unsigned lowest = 0;
    EXPECT_EQ(readHexAbs(file.path.c_str(), guarded.data(), &lowest, 2, 0), 2u);
    EXPECT_EQ(guarded[1], 0x34);
    EXPECT_EQ(guarded[2], 0);
}

// Neither case stores a lowest address, so a caller of readHexAbs cannot tell an empty file from
// an unreadable one by these outputs.
TEST(ReadHexAbs, EmptyOrMissingFileGivesZero)
{
    HexFile file(":00000001FF\n");
    unsigned lowest = 5;
    std::array<unsigned char, 4> buf{};
    EXPECT_EQ(readHexAbs(file.path.c_str(), buf.data(), &lowest, 4, 0), 0u);
    EXPECT_EQ(readHexAbs("/nonexistent/in.hex", buf.data(), &lowest, 4, 0), 0u);
    EXPECT_EQ(lowest, 5u);
}

// A linear congruential generator with a fixed start, so each run sees the same bytes. Unsigned
// arithmetic wraps by definition, and the byte is taken from bit 16 up because the low bits of
// such a generator repeat after short periods.
std::vector<unsigned char> sampleBytes(size_t n)
{
    std::vector<unsigned char> bytes(n);
    unsigned v = 12345;
    for (auto &b : bytes) {
        v = v * 1103515245u + 12345u;
        b = static_cast<unsigned char>(v >> 16);
    }
    return bytes;
}

TEST(ReadHex, ReadsWhatWriteHexWrote)
{
    const std::vector<unsigned char> bytes = sampleBytes(1000);
    const std::string dir = makeTempDir();
    std::string path = dir + "/out.ihx";
    ASSERT_EQ(writeHexAbs(path.c_str(), bytes.data(), LOAD, 1000, 0), 1000u);
    // The buffer has exactly the size of the data, so the read has to succeed with no room to
    // spare.
    std::vector<unsigned char> buf(1000, 0);
    unsigned lowest = 0;
    EXPECT_EQ(readHexAbs(path.c_str(), buf.data(), &lowest, 1000, 1), 1000u);
    EXPECT_EQ(lowest, LOAD);
    EXPECT_EQ(buf, bytes);
}

// Whether a file stopped at an end record: what lets a checker refuse an
// image cut off after a whole line, which reads like a complete one.
TEST(ReadHex, TellsWhetherTheFileHadAnEndRecord)
{
    struct Case {
        const char *what;
        std::string text;
        int verify;
        bool end;
    };
    const std::string data = ":03127E00123456D1\n";
    // A damaged end record still ends the reading with success; under verification only the flag
    // gives it away. Without verification its checksum is not looked at, so even a cut one counts.
    // A record of type 00 without data stops the reading too, but is not an end record.
    const Case cases[] = {
        {"the writer's end record", THREE, 1, true},
        {"lower-case end record", data + ":00000001ff\n", 1, true},
        {"end record without a line end", data + ":00000001FF", 1, true},
        {"end record, junk after it", THREE + "junk\n", 1, true},
        {"no end record", data, 1, false},
        {"no end record, unverified", data, 0, false},
        {"end record cut before its checksum", data + ":00000001\n", 1, false},
        {"end record cut before its checksum, unverified", data + ":00000001\n", 0, true},
        {"end record cut in its checksum", data + ":00000001F\n", 1, false},
        {"end record with a wrong checksum", data + ":00000001FE\n", 1, false},
        {"end record with a wrong checksum, unverified", data + ":00000001FE\n", 0, true},
        {"a zero-length data record ends the reading", data + ":0000000000\n", 1, false},
        {"end record carrying a byte", data + ":01000001AA54\n", 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HexFile file(c.text);
        std::vector<unsigned char> memory(MEMORY, 0);
        // Preset to the opposite of what is expected, so a reader that never sets the flag fails
        // in every row.
        bool end = !c.end;
        EXPECT_EQ(readHex(file.path.c_str(), memory.data(), nullptr, MEMORY, c.verify, &end), 3u);
        EXPECT_EQ(end, c.end);
        std::array<unsigned char, 4> buf{};
        end = !c.end;
        EXPECT_EQ(readHexAbs(file.path.c_str(), buf.data(), nullptr, 4, c.verify, &end), 3u);
        EXPECT_EQ(end, c.end);
    }
}

// Cut after any whole line, a written image reads back as far as it goes;
// only the whole file has its end record.
TEST(ReadHexAbs, AFileCutAfterAnyLineHasNoEndRecord)
{
    const std::vector<unsigned char> bytes = sampleBytes(200);
    const std::string dir = makeTempDir();
    std::string path = dir + "/out.ihx";
    ASSERT_EQ(writeHexAbs(path.c_str(), bytes.data(), LOAD, 200, 0), 200u);
    const std::string whole = readFile(path);
    // Each pass keeps the text up to and including one more line end; the last pass keeps the
    // whole file.
    for (std::size_t cut = whole.find('\n'); cut != std::string::npos; cut = whole.find('\n', cut + 1)) {
        writeFile(path, whole.substr(0, cut + 1));
        bool end = false;
        std::vector<unsigned char> buf(200, 0);
        unsigned n = readHexAbs(path.c_str(), buf.data(), nullptr, 200, 1, &end);
        bool complete = cut + 1 == whole.size();
        EXPECT_EQ(end, complete) << "cut after byte " << cut;
        // A full data line takes 44 characters with its line end, so cut / 44 + 1 is the number of
        // data lines kept. The first cut is at 43 and gives 16 bytes. The thirteenth line holds
        // only 8 bytes: its cut at 555 gives 13 * 16 = 208, which the minimum brings down to 200.
        EXPECT_EQ(n, complete ? 200u : std::min<unsigned>(200u, static_cast<unsigned>(16 * (cut / 44 + 1))))
            << "cut after byte " << cut;
    }
}

// A failed read says nothing about the end of the file.
TEST(ReadHex, AFailedReadLeavesTheEndFlagAlone)
{
    HexFile file(":03127E00123456D2\n:00000001FF\n");
    std::vector<unsigned char> memory(MEMORY, 0);
    // Starting from true shows that the refusal does not clear the flag, so a caller may look at
    // it only after a successful read.
    bool end = true;
    EXPECT_EQ(readHex(file.path.c_str(), memory.data(), nullptr, MEMORY, 1, &end), 0u);
    EXPECT_TRUE(end);
}

// binutils writes the same bytes with its own record cutting and a
// start-address record (type 03), which this reader does not know.
TEST(ReadHex, ReadsWhatObjcopyWrote)
{
    if (!haveCommand("objcopy"))
        GTEST_SKIP() << "objcopy not installed";
    const std::vector<unsigned char> bytes = sampleBytes(333);
    const std::string dir = makeTempDir();
    std::string bin = dir + "/in.bin", theirs = dir + "/theirs.hex", ours = dir + "/ours.ihx";
    writeFile(bin, std::string(bytes.begin(), bytes.end()));
    // A raw binary has no addresses and would start at 0; the option moves it to 0x127E, where the
    // writer's own file starts.
    RunResult run = runCommand("objcopy -I binary -O ihex --change-addresses 0x127E " + shellQuote(bin) +
                               " " + shellQuote(theirs));
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<unsigned char> memory(MEMORY, 0);
    unsigned lowest = 0xDEAD;
    EXPECT_EQ(readHex(theirs.c_str(), memory.data(), &lowest, MEMORY, 1), 0u)
        << "the type-03 record must be refused";
    EXPECT_EQ(lowest, 0xDEADu);

    std::istringstream in(readFile(theirs));
    std::string line, kept;
    int dropped = 0;
    while (std::getline(in, line)) {
        // The type digits follow the colon, two digits of count and four of address, so they are
        // at index 7. The length check keeps the comparison inside the line.
        if (line.size() >= 9 && line.compare(7, 2, "03") == 0) {
            dropped++;
            continue;
        }
        kept += line + "\n";
    }
    // Exactly one line may go: dropping none would leave the file refused, and dropping more could
    // hide a difference.
    ASSERT_EQ(dropped, 1);
    writeFile(theirs, kept);

    ASSERT_EQ(writeHexAbs(ours.c_str(), bytes.data(), LOAD, 333, 0), 333u);
    // Fresh memories, because the refused read above may have left bytes in the first one.
    // Comparing all 64 KiB makes the different record cutting irrelevant and catches stray bytes.
    std::vector<unsigned char> fromTheirs(MEMORY, 0), fromOurs(MEMORY, 0);
    unsigned lowTheirs = 0, lowOurs = 0;
    EXPECT_EQ(readHex(theirs.c_str(), fromTheirs.data(), &lowTheirs, MEMORY, 1), 333u);
    EXPECT_EQ(readHex(ours.c_str(), fromOurs.data(), &lowOurs, MEMORY, 1), 333u);
    EXPECT_EQ(lowTheirs, LOAD);
    EXPECT_EQ(lowOurs, LOAD);
    EXPECT_TRUE(fromTheirs == fromOurs);
    // The two files agreeing is not enough, as both could be read wrongly in the same way; this
    // compares with the source bytes.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), fromTheirs.begin() + LOAD));
}

}  // namespace
