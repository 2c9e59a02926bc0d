// Damaged images: every change to a built image is either refused with one
// message naming where it is wrong, or still a well-formed image that lists
// without fault; never a crash or a read outside the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testutil.h"
#include "view/view.h"
#include "view_fixtures.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The reviewed image of the shipped example.
Bytes exampleImage()
{
    ImageView v;
    std::string message;
    // EXPECT rather than ASSERT, since gtest's fatal macros need a function that returns void; a
    // failed read is still recorded against the calling test.
    EXPECT_TRUE(readImageFile(TESTDATA_DIR "/example/game.ihx", v, message)) << message;
    return v.bin;
}

// The verdict on one image together with the view checkImage filled, so that a test can take
// positions from an intact image or list an accepted one.
struct Checked {
    bool ok;
    std::string message;
    ImageView view;
};

// Checks raw bytes without going through a hex file, so the damage meets checkImage itself and not
// the checksums of the file format.
Checked check(const Bytes &image)
{
    Checked c{false, std::string(), ImageView{}};
    c.view.bin = image;
    // The length has to follow the bytes given here: the tests that cut an image rely on it to
    // show the shorter size.
    c.view.length = static_cast<int>(image.size());
    c.ok = checkImage(c.view, c.message);
    return c;
}

// Writes the listing where nobody reads it, to run through every item.
void listQuietly(const ImageView &v)
{
    // ASSERT leaves only this helper; the calling test goes on, marked as failed.
    std::FILE *sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    printListing(sink, v);
    std::fclose(sink);
}

// Turns an address as the image stores it into a position in the bytes, the image's first byte
// having address 127E: at(0x1280) is 2. It does no range check.
int at(unsigned address) { return static_cast<int>(address - 0x127E); }

// Stores a word low byte first, so 0x1280 becomes 80 12. The caller keeps pos + 1 inside the image
// and value within 16 bits.
void setWord(Bytes &b, int pos, unsigned value)
{
    b[static_cast<std::size_t>(pos)] = static_cast<unsigned char>(value & 0xFF);
    b[static_cast<std::size_t>(pos) + 1] = static_cast<unsigned char>(value >> 8);
}

