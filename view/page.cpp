// The web page of a checked image: a static page, without script or
// network, that shows the header, GAME_INIT, one row per game record, the
// end of the records and the item list with the pictures beside it.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "view/view.h"

namespace {

constexpr char STYLE[] =
    "body { font-family: sans-serif; margin: 1em; }\n"
    "img { image-rendering: pixelated; image-rendering: crisp-edges; vertical-align: middle; }\n"
    "table { border-collapse: collapse; margin-bottom: 1.5em; }\n"
    "th, td { border: 1px solid #999; padding: 0.25em 0.5em; text-align: left; "
    "vertical-align: top; }\n"
    ".text { display: block; margin: 0.1em 0; }\n"
    ".text img { outline: 1px solid #ccc; }\n"
    ".final { background: #eee; }\n";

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

std::string hex4(unsigned value)
{
    char s[8];
    std::snprintf(s, sizeof s, "%04X", value & 0xFFFFu);
    return s;
}

std::string img(const std::string &file, int width, int height, const std::string &alt)
{
    return "<img src=\"" + file + "\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" alt=\"" + escape(alt) + "\">";
}

struct Page {
    const ImageView &v;
    int scale;

    std::string text(int i) const
    {
        int glyphs = std::max(v.text[static_cast<std::size_t>(i)].glyphs, 1);
        std::string recovered = textUtf8(v, i);
        return "<span class=\"text\">" +
               img(pictureFile(ItemKind::TEXT, i), 8 * glyphs * scale, 8 * scale,
                   "text " + std::to_string(i)) +
               " " + escape(recovered) + " <small>(text " + std::to_string(i) + ")</small></span>";
    }
    std::string face(int j) const
    {
        const LevelPicture &p = v.face[static_cast<std::size_t>(j)].picture;
        return img(pictureFile(ItemKind::FACE, j), p.width * scale, p.height * scale,
                   "face " + std::to_string(j));
    }
    std::string graphic(int k) const
    {
        const ViewGraphic &g = v.graphic[static_cast<std::size_t>(k)];
        return img(pictureFile(ItemKind::GRAPHIC, k), g.picture.width * scale, g.picture.height * scale,
                   "graphic " + std::to_string(k)) +
               "<br>graphic " + std::to_string(k) + ", parameter " + std::to_string(g.record.param);
    }
    // The item an item number names, as its picture.
    std::string item(int n) const
    {
        switch (itemKind(itemCounts(v), n)) {
        case ItemKind::TEXT: return text(kindNumber(itemCounts(v), n));
        case ItemKind::FACE: return face(kindNumber(itemCounts(v), n));
        case ItemKind::GRAPHIC: break;
        }
        return graphic(kindNumber(itemCounts(v), n));
    }
};

std::string pageHtml(const ImageView &v, const std::string &title, int scale)
{
    Page p{v, scale};
    std::string h = "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                    escape(title) + "</title>\n<style>\n" + STYLE + "</style>\n</head>\n<body>\n";
    h += "<h1>" + escape(title) + "</h1>\n";

    h += "<h2>Header</h2>\n<table id=\"header\">\n<tr><th>address</th><th>points "
         "to</th><th>section</th></tr>\n";
    const std::array<std::pair<int, const char *>, 3> header{
        {{HEADER_FONT, "FONT"}, {HEADER_GAME_INIT, "GAME_INIT"}, {HEADER_GAME, "GAME"}}};
    const std::array<int, 3> targets{v.fontPos, v.gameInitPos, v.gamePos};
    for (std::size_t i = 0; i < header.size(); i++)
        h += "<tr><td>" + hex4(addressOf(header[i].first)) + "</td><td>" + hex4(addressOf(targets[i])) +
             "</td><td>" + header[i].second + "</td></tr>\n";
    h += "</table>\n<p>" + std::to_string(v.texts) + " texts, " + std::to_string(v.faces) + " faces, " +
         std::to_string(v.graphics) + " graphics, " + std::to_string(v.glyphCount) + " glyphs, " +
         std::to_string(v.chunks) + " distinct chunks; " + std::to_string(v.length) + " bytes at " +
         hex4(LOAD_ADDRESS) + "-" + hex4(addressOf(v.length - 1)) + ".</p>\n";

    RecordFields init = readGameInit(v.bin.data() + v.gameInitPos);
    h += "<h2>GAME_INIT</h2>\n<table id=\"game-init\">\n"
         "<tr><th>parameters</th><th>graphic</th><th>text</th></tr>\n<tr><td>" +
         std::to_string(init.numbers[0]) + " " + std::to_string(init.numbers[1]) + " " +
         std::to_string(init.numbers[2]) + "</td><td>" +
         (init.graphic == NO_ITEM ? std::string("no graphic") : p.item(init.graphic)) + "</td><td>" +
         p.item(init.texts[0]) + "</td></tr>\n</table>\n";

    h += "<h2>Game records</h2>\n<table id=\"records\">\n"
         "<tr><th>number</th><th>faces</th><th>texts</th><th>graphic</th></tr>\n";
    for (int r = 0; r < v.records; r++) {
        RecordFields rec = readGameRecord(gameRecord(v, r));
        bool final = r + 1 == v.records;
        h += std::string("<tr class=\"record") + (final ? " final" : "") + "\"><td>" +
             std::to_string(rec.numbers[0]) + (final ? " (final)" : "") + "</td><td>";
        for (int face : rec.faces)
            h += p.item(face) + " ";
        h += "</td><td>";
        for (int text : rec.texts)
            h += p.item(text);
        h += "</td><td>" + p.item(rec.graphic) + "</td></tr>\n";
    }
    h += "</table>\n";

    RecordFields end = readGameEnd(v.bin.data() + v.length - GAME_END_SIZE);
    h += "<h2>End</h2>\n<table id=\"end\">\n<tr><th>face</th><th>text</th></tr>\n<tr><td>" +
         p.item(end.faces[0]) + "</td><td>" + p.item(end.texts[0]) + "</td></tr>\n</table>\n";

    h += "<h2>Items</h2>\n<table "
         "id=\"items\">\n<tr><th>item</th><th>address</th><th>kind</th><th>picture</th></tr>\n";
    for (int n = 0; n < v.items; n++) {
        const char *kind = kindName(itemKind(itemCounts(v), n));
        h += "<tr><td>" + std::to_string(n) + "</td><td>" +
             hex4(addressOf(v.itemPos[static_cast<std::size_t>(n)])) + "</td><td>" + kind + " " +
             std::to_string(kindNumber(itemCounts(v), n)) + "</td><td>" + p.item(n) + "</td></tr>\n";
    }
    h += "</table>\n<p><img src=\"sheet.png\" alt=\"every item\"></p>\n</body>\n</html>\n";
    return h;
}

}  // namespace

bool writePage(const ImageView &view, const std::string &dir, const std::string &title, int scale,
               std::string &failed)
{
    std::string path = dir + "/index.html";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << pageHtml(view, title, scale);
    out.close();
    if (!out) {
        failed = path;
        return false;
    }
    return true;
}
