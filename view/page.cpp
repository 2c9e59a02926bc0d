// The web page of a checked image: a static page, without script or
// network, that opens with a map of the image's 32768 bytes and its
// sections, then shows the header, GAME_INIT, one row per game record with
// every slot labelled, the end of the records, and the item list with each
// item's bytes and, for a graphic, which of its bands' chunks it stored and
// which it shares. Pictures scale down to their column, keep their pixels
// sharp and carry an outline in a colour that is none of the device's grays,
// so that white edges stay visible; on a narrow screen the tables stack.
#include <algorithm>
#include <cstdio>

#include "fileio.h"
#include "view/figures.h"
#include "view/view.h"

namespace {

// The class names and ids here have to match those written by the functions below. Pictures get an
// outline and not a border because an outline takes up no room, which keeps the bands laid over a
// graphic in line with it. On narrow screens the head rows vanish and each cell prints its
// data-label instead, so a cell without that attribute would lose its heading.
constexpr char STYLE[] =
    "body { font-family: sans-serif; margin: 1em; }\n"
    "h1 { overflow-wrap: anywhere; }\n"
    "img { image-rendering: pixelated; vertical-align: middle; max-width: 100%; height: auto; }\n"
    "img.pic { outline: 2px solid #d6336c; }\n"
    "table { border-collapse: collapse; margin-bottom: 1.5em; }\n"
    "th, td { border: 1px solid #999; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }\n"
    "#sections td, #sections th { white-space: nowrap; }\n"
    "table.wide { width: 100%; table-layout: fixed; }\n"
    ".wide td { overflow-wrap: anywhere; }\n"
    ".final { background: #eef; }\n"
    ".slot { display: inline-block; margin: 0.15em 0.4em 0.15em 0; max-width: 100%; vertical-align: top; }\n"
    ".slot.line { display: block; }\n"
    ".label { display: block; font-size: 0.8em; color: #444; }\n"
    ".slot.line .label { display: inline; margin-right: 0.4em; }\n"
    ".empty { color: #666; font-style: italic; }\n"
    ".map { display: flex; height: 2.5em; border: 1px solid #333; margin: 0.5em 0; }\n"
    ".map .part { display: block; height: 100%; overflow: hidden; white-space: nowrap; font-size: 0.75em; "
    "color: #fff; line-height: 3.3em; text-indent: 0.3em; }\n"
    ".map .part.free { color: #333; }\n"
    ".swatch { display: inline-block; width: 0.9em; height: 0.9em; margin-right: 0.4em; "
    "vertical-align: middle; border: 1px solid #333; }\n"
    ".banded { display: inline-block; position: relative; max-width: 100%; vertical-align: middle; }\n"
    ".banded img { display: block; width: 100%; }\n"
    ".band { position: absolute; left: 0; right: 0; box-sizing: border-box; border: 2px solid; }\n"
    ".legend span { margin-right: 1em; white-space: nowrap; }\n"
    "img.sheet { width: 100%; max-width: max-content; }\n"
    "@media (max-width: 720px) {\n"
    "  table.wide, .wide tbody, .wide tr, .wide td { display: block; width: auto; }\n"
    "  .wide colgroup, .wide tr.head { display: none; }\n"
    "  .wide tr { margin-bottom: 0.5em; border: 1px solid #999; }\n"
    "  .wide td { border: none; }\n"
    "  .wide td[data-label]::before { content: attr(data-label) \": \"; font-weight: bold; }\n"
    "}\n";

// The colour of each part of the memory map, in section order.
constexpr std::array<const char *, SECTION_COUNT> SECTION_COLOUR{
    "#a51d2d", "#c64600", "#b5835a", "#26a269", "#1c71d8", "#613583", "#865e3c", "#c061cb", "#e8f0f8"};

// A band's outline: each plane's chunk new (n) or shared (s), plane 0 first.
struct BandKind {
    // Put on the band and on its legend entry. STYLE has no rule for these names; the colour is
    // written inline from the next field.
    const char *cssClass;
    const char *colour;
    const char *legend;
};
// The order is the lookup: bandedGraphic adds 2 when plane 0's chunk is shared and 1 when plane
// 1's is, so "sn" must stay at index 2.
constexpr std::array<BandKind, 4> BAND_KINDS{{
    {"nn", "#e66100", "both planes new"},
    {"ns", "#2ec27e", "plane 0 new, plane 1 shared"},
    {"sn", "#9141ac", "plane 0 shared, plane 1 new"},
    {"ss", "#1c71d8", "both planes shared"},
}};

// Covers element text and attribute values in double quotes, the two places where this page puts
// escaped text. Working byte by byte is fine for UTF-8, since the bytes of a multi-byte character
// are all 80 or above and cannot match a case.
std::string escape(const std::string &s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The mask keeps the result at four digits, so it fits the buffer with its closing zero; a value
// of 10000 hexadecimal would print as 0000.
std::string hex4(unsigned value)
{
    char s[8];
    std::snprintf(s, sizeof s, "%04X", value & 0xFFFFu);
    return s;
}

// A share of a whole as a CSS percentage, to a ten-thousandth.
std::string percent(long long part, long long whole)
{
    // Integer arithmetic that rounds down: 8 of 24 gives 333333, printed as 33.3333%. It needs
    // long long, since 32768 times 1000000 is beyond 32 bits. A whole of zero or less yields 0
    // instead of a division by zero.
    long long tenThousandths = whole > 0 ? part * 1000000 / whole : 0;
    char s[32];
    // The fraction is padded to four digits. One byte of 32768 gives 30, which must print as
    // 0.0030% and not as 0.30%.
    std::snprintf(s, sizeof s, "%lld.%04lld%%", tenThousandths / 10000, tenThousandths % 10000);
    return s;
}

// Only the alt text is escaped, so the file name must be free of markup characters. The width and
// height let a browser reserve the space before the picture has loaded; STYLE may still shrink it
// to its column.
std::string img(const std::string &file, int width, int height, const std::string &alt)
{
    return "<img class=\"pic\" src=\"" + file + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" alt=\"" + escape(alt) + "\">";
}

// A picture or a line under the name of the slot that holds it.
std::string slot(const std::string &label, const std::string &content)
{
    // The label is escaped here but the content goes in as HTML, so the caller must already have
    // escaped any plain text in it.
    return "<span class=\"slot\"><span class=\"label\">" + escape(label) + "</span>" + content + "</span>";
}
std::string lineSlot(const std::string &label, const std::string &content)
{
    // Follows the same rule as slot() on escaping. The div and the "line" class give the content a
    // full line, with the label in front of it and not above it.
    return "<div class=\"slot line\"><span class=\"label\">" + escape(label) + "</span>" + content + "</div>";
}

std::string cell(const char *label, const std::string &content)
{
    // Neither argument is escaped: the label is a literal from the caller and the content is
    // finished HTML.
    return std::string("<td data-label=\"") + label + "\">" + content + "</td>";
}

// Keeps a reference to the view, not a copy, so it must not outlive it; pageHtml makes one on its
// own stack. Members take either an item number or a number within one kind, and mixing the two
// picks the wrong picture.
struct Page {
    const ImageView &v;
    int scale;

    bool emptyText(int item) const
    {
        // The kind is tested first because a face's or graphic's item number may lie beyond the
        // end of v.text. For a text, the item number is also its index there.
        return itemKind(itemCounts(v), item) == ItemKind::TEXT &&
               v.text[static_cast<std::size_t>(item)].glyphs == 0;
    }
    std::string textPicture(int i) const
    {
        // Both callers handle empty texts before they come here, and the minimum of one glyph
        // keeps the width above 0. Five glyphs at scale 3 make a picture of 120 by 24.
        int glyphs = std::max(v.text[static_cast<std::size_t>(i)].glyphs, 1);
        return img(pictureFile(ItemKind::TEXT, i), 8 * glyphs * scale, 8 * scale,
                   "text " + std::to_string(i)) +
               " " + escape(textUtf8(v, i)) + " <small>(text " + std::to_string(i) + ")</small>";
    }
    std::string facePicture(int j) const
    {
        // Here j counts faces from 0; callers turn an item number into it with kindNumber.
        const LevelPicture &p = v.face[static_cast<std::size_t>(j)].picture;
        return img(pictureFile(ItemKind::FACE, j), p.width * scale, p.height * scale,
                   "face " + std::to_string(j));
    }
    std::string graphicPicture(int k) const
    {
        // Serves the record tables, where only the picture and its parameter matter. The item list
        // uses bandedGraphic for the same file, with the outlines on top.
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        return img(pictureFile(ItemKind::GRAPHIC, k), g.picture.width * scale, g.picture.height * scale,
                   "graphic " + std::to_string(k)) +
               "<br>graphic " + std::to_string(k) + ", parameter " + std::to_string(g.record.param);
    }
    // The item an item number names, as its picture under the slot's name;
    // a text on a line of its own.
    std::string item(const std::string &label, int n) const
    {
        // There is no case for NO_ITEM, so a caller whose slot may be empty has to test for it
        // first, as pageHtml does for GAME_INIT's graphic.
        switch (itemKind(itemCounts(v), n)) {
        case ItemKind::TEXT:
            if (emptyText(n))
                return lineSlot(label + ":", "<span class=\"empty\">empty</span> <small>(text " +
                                                 std::to_string(n) + ")</small>");
            // The item number is passed as the text number without conversion, which holds because
            // texts are numbered first among the items.
            return lineSlot(label, textPicture(n));
        case ItemKind::FACE: return slot(label, facePicture(kindNumber(itemCounts(v), n)));
        case ItemKind::GRAPHIC: break;
        }
        // Graphics leave the switch to be handled here, so that the function ends in a return on
        // every path.
        return slot(label, graphicPicture(kindNumber(itemCounts(v), n)));
    }
    // A record's texts, each under its slot's name; a run of empty slots is one line.
    std::string texts(const RecordFields &rec) const
    {
        std::string h;
        // The loop has no step of its own: s jumps to the end of the run found below, which is
        // always at least one slot further on.
        for (std::size_t s = 0; s < rec.texts.size();) {
            int n = rec.texts[s];
            std::size_t run = s + 1;
            // Asks about slot s first, so a filled slot never starts a run. If slots 2 to 4 are
            // empty, run stops at 5 and the line is labelled "text2 to text4:".
            while (emptyText(n) && run < rec.texts.size() && emptyText(rec.texts[run]))
                run++;
            // A single empty slot is left to item(), which also shows its text number; a longer
            // run gives up the numbers to stay on one line.
            if (run - s > 1)
                h += lineSlot("text" + std::to_string(s) + " to text" + std::to_string(run - 1) + ":",
                              "<span class=\"empty\">empty</span>");
            else
                h += item("text" + std::to_string(s), n);
            s = run;
        }
        return h;
    }
    // A graphic with an outline around each band, tinted by whether each
    // plane's chunk is new here or shared.
    std::string bandedGraphic(int k) const
    {
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        int w = g.picture.width * scale, h = g.picture.height * scale;
        // The wrapper has the picture's full width but may shrink with its column, and the image
        // fills it. The bands are placed in percent of this wrapper, so they follow the picture at
        // whatever size it is shown.
        std::string out = "<span class=\"banded\" style=\"width:" + std::to_string(w) + "px\">" +
                          img(pictureFile(ItemKind::GRAPHIC, k), w, h, "graphic " + std::to_string(k));
        for (int band = 0; band < g.record.bands; band++) {
            bool new0 = chunkIsNew(v, k, 0, band), new1 = chunkIsNew(v, k, 1, band);
            // Plane 0 counts 2 and plane 1 counts 1 when shared: a shared chunk in plane 0 and a
            // new one in plane 1 give index 2, "sn".
            const BandKind &kind = BAND_KINDS[static_cast<std::size_t>((new0 ? 0 : 2) + (new1 ? 0 : 1))];
            // Measured in device pixels, without the scale. The last band may be cut: in a picture
            // 20 rows high, band 2 starts at 16 and has 4 rows, so it gets top 80% and height 20%.
            int top = 8 * band, rows = std::min(8, g.picture.height - top);
            auto chunkAt = [&](int plane) {
                return hex4(g.record.chunks[static_cast<std::size_t>(plane)][static_cast<std::size_t>(band)]);
            };
            // The colour goes inline, as the class carries none, and the tooltip names both chunk
            // addresses, so shared chunks can be matched by their address.
            out += std::string("<span class=\"band ") + kind.cssClass +
                   "\" style=\"border-color:" + kind.colour + ";top:" + percent(top, g.picture.height) +
                   ";height:" + percent(rows, g.picture.height) + "\" title=\"band " + std::to_string(band) +
                   ": plane 0 " + (new0 ? "new" : "shared") + " chunk at " + chunkAt(0) + ", plane 1 " +
                   (new1 ? "new" : "shared") + " chunk at " + chunkAt(1) + "\"></span>";
        }
        return out + "</span>";
    }
    // An item's picture and figures for the item list.
    std::string details(int n) const
    {
        // From here on the number within the kind selects the picture; n is still needed for
        // emptyText, which expects an item number.
        int index = kindNumber(itemCounts(v), n);
        switch (itemKind(itemCounts(v), n)) {
        case ItemKind::TEXT:
            if (emptyText(n))
                return lineSlot("text " + std::to_string(index) + ":", "<span class=\"empty\">empty</span>");
            return lineSlot("text " + std::to_string(index), textPicture(index));
        case ItemKind::FACE: {
            // One entry per band, from top to bottom, so the size of this list is also the band
            // count shown in the caption.
            std::vector<int> planes = faceBandPlanes(v, index);
            std::string bands;
            for (int p : planes)
                bands += (bands.empty() ? "" : ", ") + std::to_string(p);
            const LevelPicture &pic = v.face[static_cast<std::size_t>(index)].picture;
            return slot("face " + std::to_string(index), facePicture(index)) + "<br>" +
                   std::to_string(pic.width) + "x" + std::to_string(pic.height) + ", " +
                   std::to_string(planes.size()) + " bands of 8 rows, planes per band: " + bands;
        }
        case ItemKind::GRAPHIC: break;
        }
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(index)];
        // Counts pointers, not distinct chunks. Those that are not new are shared, so 12 pointers
        // with 9 new chunks read "9 new, 3 shared".
        int chunks = chunkPointers(g);
        return slot("graphic " + std::to_string(index), bandedGraphic(index)) + "<br>" +
               std::to_string(g.picture.width) + "x" + std::to_string(g.picture.height) + ", parameter " +
               std::to_string(g.record.param) + "; " + std::to_string(chunks) +
               " chunks: <span class=\"chunks\">" + std::to_string(g.newChunks) + " new, " +
               std::to_string(chunks - g.newChunks) + " shared</span>";
    }
};

std::string memoryMap(const ImageView &v)
{
    // The cast makes the subtraction for the free bytes an int one, like v.length.
    std::string h = "<h2>Memory</h2>\n<p id=\"usage\">" + std::to_string(v.length) + " of " +
                    std::to_string(BIN_SIZE) + " bytes used (" + shareText(v.length) + "%), " +
                    std::to_string(static_cast<int>(BIN_SIZE) - v.length) + " free.</p>\n";
    // The sections and SECTION_COLOUR are matched by index alone, so a new or moved section needs
    // its colour moved to the same place.
    const auto sections = imageSections(v);
    h += "<div class=\"map\" id=\"memory-map\">";
    // Widths are shares of the whole image space and not of the used bytes, so the free section
    // takes up its true part of the bar. A narrow part cuts off its text, which is why the title
    // repeats the name and size.
    for (std::size_t i = 0; i < sections.size(); i++) {
        const Section &s = sections[i];
        std::string share = shareText(s.bytes) + "%";
        h += std::string("<span class=\"part") + (s.id == SectionId::FREE ? " free" : "") +
             "\" data-name=\"" + s.name + "\" data-bytes=\"" + std::to_string(s.bytes) +
             "\" style=\"width:" + percent(s.bytes, static_cast<long long>(BIN_SIZE)) +
             ";background:" + SECTION_COLOUR[i] + "\" title=\"" + s.name + ": " + std::to_string(s.bytes) +
             " bytes, " + share + "\">" + s.name + " " + share + "</span>";
    }
    h +=
        "</div>\n<table id=\"sections\">\n<tr class=\"head\"><th>section</th><th>addresses</th><th>bytes</th>"
        "<th>share</th></tr>\n";
    for (std::size_t i = 0; i < sections.size(); i++) {
        const Section &s = sections[i];
        std::string range = hex4(addressOf(s.pos));
        // An empty section shows its start address alone, since its last byte would come out
        // before its first. With 16 bytes, the end is the start plus 15.
        if (s.bytes > 0)
            range += "-" + hex4(addressOf(s.pos + s.bytes - 1));
        h += std::string("<tr data-name=\"") + s.name + "\" data-bytes=\"" + std::to_string(s.bytes) + "\">" +
             cell("section", std::string("<span class=\"swatch\" style=\"background:") + SECTION_COLOUR[i] +
                                 "\"></span>" + s.name) +
             cell("addresses", range) + cell("bytes", std::to_string(s.bytes)) +
             cell("share", shareText(s.bytes) + "%") + "</tr>\n";
    }
    return h + "</table>\n";
}

}  // namespace

