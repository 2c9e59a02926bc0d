// Image record: validity, allocation and its reuse, the scratch image of
// in-place operations, copying, release and the error procedure.
#include <gtest/gtest.h>

#include <cstring>

#include "imglib.h"
#include "imglib_fixture.h"

namespace {

using namespace imglibtest;

// Checks the rules an IMG record keeps across the allocation, copy, release and error calls: size
// is size_width times height plus one spare byte, and a refused call leaves the destination record
// as it was. One test judges bare records built by hand; the others allocate real buffers and
// compare fields, buffer pointers or whole records by memcmp. The fixture first turns
// exit_on_error off, so a failing call returns and its code can be read with imgGetError; the exit
// test turns it on again. The tests hold raw IMG records, not owners, so they release them with
// imgFree themselves.
class ImglibImage : public ImglibTest {};

// Starts from imgNull, so the record has geometry but no buffer: it suits checks that read only
// the fields, and must not be used for pixel access.
IMG record(int type, int bpp, int width, int height, int size, int sizeWidth)
{
    IMG r = imgNull;
    r.type = type;
    r.bpp = bpp;
    r.width = width;
    r.height = height;
    r.size = size;
    r.size_width = sizeWidth;
    return r;
}

TEST_F(ImglibImage, RecordValidity)
{
    struct Case {
        const char *name;
        IMG img;
        int wrong;
    };
    // The valid sized rows carry the spare byte, as in 5 x 3 at 16 bpp: 10 * 3 + 1 = 31. The rows
    // with too small a size fall below even the pixels' own bytes, such as 14 against 15. The
    // 11000 x 8250 colour image needs 2,178,000,000 bits, more than a signed 32-bit int holds,
    // though its byte count fits. With bpp 0 a negative width passes, but a negative size does
    // not.
    const Case cases[] = {
        {"null record", imgNull, 0},
        {"type 4", record(4, 0, 0, 0, 0, 0), 1},
        {"type -1", record(-1, 0, 0, 0, 0, 0), 1},
        {"bpp 2", record(2, 2, 0, 0, 0, 0), 1},
        {"bpp 16 matching", record(3, 16, 5, 3, 31, 10), 0},
        {"bpp 32 matching", record(3, 32, 5, 3, 61, 20), 0},
        {"size too small", record(2, 8, 5, 3, 14, 5), 1},
        {"row too short", record(2, 8, 5, 3, 16, 4), 1},
        {"negative width", record(2, 8, -1, 3, 16, 5), 1},
        {"negative width, bpp 0", record(0, 0, -1, 3, 0, 0), 0},
        // Sizes are judged exactly: 65536 x 65536 x 8 bits is no 1-byte image,
        // though the product wraps to 0 in 32 bits, and a 16000 x 12000 colour
        // image of 2^32 bits and more is a valid one.
        {"wrapping product", record(2, 8, 65536, 65536, 1, 65536 * 8 / 8), 1},
        {"2^32 bits and more", record(3, 24, 16000, 12000, 16000 * 12000 * 3 + 1, 48000), 0},
        {"11000 x 8250 colour", record(3, 24, 11000, 8250, 11000 * 8250 * 3 + 1, 33000), 0},
        {"11000 x 8250, one byte short", record(3, 24, 11000, 8250, 11000 * 8250 * 3 - 1, 33000), 1},
        {"2^40 pixels", record(2, 1, 1 << 20, 1 << 20, 0x7FFFFFFF, 1 << 17), 1},
        // A negative byte count read unsigned is no large buffer.
        {"negative size", record(2, 8, 5, 3, -1, 5), 1},
        {"negative row length", record(2, 8, 5, 3, 16, -1), 1},
        {"negative size, bpp 0", record(0, 0, 0, 0, -1, 0), 1},
        // Rows are whole bytes, size_width apart.
        {"mono rows rounded up", record(1, 1, 9, 3, 7, 2), 0},
        {"mono rows, pixels' bytes only", record(1, 1, 9, 3, 4, 2), 1},
        {"longer rows, size for shorter", record(2, 8, 5, 3, 16, 7), 1},
        {"longer rows matching", record(2, 8, 5, 3, 22, 7), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.wrong, imgIsWrong(c.img)) << c.name;
    }
}

TEST_F(ImglibImage, AllocationGeometry)
{
    struct Case {
        int type, width, height;
        int bpp, sizeWidth, size;
    };
    // Mono rows round up to whole bytes: 9 pixels take 2 bytes, and 2 * 3 + 1 gives 7. A colour
    // row of 3 pixels takes 9 bytes, and 9 * 2 + 1 gives 19.
    const Case cases[] = {
        {IMG_MONO, 9, 3, 1, 2, 7},
        {IMG_COLOR, 3, 2, 24, 9, 19},
        {IMG_GRAY, 0, 0, 8, 0, 1},
        {IMG_GRAY, 7, 5, 8, 7, 36},
    };
    for (const Case &c : cases) {
        IMG r = imgNull;
        ASSERT_EQ(1, imgAlloc(&r, c.type, c.width, c.height));
        EXPECT_EQ(c.type, r.type);
        EXPECT_EQ(c.bpp, r.bpp);
        EXPECT_EQ(c.sizeWidth, r.size_width);
        EXPECT_EQ(c.size, r.size);
        // Holds for the 0 x 0 image too, whose size is 1 because of the spare byte.
        ASSERT_NE(nullptr, r.image);
        for (int i = 0; i < r.size; i++) {
            EXPECT_EQ(0, r.image[i]);
        }
        // The second spare byte exists (the sanitizer build checks the access).
        r.image[r.size] = 1;
        imgFree(&r);
    }
}

TEST_F(ImglibImage, SameGeometryKeepsTheBuffer)
{
    IMG r = imgNull;
    ASSERT_EQ(1, imgAlloc(&r, IMG_GRAY, 4, 4));
    unsigned char *buffer = r.image;
    std::memset(r.image, 7, static_cast<size_t>(r.size));
    // imgAlloc0 with unchanged geometry leaves both the buffer and its contents alone, so the 7s
    // survive; imgAlloc below also keeps the buffer but clears it.
    ASSERT_EQ(1, imgAlloc0(&r, IMG_GRAY, 8, 4, 4));
    EXPECT_EQ(buffer, r.image);
    EXPECT_EQ(7, r.image[5]);
    ASSERT_EQ(1, imgAlloc(&r, IMG_GRAY, 4, 4));
    EXPECT_EQ(buffer, r.image);
    EXPECT_EQ(0, r.image[5]);
    // A new geometry keeps the contents up to the smaller size.
    r.image[1] = 9;
    // The buffer may move here, so only the contents and the size are checked: 100 * 100 + 1 =
    // 10001.
    ASSERT_EQ(1, imgAlloc0(&r, IMG_GRAY, 8, 100, 100));
    EXPECT_EQ(9, r.image[1]);
    EXPECT_EQ(10001, r.size);
    imgFree(&r);
}

TEST_F(ImglibImage, AllocationFailures)
{
    IMG r = imgNull;
    ASSERT_EQ(1, imgAlloc(&r, IMG_GRAY, 2, 2));
    // Keeps the buffer pointer as well as the geometry, so the memcmp checks also show that a
    // failed call did not replace the buffer.
    IMG before = r;

    EXPECT_EQ(0, imgAlloc(&r, 5, 10, 10));
    EXPECT_EQ(IMG_WRONG_IMAGE, imgGetError());
    EXPECT_STREQ("Wrong image", imgGetErrorText());
    EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));

    // Negative sizes and byte counts beyond the size field fail as an
    // allocation failure does, the record unchanged.
    const int geometry[][3] = {
        {8, -1, 5}, {8, 5, -1}, {24, 30000, 30000}, {32, 0x7FFFFFFF, 1}, {8, 46341, 46341}, {-8, 5, 5},
    };
    // Each row is bpp, width, height. 46341 is the smallest side whose square, 2,147,488,281,
    // passes the int limit of 2,147,483,647.
    for (const auto &g : geometry) {
        // Clears the code of the previous round, so that the one read below comes from this call.
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(0, imgAlloc0(&r, IMG_GRAY, g[0], g[1], g[2])) << g[0] << " " << g[1] << " " << g[2];
        EXPECT_EQ(IMG_NO_MEMORY, imgGetError());
        EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));
    }

    // The record's current contents are checked, not the requested values.
    IMG bad = imgNull;
    bad.type = 7;
    EXPECT_EQ(0, imgAlloc0(&bad, IMG_GRAY, 8, 2, 2));
    EXPECT_EQ(IMG_WRONG_IMAGE, imgGetError());
    EXPECT_EQ(7, bad.type);
    imgFree(&r);
}

