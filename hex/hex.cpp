// Intel HEX writer: 16-byte data records with 16-bit addresses and an end
// record, plain or with each line's decimal number in front.
#include "hex/hex.h"

#include <cstdio>
#include <string>

#include "fileio.h"

namespace {

constexpr unsigned RECORD_BYTES = 16;

void appendLine(std::string &text, const std::string &line, int numbered, int &lineNumber)
{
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
    for (unsigned done = 0; done < length; done += RECORD_BYTES) {
        unsigned count = length - done < RECORD_BYTES ? length - done : RECORD_BYTES;
        unsigned address = (start + done) & 0xFFFF;
        appendLine(text, formatHexRecord(HEX_DATA_RECORD, address, data + done, count), numbered, lineNumber);
    }
    appendLine(text, formatHexRecord(HEX_END_RECORD, 0, nullptr, 0), numbered, lineNumber);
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
