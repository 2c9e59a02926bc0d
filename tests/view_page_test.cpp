// gameview's web page in a real browser: headless Chromium opens the shipped
// example's index.html and every picture on it loads, with one row per game
// record. The page has no script of its own, so the test looks at it through
// a copy that carries a small check run after the page has loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testutil.h"
#include "view_fixtures.h"

namespace {

// The check appended to the copy: counts the pictures, those that loaded,
// and the rows of the records table, into an element the DOM dump shows.
constexpr char CHECK_SCRIPT[] = R"(<script>
window.addEventListener('load', function () {
  var images = document.images, loaded = 0;
  for (var i = 0; i < images.length; i++)
    if (images[i].complete && images[i].naturalWidth > 0) loaded++;
  var rows = document.querySelectorAll('#records tr.record').length;
  var out = document.createElement('pre');
  out.id = 'page-check';
  out.textContent = 'images=' + images.length + ' loaded=' + loaded + ' rows=' + rows + ';';
  document.body.appendChild(out);
});
</script>
)";

std::string findBrowser()
{
    for (const char *name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
        if (haveCommand(name))
            return name;
    }
    return std::string();
}

struct PageCheck {
    int images = -1;
    int loaded = -1;
    int rows = -1;
};

// Opens the page's checking copy in the browser and reads the counts back.
PageCheck openInBrowser(const std::string &browser, const std::string &dir, const std::string &page)
{
    std::string checkPage = dir + "/page-check.html";
    std::string html = page;
    std::size_t body = html.rfind("</body>");
    EXPECT_NE(body, std::string::npos);
    html.insert(body, CHECK_SCRIPT);
    writeFile(checkPage, html);

    std::string profile = makeTempDir();
    std::string command =
        "timeout 120 " + shellQuote(browser) + (geteuid() == 0 ? " --no-sandbox" : "") +
        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --user-data-dir=" +
        shellQuote(profile) + " --dump-dom " +
        shellQuote("file://" + std::filesystem::absolute(checkPage).string());
    RunResult r = runCommand(command);
    EXPECT_EQ(r.status, 0) << r.err;
    PageCheck c;
    const std::string mark = "<pre id=\"page-check\">";
    std::size_t at = r.out.find(mark);
    EXPECT_NE(at, std::string::npos) << "no check result in the DOM:\n" << r.out.substr(0, 2000);
    if (at != std::string::npos)
        std::sscanf(r.out.c_str() + at + mark.size(), "images=%d loaded=%d rows=%d;", &c.images, &c.loaded,
                    &c.rows);
    return c;
}

TEST(GameViewPage, EveryPictureLoadsInABrowserWithOneRowPerRecord)
{
    std::string browser = findBrowser();
    if (browser.empty())
        GTEST_SKIP() << "no Chromium found (setup.sh installs Debian's chromium)";

    std::string dir = makeTempDir();
    copyExample(dir);
    ASSERT_EQ(runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt").status,
              0);
    RunResult viewed = runCommand(shellQuote(GAMEVIEW_EXE) + " " + shellQuote(dir + "/game.ihx"));
    ASSERT_EQ(viewed.status, 0) << viewed.err;

    std::string out = dir + "/game_view";
    std::string page = readFile(out + "/index.html");
    ASSERT_FALSE(page.empty());
    // A static page: no script, nothing from the network, sharp pictures when enlarged.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http:"), std::string::npos);
    EXPECT_EQ(page.find("https:"), std::string::npos);
    EXPECT_NE(page.find("image-rendering: pixelated"), std::string::npos);

    PageCheck c = openInBrowser(browser, out, page);
    int tags = 0;
    for (std::size_t at = page.find("<img "); at != std::string::npos; at = page.find("<img ", at + 1))
        tags++;
    EXPECT_GT(tags, 0);
    EXPECT_EQ(c.images, tags);
    EXPECT_EQ(c.loaded, c.images);
    EXPECT_EQ(c.rows, 3);  // two records and the final one

    // The same check sees a picture that is missing.
    std::filesystem::remove(out + "/face_00.png");
    PageCheck missing = openInBrowser(browser, out, page);
    EXPECT_EQ(missing.images, c.images);
    EXPECT_LT(missing.loaded, missing.images);
}

}  // namespace
