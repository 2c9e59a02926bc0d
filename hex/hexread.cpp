// Intel HEX reader: reads data and end records with 16-bit addresses back into
// memory, or only measures the address range a file covers.
#include "hex/hex.h"

#include <climits>
#include <cstdio>

#include "fileio.h"

namespace {

// A line holds at most LINE_CAPACITY - 1 characters with its line end; the
// rest of a longer line comes back as a line of its own and is refused.
constexpr int LINE_CAPACITY = 256;
constexpr unsigned MEASURE_LIMIT = 0xFFFF;
constexpr int RECORD_DATA = 0x00;
constexpr int RECORD_END = 0x01;

// Decodes the two digits at *p into *value and moves past them; false when
// either is not a hexadecimal digit (the line's terminator included).
bool getByte(const char *&p, int *value)
{
    int hi = hexDigit(p[0]);
    if (hi < 0)
        return false;
    int lo = hexDigit(p[1]);
    if (lo < 0)
        return false;
    *value = hi * 16 + lo;
    p += 2;
    return true;
}

// The reader proper. Address a is stored at destination[a - origin], for
// origin <= a < limit; destination null only measures. Keeping the origin apart from
// the buffer spares forming a pointer in front of the caller's buffer.
// A record of type 01 whose address and type digits (and, with verify, its
// checksum) are whole; p is just past the byte count, which was count.
bool isEndRecord(const char *p, int count, int verify)
{
    int addrHi, addrLo, type;
    if (!getByte(p, &addrHi) || !getByte(p, &addrLo) || !getByte(p, &type) || type != RECORD_END)
        return false;
    if (!verify)
        return true;
    // The checksum follows the record's data bytes, which count also covers.
    unsigned sum = static_cast<unsigned>(count + addrHi + addrLo + type);
    for (int i = 0; i < count; i++) {
        int value;
        if (!getByte(p, &value))
            return false;
        sum += static_cast<unsigned>(value);
    }
    int check;
    return getByte(p, &check) && static_cast<unsigned>(check) == ((0x100 - (sum & 0xFF)) & 0xFF);
}

unsigned readRecords(const char *path, unsigned char *destination, unsigned origin, unsigned *minOut,
                     unsigned limit, int verify, bool *endOut)
{
    imgint::File fp = imgint::openFile(path, "r");
    if (!fp)
        return 0;

    unsigned lowest = 0xFFFF, highest = 0;
    char line[LINE_CAPACITY];
    bool readAny = false, sawEnd = false;
    while (std::fgets(line, sizeof line, fp.get())) {
        readAny = true;
        if (line[0] != ':')
            return 0;
        const char *p = line + 1;
        int count, addrHi, addrLo, type;
        if (!getByte(p, &count))
            return 0;
        if (count == 0) {
            sawEnd = isEndRecord(p, count, verify);
            break;
        }
        if (!getByte(p, &addrHi) || !getByte(p, &addrLo) || !getByte(p, &type))
            return 0;
        if (type == RECORD_END) {
            sawEnd = isEndRecord(line + 3, count, verify);
            break;
        }
        if (type != RECORD_DATA)
            return 0;

        unsigned address = static_cast<unsigned>(addrHi) * 256 + static_cast<unsigned>(addrLo);
        if (destination && address >= limit)
            break;  // a record at or beyond the limit ends the reading, checked or not
        unsigned sum = static_cast<unsigned>(count + addrHi + addrLo);
        unsigned taken = 0;
        for (int i = 0; i < count; i++) {
            unsigned at = address + static_cast<unsigned>(i);
            bool below = at < limit;
            // Without verification nothing past the limit is looked at; with
            // it the checksum needs every data byte of the line.
            if (!below && !verify)
                break;
            int value;
            if (!getByte(p, &value))
                return 0;
            sum += static_cast<unsigned>(value);
            if (below) {
                if (destination && at >= origin)
                    destination[at - origin] = static_cast<unsigned char>(value);
                taken++;
            }
        }
        if (verify) {
            int check;
            if (!getByte(p, &check))
                return 0;
            if (static_cast<unsigned>(check) != ((0x100 - (sum & 0xFF)) & 0xFF))
                return 0;
        }

        // When only measuring, the whole record counts.
        unsigned end = address + (destination ? taken : static_cast<unsigned>(count));
        if (address < lowest)
            lowest = address;
        if (end > highest)
            highest = end;
    }
    if (!readAny || std::ferror(fp.get()))
        return 0;

    if (minOut)
        *minOut = lowest;
    if (endOut)
        *endOut = sawEnd;
    return lowest > highest ? 0 : highest - lowest;
}

}  // namespace

unsigned readHex(const char *path, unsigned char *data, unsigned *minOut, unsigned limit, int verify,
                 bool *endOut)
{
    return readRecords(path, data, 0, minOut, limit, verify, endOut);
}

unsigned readHexAbs(const char *path, unsigned char *buf, unsigned *minOut, unsigned size, int verify,
                    bool *endOut)
{
    unsigned lowest = 0;
    bool sawEnd = false;
    if (readRecords(path, nullptr, 0, &lowest, MEASURE_LIMIT, verify, &sawEnd) == 0)
        return 0;
    if (minOut)
        *minOut = lowest;
    unsigned limit = size > UINT_MAX - lowest ? UINT_MAX : size + lowest;
    unsigned span = readRecords(path, buf, lowest, nullptr, limit, verify, nullptr);
    // The measuring read went through the whole file, the storing one may
    // have stopped at the buffer's end.
    if (endOut && span != 0)
        *endOut = sawEnd;
    return span;
}
