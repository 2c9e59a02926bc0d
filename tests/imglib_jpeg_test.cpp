// The JPEG reader against files ImageMagick writes: every kind (gray,
// colour in three samplings, progressive, restart markers, odd sizes, with
// padding between markers or an unknown JFIF revision) loads as djpeg
// decodes it to BMP, and a graphic built from it is byte for byte
// the one built from that BMP; damaged, cut short and CMYK files fail
// cleanly, through every loader; a large photograph loads in bounded memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imglib.h"
#include "imglib_fixture.h"
#include "testutil.h"
#include "twin_files.h"

namespace {

using imglibtest::colours;
using twins::CONVERT;

class ImglibJpeg : public imglibtest::ImglibFileTest {
  protected:
    void make(const std::string &command) { twins::run(dir, command); }
    std::string path(const std::string &name) const { return dir + "/" + name; }
    ImgOwner image;
};

// The source picture every case is encoded from: smooth areas and edges,
// in colour.
const std::string SOURCE_PICTURE = " -seed 7 plasma:fractal -blur 0x1 -fill black -draw 'line 0,0 400,300' ";

struct Kind {
    const char *name;
    const char *size;
    const char *options;  // ImageMagick's, before the output name
    const char *after;    // a command run on the file afterwards, or ""
    int type;             // what it loads as
    bool builds = true;   // whether the device takes it as a graphic (144 wide)
};

const Kind KINDS[] = {
    {"gray", "37x23", "-colorspace gray", "", IMG_GRAY},
    {"colour 4:2:0", "37x23", "-sampling-factor 2x2", "", IMG_COLOR},
    {"colour 4:2:2", "37x23", "-sampling-factor 2x1", "", IMG_COLOR},
    {"colour 4:4:4", "37x23", "-sampling-factor 1x1", "", IMG_COLOR},
    {"progressive colour", "45x31", "-interlace Plane", "", IMG_COLOR},
    {"progressive gray", "45x31", "-colorspace gray -interlace Plane", "", IMG_GRAY},
    {"restart markers", "40x40", "-sampling-factor 2x2",
     "jpegtran -restart 1 -outfile r.jpg f.jpg && mv r.jpg f.jpg", IMG_COLOR},
    {"padding before the end marker", "40x40", "-sampling-factor 2x2",
     "head -c -2 f.jpg > p.jpg && printf '\\0\\0\\0\\0\\377\\331' >> p.jpg && mv p.jpg f.jpg", IMG_COLOR},
    // ImageMagick's JFIF marker fills bytes 2 to 19, its major revision at 11:
    // padding behind it, and a revision 2 that libjpeg does not know.
    {"padding between header markers", "40x40", "-sampling-factor 2x2",
     "head -c 20 f.jpg > p.jpg && printf '\\0\\0\\0' >> p.jpg && tail -c +21 f.jpg >> p.jpg && mv p.jpg f.jpg",
     IMG_COLOR},
    {"an unknown JFIF revision", "40x40", "-sampling-factor 2x2",
     "printf '\\002' | dd of=f.jpg bs=1 seek=11 conv=notrunc 2>/dev/null", IMG_COLOR},
    {"one pixel", "1x1", "-type TrueColor -sampling-factor 2x2", "", IMG_COLOR},
    {"one column", "1x19", "-sampling-factor 2x2", "", IMG_COLOR, false},
    {"one row of 17", "17x1", "-sampling-factor 2x2 -quality 100", "", IMG_COLOR},
    {"odd size 4:2:0", "161x97", "-sampling-factor 2x2 -quality 60", "", IMG_COLOR},
};

// Each kind loads with djpeg's own pixels, and builds the graphic its BMP
// twin builds.
TEST_F(ImglibJpeg, EveryKindLoadsAsDjpegDecodesIt)
{
    for (const Kind &k : KINDS) {
        SCOPED_TRACE(k.name);
        make(std::string(CONVERT) + " -size " + k.size + SOURCE_PICTURE + k.options + " f.jpg");
        if (*k.after) {
            make(k.after);
        }
        // djpeg's status 2 means it decoded the file but warned, as it does
        // of padding between markers.
        make("djpeg -bmp -outfile f.bmp f.jpg || test $? -eq 2");
        ImgOwner jpeg, bmp;
        ASSERT_EQ(1, jpegLoad(&jpeg.img, path("f.jpg").c_str()));
        ASSERT_EQ(1, imgLoad(&bmp.img, path("f.bmp").c_str()));
        EXPECT_EQ(k.type, jpeg.img.type);
        EXPECT_EQ(bmp.img.width, jpeg.img.width);
        EXPECT_EQ(bmp.img.height, jpeg.img.height);
        EXPECT_EQ(colours(bmp.img), colours(jpeg.img));

        ImgOwner loaded;
        ASSERT_EQ(1, imgLoad(&loaded.img, path("f.jpg").c_str()));
        EXPECT_EQ(colours(bmp.img), colours(loaded.img));
        int type = 0, width = 0, height = 0;
        ASSERT_EQ(1, imgLoadSize(path("f.jpg").c_str(), &type, &width, &height));
        EXPECT_EQ(k.type, type);
        EXPECT_EQ(bmp.img.width, width);
        EXPECT_EQ(bmp.img.height, height);

        std::string built = twins::buildGraphic(dir, "f.jpg");
        EXPECT_EQ(k.builds, !built.empty());
        EXPECT_EQ(twins::buildGraphic(dir, "f.bmp"), built);
    }
}

// Scaled and converted on the way in, the rows asked out of order by
// nothing: the same as converting and scaling the whole loaded picture.
TEST_F(ImglibJpeg, ConvertedLoadsEqualTheWholeLoad)
{
    make(std::string(CONVERT) + " -size 300x200" + SOURCE_PICTURE + "-sampling-factor 2x2 f.jpg");
    ImgOwner whole;
    ASSERT_EQ(1, jpegLoad(&whole.img, path("f.jpg").c_str()));
    for (int smooth : {0, 1}) {
        for (int width : {144, 0, 600}) {
            SCOPED_TRACE(testing::Message() << "smooth " << smooth << ", width " << width);
            imgParam.smooth = smooth;
            ImgOwner direct, stepwise;
            ASSERT_EQ(1, imgLoadConv(&direct.img, path("f.jpg").c_str(), IMG_GRAY, width, 0));
            imgConv(&stepwise.img, whole.img, IMG_GRAY, imgParam.threshold);
            if (width > 0) {
                imgZoom(&stepwise.img, stepwise.img, width, 0, smooth);
            }
            EXPECT_TRUE(imglibtest::samePixels(stepwise.img, direct.img));
        }
    }
}

// Bytes of a JPEG file: its markers, to damage one on purpose.
size_t markerAt(const std::string &jpeg, unsigned char marker)
{
    for (size_t i = 0; i + 1 < jpeg.size(); i++) {
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
            static_cast<unsigned char>(jpeg[i + 1]) == marker) {
            return i;
        }
    }
    return std::string::npos;
}

