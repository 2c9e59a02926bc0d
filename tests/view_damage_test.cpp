// Damaged images: every change to a built image is either refused with one
// message naming where it is wrong, or still a well-formed image that lists
// without fault; never a crash or a read outside the image.
#include <gtest/gtest.h>

#include <cstdio>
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
    EXPECT_TRUE(readImageFile(TESTDATA_DIR "/example/game.ihx", v, message)) << message;
    return v.bin;
}

struct Checked {
    bool ok;
    std::string message;
    ImageView view;
};

Checked check(const Bytes &image)
{
    Checked c{false, std::string(), ImageView{}};
    c.view.bin = image;
    c.view.length = static_cast<int>(image.size());
    c.ok = checkImage(c.view, c.message);
    return c;
}

// Writes the listing where nobody reads it, to run through every item.
void listQuietly(const ImageView &v)
{
    std::FILE *sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    printListing(sink, v);
    std::fclose(sink);
}

int at(unsigned address) { return static_cast<int>(address - 0x127E); }

void setWord(Bytes &b, int pos, unsigned value)
{
    b[static_cast<std::size_t>(pos)] = static_cast<unsigned char>(value & 0xFF);
    b[static_cast<std::size_t>(pos) + 1] = static_cast<unsigned char>(value >> 8);
}

