// The Intel HEX writer: record lines, the numbered listing, write failures,
// and agreement with a reader nobody here wrote; and the record lines that
// every reader goes through, both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "hex/hex.h"
#include "testutil.h"

namespace {

// These tests write byte ranges with writeHexAbs and writeHex and compare the resulting file text
// exactly, then check the record formatter, parser and checksum directly, without files. The
// helper below writes to a fresh temporary folder, expects the returned count to equal the number
// of bytes, and hands back the whole text, so each expected string covers line ends and the end
// record too. The record tests format lines and parse them back, and feed damaged lines to the
// parser to pin which fault it names and how far it decoded. Where objcopy is installed, it serves
// as an independent reader.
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
    // The last byte brings the sum to 0 modulo 256: 03+12+7E+00+12+34+56 is 12F in hex, so the
    // checksum is D1.
    EXPECT_EQ(written({0x12, 0x34, 0x56}, 0x127E, 0), ":03127E00123456D1\n:00000001FF\n");
    EXPECT_EQ(written({0x12, 0x34, 0x56}, 0x127E, 1), "1:03127E00123456D1\n2:00000001FF\n");

    std::vector<unsigned char> sixteen;
    for (int i = 0; i < 16; i++)
        sixteen.push_back(static_cast<unsigned char>(i));
    // Sixteen bytes still fit in one record, hence a count of 10 in hex.
    EXPECT_EQ(written(sixteen, 0x127E, 0), ":10127E00000102030405060708090A0B0C0D0E0FE8\n:00000001FF\n");

    // The seventeenth byte opens a second record, whose address moves on by 16 from 127E to 128E.
    // The odd value FF shows that the byte which spills over is the last one.
    std::vector<unsigned char> seventeen(17, 0);
    seventeen[16] = 0xFF;
    EXPECT_EQ(written(seventeen, 0x127E, 0),
              ":10127E00" + std::string(32, '0') + "60\n:01128E00FF60\n:00000001FF\n");
}

TEST(WriteHex, EmptyRangeWritesOnlyTheEndRecordAndReturnsZero)
{
    std::string path = makeTempDir() + "/empty.txt";
    // The pointer is valid although the length is 0. The return value is 0 here and on failure, so
    // it cannot tell an empty file from one that was not written.
    unsigned char none = 0;
    EXPECT_EQ(writeHexAbs(path.c_str(), &none, 0x127E, 0, 1), 0u);
    EXPECT_EQ(readFile(path), "1:00000001FF\n");
}

TEST(WriteHex, BaseIsDeviceAddressZero)
{
    // Unlike writeHexAbs, writeHex takes a pointer to address 0 and indexes it with the start
    // address: the byte written for 0x10 is memory[0x10], not memory[0].
    std::vector<unsigned char> memory(0x20, 0);
    memory[0x10] = 0xAB;
    std::string path = makeTempDir() + "/base.ihx";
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
    // 64 KiB makes 4096 full records, about 180 kB of text, so output fails well before the end;
    // the single byte below makes so little text that a buffered stream may report the error only
    // when it is flushed or closed.
    EXPECT_EQ(writeHexAbs("/dev/full", lots.data(), 0, static_cast<unsigned>(lots.size()), 0), 0u);
    EXPECT_EQ(writeHexAbs("/dev/full", &byte, 0, 1, 1), 0u);
}

