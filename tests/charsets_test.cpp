// The Windows build converts between UTF-8, Shift-JIS and EUC-JP through
// common/charset_tables.h; these tests hold that table to the Linux build's
// own conversions (iconv), so that both systems read and write every
// character alike.
#include <gtest/gtest.h>

#include <string>

#include "testutil.h"

namespace {

const std::string CHARSETS = std::string(BUILD_DIR) + "/charsets";

TEST(CharsetTables, AreWhatThisBuildsConversionsMake)
{
    RunResult made = runCommand(shellQuote(CHARSETS) + " --table");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(made.out == readFile(std::string(SOURCE_DIR) + "/common/charset_tables.h"))
        << "common/charset_tables.h is stale: make it again with build/charsets --table";
}

// The listing both builds are compared by says what a user meets: a kanji
// and a half-width katakana both ways, the characters without a form
// refused, and the yen sign written as the backslash's byte, as Windows's
// Japanese code page has it.
TEST(CharsetTables, TheListingShowsBothWaysAndTheRefusals)
{
    RunResult listing = runCommand(shellQuote(CHARSETS) + " --listing");
    ASSERT_EQ(listing.status, 0) << listing.err;
    for (const char *line : {"CP932 9745 U+52C7\n", "CP932 U+52C7 9745\n", "CP932 C3 U+FF83\n",
                             "CP932 U+FF83 C3\n", "CP932 U+00E9 -\n", "CP932 U+1F600 -\n", "CP932 80 -\n",
                             "CP932 U+00A5 5C\n", "EUCJP CDA6 U+52C7\n", "EUCJP 8EC3 U+FF83\n"})
        EXPECT_NE(listing.out.find(line), std::string::npos) << line;
}

}  // namespace