// Declared apart from its definition because GCC takes no attribute after the parameter list of a
// definition; with it the compiler checks the arguments against the format.
std::string fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *format, ...)
{
    // vsnprintf keeps to this size, so an expected message may have up to 511 characters; a longer
    // one would be cut and no longer compare equal.
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The inverse of at: a position becomes the address that pointers hold and messages print, so
// addr(2) is 0x1280.
unsigned addr(int pos) { return 0x127Eu + static_cast<unsigned>(pos); }

// The intact example is checked first and gives the positions from which both the damage and the
// expected messages are worked out. The table thus follows the example's layout, but needs it to
// have certain parts, such as a second face and a second graphic.
TEST(GameViewDamage, EachKindOfDamageIsNamedWhereItIs)
{
    const Bytes good = exampleImage();
    const Checked intact = check(good);
    ASSERT_TRUE(intact.ok) << intact.message;
    const ImageView &v = intact.view;
    const int t0 = v.text[0].pos, t1 = v.text[1].pos, face0 = v.face[0].pos;
    const ViewGraphic &g0 = v.graphic[0], &g1 = v.graphic[1];
    const int chunk0 = at(g0.record.chunks[0][0]);
    // The first byte behind graphic 0's record, where the next new chunk would be stored; the
    // message for a bad chunk pointer of graphic 1 names it.
    const int g0End = g0.pos + static_cast<int>(graphicRecordSize(g0.record.bands));
    // The low seven bits of a band's header count its groups of columns; the top bit tells whether
    // one plane is stored or two.
    const int groups = good[static_cast<std::size_t>(face0)] & 0x7F;
    // Band 1 starts behind band 0's header and its 6 bytes per group and plane. A header of 84
    // means 4 groups in one plane, 1 + 24 = 25 bytes; 04 means two planes, 1 + 48 = 49 bytes.
    const int band1 = face0 + 1 + 6 * groups * (good[static_cast<std::size_t>(face0)] & 0x80 ? 1 : 2);
    int bands = 0, lastBand = face0;
    // Walks face 0 up to the start of face 1. Afterwards bands is the number of bands and lastBand
    // the position of the last header, the band that overruns when face 1's pointer is moved one
    // byte back.
    for (int pos = face0; pos < v.face[1].pos; bands++) {
        lastBand = pos;
        int header = good[static_cast<std::size_t>(pos)];
        pos += 1 + 6 * (header & 0x7F) * (header & 0x80 ? 1 : 2);
    }
    // Two chunks of one length, the later one stored after the earlier: its
    // bytes made the earlier one's, the image stores that chunk twice. A
    // chunk ends where the next chunk or its graphic's record starts.
    std::set<int> records, starts;
    // starts takes the records as well as the chunks, because a graphic's last chunk ends at its
    // record. Being sorted and free of duplicates, the set gives a chunk's end as the next
    // element, and a chunk used by several bands counts once.
    for (int k = 0; k < v.graphics; k++) {
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        records.insert(g.pos);
        starts.insert(g.pos);
        for (int plane = 0; plane < 2; plane++) {
            for (int band = 0; band < g.record.bands; band++)
                starts.insert(
                    at(g.record.chunks[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)]));
        }
    }
    std::map<int, int> firstOfLength;
    int stored = -1, again = -1, chunkLength = 0;
    // Stops at the first pair found. The last start has no successor to measure a length by, so it
    // is never taken as a chunk.
    for (auto it = starts.begin(); again < 0 && std::next(it) != starts.end(); ++it) {
        if (records.count(*it) == 0) {
            // emplace keeps the first chunk of each length and reports when one is there already.
            // With starts at 100, 120 and a record at 140, the chunk at 120 meets the one at 100:
            // stored is 100, again 120 and chunkLength 20.
            auto [first, added] = firstOfLength.emplace(*std::next(it) - *it, *it);
            if (!added) {
                stored = first->second;
                again = *it;
                chunkLength = first->first;
            }
        }
    }
    // Must stay ahead of the table: with no pair found, the positions are still -1 and the copy in
    // the repeated chunk case would start before the image.
    ASSERT_GE(again, 0) << "the example stores no two chunks of one length";
    // Returns the change instead of making it, with its position and value captured by copy, so
    // the table can be built first and each change applied later to its own image.
    auto byteAt = [](int pos, int value) {
        return
            [pos, value](Bytes &b) { b[static_cast<std::size_t>(pos)] = static_cast<unsigned char>(value); };
    };
    // The same for a pointer, written in the image's byte order by setWord.
    auto wordAt = [](int pos, unsigned value) { return [pos, value](Bytes &b) { setWord(b, pos, value); }; };

    // One change and the whole message it must bring; what only labels a failure.
    struct Case {
        const char *what;
        std::function<void(Bytes &)> damage;
        std::string message;
    };
    // A message names the place where the contradiction shows, which need not be the changed byte.
    // Raising text 0's length by one moves its computed end to t1 + 1, so the index entry of text
    // 1, still holding t1, is reported at 1288. Changes to a band header keep its top bit, so that
    // only the group count differs from band 0.
    const Case cases[] = {
        {"first word", byteAt(0, 1), "BAD HEADER at 127E: the first word is 0001, not 0"},
        {"font pointer past the end", wordAt(HEADER_FONT, addr(v.length)),
         fmt("BAD HEADER at 1280: FONT points past the end (%04X)", addr(v.length))},
        {"font pointer before the image", wordAt(HEADER_FONT, 0x1000),
         "BAD HEADER at 1280: FONT points before the image (1000)"},
        {"GAME apart from GAME_INIT", wordAt(HEADER_GAME, addr(v.gamePos + 1)),
         fmt("BAD HEADER at 1284: GAME points to %04X, not right behind GAME_INIT (%04X)",
             addr(v.gamePos + 1), addr(v.gameInitPos))},
        // A header pointer moved is the header's fault, wherever the walk first trips on it.
        {"font pointer moved into the faces", wordAt(HEADER_FONT, addr(v.fontPos + 7)),
         fmt("BAD HEADER at 1280: FONT points to %04X, but the font starts at %04X, behind text %d",
             addr(v.fontPos + 7), addr(v.fontPos), v.texts - 1)},
        {"font pointer moved onto a text", wordAt(HEADER_FONT, addr(v.text[5].pos)),
         fmt("BAD HEADER at 1280: FONT points to %04X, but the font starts at %04X, behind text %d",
             addr(v.text[5].pos), addr(v.fontPos), v.texts - 1)},
        {"font pointer moved past GAME_INIT", wordAt(HEADER_FONT, addr(v.gameInitPos + 1)),
         fmt("BAD HEADER at 1280: FONT points to %04X, but the font starts at %04X, behind text %d",
             addr(v.gameInitPos + 1), addr(v.fontPos), v.texts - 1)},
        {"GAME_INIT pointer moved", wordAt(HEADER_GAME_INIT, addr(v.gameInitPos - 1)),
         fmt("BAD HEADER at 1282: GAME_INIT points to %04X, not right before GAME (%04X)",
             addr(v.gameInitPos - 1), addr(v.gamePos))},
        {"GAME_INIT pointer a record's length early",
         wordAt(HEADER_GAME_INIT, addr(v.gameInitPos - GAME_RECORD_SIZE)),
         fmt("BAD HEADER at 1282: GAME_INIT points to %04X, not right before GAME (%04X)",
             addr(v.gameInitPos - GAME_RECORD_SIZE), addr(v.gamePos))},
        {"GAME pointer a record's length late", wordAt(HEADER_GAME, addr(v.gamePos + GAME_RECORD_SIZE)),
         fmt("BAD HEADER at 1284: GAME points to %04X, not right behind GAME_INIT (%04X)",
             addr(v.gamePos + GAME_RECORD_SIZE), addr(v.gameInitPos))},
        {"GAME_INIT pointer into the texts", wordAt(HEADER_GAME_INIT, addr(v.text[1].pos)),
         fmt("BAD HEADER at 1282: GAME_INIT points into the texts and the font (%04X)", addr(v.text[1].pos))},
        {"index entry out of order", wordAt(INDEX_START + 2 * 3, addr(t1 + 2)),
         fmt("BAD INDEX at 128C: item 3 (%04X) does not come after item 2 (%04X)", addr(t1 + 2),
             addr(v.text[2].pos))},
        {"text length", byteAt(t0, good[static_cast<std::size_t>(t0)] + 1),
         fmt("BAD INDEX at 1288: text 1 points to %04X, not to its record at %04X", addr(t1), addr(t1 + 1))},
        {"face pointer moved by one", wordAt(INDEX_START + 2 * v.texts, addr(face0 + 1)),
         fmt("BAD FONT at %04X: its %d bytes are no whole number of glyphs", addr(v.fontPos),
             face0 + 1 - v.fontPos)},
        {"glyph out of turn", byteAt(t0 + 1, 1),
         fmt("BAD TEXT at %04X: text 0 uses glyph 1 before glyph 0", addr(t0 + 1))},
        {"face band of another width",
         byteAt(band1, (good[static_cast<std::size_t>(band1)] & 0x80) | (groups + 1)),
         fmt("BAD FACE at %04X: face 0 band 1 counts %d groups, not %d like band 0", addr(band1), groups + 1,
             groups)},
        {"face cut short by the next face", wordAt(INDEX_START + 2 * (v.texts + 1), addr(v.face[1].pos - 1)),
         fmt("BAD FACE at %04X: face 0 band %d runs past the face's end (%04X)", addr(lastBand), bands - 1,
             addr(v.face[1].pos - 1))},
        {"graphic without rows", byteAt(g0.pos, 0),
         fmt("BAD GRAPHIC at %04X: graphic 0 has no rows", addr(g0.pos))},
        {"band figure", byteAt(g0.pos + 1, 12),
         fmt("BAD GRAPHIC at %04X: graphic 0's band figure is 12, not %d", addr(g0.pos + 1),
             2 * (g0.record.height / 8 + 1))},
        {"chunk pointer into a chunk", wordAt(g1.pos + 3, addr(chunk0 + 1)),
         fmt("BAD POINTER at %04X: graphic 1 plane 0 band 0 points to %04X, neither a chunk stored before "
             "nor the "
             "next one (%04X)",
             addr(g1.pos + 3), addr(chunk0 + 1), addr(g0End))},
        {"chunk token", byteAt(chunk0 + 1, 0x02),
         fmt("BAD CHUNK at %04X: token 02 is neither a run nor a literal", addr(chunk0 + 1))},
        {"slack byte", byteAt(chunk0, good[static_cast<std::size_t>(chunk0)] ^ 1),
         fmt("BAD CHUNK at %04X: its columns are not packed the way the builder packs them", addr(chunk0))},
        {"slack byte too large", byteAt(chunk0, 33),
         fmt("BAD CHUNK at %04X: slack byte 33 is above 32", addr(chunk0))},
        {"a chunk stored again",
         [stored, again,
          chunkLength](Bytes &b) { std::copy_n(b.begin() + stored, chunkLength, b.begin() + again); },
         fmt("BAD CHUNK at %04X: it repeats the chunk at %04X", addr(again), addr(stored))},
        {"text where a face stands", byteAt(v.gamePos + 1, 0),
         fmt("BAD ITEM at %04X: a face stands here, but item 0 is text 0", addr(v.gamePos + 1))},
        {"item past the index", byteAt(v.gamePos + 16, 80),
         fmt("BAD ITEM at %04X: a graphic stands here, but item 80 is beyond the index's %d items",
             addr(v.gamePos + 16), v.items)},
        {"face named out of turn", byteAt(v.gamePos + 1, v.texts + 1),
         fmt("BAD ITEM at %04X: item %d is face 1, named before face 0 (item %d)", addr(v.gamePos + 1),
             v.texts + 1, v.texts)},
        {"no item where a text stands", byteAt(v.gameInitPos + 4, 0xFF),
         fmt("BAD ITEM at %04X: a text stands here, but item 255 is no item", addr(v.gameInitPos + 4))},
        // An item number of the wrong kind is reported where it stands, even
        // where it is the first graphic named.
        {"GAME_INIT's graphic made a face", byteAt(v.gameInitPos + INIT_GRAPHIC_AT, v.texts + v.faces - 1),
         fmt("BAD ITEM at %04X: a graphic stands here, but item %d is face %d", addr(v.gameInitPos + 3),
             v.texts + v.faces - 1, v.faces - 1)},
        {"GAME_INIT's graphic made the next graphic",
         byteAt(v.gameInitPos + INIT_GRAPHIC_AT, v.texts + v.faces + 1),
         fmt("BAD ITEM at %04X: item %d is graphic 1, named before graphic 0 (item %d)",
             addr(v.gameInitPos + 3), v.texts + v.faces + 1, v.texts + v.faces)},
        {"a record's graphic made a face", byteAt(v.gamePos + RECORD_GRAPHIC_AT, v.texts),
         fmt("BAD ITEM at %04X: a graphic stands here, but item %d is face 0", addr(v.gamePos + 16),
             v.texts)},
        {"a record's face made a graphic", byteAt(v.gamePos + GAME_RECORD_SIZE + 3, v.texts + v.faces),
         fmt("BAD ITEM at %04X: a face stands here, but item %d is graphic 0",
             addr(v.gamePos + GAME_RECORD_SIZE + 3), v.texts + v.faces)},
        {"end byte", byteAt(v.length - 3, 0),
         fmt("BAD RECORD at %04X: the records end with 00, not FF", addr(v.length - 3))},
        {"final record's number", byteAt(v.length - 3 - GAME_RECORD_SIZE, 5),
         fmt("BAD RECORD at %04X: the final record's number is 5, not 0",
             addr(v.length - 3 - GAME_RECORD_SIZE))},
        {"cut by one byte", [](Bytes &b) { b.pop_back(); },
         fmt("BAD RECORD at %04X: the GAME section's %d bytes are no whole number of records",
             addr(v.gamePos), v.length - 1 - v.gamePos)},
        {"cut inside the header", [](Bytes &b) { b.resize(5); },
         "CUT SHORT at 127E: the image ends inside its header"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case, so damage never adds up and the order of the table does not
        // matter.
        Bytes damaged = good;
        c.damage(damaged);
        Checked r = check(damaged);
        EXPECT_FALSE(r.ok) << c.what;
        // The whole text is compared, address included; EXPECT lets the remaining cases run after
        // a mismatch.
        EXPECT_EQ(r.message, c.message) << c.what;
    }
}

// The bytes whose every change breaks the image's structure: pointers of
// the header and the index, text lengths, band headers, band figures, the
// repeated last pointer of each list, slack bytes and token headers, the end
// byte and the final record's number.
std::set<int> structuralBytes(const ImageView &v)
{
    std::set<int> s;
    // The header and the index lie together at the start, two bytes per item behind INDEX_START,
    // so one range covers them both.
    for (int i = 0; i < INDEX_START + 2 * v.items; i++)
        s.insert(i);
    // Only the length byte of a text; a change to the glyph numbers behind it may still give a
    // valid text.
    for (int i = 0; i < v.texts; i++)
        s.insert(v.text[static_cast<std::size_t>(i)].pos);
    for (int j = 0; j < v.faces; j++) {
        const ViewFace &f = v.face[static_cast<std::size_t>(j)];
        // Steps from header to header by the size each one gives, so the pixel bytes in between
        // stay out of the set. It needs an intact image, as a wrong group count would lead it
        // astray.
        for (int pos = f.pos; pos < f.pos + f.size;) {
            s.insert(pos);
            int groups = v.bin[static_cast<std::size_t>(pos)] & 0x7F;
            pos += 1 + 6 * groups * (v.bin[static_cast<std::size_t>(pos)] & 0x80 ? 1 : 2);
        }
    }
    // Bands may share a chunk; the set has each one walked once.
    std::set<unsigned> chunks;
    for (int k = 0; k < v.graphics; k++) {
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        // The band figure, not the height before it: heights 17 and 18 both give 2 * (17 / 8 + 1)
        // = 6, so a changed height can still agree with the figure.
        s.insert(g.pos + 1);
        for (int plane = 0; plane < 2; plane++) {
            // Each plane has a list of bands + 1 pointers, the first list starting 3 bytes into
            // the record. With 5 bands the last pointers stand at 3 + 10 = 13 and 3 + 12 + 10 =
            // 25. The others are left out, since they may move onto another stored chunk.
            int last = g.pos + 3 + 2 * (g.record.bands + 1) * plane + 2 * g.record.bands;
            s.insert(last);
            s.insert(last + 1);
            for (int band = 0; band < g.record.bands; band++)
                chunks.insert(
                    g.record.chunks[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)]);
        }
    }
    for (unsigned address : chunks) {
        int pos = at(address);
        s.insert(pos);
        // The slack byte comes first, then tokens until 144 columns are covered. The loop counts
        // columns because a chunk stores no length of its own.
        for (int x = 0, token = pos + 1; x < 144;) {
            s.insert(token);
            int h = v.bin[static_cast<std::size_t>(token)];
            // A header from 3 to 144 is a run of that many columns; another value is a literal
            // whose count wraps round: 145 gives 257 % 256 = 1, and 0 gives 112. The one value
            // that would give a count of 0 is 144, which is a run, so x always advances.
            int n = h >= 3 && h <= 144 ? h : (h + 112) % 256;
            x += n;
            // A run takes two bytes, its header and the repeated value; a literal takes its header
            // and one byte per column. Only the headers enter the set.
            token += h >= 3 && h <= 144 ? 2 : 1 + n;
        }
    }
    // The last three bytes start with the end byte, and the final record stands right before them.
    s.insert(v.length - 3);
    s.insert(v.length - 3 - GAME_RECORD_SIZE);
    return s;
}

