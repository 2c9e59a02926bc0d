// The memory image's fixed records: what the builder writes reads back, byte
// for byte where the device fixes the bytes.
#include <gtest/gtest.h>

#include <vector>

#include "encode/layout.h"

namespace {

// These tests pass hand-made records to the writers of encode/layout.h, compare the resulting
// bytes with literal lists, and read them back with the matching readers. Buffers that could be
// overrun end in a guard byte, 0xEE, which must survive the write. Some fields hold more than a
// byte on purpose, so the value read back is the low eight bits, not the number put in. Widening
// the bytes to int lets a whole record be compared with a plain list.
std::vector<int> bytesOf(const unsigned char *p, std::size_t n) { return std::vector<int>(p, p + n); }

TEST(Records, GameRecordBytesAndReadBack)
{
    RecordFields r;
    r.numbers[0] = 300;  // stored as 44
    r.faces = {2, 3, 4, 5};
    r.texts = {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    r.graphic = 7;
    unsigned char out[GAME_RECORD_SIZE + 1] = {};
    // The expected list has 18 entries, the 17 bytes of the record and this guard.
    out[GAME_RECORD_SIZE] = 0xEE;
    writeGameRecord(out, r);
    EXPECT_EQ(bytesOf(out, sizeof out),
              (std::vector<int>{44, 2, 1, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 7, 0xEE}));
    RecordFields back = readGameRecord(out);
    EXPECT_EQ(back.numbers[0], 44);
    EXPECT_EQ(back.faces, r.faces);
    EXPECT_EQ(back.texts, r.texts);
    EXPECT_EQ(back.graphic, 7);
    // The position tables must agree with the writer. Face 0 and text 0 sit at 1 and 2, ahead of
    // the other faces at 3 to 5 and texts at 6 to 15. The stored values all differ, so a swapped
    // position shows.
    for (int f = 0; f < RECORD_FACES; f++)
        EXPECT_EQ(out[RECORD_FACE_AT[static_cast<std::size_t>(f)]], r.faces[static_cast<std::size_t>(f)]);
    for (int t = 0; t < RECORD_TEXTS; t++)
        EXPECT_EQ(out[RECORD_TEXT_AT[static_cast<std::size_t>(t)]], r.texts[static_cast<std::size_t>(t)]);
    EXPECT_EQ(out[RECORD_GRAPHIC_AT], 7);
}

TEST(Records, GameInitAndEnd)
{
    RecordFields head;
    // Stored as 0, 255 and 7.
    head.numbers = {256, -1, 7};
    head.graphic = NO_ITEM;
    head.texts[0] = 0;
    unsigned char init[GAME_INIT_SIZE];
    writeGameInit(init, head);
    EXPECT_EQ(bytesOf(init, sizeof init), (std::vector<int>{0, 255, 7, 0xFF, 0}));
    RecordFields back = readGameInit(init);
    EXPECT_EQ(back.numbers, (std::array<int32_t, RECORD_NUMBERS>{0, 255, 7}));
    EXPECT_EQ(back.graphic, NO_ITEM);
    EXPECT_EQ(init[INIT_GRAPHIC_AT], NO_ITEM);

    RecordFields end;
    end.faces[0] = 3;
    end.texts[0] = 2;
    end.numbers[0] = 9;  // the end holds no number: its first byte is the end mark
    unsigned char last[GAME_END_SIZE];
    writeGameEnd(last, end);
    EXPECT_EQ(bytesOf(last, sizeof last), (std::vector<int>{0xFF, 3, 2}));
    EXPECT_EQ(readGameEnd(last).faces[0], last[END_FACE_AT]);
    EXPECT_EQ(readGameEnd(last).texts[0], last[END_TEXT_AT]);
}

TEST(Records, GraphicRecordByHeight)
{
    struct Case {
        int height;
        int bands;
        int figure;
    };
    // Bands round up and the figure counts whole eights: 60 rows need 8 bands, but 60 / 8 = 7
    // gives 7 * 2 + 2 = 16.
    const Case cases[] = {{8, 1, 4}, {9, 2, 4}, {16, 2, 6}, {60, 8, 16}, {64, 8, 18}, {255, 32, 64}};
    for (const Case &c : cases) {
        GraphicRecord g{};
        g.height = c.height;
        g.bands = graphicBands(c.height);
        g.param = 258;  // stored as 2
        for (int band = 0; band < g.bands; band++) {
            // The high byte tells the plane and the low byte the band, so a misplaced pointer can
            // be recognised.
            g.chunks[0][static_cast<std::size_t>(band)] = 0x1300u + static_cast<unsigned>(band);
            g.chunks[1][static_cast<std::size_t>(band)] = 0x2400u + static_cast<unsigned>(band);
        }
        std::vector<unsigned char> out(graphicRecordSize(MAX_GRAPHIC_BANDS) + 1, 0xEE);
        std::size_t n = writeGraphicRecord(out.data(), g);
        ASSERT_EQ(g.bands, c.bands) << c.height;
        // Two lists of two-byte pointers follow three bytes: 9 rows give 3 + 4 * 3 = 15.
        EXPECT_EQ(n, 3u + 4u * static_cast<std::size_t>(c.bands + 1)) << c.height;
        EXPECT_EQ(out[n], 0xEE) << c.height;
        EXPECT_EQ(bytesOf(out.data(), 3), (std::vector<int>{c.height, c.figure, 2})) << c.height;
        // Each list ends with its last band's pointer once more.
        std::size_t plane1 = 3 + 2 * static_cast<std::size_t>(c.bands + 1);
        EXPECT_EQ(out[plane1 - 2], 0x00 + c.bands - 1) << c.height;
        EXPECT_EQ(out[plane1 - 1], 0x13) << c.height;
        EXPECT_EQ(out[plane1], 0x00) << c.height;
        EXPECT_EQ(out[plane1 + 1], 0x24) << c.height;

        GraphicRecord back{};
        ASSERT_EQ(decodeGraphicRecord(out.data(), n, back).fault, RecordFault::NONE) << c.height;
        EXPECT_EQ(back.height, c.height);
        EXPECT_EQ(back.bands, c.bands);
        EXPECT_EQ(back.param, 2);
        // This compares the slots past the last band too, so the repeated pointer must not end up
        // in one.
        EXPECT_EQ(back.chunks, g.chunks);
        // Even the last byte of the repeated pointer is required.
        EXPECT_EQ(decodeGraphicRecord(out.data(), n - 1, back).fault, RecordFault::CUT_SHORT) << c.height;
    }
}

TEST(Records, ItemNumbersBothWays)
{
    // Texts take items 0 and 1, faces 2 to 4, graphics 5 to 8.
    const ItemCounts counts{2, 3, 4};
    int item = 0;
    for (ItemKind kind : {ItemKind::TEXT, ItemKind::FACE, ItemKind::GRAPHIC}) {
        int n = kind == ItemKind::TEXT   ? counts.texts
                : kind == ItemKind::FACE ? counts.faces
                                         : counts.graphics;
        for (int i = 0; i < n; i++, item++) {
            EXPECT_EQ(itemNumber(counts, kind, i), item);
            EXPECT_EQ(itemKind(counts, item), kind);
            EXPECT_EQ(kindNumber(counts, item), i);
        }
    }
    // The count is now 9, so this is the position just past the last entry, 26.
    EXPECT_EQ(indexEntryAt(item), 8 + 2 * 9);
}

TEST(Records, HeaderAndPointers)
{
    std::vector<unsigned char> bin(16, 0xEE);
    writeHeader(bin.data(), 0x11, 0x200, 0x205);
    // Pointers are stored low byte first, with 0x127E added to the offset: 0x11 becomes 0x128F.
    EXPECT_EQ(bytesOf(bin.data(), 8), (std::vector<int>{0, 0, 0x8F, 0x12, 0x7E, 0x14, 0x83, 0x14}));
    EXPECT_EQ(readPointer(&bin[HEADER_GAME]), deviceAddress(0x205));
    // putPointer takes an offset, while readPointer returns the device address.
    putPointer(&bin[INDEX_START], BIN_SIZE - 1);
    EXPECT_EQ(readPointer(&bin[INDEX_START]), 0x927Du);
}

}  // namespace