TEST_F(ImglibJpeg, BrokenFilesFailCleanly)
{
    make(std::string(CONVERT) + " -size 200x150" + SOURCE_PICTURE + "-sampling-factor 2x2 good.jpg");
    make(std::string(CONVERT) + " -size 200x150" + SOURCE_PICTURE + "-interlace Plane progressive.jpg");
    make(std::string(CONVERT) + " good.jpg -colorspace CMYK cmyk.jpg");
    std::string good = readFile(path("good.jpg"));
    std::string progressive = readFile(path("progressive.jpg"));
    std::string cmyk = readFile(path("cmyk.jpg"));
    size_t sos = markerAt(good, 0xDA), sof = markerAt(good, 0xC0), dht = markerAt(good, 0xC4);
    size_t adobe = markerAt(cmyk, 0xEE), sof2 = markerAt(progressive, 0xC2);
    ASSERT_NE(std::string::npos, sos);
    ASSERT_NE(std::string::npos, sof);
    ASSERT_NE(std::string::npos, dht);
    ASSERT_NE(std::string::npos, adobe);
    ASSERT_NE(std::string::npos, sof2);

    auto with = [](std::string b, size_t at, const std::string &bytes) {
        return b.replace(at, bytes.size(), bytes);
    };
    // The Adobe marker's last byte says how four components are coded: 2 is
    // YCCK.
    std::string ycck = cmyk;
    ycck[adobe + 2 + 2 + 11] = 2;
    // Inside the entropy-coded data: a marker that does not belong there,
    // and a run of bytes no Huffman table codes.
    size_t data = sos + 2 + 12;
    std::string foreignMarker = with(good, data + 200, "\xFF\xC4");
    std::string badCodes = with(good, data + 100, std::string(64, '\xFF') + "\x00");
    // SOF2's height and width fields, 9000 x 9000: all its coefficients
    // would take 160 MiB before its first row.
    std::string hugeProgressive = with(progressive, sof2 + 5, "\x23\x28\x23\x28");

    const struct {
        const char *name;
        std::string bytes;
        const char *reason;          // imgGetReason's text after every loader
        int code = IMG_CANNOT_LOAD;  // what imgLoadConv reports; jpegLoad only IMG_NO_MEMORY
    } files[] = {
        {"cut in the scan", good.substr(0, data + (good.size() - data) / 2), "cut short"},
        {"cut before the end marker", good.substr(0, good.size() - 2), "cut short"},
        {"cut in the header", good.substr(0, sof + 6), "cut short"},
        {"progressive cut short", progressive.substr(0, progressive.size() * 2 / 3), "cut short"},
        {"only the start marker", good.substr(0, 3), "cut short"},
        {"a marker inside the scan", foreignMarker, "damaged JPEG data"},
        {"bytes no code stands for", badCodes, "damaged JPEG data"},
        {"no Huffman table", with(good, dht + 1, "\xFE"), "damaged JPEG data"},
        {"12-bit samples", with(good, sof + 4, "\x0C"), "unsupported JPEG layout"},
        {"width 0", with(good, sof + 7, std::string("\0\0", 2)), "damaged JPEG data"},
        {"CMYK", cmyk, "CMYK JPEG"},
        {"YCCK", ycck, "CMYK JPEG"},
        {"progressive past the cap", hugeProgressive, "progressive JPEG too large", IMG_NO_MEMORY},
    };
    // A failed load leaves the image it was given as it was.
    ASSERT_EQ(1, jpegLoad(&image.img, path("good.jpg").c_str()));
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        writeFile(path("bad.jpg"), f.bytes);
        IMG before = image.img;
        // The per-format loader reports only running out of memory.
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(0, jpegLoad(&image.img, path("bad.jpg").c_str()));
        EXPECT_EQ(f.code == IMG_NO_MEMORY ? IMG_NO_MEMORY : IMG_NO_ERROR, imgGetError());
        EXPECT_STREQ(f.reason, imgGetReason());
        EXPECT_EQ(before.image, image.img.image);
        EXPECT_EQ(before.width, image.img.width);
        imgSetError(IMG_NO_ERROR);
        EXPECT_EQ(0, imgLoad(&image.img, path("bad.jpg").c_str()));
        EXPECT_EQ(IMG_CANNOT_LOAD, imgGetError());
        EXPECT_STREQ(f.reason, imgGetReason());
        twins::expectConvRefuses(path("bad.jpg"), f.reason);
    }
}