TEST(WriteHex, ObjcopyReadsBackTheSameBytes)
{
    if (!haveCommand("objcopy"))
        GTEST_SKIP() << "objcopy is not installed";
    std::vector<unsigned char> bytes(1000);
    // The factor 37 is odd, so 256 successive bytes are all different and a shifted or swapped
    // record would show. 1000 bytes are 62 full records and one of 8.
    for (std::size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    std::string dir = makeTempDir();
    ASSERT_EQ(writeHexAbs((dir + "/a.ihx").c_str(), bytes.data(), 0x127E, 1000, 0), 1000u);
    RunResult r = runCommand("objcopy -I ihex -O binary " + shellQuote(dir + "/a.ihx") + " " +
                             shellQuote(dir + "/a.bin"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir + "/a.bin"), std::string(bytes.begin(), bytes.end()));
}

// Every record line the formatter writes, of any type, length and address,
// in either case of its digits, reads back as the same record.
TEST(HexRecord, WhatIsFormattedReadsBack)
{
    // Count 0 matters as well: the data pointer of an empty vector may be null, and the formatter
    // has to accept it.
    for (unsigned count : {0u, 1u, 2u, 16u, 121u, HEX_MAX_DATA_BYTES}) {
        std::vector<unsigned char> data(count);
        for (unsigned i = 0; i < count; i++)
            data[i] = static_cast<unsigned char>(i * 73 + count);
        for (unsigned type : {HEX_DATA_RECORD, HEX_END_RECORD, 0x02u, 0x04u, 0xFFu}) {
            for (unsigned address : {0x0000u, 0x127Eu, 0xFFFFu}) {
                std::string line = formatHexRecord(type, address, data.data(), count);
                std::string lower = line;
                for (char &c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (const std::string &text : {line, lower}) {
                    SCOPED_TRACE(text);
                    // Eleven characters are fixed: the colon, two digits of count, four of
                    // address, two of type and two of checksum. There is no line end.
                    EXPECT_EQ(text.size(), 11u + 2u * count);
                    HexRecord r = parseHexRecord(text.data(), text.size());
                    EXPECT_EQ(r.fault, HexFault::None);
                    EXPECT_TRUE(hexChecksumRight(r));
                    // Five bytes surround the data: the count, two of address, the type and the
                    // checksum.
                    EXPECT_EQ(r.decoded, count + 5);
                    EXPECT_EQ(r.count, count);
                    EXPECT_EQ(r.address, address);
                    EXPECT_EQ(r.type, type);
                    EXPECT_TRUE(std::equal(data.begin(), data.end(), r.data.begin()));
                }
            }
        }
    }
    EXPECT_EQ(formatHexRecord(HEX_END_RECORD, 0, nullptr, 0), ":00000001FF");
    EXPECT_EQ(formatHexRecord(0x04, 0, std::vector<unsigned char>{0, 0}.data(), 2), ":020000040000FA");
}

// A broken line is named by its first fault in line order, with the column
// a reader shows, and keeps the fields it gives whole before it.
TEST(HexRecord, AFaultIsNamedWhereItStands)
{
    struct Case {
        std::string line;
        HexFault fault;
        unsigned column;   // 0: none to name
        unsigned decoded;  // bytes given whole
        unsigned expected; // the checksum called for, once all bytes are decoded
    };
    // Columns count from 1, and a line cut short is named one past its last character: ":03127E"
    // has 7 characters and gives column 8. Junk outranks a wrong checksum, as the row ending in
    // D2x shows.
    const Case cases[] = {
        {":03127E00123456D1", HexFault::None, 0, 8, 0xD1},
        {":03127e00123456d1", HexFault::None, 0, 8, 0xD1},
        {"", HexFault::NoStart, 1, 0, 0},
        {"03127E00123456D1", HexFault::NoStart, 1, 0, 0},
        {" :03127E00123456D1", HexFault::NoStart, 1, 0, 0},
        {":", HexFault::CutShort, 2, 0, 0},
        {":0", HexFault::CutShort, 3, 0, 0},
        {":0G127E00123456D1", HexFault::BadDigit, 3, 0, 0},
        {":03127E", HexFault::CutShort, 8, 3, 0},
        {":03127E0012G456D1", HexFault::BadDigit, 12, 5, 0},
        {":03127E00123456", HexFault::CutShort, 16, 7, 0},
        {":03127E00123456D", HexFault::CutShort, 17, 7, 0},
        {":03127E00123456D1 ", HexFault::Junk, 18, 8, 0xD1},
        {":03127E00123456D1\n", HexFault::Junk, 18, 8, 0xD1},
        {":03127E00123456D1\r", HexFault::Junk, 18, 8, 0xD1},
        {":03127E00123456D2", HexFault::Checksum, 0, 8, 0xD1},
        {":03127E00123456D2x", HexFault::Junk, 18, 8, 0xD1},
        {":00000001FF", HexFault::None, 0, 5, 0xFF},
        {":00000001FE", HexFault::Checksum, 0, 5, 0xFF},
        {":0000000000", HexFault::None, 0, 5, 0x00},
        {":0000000001", HexFault::Checksum, 0, 5, 0x00},
        {":00000000", HexFault::CutShort, 10, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        HexRecord r = parseHexRecord(c.line.data(), c.line.size());
        EXPECT_EQ(r.fault, c.fault);
        if (c.column != 0) {
            EXPECT_EQ(r.column, c.column);
        }
        EXPECT_EQ(r.decoded, c.decoded);
        // Only these three outcomes mean that the checksum byte itself was decoded; in the other
        // rows the expected value of 0 is a filler and is not compared.
        bool whole = c.fault == HexFault::None || c.fault == HexFault::Junk || c.fault == HexFault::Checksum;
        if (whole) {
            EXPECT_EQ(r.expected, c.expected);
            // Byte n, counted from 1, starts at index 2n-1 behind the colon: with 8 decoded bytes
            // the checksum is at index 15.
            unsigned given = static_cast<unsigned>(std::stoul(c.line.substr(2 * c.decoded - 1, 2), nullptr, 16));
            EXPECT_EQ(r.checksum, given);
            EXPECT_EQ(hexChecksumRight(r), given == c.expected);
        }
        // Four decoded bytes complete count, address and type. The character at index 2 is the low
        // digit of the count, which tells the three-byte rows from the empty ones.
        if (c.decoded >= 4) {
            EXPECT_EQ(r.count, c.line[2] == '3' ? 3u : 0u);
            EXPECT_EQ(r.address, c.line[2] == '3' ? 0x127Eu : 0u);
        }
        // In a record without data the fifth byte is the checksum, so data is looked at only in
        // the three-byte rows.
        if (c.decoded >= 5 && c.line[2] == '3') {
            EXPECT_EQ(r.data[0], 0x12);
        }
    }
}

// The checksum makes the bytes of a record sum to 0 modulo 256.
TEST(HexRecord, TheChecksumCompletesTheSum)
{
    const std::vector<unsigned char> three{0x03, 0x12, 0x7E, 0x00, 0x12, 0x34, 0x56};
    EXPECT_EQ(hexChecksum(three.data(), three.size()), 0xD1u);
    EXPECT_EQ(hexChecksum(nullptr, 0), 0u);
    std::vector<unsigned char> bytes;
    // The input grows from 0 to 299 bytes, so the sum wraps past 256 many times.
    for (unsigned n = 0; n < 300; n++) {
        unsigned sum = 0;
        for (unsigned char b : bytes)
            sum += b;
        EXPECT_EQ((sum + hexChecksum(bytes.data(), bytes.size())) % 256, 0u) << n;
        bytes.push_back(static_cast<unsigned char>(n * 151 + 7));
    }
}

}  // namespace
