// gameview's web page in a real browser: headless Chromium opens the shipped
// example's index.html and every picture on it loads, with one row per game
// record. The page has no script of its own, so the test looks at it through
// a copy that carries a small check run after the page has loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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

// The check for the layout, run at one window width: the memory map's parts
// and the section table's rows, every picture's outline colour and slot
// label, the band outlines, and the widest element against the window.
constexpr char LAYOUT_SCRIPT[] = R"(<script>
window.addEventListener('load', function () {
  var lines = [];
  function say(s) { lines.push(s); }
  say('width ' + window.innerWidth + ' ' + document.documentElement.scrollWidth);
  var widest = 0, widestWhat = '';
  var all = document.body.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) {
    var r = all[i].getBoundingClientRect();
    if (r.width > 0 && r.right > widest) { widest = r.right; widestWhat = all[i].tagName + '.' + all[i].className; }
  }
  say('widest ' + Math.ceil(widest) + ' ' + widestWhat);
  var parts = document.querySelectorAll('#memory-map .part'), sum = 0, px = 0;
  for (var i = 0; i < parts.length; i++) {
    var b = parseInt(parts[i].dataset.bytes, 10);
    sum += b;
    px += parts[i].getBoundingClientRect().width;
    say('part ' + parts[i].dataset.name + ' ' + b + ' ' + (parts[i].title ? 'titled' : 'untitled'));
  }
  say('map ' + sum + ' ' + Math.round(px) + ' ' + Math.round(document.getElementById('memory-map').clientWidth));
  var rows = document.querySelectorAll('#sections tr[data-name]');
  for (var i = 0; i < rows.length; i++) say('row ' + rows[i].dataset.name + ' ' + rows[i].dataset.bytes);
  var grays = ['rgb(0, 0, 0)', 'rgb(85, 85, 85)', 'rgb(170, 170, 170)', 'rgb(255, 255, 255)'];
  var images = document.images;
  for (var i = 0; i < images.length; i++) {
    var im = images[i], st = getComputedStyle(im);
    var outlined = st.outlineStyle !== 'none' && parseFloat(st.outlineWidth) > 0 &&
                   grays.indexOf(st.outlineColor) < 0;
    var slot = im.closest('.slot'), label = slot ? slot.querySelector('.label') : null;
    var src = im.getAttribute('src');
    say('img ' + src + ' ' + (outlined ? 'outlined' : 'bare') + ' ' + st.imageRendering + ' ' +
        (im.complete && im.naturalWidth > 0 ? 'loaded' : 'missing') + ' ' +
        (im.getBoundingClientRect().right <= window.innerWidth + 0.5 ? 'inside' : 'cut') + ' ' +
        (label ? label.textContent.replace(/ /g, '_') : (src === 'sheet.png' ? 'sheet' : '-')));
  }
  var bands = document.querySelectorAll('.band');
  for (var i = 0; i < bands.length; i++) {
    var c = getComputedStyle(bands[i]).borderTopColor;
    say('band ' + bands[i].className.replace(' ', '_') + ' ' + (grays.indexOf(c) < 0 ? 'tinted' : 'gray'));
  }
  var empty = document.querySelectorAll('.slot.line .label');
  for (var i = 0; i < empty.length; i++) say('line ' + empty[i].textContent.replace(/ /g, '_'));
  parent.postMessage(lines.join('\n') + '\n', '*');
});
</script>
)";

// The page that holds the checked copy in a frame of a given width (a
// browser window is never narrower than 500 pixels) and writes what the
// copy's check tells it into its own DOM.
constexpr char FRAME_PAGE[] = R"(<!DOCTYPE html>
<html><body style="margin: 0">
<iframe src="page-check.html" style="width: %dpx; height: 900px; border: 0"></iframe>
<script>
window.addEventListener('message', function (e) {
  var out = document.createElement('pre');
  out.id = 'layout-check';
  out.textContent = e.data;
  document.body.appendChild(out);
});
</script>
</body></html>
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

