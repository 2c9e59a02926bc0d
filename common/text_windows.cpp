// The text room on Windows: conversions between character sets through the
// tables in common/charset_tables.h, which the Linux build's iconv made, so
// that both systems convert every character alike. (The system's own code
// page 932 maps some characters differently, and fits others in by
// best-fit guesses.) EUC-JP's three-byte sequences (JIS X 0212) are not in
// the tables and are refused.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/charset_tables.h"
#include "common/text.h"

namespace {

namespace tables = charset_tables;

// One set's tables, and its written forms by code point, made on first use.
struct Table {
    const std::uint16_t *singles;
    const std::uint16_t *doubles;
    const unsigned char *leads;
    std::size_t leadCount;
    unsigned trailFirst, trailLast;
    const tables::Exception *exceptions;
    std::size_t exceptionCount;
};

template <std::size_t S, std::size_t D, std::size_t L, std::size_t E>
Table tableOf(const std::uint16_t (&singles)[S], const std::uint16_t (&doubles)[D], const unsigned char (&leads)[L],
              unsigned trailFirst, unsigned trailLast, const tables::Exception (&exceptions)[E])
{
    static_assert(S == 0x100, "a single byte's code point for each byte");
    return Table{singles, doubles, leads, L, trailFirst, trailLast, exceptions, E};
}

const Table &tableFor(Charset set)
{
    static const Table cp932 = tableOf(tables::CP932::SINGLES, tables::CP932::DOUBLES, tables::CP932::LEADS,
                                       tables::CP932::TRAIL_FIRST, tables::CP932::TRAIL_LAST,
                                       tables::CP932::EXCEPTIONS);
    static const Table eucJp = tableOf(tables::EUCJP::SINGLES, tables::EUCJP::DOUBLES, tables::EUCJP::LEADS,
                                       tables::EUCJP::TRAIL_FIRST, tables::EUCJP::TRAIL_LAST,
                                       tables::EUCJP::EXCEPTIONS);
    return set == Charset::Cp932 ? cp932 : eucJp;
}

constexpr std::size_t PLANE = 0x10000;

// The written form of each code point of the plane: the first sequence in
// the tables' order that reads as it, unless an exception says otherwise.
const std::vector<std::uint16_t> &writtenForms(Charset set)
{
    static std::array<std::vector<std::uint16_t>, 3> forms;
    std::vector<std::uint16_t> &form = forms[static_cast<std::size_t>(set)];
    if (!form.empty())
        return form;
    const Table &t = tableFor(set);
    form.assign(PLANE, tables::NONE);
    for (unsigned b = 0; b < 0x100; b++) {
        if (t.singles[b] != tables::NONE && form[t.singles[b]] == tables::NONE)
            form[t.singles[b]] = static_cast<std::uint16_t>(b);
    }
    const unsigned trails = t.trailLast - t.trailFirst + 1;
    for (std::size_t l = 0; l < t.leadCount; l++) {
        for (unsigned k = 0; k < trails; k++) {
            std::uint16_t cp = t.doubles[l * trails + k];
            if (cp != tables::NONE && form[cp] == tables::NONE)
                form[cp] = static_cast<std::uint16_t>(t.leads[l] << 8 | (t.trailFirst + k));
        }
    }
    for (std::size_t e = 0; e < t.exceptionCount; e++)
        form[t.exceptions[e].codePoint] = t.exceptions[e].code;
    return form;
}

// The code points of a set's text; false when a byte starts no character.
bool readSet(Charset set, const std::string &in, std::vector<std::uint32_t> &points)
{
    const Table &t = tableFor(set);
    for (std::size_t i = 0; i < in.size();) {
        const unsigned b = static_cast<unsigned char>(in[i]);
        const unsigned char *lead = std::find(t.leads, t.leads + t.leadCount, b);
        if (lead == t.leads + t.leadCount) {
            if (t.singles[b] == tables::NONE)
                return false;
            points.push_back(t.singles[b]);
            i++;
            continue;
        }
        if (i + 1 >= in.size())
            return false;
        const unsigned trail = static_cast<unsigned char>(in[i + 1]);
        if (trail < t.trailFirst || trail > t.trailLast)
            return false;
        const std::size_t at = static_cast<std::size_t>(lead - t.leads) * (t.trailLast - t.trailFirst + 1) +
                               (trail - t.trailFirst);
        if (t.doubles[at] == tables::NONE)
            return false;
        points.push_back(t.doubles[at]);
        i += 2;
    }
    return true;
}

bool writeSet(Charset set, const std::vector<std::uint32_t> &points, std::string &out)
{
    const std::vector<std::uint16_t> &form = writtenForms(set);
    for (std::uint32_t cp : points) {
        if (cp >= PLANE || form[cp] == tables::NONE)
            return false;
        const unsigned code = form[cp];
        if (code > 0xFF)
            out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return true;
}

bool readUtf8(const std::string &in, std::vector<std::uint32_t> &points)
{
    for (std::size_t i = 0; i < in.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = utf8Decode(in, i, cp);
        if (n == 0)
            return false;
        points.push_back(cp);
        i += n;
    }
    return true;
}

void writeUtf8(const std::vector<std::uint32_t> &points, std::string &out)
{
    for (std::uint32_t cp : points)
        appendUtf8(out, cp);
}

}  // namespace

Conversion convertText(Charset from, Charset to, const std::string &in, std::string &out)
{
    std::vector<std::uint32_t> points;
    const bool read = from == Charset::Utf8 ? readUtf8(in, points) : readSet(from, in, points);
    out.clear();
    if (!read)
        return Conversion::Refused;
    if (to == Charset::Utf8) {
        writeUtf8(points, out);
        return Conversion::Done;
    }
    if (!writeSet(to, points, out)) {
        out.clear();
        return Conversion::Refused;
    }
    return Conversion::Done;
}

std::string systemFileName(const std::string &name, Charset writtenIn)
{
    if (writtenIn == Charset::Utf8)
        return name;
    std::string utf8;
    if (convertText(writtenIn, Charset::Utf8, name, utf8) == Conversion::Done)
        return utf8;
    return writtenIn == Charset::Cp932 ? shiftJisToUtf8(name) : name;
}