TEST_F(ImglibImage, ErrorTexts)
{
    const char *texts[] = {"No error",          "No memory",   "Wrong image",      "Cannot load image",
                           "Cannot save image", "Unsupported", "Picture too large"};
    // The code is the index into texts, so the order of the strings must follow the numbering of
    // the error codes.
    for (int code = 0; code < 7; code++) {
        imgSetError(code);
        EXPECT_EQ(code, imgGetError());
        EXPECT_STREQ(texts[code], imgGetErrorText());
    }
    // Codes outside the table on either side are accepted and give an empty text, not a null
    // pointer.
    imgSetError(9);
    EXPECT_STREQ("", imgGetErrorText());
    imgSetError(-1);
    EXPECT_STREQ("", imgGetErrorText());
}

using ImglibImageDeathTest = ImglibImage;

TEST_F(ImglibImageDeathTest, ExitOnError)
{
    imgParam.exit_on_error = 1;
    // EXPECT_EXIT runs the statement in a child process, so the test program survives. The exit
    // status is the error code, and stderr holds the text and a newline; code 9 has no text, which
    // leaves the newline alone.
    EXPECT_EXIT(imgSetError(9), ::testing::ExitedWithCode(9), "^\n$");
    EXPECT_EXIT(
        {
            IMG r = imgNull;
            static_cast<void>(imgAlloc(&r, 5, 1, 1));
        },
        ::testing::ExitedWithCode(IMG_WRONG_IMAGE), "^Wrong image\n$");
    // 30000 * 30000 * 3 is 2,700,000,000 bytes, more than the int size field can hold.
    EXPECT_EXIT(
        {
            IMG r = imgNull;
            static_cast<void>(imgAlloc(&r, IMG_COLOR, 30000, 30000));
        },
        ::testing::ExitedWithCode(IMG_NO_MEMORY), "^No memory\n$");
    EXPECT_EXIT(
        {
            IMG r = imgNull;
            static_cast<void>(imgLoad(&r, "/nonexistent/file.bmp"));
        },
        ::testing::ExitedWithCode(IMG_CANNOT_LOAD), "^Cannot load image\n$");
    // Code 0 never ends the process.
    imgSetError(IMG_NO_ERROR);
    EXPECT_EQ(IMG_NO_ERROR, imgGetError());
}