// Keeps a screenshot of the page at a window width in the build folder's
// test-artifacts/, for a reader to look at; nothing is asserted on it.
void keepScreenshot(const std::string &browser, const std::string &page, int width, const std::string &name)
{
    std::string folder = std::string(BUILD_DIR) + "/test-artifacts";
    std::filesystem::create_directories(folder);
    std::string open = page;
    if (width < 500) {  // a browser window is never narrower: a frame of that width in a wider one
        char frame[sizeof FRAME_PAGE + 16];
        std::snprintf(frame, sizeof frame, FRAME_PAGE, width);
        std::string html = frame;
        std::size_t src = html.find("page-check.html");
        html.replace(src, 15, std::filesystem::path(page).filename().string());
        html.replace(html.find("height: 900px"), 13, "height: 2400px");
        open = std::filesystem::path(page).parent_path().string() + "/frame-shot.html";
        writeFile(open, html);
    }
    std::string profile = makeTempDir();
    runCommand("timeout 120 " + shellQuote(browser) + (geteuid() == 0 ? " --no-sandbox" : "") +
               " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
               " --disable-component-update --disable-sync --hide-scrollbars --window-size=" +
               std::to_string(std::max(width, 500)) + ",2400 --user-data-dir=" + shellQuote(profile) +
               " --screenshot=" + shellQuote(folder + "/" + name) + " " +
               shellQuote("file://" + std::filesystem::absolute(open).string()));
}