// The builder names why a JPEG or GIF was refused, with the library's
// reason.
TEST_F(ImglibJpeg, TheBuilderNamesTheCause)
{
    make(std::string(CONVERT) + " -size 60x40" + SOURCE_PICTURE + "good.jpg");
    make(std::string(CONVERT) + " good.jpg -colorspace CMYK cmyk.jpg");
    make(std::string(CONVERT) + " good.jpg -colors 16 good.gif");
    std::string jpeg = readFile(path("good.jpg")), gif = readFile(path("good.gif"));
    writeFile(path("short.jpg"), jpeg.substr(0, jpeg.size() / 2));
    writeFile(path("short.gif"), gif.substr(0, gif.size() - 20));
    // A progressive file whose header claims 9000 x 9000: all its
    // coefficients would pass the work-memory cap.
    make(std::string(CONVERT) + " good.jpg -interlace Plane progressive.jpg");
    std::string progressive = readFile(path("progressive.jpg"));
    size_t sof2 = markerAt(progressive, 0xC2);
    ASSERT_NE(std::string::npos, sof2);
    writeFile(path("huge.jpg"), progressive.replace(sof2 + 5, 4, "\x23\x28\x23\x28"));
    const struct {
        const char *picture;
        const char *cause;
    } cases[] = {
        {"cmyk.jpg", "a JPEG file that the image library could not read: CMYK JPEG"},
        {"short.jpg", "a JPEG file that the image library could not read: cut short"},
        {"short.gif", "a GIF file that the image library could not read: cut short"},
        {"huge.jpg", "progressive JPEG too large: it needs more work memory than the image library allows"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picture);
        RunResult r = twins::runBuild(dir, c.picture);
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.cause)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(std::string("CANNOT OPEN (") + c.picture + ")")) << r.err;
    }
}

// libjpeg's own way with an error is to end the process; here only the
// library's exit_on_error does, with its own status.
TEST_F(ImglibJpeg, DamagedFilesHonourExitOnError)
{
    make(std::string(CONVERT) + " -size 200x150" + SOURCE_PICTURE + "good.jpg");
    std::string good = readFile(path("good.jpg"));
    writeFile(path("bad.jpg"), good.substr(0, good.size() / 2));
    for (int width : {0, 144}) {
        SCOPED_TRACE(width);
        EXPECT_EXIT(
            {
                imgParam.exit_on_error = 1;
                IMG victim = imgNull;
                (void)imgLoadConv(&victim, path("bad.jpg").c_str(), IMG_GRAY, width, 0);
                std::exit(0);
            },
            ::testing::ExitedWithCode(IMG_CANNOT_LOAD), "Cannot load image");
    }
}

