// The listing of every conversion that the Windows build's is compared
// with (tests/windows/compare_test.cpp) shows what users meet.
#include <gtest/gtest.h>

#include <string>

#include "testutil.h"

namespace {

const std::string CHARSETS = std::string(BUILD_DIR) + "/charsets";

// The listing both builds are compared by says what a user meets: a kanji
// and a half-width katakana both ways, the characters without a form
// refused, and the yen sign written as the backslash's byte, as Windows's
// Japanese code page has it.
TEST(CharsetListing, ShowsBothWaysAndTheRefusals)
{
    RunResult listing = runCommand(shellQuote(CHARSETS) + " --listing");
    ASSERT_EQ(listing.status, 0) << listing.err;
    for (const char *line : {"CP932 9745 U+52C7\n", "CP932 U+52C7 9745\n", "CP932 C3 U+FF83\n",
                             "CP932 U+FF83 C3\n", "CP932 U+00E9 -\n", "CP932 U+1F600 -\n", "CP932 80 -\n",
                             "CP932 U+00A5 5C\n", "EUCJP CDA6 U+52C7\n", "EUCJP 8EC3 U+FF83\n"})
        EXPECT_NE(listing.out.find(line), std::string::npos) << line;
}

}  // namespace
