// The Intel HEX writer: record lines, the numbered listing, write failures,
// and agreement with a reader nobody here wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex/hex.h"
#include "testutil.h"

namespace {

// Writes bytes to a fresh temporary file as if they began at address start, and returns the file's
// text. The returned count is checked here, so callers compare only the text.
std::string written(const std::vector<unsigned char> &bytes, unsigned start, int numbered)
{
    std::string path = makeTempDir() + "/out.ihx";
    unsigned n =
        writeHexAbs(path.c_str(), bytes.data(), start, static_cast<unsigned>(bytes.size()), numbered);
    EXPECT_EQ(n, bytes.size());
    return readFile(path);
}

TEST(WriteHex, WritesRecordsAndTheEndRecord)
{
    // The checksum brings the record's sum to zero modulo 256: 03+12+7E+00+12+34+56 is 12F in hex,
    // and 2F+D1 is 100.
    EXPECT_EQ(written({0x12, 0x34, 0x56}, 0x127E, 0), ":03127E00123456D1\n:00000001FF\n");
    EXPECT_EQ(written({0x12, 0x34, 0x56}, 0x127E, 1), "1:03127E00123456D1\n2:00000001FF\n");

    std::vector<unsigned char> sixteen;
    for (int i = 0; i < 16; i++)
        sixteen.push_back(static_cast<unsigned char>(i));
    EXPECT_EQ(written(sixteen, 0x127E, 0), ":10127E00000102030405060708090A0B0C0D0E0FE8\n:00000001FF\n");

    // One byte more than a full record of 16 opens a second record at 127E+10 = 128E.
    std::vector<unsigned char> seventeen(17, 0);
    seventeen[16] = 0xFF;
    EXPECT_EQ(written(seventeen, 0x127E, 0),
              ":10127E00" + std::string(32, '0') + "60\n:01128E00FF60\n:00000001FF\n");
}

TEST(WriteHex, EmptyRangeWritesOnlyTheEndRecordAndReturnsZero)
{
    std::string path = makeTempDir() + "/empty.txt";
    unsigned char none = 0;
    // Zero is also what a failure returns, so only the file's text below shows that this call
    // succeeded.
    EXPECT_EQ(writeHexAbs(path.c_str(), &none, 0x127E, 0, 1), 0u);
    EXPECT_EQ(readFile(path), "1:00000001FF\n");
}

TEST(WriteHex, BaseIsDeviceAddressZero)
{
    std::vector<unsigned char> memory(0x20, 0);
    memory[0x10] = 0xAB;
    std::string path = makeTempDir() + "/base.ihx";
    // writeHex takes the start of the whole memory and indexes it by address, so it must pick
    // memory[0x10]; writeHexAbs would take memory[0].
    EXPECT_EQ(writeHex(path.c_str(), memory.data(), 0x10, 1, 0), 1u);
    EXPECT_EQ(readFile(path), ":01001000AB44\n:00000001FF\n");
}

TEST(WriteHex, FailuresReturnZero)
{
    unsigned char byte = 1;
    EXPECT_EQ(writeHexAbs(nullptr, &byte, 0, 1, 0), 0u);
    EXPECT_EQ(writeHexAbs("/nonexistent-dir/x.ihx", &byte, 0, 1, 0), 0u);
    // A full disk: the writes themselves fail, not the open.
    std::vector<unsigned char> lots(64 * 1024, 0x5A);
    EXPECT_EQ(writeHexAbs("/dev/full", lots.data(), 0, static_cast<unsigned>(lots.size()), 0), 0u);
    // Output this short can sit in a stream buffer, where a full disk shows only at the flush or
    // close.
    EXPECT_EQ(writeHexAbs("/dev/full", &byte, 0, 1, 1), 0u);
}

TEST(WriteHex, ObjcopyReadsBackTheSameBytes)
{
    if (!haveCommand("objcopy"))
        GTEST_SKIP() << "objcopy is not installed";
    std::vector<unsigned char> bytes(1000);
    // 37 is odd, so every 256 bytes in a row take all 256 values.
    for (std::size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    std::string dir = makeTempDir();
    ASSERT_EQ(writeHexAbs((dir + "/a.ihx").c_str(), bytes.data(), 0x127E, 1000, 0), 1000u);
    RunResult r = runCommand("objcopy -I ihex -O binary " + shellQuote(dir + "/a.ihx") + " " +
                             shellQuote(dir + "/a.bin"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir + "/a.bin"), std::string(bytes.begin(), bytes.end()));
}

}  // namespace
