// Intel HEX reader: reads data and end records with 16-bit addresses back into
// memory, or only measures the address range a file covers.
#include "hex/hex.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "fileio.h"

namespace {

// A line holds at most LINE_CAPACITY - 1 characters with its line end; the
// rest of a longer line comes back as a line of its own and is refused.
constexpr int LINE_CAPACITY = 256;
constexpr unsigned MEASURE_LIMIT = 0xFFFF;

// The reader proper. Address a is stored at destination[a - origin], for
// origin <= a < limit; destination null only measures. Keeping the origin apart from
// the buffer spares forming a pointer in front of the caller's buffer.
// The reading is lenient: a line counts only as far as its fields are
// needed, so what follows them (the line end included) is never judged.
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
        const HexRecord r = parseHexRecord(line, std::strlen(line));
        if (r.fault == HexFault::NoStart || r.decoded < 1)
            return 0;
        if (r.count == 0) {
            // The end of the reading, whatever its type; an end record when
            // its fields (and, with verify, its checksum) are whole.
            sawEnd = r.decoded >= HEX_HEAD_BYTES && r.type == HEX_END_RECORD &&
                     (!verify || hexChecksumRight(r));
            break;
        }
        if (r.decoded < HEX_HEAD_BYTES)
            return 0;
        if (r.type == HEX_END_RECORD) {
            sawEnd = !verify || hexChecksumRight(r);
            break;
        }
        if (r.type != HEX_DATA_RECORD)
            return 0;

        if (destination && r.address >= limit)
            break;  // a record at or beyond the limit ends the reading, checked or not
        // Only the bytes below the limit are needed, unless verify asks for
        // the checksum, which covers every data byte of the line.
        unsigned below = r.address >= limit ? 0 : std::min(r.count, limit - r.address);
        unsigned given = std::min(r.decoded - HEX_HEAD_BYTES, r.count);
        if (destination) {
            for (unsigned i = 0; i < std::min(below, given); i++) {
                unsigned at = r.address + i;
                if (at >= origin)
                    destination[at - origin] = r.data[i];
            }
        }
        if (verify ? !hexChecksumRight(r) : given < below)
            return 0;

        // When only measuring, the whole record counts.
        unsigned end = r.address + (destination ? below : r.count);
        if (r.address < lowest)
            lowest = r.address;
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