// Every byte of a few images, changed in several ways: each change is
// refused, or the image still lists; a change to a structural byte is
// always refused.
TEST(GameViewDamage, EveryChangedByteIsRefusedOrStillWellFormed)
{
    // The shipped example and one random build, made with a fixed seed so that a failure can be
    // repeated.
    std::vector<Bytes> images{exampleImage()};
    for (unsigned seed : {7u}) {
        std::string dir = makeTempDir();
        // Writes the pictures into dir as well, so it has to come before the builder runs; the
        // script names them without a folder, hence the cd in the command.
        Plan plan = makeRandomPlan(seed, dir);
        writeFile(dir + "/game.txt", planScript(plan));
        RunResult r = runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        ImageView v;
        std::string message;
        ASSERT_TRUE(readImageFile((dir + "/game.ihx").c_str(), v, message)) << message;
        images.push_back(v.bin);
    }
    for (const Bytes &good : images) {
        Checked intact = check(good);
        ASSERT_TRUE(intact.ok) << intact.message;
        // Taken from the intact view: positions worked out from a damaged one could not be relied
        // on.
        std::set<int> structural = structuralBytes(intact.view);
        int refused = 0, accepted = 0;
        for (int pos = 0; pos < static_cast<int>(good.size()); pos++) {
            // Masks for XOR: single bits low, middle and high, then the whole byte. None is 0, so
            // the byte really changes: 05 becomes 04 with 01 and FA with FF.
            for (unsigned change : {0x01u, 0x02u, 0x10u, 0x80u, 0xFFu}) {
                Bytes damaged = good;
                damaged[static_cast<std::size_t>(pos)] ^= static_cast<unsigned char>(change);
                Checked r = check(damaged);
                if (r.ok) {
                    accepted++;
                    // An accepted change must not have hit a structural byte; the listing that
                    // follows then shows that the printer, too, copes with the changed image.
                    EXPECT_EQ(structural.count(pos), 0u) << "structural byte " << pos << " ^ " << change;
                    listQuietly(r.view);
                } else {
                    refused++;
                    // The exact text is not known here, so only its form is tested: a single line
                    // that names a place.
                    EXPECT_EQ(r.message.find('\n'), std::string::npos);
                    EXPECT_NE(r.message.find(" at "), std::string::npos) << r.message;
                }
            }
        }
        // Both outcomes occur: pixels and numbers are free, structure is not.
        EXPECT_GT(refused, 0);
        EXPECT_GT(accepted, 0);
    }
}

