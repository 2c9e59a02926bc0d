// Intel HEX writer: 16-byte data records with 16-bit addresses and an end
// record, plain or with each line's decimal number in front.
#include "hex/hex.h"

#include <cstdio>
#include <string>

#include "fileio.h"

namespace {

// Formats a byte range as Intel HEX text in memory and, for the file writers, puts it on disk in
// one go. All three public functions end in formatRange, so a file and the text from formatHex
// have the same lines. They differ in where the first byte is found and in whether a file is
// written.
constexpr char int_to_ascii[] = "0123456789ABCDEF";
constexpr unsigned RECORD_BYTES = 16;
constexpr char END_RECORD[] = ":00000001FF";

void putByte(char *&p, unsigned value, unsigned &sum)
{
    *p++ = int_to_ascii[(value >> 4) & 0xF];
    *p++ = int_to_ascii[value & 0xF];
    // Callers pass values of at most 0xFF; the sum may grow beyond a byte, as only its low eight
    // bits are used.
    sum += value;
}

void appendLine(std::string &text, const char *line, int numbered, int &lineNumber)
{
    // The number stands directly before the colon, so readHex refuses a numbered listing.
    if (numbered)
        text += std::to_string(lineNumber);
    text += line;
    text += '\n';
    lineNumber++;
}

// data holds the bytes of device addresses start .. start + length - 1.
std::string formatRange(const unsigned char *data, unsigned start, unsigned length, int numbered)
{
    std::string text;
    int lineNumber = 1;
    // A length of 0x12 at 0x8000 gives 16 bytes at 0x8000 and 2 at 0x8010. A length of 0 gives the
    // end record alone.
    for (unsigned done = 0; done < length; done += RECORD_BYTES) {
        unsigned count = length - done < RECORD_BYTES ? length - done : RECORD_BYTES;
        unsigned address = (start + done) & 0xFFFF;
        // Colon, two digits each for four header bytes, the data and the checksum, then the NUL.
        char line[1 + 2 * (4 + RECORD_BYTES + 1) + 1];
        char *p = line;
        unsigned sum = 0;
        *p++ = ':';
        putByte(p, count, sum);
        putByte(p, address >> 8, sum);
        putByte(p, address & 0xFF, sum);
        putByte(p, 0x00, sum);
        for (unsigned i = 0; i < count; i++)
            putByte(p, data[done + i], sum);
        unsigned ignored = 0;
        // The checksum brings the record's byte sum to 0 modulo 256: 01 00 00 00 41 adds up to
        // 0x42, so 0xBE follows. The outer mask turns 0x100 into 0.
        putByte(p, (0x100 - (sum & 0xFF)) & 0xFF, ignored);
        *p = '\0';
        appendLine(text, line, numbered, lineNumber);
    }
    appendLine(text, END_RECORD, numbered, lineNumber);
    return text;
}

unsigned writeRange(const char *path, const unsigned char *data, unsigned start, unsigned length,
                    int numbered)
{
    imgint::File file = imgint::openFile(path, "w");
    if (!file)
        return 0;
    std::string text = formatRange(data, start, length, numbered);
    bool ok = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // Buffered data may only fail to reach the disk at the close.
    ok = std::fclose(file.release()) == 0 && ok;
    return ok ? length : 0;
}

}  // namespace

unsigned writeHex(const char *path, const unsigned char *base, unsigned start, unsigned length, int numbered)
{
    // Here base is indexed by device address, while writeRange expects the first byte to write.
    return writeRange(path, base + start, start, length, numbered);
}

unsigned writeHexAbs(const char *path, const unsigned char *data, unsigned start, unsigned length,
                     int numbered)
{
    return writeRange(path, data, start, length, numbered);
}

std::string formatHex(const unsigned char *data, unsigned start, unsigned length, int numbered)
{
    return formatRange(data, start, length, numbered);
}