// A photograph-sized graphic, 4000 x 3000, is read row by row: loading it
// as the builder does costs far less than its 36 MB of pixels.
TEST_F(ImglibJpeg, LargePictureLoadsInBoundedMemory)
{
    make(std::string(CONVERT) + " -size 4000x3000 gradient:navy-orange -quality 85 big.jpg");
    twins::LoadCost cost = twins::loadCost([this] {
        IMG child = imgNull;
        return imgLoadConv(&child, path("big.jpg").c_str(), IMG_GRAY, 144, 0);
    });
    EXPECT_EQ(1, cost.result);
    EXPECT_LT(cost.virtualKiB, 16 * 1024);
    EXPECT_LT(cost.residentKiB, 16 * 1024);
}

// A load scaled down by nearest pixel decodes only the rows it keeps; those
// are still djpeg's own, in every layout, whichever rows fall between them
// (part of an MCU row, several, the fancy upsampling's neighbours).
TEST_F(ImglibJpeg, ScaledLoadsKeepDjpegsRows)
{
    const struct {
        const char *name;
        const char *options;
        const char *after;
    } kinds[] = {
        {"gray", "-colorspace gray", ""},
        {"colour 4:2:0", "-sampling-factor 2x2", ""},
        {"colour 4:2:2", "-sampling-factor 2x1", ""},
        {"colour 4:4:4", "-sampling-factor 1x1", ""},
        {"colour 4:4:0", "-sampling-factor 1x2", ""},
        {"progressive colour", "-sampling-factor 2x2 -interlace Plane", ""},
        {"restart markers", "-sampling-factor 2x2", "jpegtran -restart 1 -outfile r.jpg f.jpg && mv r.jpg f.jpg"},
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.name);
        make(std::string(CONVERT) + " -size 613x437" + SOURCE_PICTURE + k.options + " f.jpg");
        if (*k.after) {
            make(k.after);
        }
        make("djpeg -bmp -outfile f.bmp f.jpg");
        // Widths that keep every row but a few, about one in four, one in
        // nine, and one in about a hundred (the first and a middle row).
        for (int width : {600, 144, 67, 5}) {
            SCOPED_TRACE(width);
            ImgOwner jpeg, bmp;
            ASSERT_EQ(1, imgLoadConv(&jpeg.img, path("f.jpg").c_str(), IMG_COLOR, width, 0)) << imgGetReason();
            ASSERT_EQ(1, imgLoadConv(&bmp.img, path("f.bmp").c_str(), IMG_COLOR, width, 0));
            EXPECT_TRUE(imglibtest::samePixels(bmp.img, jpeg.img));
        }
    }
}

// The rows a scaled load passes over are still read: damage that lies only
// in them fails the load as it fails a whole one.
TEST_F(ImglibJpeg, DamageInTheRowsPassedOverFails)
{
    for (const char *options : {"-sampling-factor 2x2", "-sampling-factor 2x2 -interlace Plane"}) {
        SCOPED_TRACE(options);
        make(std::string(CONVERT) + " -size 640x480" + SOURCE_PICTURE + options + " good.jpg");
        std::string good = readFile(path("good.jpg"));
        // The last scan's data; in a sequential file, the only one.
        size_t sos = good.rfind("\xFF\xDA");
        ASSERT_NE(std::string::npos, sos);
        size_t data = sos + 2 + 12, middle = data + (good.size() - data) / 2;
        std::string badCodes = good;
        badCodes.replace(middle, 65, std::string(64, '\xFF') + std::string(1, '\0'));
        const struct {
            const char *name;
            std::string bytes;
            const char *reason;
        } files[] = {
            {"bytes no code stands for", badCodes, "damaged JPEG data"},
            {"cut in the middle of the scan", good.substr(0, middle), "cut short"},
            {"cut before the end marker", good.substr(0, good.size() - 2), "cut short"},
        };
        for (const auto &f : files) {
            SCOPED_TRACE(f.name);
            writeFile(path("bad.jpg"), f.bytes);
            // 640 columns to 5 keep 3 of the 480 rows.
            for (int width : {144, 5}) {
                ImgOwner img;
                EXPECT_EQ(0, imgLoadConv(&img.img, path("bad.jpg").c_str(), IMG_GRAY, width, 0)) << width;
                EXPECT_STREQ(f.reason, imgGetReason()) << width;
            }
        }
    }
}

}  // namespace