TEST(GameViewDamage, EachKindOfDamageIsNamedWhereItIs)
{
    const Bytes good = exampleImage();
    ASSERT_EQ(good.size(), 1368u);
    ASSERT_TRUE(check(good).ok) << check(good).message;

    struct Case {
        const char *what;
        void (*damage)(Bytes &);
        const char *message;
    };
    const Case cases[] = {
        {"first word", [](Bytes &b) { b[0] = 1; }, "BAD HEADER at 127E: the first word is 0001, not 0"},
        {"font pointer past the end", [](Bytes &b) { setWord(b, 2, 0x17D6); },
         "BAD POINTER at 1280: FONT points past the end (17D6)"},
        {"font pointer before the image", [](Bytes &b) { setWord(b, 2, 0x1000); },
         "BAD POINTER at 1280: FONT points before the image (1000)"},
        {"GAME apart from GAME_INIT", [](Bytes &b) { setWord(b, 6, 0x17A1); },
         "BAD POINTER at 1284: GAME points to 17A1, not right behind GAME_INIT (179B)"},
        {"index entry out of order", [](Bytes &b) { setWord(b, 8 + 2 * 3, 0x12B0); },
         "BAD INDEX at 128C: item 3 (12B0) does not come after item 2 (12BA)"},
        {"text length", [](Bytes &b) { b[static_cast<std::size_t>(at(0x12A6))] = 8; },
         "BAD INDEX at 1288: text 1 points to 12AE, not to its record at 12AF"},
        {"face pointer moved by one", [](Bytes &b) { setWord(b, 8 + 2 * 11, 0x14C4); },
         "BAD FONT at 1311: its 435 bytes are no whole number of glyphs"},
        {"glyph out of turn", [](Bytes &b) { b[static_cast<std::size_t>(at(0x12A7))] = 1; },
         "BAD TEXT at 12A7: text 0 uses glyph 1 before glyph 0"},
        {"face band header", [](Bytes &b) { b[static_cast<std::size_t>(at(0x14C3))] ^= 0x80; },
         "BAD FACE at 14F4: face 0 band 1 counts no group"},
        {"graphic without rows", [](Bytes &b) { b[static_cast<std::size_t>(at(0x16E9))] = 0; },
         "BAD GRAPHIC at 16E9: graphic 0 has no rows"},
        {"band figure", [](Bytes &b) { b[static_cast<std::size_t>(at(0x16EA))] = 12; },
         "BAD GRAPHIC at 16EA: graphic 0's band figure is 12, not 14"},
        {"chunk pointer into a chunk", [](Bytes &b) { setWord(b, at(0x1755), 0x16DB); },
         "BAD POINTER at 1755: graphic 1 plane 0 band 0 points to 16DB, neither a chunk stored before nor "
         "the "
         "next one (1708)"},
        {"chunk token", [](Bytes &b) { b[static_cast<std::size_t>(at(0x16DB))] = 0x02; },
         "BAD CHUNK at 16DB: token 02 is neither a run nor a literal"},
        {"slack byte", [](Bytes &b) { b[static_cast<std::size_t>(at(0x16DA))] ^= 1; },
         "BAD CHUNK at 16DA: its columns are not packed the way the builder packs them"},
        {"slack byte too large", [](Bytes &b) { b[static_cast<std::size_t>(at(0x16DA))] = 33; },
         "BAD CHUNK at 16DA: slack byte 33 is above 32"},
        {"text where a face stands", [](Bytes &b) { b[static_cast<std::size_t>(at(0x17A1))] = 0; },
         "BAD ITEM at 17A1: a face stands here, but item 0 is text 0"},
        {"item past the index", [](Bytes &b) { b[static_cast<std::size_t>(at(0x17B0))] = 80; },
         "BAD ITEM at 17B0: a graphic stands here, but item 80 is beyond the index's 16 items"},
        {"face named out of turn", [](Bytes &b) { b[static_cast<std::size_t>(at(0x17A1))] = 12; },
         "BAD ITEM at 17A1: face 1 is named before face 0"},
        {"no item where a text stands", [](Bytes &b) { b[static_cast<std::size_t>(at(0x179F))] = 0xFF; },
         "BAD ITEM at 179F: a text stands here, but item 255 is no item"},
        {"end byte", [](Bytes &b) { b[static_cast<std::size_t>(at(0x17D3))] = 0; },
         "BAD RECORD at 17D3: the records end with 00, not FF"},
        {"final record's number", [](Bytes &b) { b[static_cast<std::size_t>(at(0x17C2))] = 5; },
         "BAD RECORD at 17C2: the final record's number is 5, not 0"},
        {"cut by one byte", [](Bytes &b) { b.pop_back(); },
         "BAD RECORD at 17A0: the GAME section's 53 bytes are no whole number of records"},
        {"cut inside the header", [](Bytes &b) { b.resize(5); },
         "CUT SHORT at 127E: the image ends inside its header"},
    };
    for (const Case &c : cases) {
        Bytes damaged = good;
        c.damage(damaged);
        Checked r = check(damaged);
        EXPECT_FALSE(r.ok) << c.what;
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
    for (int i = 0; i < INDEX_START + 2 * v.items; i++)
        s.insert(i);
    for (int i = 0; i < v.texts; i++)
        s.insert(v.text[static_cast<std::size_t>(i)].pos);
    for (int j = 0; j < v.faces; j++) {
        const ViewFace &f = v.face[static_cast<std::size_t>(j)];
        for (int pos = f.pos; pos < f.pos + f.size;) {
            s.insert(pos);
            int groups = v.bin[static_cast<std::size_t>(pos)] & 0x7F;
            pos += 1 + 6 * groups * (v.bin[static_cast<std::size_t>(pos)] & 0x80 ? 1 : 2);
        }
    }
    std::set<unsigned> chunks;
    for (int k = 0; k < v.graphics; k++) {
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        s.insert(g.pos + 1);
        for (int plane = 0; plane < 2; plane++) {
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
        for (int x = 0, token = pos + 1; x < 144;) {
            s.insert(token);
            int h = v.bin[static_cast<std::size_t>(token)];
            int n = h >= 3 && h <= 144 ? h : (h + 112) % 256;
            x += n;
            token += h >= 3 && h <= 144 ? 2 : 1 + n;
        }
    }
    s.insert(v.length - 3);
    s.insert(v.length - 3 - GAME_RECORD_SIZE);
    return s;
}

// Every byte of a few images, changed in several ways: each change is
// refused, or the image still lists; a change to a structural byte is
// always refused.
TEST(GameViewDamage, EveryChangedByteIsRefusedOrStillWellFormed)
{
    std::vector<Bytes> images{exampleImage()};
    for (unsigned seed : {7u}) {
        std::string dir = makeTempDir();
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
        std::set<int> structural = structuralBytes(intact.view);
        int refused = 0, accepted = 0;
        for (int pos = 0; pos < static_cast<int>(good.size()); pos++) {
            for (unsigned change : {0x01u, 0x02u, 0x10u, 0x80u, 0xFFu}) {
                Bytes damaged = good;
                damaged[static_cast<std::size_t>(pos)] ^= static_cast<unsigned char>(change);
                Checked r = check(damaged);
                if (r.ok) {
                    accepted++;
                    EXPECT_EQ(structural.count(pos), 0u) << "structural byte " << pos << " ^ " << change;
                    listQuietly(r.view);
                } else {
                    refused++;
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
    for (int i = 0; i < v.items; i++)
        pointers.push_back(INDEX_START + 2 * i);
    for (int k = 0; k < v.graphics; k++) {
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        for (int n = 0; n < 2 * (g.record.bands + 1); n++)
            pointers.push_back(g.pos + 3 + 2 * n);
    }
    for (int p : pointers) {
        unsigned value = static_cast<unsigned>(good[static_cast<std::size_t>(p)] |
                                               good[static_cast<std::size_t>(p) + 1] << 8);
        for (int delta : {-2, -1, 1, 2, 0x100, -0x1000}) {
            Bytes damaged = good;
            setWord(damaged, p, (value + static_cast<unsigned>(delta)) & 0xFFFF);
            Checked r = check(damaged);
            // A chunk pointer may move onto another chunk stored before it,
            // which is still a well-formed image.
            if (r.ok) {
                EXPECT_GT(p, at(0x16E9)) << "pointer at " << p << " moved by " << delta;
                listQuietly(r.view);
            }
        }
    }
}

TEST(GameViewDamage, ADamagedHexRecordIsRefused)
{
    std::string dir = makeTempDir();
    std::string hex = readFile(TESTDATA_DIR "/example/game.ihx");
    std::size_t digit = hex.find('\n') + 12;  // a data digit of the second record
    hex[digit] = hex[digit] == '0' ? '1' : '0';
    writeFile(dir + "/bad.ihx", hex);
    ImageView v;
    std::string message;
    EXPECT_FALSE(readImageFile((dir + "/bad.ihx").c_str(), v, message));
    EXPECT_EQ(message, "BAD HEX FILE (" + dir +
                           "/bad.ihx): a record is damaged, a checksum is wrong or there is no data");
}

}  // namespace