// Builds the whole page in memory and writes nothing; main hands the result to writePage later. It
// follows positions and item numbers from the view without checking them, so the view must have
// passed checkImage first.
std::string pageHtml(const ImageView &v, const std::string &title, int scale)
{
    Page p{v, scale};
    std::string h = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                    escape(title) + "</title>\n<style>\n" + STYLE + "</style>\n</head>\n<body>\n";
    h += "<h1>" + escape(title) + "</h1>\n";
    h += memoryMap(v);

    h += "<h2>Header</h2>\n<table id=\"header\">\n<tr class=\"head\"><th>address</th><th>points "
         "to</th><th>section</th></tr>\n";
    const std::array<std::pair<int, const char *>, 3> header{
        {{HEADER_FONT, "FONT"}, {HEADER_GAME_INIT, "GAME_INIT"}, {HEADER_GAME, "GAME"}}};
    // Runs parallel to the header array above: a target and its name share an index, so both lists
    // must change together.
    const std::array<int, 3> targets{v.fontPos, v.gameInitPos, v.gamePos};
    for (std::size_t i = 0; i < header.size(); i++)
        h += "<tr>" + cell("address", hex4(addressOf(header[i].first))) +
             cell("points to", hex4(addressOf(targets[i]))) + cell("section", header[i].second) + "</tr>\n";
    h += "</table>\n<p>" + std::to_string(v.texts) + " texts, " + std::to_string(v.faces) + " faces, " +
         std::to_string(v.graphics) + " graphics, " + std::to_string(v.glyphCount) + " glyphs, " +
         std::to_string(v.chunks) + " distinct chunks; " + std::to_string(v.length) + " bytes at " +
         hex4(LOAD_ADDRESS) + "-" + hex4(addressOf(v.length - 1)) + ".</p>\n";

    // Decodes straight from the image bytes at the section's start; the graphic may be NO_ITEM,
    // which is tested before p.item is called.
    RecordFields init = readGameInit(v.bin.data() + v.gameInitPos);
    h += "<h2>GAME_INIT</h2>\n<table id=\"game-init\" class=\"wide\">\n"
         "<tr class=\"head\"><th>parameters</th><th>graphic</th><th>text</th></tr>\n<tr>" +
         cell("parameters", std::to_string(init.numbers[0]) + " " + std::to_string(init.numbers[1]) + " " +
                                std::to_string(init.numbers[2])) +
         cell("graphic",
              init.graphic == NO_ITEM ? std::string("no graphic") : p.item("graphic", init.graphic)) +
         cell("text", p.item("text", init.texts[0])) + "</tr>\n</table>\n";

    h += "<h2>Game records</h2>\n<table id=\"records\" class=\"wide\">\n"
         "<colgroup><col style=\"width:9%\"><col style=\"width:30%\"><col style=\"width:33%\">"
         "<col style=\"width:28%\"></colgroup>\n"
         "<tr class=\"head\"><th>number</th><th>faces</th><th>texts</th><th>graphic</th></tr>\n";
    for (int r = 0; r < v.records; r++) {
        RecordFields rec = readGameRecord(gameRecord(v, r));
        // The final record is known by its place as the last one, not by its number.
        bool final = r + 1 == v.records;
        std::string faces;
        for (std::size_t f = 0; f < rec.faces.size(); f++)
            faces += p.item("face" + std::to_string(f), rec.faces[f]);
        h += std::string("<tr class=\"record") + (final ? " final" : "") + "\">" +
             cell("number", std::to_string(rec.numbers[0]) + (final ? " (final)" : "")) +
             cell("faces", faces) + cell("texts", p.texts(rec)) +
             cell("graphic", p.item("graphic", rec.graphic)) + "</tr>\n";
    }
    h += "</table>\n";

    // Found by counting back from the image's length, so these bytes have to be the very last ones
    // in the image.
    RecordFields end = readGameEnd(v.bin.data() + v.length - GAME_END_SIZE);
    h += "<h2>End</h2>\n<table id=\"end\" class=\"wide\">\n<tr "
         "class=\"head\"><th>face</th><th>text</th></tr>\n"
         "<tr>" +
         cell("face", p.item("end face", end.faces[0])) + cell("text", p.item("end text", end.texts[0])) +
         "</tr>\n</table>\n";

    h += "<h2>Items</h2>\n<p class=\"legend\">Each band of a graphic is outlined by its chunks: ";
    // The legend is drawn from the same table as the outlines, so a changed colour or wording
    // shows up in both.
    for (const BandKind &kind : BAND_KINDS)
        h += std::string("<span class=\"") + kind.cssClass +
             "\"><span class=\"swatch\" style=\"border:2px solid " + kind.colour + "\"></span>" +
             kind.legend + "</span>";
    h += "</p>\n<table id=\"items\" class=\"wide\">\n"
         "<colgroup><col style=\"width:8%\"><col style=\"width:12%\"><col style=\"width:14%\">"
         "<col style=\"width:10%\"><col style=\"width:56%\"></colgroup>\n"
         "<tr class=\"head\"><th>item</th><th>address</th><th>kind</th><th>bytes</th><th>picture</th></tr>\n";
    // Goes through all items in number order, whether or not a record uses them, with addresses
    // taken from itemPos.
    for (int n = 0; n < v.items; n++) {
        const char *kind = itemKind(itemCounts(v), n) == ItemKind::TEXT   ? "text"
                           : itemKind(itemCounts(v), n) == ItemKind::FACE ? "face"
                                                                          : "graphic";
        h += "<tr class=\"item\" data-item=\"" + std::to_string(n) + "\" data-bytes=\"" +
             std::to_string(itemBytes(v, n)) + "\">" + cell("item", std::to_string(n)) +
             cell("address", hex4(addressOf(v.itemPos[static_cast<std::size_t>(n)]))) +
             cell("kind", std::string(kind) + " " + std::to_string(kindNumber(itemCounts(v), n))) +
             cell("bytes", std::to_string(itemBytes(v, n))) + cell("picture", p.details(n)) + "</tr>\n";
    }
    // The sheet's size is not known here, so no width or height is given; STYLE fits it to the
    // page without enlarging it past its own width.
    h += "</table>\n<h2>Sheet</h2>\n<p><img class=\"pic sheet\" src=\"sheet.png\" alt=\"every item\"></p>\n"
         "</body>\n</html>\n";
    return h;
}

// Called through main's LastFile with a temporary name, after the pictures; the return value tells
// whether the page is complete on disk.
bool writePage(const std::string &path, const std::string &html)
{
    // Through the file room, so that the page's name is taken as the
    // pictures' are on every system.
    imgint::FileDescriptor file;
    if (!imgint::createForWriting(file, path.c_str()))
        return false;
    // The result is kept and not returned at once, because the file has to be closed after a
    // failed write too.
    bool written = imgint::writeAll(file.fd, reinterpret_cast<const unsigned char *>(html.data()), html.size());
    // The close stands first on purpose: with the operands swapped, a failed write would skip it.
    // It also has a say in the result, since a write error may only show up when the file is
    // closed.
    return imgint::closeChecked(file) && written;
}