TEST(GameViewDamage, EveryShorterImageIsRefused)
{
    const Bytes good = exampleImage();
    // Starts with the empty image and stops one byte short of the whole, so the end of each part
    // is cut at some point. Only the refusal is tested, not its message.
    for (std::size_t n = 0; n < good.size(); n++) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(check(cut).ok) << "cut to " << n << " bytes";
    }
}

TEST(GameViewDamage, EveryMovedPointerIsRefused)
{
    const Bytes good = exampleImage();
    Checked intact = check(good);
    ASSERT_TRUE(intact.ok);
    const ImageView &v = intact.view;
    // Every pointer of the header, the index and the graphic records.
    std::vector<int> pointers{HEADER_FONT, HEADER_GAME_INIT, HEADER_GAME};
    // Collects positions of pointers, not their values; each is the low byte of a word.
    for (int i = 0; i < v.items; i++)
        pointers.push_back(INDEX_START + 2 * i);
    for (int k = 0; k < v.graphics; k++) {
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        // The two planes' lists lie one behind the other, so one loop covers both: 5 bands give 12
        // pointers, from 3 to 25 bytes into the record.
        for (int n = 0; n < 2 * (g.record.bands + 1); n++)
            pointers.push_back(g.pos + 3 + 2 * n);
    }
    for (int p : pointers) {
        // Puts the word together low byte first, as setWord writes it; the shift binds before the
        // |.
        unsigned value = static_cast<unsigned>(good[static_cast<std::size_t>(p)] |
                                               good[static_cast<std::size_t>(p) + 1] << 8);
        // Small steps land on neighbouring bytes, 0x100 changes the high byte alone, and -0x1000
        // takes a low address in front of the image, as from 1280 to 0280.
        for (int delta : {-2, -1, 1, 2, 0x100, -0x1000}) {
            Bytes damaged = good;
            // A negative delta wraps as an unsigned number and the mask brings it back to 16 bits,
            // so 0x1280 with -1 gives 0x127F.
            setWord(damaged, p, (value + static_cast<unsigned>(delta)) & 0xFFFF);
            Checked r = check(damaged);
            // A chunk pointer may move onto another chunk stored before it,
            // which is still a well-formed image.
            if (r.ok) {
                // The header and the index lie before graphic 0's record and its pointers behind
                // its start, so this comparison allows acceptance for pointers of graphic records
                // only.
                EXPECT_GT(p, v.graphic[0].pos) << "pointer at " << p << " moved by " << delta;
                listQuietly(r.view);
            }
        }
    }
}

TEST(GameViewDamage, ADamagedHexRecordIsRefused)
{
    std::string dir = makeTempDir();
    std::string hex = readFile(TESTDATA_DIR "/example/game.ihx");
    // Counted from the line end, the colon is at +1, then come 2 digits of length, 4 of address
    // and 2 of type; data starts at +10, so +12 is the first digit of the second data byte.
    std::size_t digit = hex.find('\n') + 12;  // a data digit of the second record
    // The result is another valid digit in either case, so the line still reads as a record and
    // just its sum no longer fits.
    hex[digit] = hex[digit] == '0' ? '1' : '0';
    // The damaged copy goes into the scratch folder; the shipped file stays as it is.
    writeFile(dir + "/bad.ihx", hex);
    ImageView v;
    std::string message;
    EXPECT_FALSE(readImageFile((dir + "/bad.ihx").c_str(), v, message));
    std::string want = "BAD HEX FILE (" + dir + "/bad.ihx): line 2: the checksum should be ";
    // Compares the start only, as the checksum value that follows depends on the example's bytes.
    EXPECT_EQ(message.substr(0, want.size()), want);
}

}  // namespace
