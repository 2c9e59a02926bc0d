// Intel HEX record lines both ways: the one grammar and the one checksum
// that the writer, the lenient reader and gameview's strict intake share.
#include "hex/hex.h"

#include <array>
#include <cstddef>
#include <string>

#include "common/text.h"

namespace {

// Each byte's two digits, so that a record is written a byte at a time.
using DigitPairs = std::array<std::array<char, 2>, 256>;
constexpr DigitPairs digitPairs()
{
    constexpr char digits[] = "0123456789ABCDEF";
    DigitPairs pairs{};
    for (std::size_t v = 0; v < 256; v++)
        pairs[v] = {digits[v >> 4], digits[v & 0xF]};
    return pairs;
}
constexpr DigitPairs DIGIT_PAIRS = digitPairs();

char *putByte(char *out, unsigned value)
{
    // Masking here lets callers pass a wider value whole: putByte(out, 0x1234) writes "34", which
    // is how the low address byte gets written.
    const auto &pair = DIGIT_PAIRS[value & 0xFF];
    out[0] = pair[0];
    out[1] = pair[1];
    return out + 2;
}

// Each character's value as a hexadecimal digit, -1 for none.
constexpr std::array<signed char, 256> digitValues()
{
    std::array<signed char, 256> values{};
    for (std::size_t c = 0; c < values.size(); c++)
        values[c] = static_cast<signed char>(hexDigit(static_cast<char>(c)));
    return values;
}
constexpr std::array<signed char, 256> DIGIT_VALUES = digitValues();

// Files the i-th byte of the record, in line order, into its field.
void fileByte(HexRecord &r, unsigned i, unsigned value)
{
    switch (i) {
    case 0: r.count = value; break;
    // The high address byte comes first and assigns, the low one is then ORed in: 0x12 and 0x34
    // give 0x1234.
    case 1: r.address = value << 8; break;
    case 2: r.address |= value; break;
    case 3: r.type = value; break;
    // Relies on count having been filed first: with a count of 2, the two bytes after the head are
    // data and the next one is the checksum.
    default:
        if (i - HEX_HEAD_BYTES < r.count)
            r.data[i - HEX_HEAD_BYTES] = static_cast<unsigned char>(value);
        else
            r.checksum = value;
        break;
    }
}

}  // namespace

unsigned hexChecksum(const unsigned char *bytes, std::size_t count)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; i++)
        sum += bytes[i];
    // Two's complement of the sum's low byte, so that all bytes and the checksum add up to 0
    // modulo 256: a sum of 0x1FE gives 0x02. The outer mask turns 0x100 into 0 when the low byte
    // is 0.
    return (0x100 - (sum & 0xFF)) & 0xFF;
}

// Writes 11 + 2 * count characters and returns the position after them; no line end or terminating
// null is added.
char *putHexRecord(char *out, unsigned type, unsigned address, const unsigned char *data, unsigned count)
{
    // Must precede the sum and the count field, so that both describe the bytes really written;
    // data past the maximum is dropped.
    if (count > HEX_MAX_DATA_BYTES)
        count = HEX_MAX_DATA_BYTES;
    unsigned sum = count + (address >> 8 & 0xFF) + (address & 0xFF) + (type & 0xFF);
    *out++ = ':';
    out = putByte(out, count);
    out = putByte(out, address >> 8);
    out = putByte(out, address);
    out = putByte(out, type);
    for (unsigned i = 0; i < count; i++) {
        sum += data[i];
        out = putByte(out, data[i]);
    }
    return putByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
}

std::string formatHexRecord(unsigned type, unsigned address, const unsigned char *data, unsigned count)
{
    std::array<char, HEX_LONGEST_RECORD> line{};
    char *end = putHexRecord(line.data(), type, address, data, count);
    return std::string(line.data(), end);
}

HexRecord parseHexRecord(const char *line, std::size_t length)
{
    HexRecord r;
    if (length == 0 || line[0] != ':') {
        r.fault = HexFault::NoStart;
        r.column = 1;
        return r;
    }
    unsigned char bytes[HEX_HEAD_BYTES + HEX_MAX_DATA_BYTES + 1];
    // The first byte then adds its value: a count of 0x10 makes 21 bytes in all.
    unsigned total = HEX_HEAD_BYTES + 1;  // until the byte count is known
    std::size_t at = 1;
    for (unsigned i = 0; i < total; i++, at += 2) {
        int digits[2] = {0, 0};
        for (std::size_t k = 0; k < 2; k++) {
            if (at + k >= length) {
                r.fault = HexFault::CutShort;
                r.column = static_cast<unsigned>(at + k + 1);
                return r;
            }
            // The cast keeps a character above 0x7F from becoming a negative index where char is
            // signed.
            digits[k] = DIGIT_VALUES[static_cast<unsigned char>(line[at + k])];
            if (digits[k] < 0) {
                r.fault = HexFault::BadDigit;
                r.column = static_cast<unsigned>(at + k + 1);
                return r;
            }
        }
        auto value = static_cast<unsigned>(digits[0] * 16 + digits[1]);
        bytes[i] = static_cast<unsigned char>(value);
        fileByte(r, i, value);
        // Counts whole bytes only, so after a fault the caller knows which fields were filled.
        r.decoded = i + 1;
        if (i == 0)
            total += value;
    }
    r.expected = hexChecksum(bytes, total - 1);
    // A line end left on the line also counts as junk, and junk hides a wrong checksum in fault;
    // hexChecksumRight still tells.
    if (at < length) {
        r.fault = HexFault::Junk;
        r.column = static_cast<unsigned>(at + 1);
    } else if (r.checksum != r.expected) {
        r.fault = HexFault::Checksum;
    }
    return r;
}

bool hexChecksumRight(const HexRecord &r)
{
    // The length test matters because expected is computed only once the whole record has been
    // decoded.
    return r.decoded == HEX_HEAD_BYTES + r.count + 1 && r.checksum == r.expected;
}
