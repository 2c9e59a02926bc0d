// What the consumer programs are checked by: their topgm converts a picture
// exactly as the library of this build does.
#ifndef GAMEPACK_TESTS_CONSUMER_CHECK_H
#define GAMEPACK_TESTS_CONSUMER_CHECK_H

#include <gtest/gtest.h>

#include <string>

#include "imglib.h"
#include "testutil.h"

// Runs topgm on the picture at in (gray, 144 wide) and compares its PGM
// pixel for pixel with this build's own imgLoadConv of the same file.
inline void expectConverts(const std::string &topgm, const std::string &in)
{
    SCOPED_TRACE(in);
    std::string out = makeTempDir() + "/converted.pgm";
    RunResult r = runCommand(shellQuote(topgm) + " " + shellQuote(in) + " " + shellQuote(out) + " 144");
    ASSERT_EQ(r.status, 0) << r.err;
    imgParam.exit_on_error = 0;
    ImgOwner expected, got;
    ASSERT_EQ(imgLoadConv(&expected.img, in.c_str(), IMG_GRAY, 144, 0), 1);
    ASSERT_EQ(imgLoad(&got.img, out.c_str()), 1);
    EXPECT_EQ(got.img.type, IMG_GRAY);
    ASSERT_EQ(got.img.width, 144);
    ASSERT_EQ(got.img.height, expected.img.height);
    for (int y = 0; y < got.img.height; y++) {
        for (int x = 0; x < got.img.width; x++)
            ASSERT_EQ(pointg(got.img, x, y), pointg(expected.img, x, y)) << x << "," << y;
    }
}

#endif
