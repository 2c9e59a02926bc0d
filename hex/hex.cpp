// Intel HEX writer: 16-byte data records with 16-bit addresses and an end
// record, plain or with each line's decimal number in front.
#include "hex/hex.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

#include "fileio.h"

namespace {

constexpr unsigned RECORD_BYTES = 16;

// The most digits a line number, an unsigned, takes.
constexpr std::size_t NUMBER_DIGITS = 10;

// Writes n in decimal at out; returns the end of what it wrote.
char *putNumber(char *out, unsigned n)
{
    std::array<char, NUMBER_DIGITS> digits{};
    std::size_t k = 0;
    do {
        digits[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0 && k < digits.size());
    while (k > 0)
        *out++ = digits[--k];
    return out;
}

// data holds the bytes of device addresses start .. start + length - 1.
// The text is written into one buffer of the most it can take, then cut to
// what was written.
std::string formatRange(const unsigned char *data, unsigned start, unsigned length, int numbered)
{
    std::size_t lines = length / RECORD_BYTES + (length % RECORD_BYTES != 0 ? 1 : 0) + 1;
    std::size_t longestLine = (numbered ? NUMBER_DIGITS : 0) + 1 + 2 * (HEX_HEAD_BYTES + RECORD_BYTES + 1) + 1;
    std::string text(lines * longestLine, '\0');
    char *out = &text[0];
    unsigned lineNumber = 1;
    auto endLine = [&](char *end) {
        *end++ = '\n';
        return end;
    };
    for (unsigned done = 0; done < length; done += RECORD_BYTES) {
        unsigned count = length - done < RECORD_BYTES ? length - done : RECORD_BYTES;
        unsigned address = (start + done) & 0xFFFF;
        if (numbered)
            out = putNumber(out, lineNumber++);
        out = endLine(putHexRecord(out, HEX_DATA_RECORD, address, data + done, count));
    }
    if (numbered)
        out = putNumber(out, lineNumber);
    out = endLine(putHexRecord(out, HEX_END_RECORD, 0, nullptr, 0));
    text.resize(static_cast<std::size_t>(out - text.data()));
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
