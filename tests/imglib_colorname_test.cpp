// Tests of colour names from small rgb.txt databases of our own, and of the
// exchange between pixel values and colour numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"

namespace {

const std::string DATA = std::string(TESTDATA_DIR) + "/imglib5/";

using imglibtest::ImglibTest;

class ColourName : public ImglibTest {
  protected:
    void SetUp() override
    {
        ImglibTest::SetUp();
        use("rgb.txt");
    }
    void TearDown() override
    {
        imgParam.rgb_file = saved;
        ImglibTest::TearDown();
    }
    void use(const std::string &name)
    {
        path = DATA + name;
        imgParam.rgb_file = path.c_str();
    }
    std::string name(pix p)
    {
        std::memset(buffer, 'X', sizeof buffer - 1);
        buffer[sizeof buffer - 1] = '\0';
        char *result = pix2name(buffer, p);
        EXPECT_EQ(result, buffer);
        return buffer;
    }
    const char *saved = imgParam.rgb_file;
    std::string path;
    char buffer[IMG_COLOR_NAME_SIZE];
};

// rgb.txt: "! comment", "255 0 0 red", "250 0 0 nearly red", "0 0 255 blue".
TEST_F(ColourName, NearestName)
{
    struct Case {
        pix colour;
        const char *name;
    };
    const Case cases[] = {
        {0xFF0000, "red"},     // exact, the reading stops
        {0xFA0000, "nearly"},  // a name is its first word
        {0xFC0000, "red"},     // as near to both reds: the earlier line wins
        {0x0000F0, "blue"},   {0x0000FF, "blue"},
        {0x000000, "blue"},  // nearest in Y, U and V, not in red, green, blue
    };
    for (const Case &c : cases)
        EXPECT_EQ(name(c.colour), c.name) << std::hex << c.colour;
}

TEST_F(ColourName, LookUpByName)
{
    EXPECT_EQ(name2pix("blue"), 0x0000FFu);
    EXPECT_EQ(name2pix("red"), 0xFF0000u);
    EXPECT_EQ(name2pix("nearly"), 0xFA0000u);
    EXPECT_EQ(name2pix("Blue"), 0u) << "names are case-sensitive";
    EXPECT_EQ(name2pix("nearly red"), 0u) << "only the first word is known";
    EXPECT_EQ(name2pix("comment"), 0u);
    EXPECT_EQ(name2pix(""), 0u);
}

TEST_F(ColourName, MissingDatabase)
{
    use("no-such-rgb.txt");
    EXPECT_EQ(name(0xFF0000), "");
    EXPECT_EQ(name2pix("red"), 0u);
    imgParam.rgb_file = nullptr;
    EXPECT_EQ(name(0xFF0000), "");
    EXPECT_EQ(name2pix("red"), 0u);
}

// The library's default path is the X11R6 one; where it is missing, as on
// Debian, the names come from the database x11-common installs.
TEST_F(ColourName, DefaultPathFallsBackToTheSystemDatabase)
{
    const char *x11r6 = "/usr/X11R6/lib/X11/rgb.txt", *debian = "/usr/share/X11/rgb.txt";
    if (fileExists(x11r6))
        GTEST_SKIP() << x11r6 << " exists here, so there is nothing to fall back from";
    if (!fileExists(debian))
        GTEST_SKIP() << debian << " is missing: install x11-common (setup.sh does)";
    const std::string copy = x11r6;  // the default's text, wherever it is stored
    for (const char *database : {saved, copy.c_str()}) {
        ASSERT_STREQ(database, x11r6);
        imgParam.rgb_file = database;
        struct Case {
            const char *name;
            pix colour;
        };
        // Lines of Debian's database, each the first of its colour.
        const Case cases[] = {
            {"snow", 0xFFFAFA},
            {"red", 0xFF0000},
            {"black", 0x000000},
            {"navy", 0x000080},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(name2pix(c.name), c.colour) << c.name;
            EXPECT_EQ(name(c.colour), c.name) << std::hex << c.colour;
        }
        // A later line's one-word name; the nearest name is the first
        // line's first word ("dark slate gray").
        EXPECT_EQ(name2pix("DarkSlateGray"), 0x2F4F4Fu);
        EXPECT_EQ(name(0x2F4F4F), "dark");
    }
}

// A path of the caller's own is used as given, even when missing.
TEST_F(ColourName, OwnPathIsNeverReplaced)
{
    const char *paths[] = {"/nonexistent/rgb.txt", "/usr/X11R6/lib/X11/rgb.txt.orig"};
    for (const char *own : paths) {
        imgParam.rgb_file = own;
        EXPECT_EQ(name2pix("red"), 0u) << own;
        EXPECT_EQ(name(0xFF0000), "") << own;
    }
}

TEST_F(ColourName, DatabaseWithoutColourLines)
{
    use("rgb_empty.txt");
    EXPECT_EQ(name(0x123456), "");
    EXPECT_EQ(name2pix("comment"), 0u);
}

// rgb_odd.txt holds a blank line, lines without a name or with a word in
// place of a number, a line of 266 characters whose tail looks like a line
// of its own ("1 1 1 ghost"), an indented line, a name glued to its last
// number, numbers beyond 0..255 and one beyond the int range.
TEST_F(ColourName, MalformedLinesAreSkipped)
{
    use("rgb_odd.txt");
    EXPECT_EQ(name2pix("notnumbers"), 0u);
    EXPECT_EQ(name2pix("long"), 0x030303u);
    EXPECT_EQ(name2pix("ghost"), 0u) << "the rest of a long line is not a line";
    EXPECT_EQ(name2pix("tail"), 0x090909u);
    EXPECT_EQ(name2pix("indented"), 0x070809u);
    EXPECT_EQ(name2pix("gold"), 0xC86432u);
    EXPECT_EQ(name2pix("over"), 300u * 65536u - 256u) << "numbers are taken as read";
    EXPECT_EQ(name2pix("huge"), 0u);
    EXPECT_EQ(name(0x000000), "long");
    EXPECT_EQ(name(0x010203), "long");
    EXPECT_EQ(name(0xC86432), "gold");
}

TEST(ColourNumber, ExchangesRedAndBlue)
{
    EXPECT_EQ(num2pix(0x123456), 0x563412u);
    EXPECT_EQ(pix2num(0xAB123456), 0x563412u);
    EXPECT_EQ(num2pix(0xFF000000), 0u);
    for (pix p : {0x000000u, 0x00FF00u, 0x0000FFu, 0xFEDCBAu})
        EXPECT_EQ(num2pix(pix2num(p)), p);
}

}  // namespace