TEST_F(ImglibImage, ChecksOfPoints)
{
    IMG r = imgNull;
    ASSERT_EQ(1, imgAlloc(&r, IMG_GRAY, 4, 3));
    // Coordinates count from 0, so in this 4 x 3 image the last point inside is 3, 2.
    EXPECT_EQ(1, imgIsOutside(r, 4, 0));
    EXPECT_EQ(1, imgIsOutside(r, -1, 0));
    EXPECT_EQ(1, imgIsOutside(r, 0, 3));
    EXPECT_EQ(0, imgIsOutside(r, 3, 2));
    EXPECT_EQ(0, imgIsNull(r));
    imgFree(&r);
    EXPECT_EQ(1, imgIsNull(r));
    EXPECT_EQ(0, std::memcmp(&imgNull, &r, sizeof r));
    imgFree(&r);  // harmless on an empty record
    EXPECT_EQ(0, std::memcmp(&imgNull, &r, sizeof r));
}

TEST_F(ImglibImage, InPlaceAllocationReadsTheScratchCopy)
{
    IMG a = imgNull;
    ASSERT_EQ(1, imgAlloc(&a, IMG_GRAY, 3, 2));
    for (int i = 0; i < 6; i++) {
        a.image[i] = static_cast<unsigned char>(10 + i);
    }
    // Copies the record only, so both now point to the same buffer, as when an operation's source
    // is also its destination.
    IMG copy = a;
    // Reshaping a would destroy the pixels still to be read, so imgRAlloc redirects copy to the
    // scratch image, which keeps the old type and pixels. That buffer belongs to imgTmp: copy must
    // not be freed, and is of no use after imgFreeTmp.
    ASSERT_EQ(1, imgRAlloc(&a, &copy, IMG_COLOR, 5, 5));
    EXPECT_EQ(imgTmp.image, copy.image);
    EXPECT_NE(a.image, copy.image);
    EXPECT_EQ(IMG_GRAY, copy.type);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(10 + i, copy.image[i]);
    }
    EXPECT_EQ(IMG_COLOR, a.type);
    // 5 pixels * 3 bytes * 5 rows + 1 = 76.
    EXPECT_EQ(76, a.size);

    // A wrong source leaves the destination alone.
    IMG wrong = imgNull;
    wrong.type = 9;
    IMG before = a;
    EXPECT_EQ(0, imgRAlloc(&a, &wrong, IMG_GRAY, 1, 1));
    EXPECT_EQ(IMG_WRONG_IMAGE, imgGetError());
    EXPECT_EQ(0, std::memcmp(&before, &a, sizeof a));
    imgFree(&a);
    imgFreeTmp();
    EXPECT_EQ(nullptr, imgTmp.image);
}