// The DOM, after loading, of a copy of the page with script added; with a
// frame width, of the page that holds that copy in a frame of that width.
std::string dumpDom(const std::string &browser, const std::string &dir, const std::string &page,
                    const char *script, int frameWidth = 0)
{
    std::string checkPage = dir + "/page-check.html";
    std::string html = page;
    std::size_t body = html.rfind("</body>");
    EXPECT_NE(body, std::string::npos);
    html.insert(body, script);
    writeFile(checkPage, html);
    std::string open = checkPage;
    if (frameWidth > 0) {
        char frame[sizeof FRAME_PAGE + 16];
        std::snprintf(frame, sizeof frame, FRAME_PAGE, frameWidth);
        open = dir + "/frame-check.html";
        writeFile(open, frame);
    }

    std::string profile = makeTempDir();
    std::string command =
        "timeout 120 " + shellQuote(browser) + (geteuid() == 0 ? " --no-sandbox" : "") +
        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --hide-scrollbars --window-size=1400,900"
        " --virtual-time-budget=10000 --user-data-dir=" +
        shellQuote(profile) + " --dump-dom " +
        shellQuote("file://" + std::filesystem::absolute(open).string());
    RunResult r = runCommand(command);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Opens the page's checking copy in the browser and reads the counts back.
PageCheck openInBrowser(const std::string &browser, const std::string &dir, const std::string &page)
{
    RunResult r{0, dumpDom(browser, dir, page, CHECK_SCRIPT), std::string()};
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

namespace {

// The lines the layout check wrote into the DOM.
std::vector<std::string> layoutLines(const std::string &dom)
{
    std::vector<std::string> lines;
    const std::string mark = "<pre id=\"layout-check\">";
    std::size_t at = dom.find(mark);
    EXPECT_NE(at, std::string::npos) << "no check result in the DOM:\n" << dom.substr(0, 2000);
    if (at == std::string::npos)
        return lines;
    std::size_t end = dom.find("</pre>", at);
    std::istringstream in(dom.substr(at + mark.size(), end - at - mark.size()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// The listing's "* SECTIONS *" lines as "name bytes".
std::vector<std::string> listedSections(const std::string &listing)
{
    std::vector<std::string> sections;
    std::istringstream in(listing.substr(listing.find("* SECTIONS *\n") + 13));
    for (std::string line; std::getline(in, line) && !line.empty();) {
        std::vector<std::string> w = words(line);
        sections.push_back(w.at(0) + " " + w.at(2));
    }
    return sections;
}

struct Layout {
    int innerWidth = -1, scrollWidth = -1, widest = -1;
    int mapBytes = -1, mapPixels = -1, mapWidth = -1;
    std::vector<std::string> parts, rows, lines;
    int untitled = 0, images = 0, bands = 0, grayBands = 0;
    std::vector<std::string> imageFaults, labels;
};

Layout layoutAt(const std::string &browser, const std::string &dir, const std::string &page, int width)
{
    Layout l;
    for (const std::string &line : layoutLines(dumpDom(browser, dir, page, LAYOUT_SCRIPT, width))) {
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        if (w[0] == "width") {
            l.innerWidth = std::stoi(w.at(1));
            l.scrollWidth = std::stoi(w.at(2));
        } else if (w[0] == "widest") {
            l.widest = std::stoi(w.at(1));
        } else if (w[0] == "part") {
            l.parts.push_back(w.at(1) + " " + w.at(2));
            l.untitled += w.at(3) != "titled";
        } else if (w[0] == "map") {
            l.mapBytes = std::stoi(w.at(1));
            l.mapPixels = std::stoi(w.at(2));
            l.mapWidth = std::stoi(w.at(3));
        } else if (w[0] == "row") {
            l.rows.push_back(w.at(1) + " " + w.at(2));
        } else if (w[0] == "img") {
            l.images++;
            if (w.at(2) != "outlined" || w.at(3) != "pixelated" || w.at(4) != "loaded" ||
                w.at(5) != "inside" || w.at(6) == "-")
                l.imageFaults.push_back(line);
            l.labels.push_back(w.at(6));
        } else if (w[0] == "band") {
            l.bands++;
            l.grayBands += w.at(2) != "tinted";
        } else if (w[0] == "line") {
            l.lines.push_back(w.at(1));
        }
    }
    return l;
}

bool has(const std::vector<std::string> &list, const std::string &s)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The page of the example and of a random build at a desktop's width and a
// phone's: the map adds up to the 32768 bytes and shows the listing's
// sections, every picture is outlined and labelled, every band tinted, and
// nothing is wider than the window.
TEST(GameViewPage, FitsTheWindowWithEveryPictureOutlinedAndLabelled)
{
    std::string browser = findBrowser();
    if (browser.empty())
        GTEST_SKIP() << "no Chromium found (setup.sh installs Debian's chromium)";

    for (int build = 0; build < 2; build++) {
        SCOPED_TRACE(build == 0 ? "the example" : "a random build");
        std::string dir = makeTempDir();
        if (build == 0) {
            copyExample(dir);
        } else {
            Plan plan = makeRandomPlan(77, dir);
            writeFile(dir + "/game.txt", planScript(plan));
        }
        RunResult built =
            runCommand("cd " + shellQuote(dir) + " && " + shellQuote(GAMEPACK_EXE) + " game.txt");
        ASSERT_EQ(built.status, 0) << built.err;
        RunResult listing = runCommand(shellQuote(GAMEVIEW_EXE) + " " + shellQuote(dir + "/game.ihx"));
        ASSERT_EQ(listing.status, 0) << listing.err;
        std::vector<std::string> sections = listedSections(listing.out);
        ASSERT_EQ(sections.size(), 9u);
        int graphicBands = 0;
        for (std::size_t at = listing.out.find("\tgraphic "); at != std::string::npos;
             at = listing.out.find("\tgraphic ", at + 1)) {
            int w = 0, h = 0;
            if (std::sscanf(listing.out.c_str() + listing.out.find('\t', at + 1) + 1, "%dx%d", &w, &h) == 2)
                graphicBands += (h + 7) / 8;
        }

        std::string out = dir + "/game_view";
        std::string page = readFile(out + "/index.html");
        EXPECT_NE(page.find("<meta name=\"viewport\""), std::string::npos);
        for (int width : {1280, 400}) {
            SCOPED_TRACE("at " + std::to_string(width) + " pixels");
            keepScreenshot(browser, out + "/index.html", width,
                           std::string(build == 0 ? "example" : "random") + "-page-" + std::to_string(width) +
                               ".png");
            Layout l = layoutAt(browser, out, page, width);
            EXPECT_EQ(l.innerWidth, width);
            EXPECT_LE(l.scrollWidth, l.innerWidth);
            EXPECT_LE(l.widest, l.innerWidth);
            EXPECT_EQ(l.mapBytes, 32768);
            EXPECT_EQ(l.parts, sections);
            EXPECT_EQ(l.rows, sections);
            EXPECT_EQ(l.untitled, 0);
            EXPECT_NEAR(l.mapPixels, l.mapWidth, 2);
            EXPECT_GT(l.images, 10);
            EXPECT_TRUE(l.imageFaults.empty()) << l.imageFaults.front();
            EXPECT_EQ(l.bands, graphicBands);
            EXPECT_EQ(l.grayBands, 0);
            for (const char *label : {"face0", "face1", "face2", "face3", "end_face", "text0", "graphic"})
                EXPECT_TRUE(has(l.labels, label)) << label;
            if (build == 0) {
                // The example's first record names three texts and the empty one eight times.
                EXPECT_TRUE(has(l.lines, "text3_to_text10:"));
                EXPECT_TRUE(has(l.labels, "text1"));
                EXPECT_TRUE(has(l.labels, "sheet"));
            }
        }
    }
}

}  // namespace