TEST_F(ImglibImage, Copy)
{
    IMG a = imgNull;
    ASSERT_EQ(1, imgAlloc(&a, IMG_GRAY, 3, 2));
    a.image[4] = 44;
    a.image[6] = 66;  // the spare byte is copied too
    IMG b = imgNull;
    // Marks the destination, to show below that imgCopy leaves its reserved field alone.
    b.reserved = 0x1234;
    imgCopy(&b, a);
    ASSERT_NE(nullptr, b.image);
    EXPECT_NE(a.image, b.image);
    EXPECT_EQ(44, b.image[4]);
    EXPECT_EQ(66, b.image[6]);
    EXPECT_EQ(0x1234u, b.reserved);

    IMG same = a;
    // Copying an image onto itself must change nothing, not even the buffer pointer.
    imgCopy(&a, a);
    EXPECT_EQ(0, std::memcmp(&same, &a, sizeof a));

    IMG before = b;
    // imgIsWrong accepts the null record, but imgCopy refuses it as a source.
    imgCopy(&b, imgNull);
    EXPECT_EQ(IMG_WRONG_IMAGE, imgGetError());
    EXPECT_EQ(0, std::memcmp(&before, &b, sizeof b));

    // A source whose bpp is not its type's holds more bytes than the copy
    // can take: only the copy's own buffer is filled.
    IMG odd = imgNull;
    // At 32 bpp the source has 50 * 4 * 50 + 1 = 10001 bytes, while the copy gets the 8 bpp of its
    // type and 2501.
    ASSERT_EQ(1, imgAlloc0(&odd, IMG_GRAY, 32, 50, 50));
    std::memset(odd.image, 5, static_cast<size_t>(odd.size));
    IMG c = imgNull;
    imgCopy(&c, odd);
    EXPECT_EQ(IMG_GRAY, c.type);
    EXPECT_EQ(8, c.bpp);
    EXPECT_EQ(2501, c.size);
    // Index 2500 is the last byte within the copy's size, so the copy is filled right to its end.
    EXPECT_EQ(5, c.image[2500]);
    imgFree(&a);
    imgFree(&b);
    imgFree(&c);
    imgFree(&odd);
}

}  // namespace
