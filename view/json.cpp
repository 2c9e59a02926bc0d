// The JSON listing of a checked image.
#include "view/json.h"

#include <cstdio>

#include "common/text.h"
#include "view/figures.h"

namespace {

// A JSON string; bytes that are no UTF-8 (a file name may hold any) become U+FFFD.
std::string quoted(const std::string &s)
{
    std::string out = "\"";
    // Walks by whole UTF-8 sequences: a sequence is copied in one piece, and the escapes below
    // apply to single-byte characters only, since a longer sequence starts with a byte of 0x80 or
    // more.
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            // Just one byte is given up, so reading resumes at the very next one: 'a', 0xFF, 'b'
            // comes out as a, U+FFFD, b.
            out += UTF8_REPLACEMENT;
            i++;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.append(s, i, n);
        }
        i += n;
    }
    return out + "\"";
}

std::string number(long long n) { return std::to_string(n); }

// "key": value pairs, joined.
struct Object {
    // The members written so far, without the braces; empty means that the next one needs no comma
    // in front.
    std::string body;
    // The value goes in as it stands, so it must already be JSON: text has to pass through
    // quoted() first, while arrays, nested objects, true and null come ready made. Keys are
    // written in the order of the calls and are not checked for repeats.
    Object &add(const char *key, const std::string &value)
    {
        body += (body.empty() ? "" : ", ") + quoted(key) + ": " + value;
        return *this;
    }
    Object &add(const char *key, long long value) { return add(key, number(value)); }
    std::string str() const { return "{" + body + "}"; }
};

// Joins what fn returns for each element, which must be finished JSON as for Object::add. An empty
// list gives [].
template <typename List, typename Fn>
std::string array(const List &list, Fn fn)
{
    std::string out = "[";
    bool first = true;
    for (const auto &x : list) {
        out += (first ? "" : ", ") + fn(x);
        first = false;
    }
    return out + "]";
}

std::string item(const ImageView &v, int n)
{
    // The item's number within its own kind, which is also its slot in the view's array of that
    // kind; n itself counts across all kinds.
    int index = kindNumber(itemCounts(v), n);
    auto slot = static_cast<std::size_t>(index);
    Object o;
    o.add("item", n)
        .add("kind", quoted(kindName(itemKind(itemCounts(v), n))))
        .add("index", index)
        .add("address", addressOf(v.itemPos[static_cast<std::size_t>(n)]))
        .add("bytes", itemBytes(v, n));
    switch (itemKind(itemCounts(v), n)) {
    case ItemKind::TEXT: {
        const unsigned char *glyphs = textGlyphs(v, index);
        // Widened from bytes to int, so that each glyph is listed as a number.
        std::vector<int> numbers(glyphs, glyphs + v.text[slot].glyphs);
        o.add("glyphs", array(numbers, [](int g) { return number(g); }))
            .add("text", quoted(textUtf8(v, index)));
        break;
    }
    case ItemKind::FACE: {
        const ViewFace &f = v.face[slot];
        o.add("width", f.picture.width)
            .add("height", f.picture.height)
            .add("bands", array(faceBandPlanes(v, index),
                                [](int planes) { return Object().add("planes", planes).str(); }));
        break;
    }
    case ItemKind::GRAPHIC: {
        const ViewGraphic &g = v.graphic[slot];
        // Pointers, not distinct chunks: a graphic with 6 pointers that stored 4 chunks itself
        // lists 4 new and 2 shared. A chunk it uses twice counts as new once and as shared after
        // that.
        int chunks = chunkPointers(g);
        o.add("width", g.picture.width)
            .add("height", g.picture.height)
            .add("parameter", g.record.param)
            .add("chunks", chunks)
            .add("new", g.newChunks)
            .add("shared", chunks - g.newChunks);
        break;
    }
    }
    return o.str();
}

// For a field that may name no item; the null is unquoted, so readers can tell it from an item
// number.
std::string itemOrNull(int item) { return item == NO_ITEM ? std::string("null") : number(item); }

}  // namespace

// The view must have passed the checks: the positions in it are used here without any bounds test.
// The path may hold any bytes, as quoted() makes them valid.
std::string imageJson(const ImageView &v, const std::string &path)
{
    // array() walks a list, so the item numbers, and the record numbers after them, are laid out
    // as lists first.
    std::vector<int> items(static_cast<std::size_t>(v.items));
    for (int n = 0; n < v.items; n++)
        items[static_cast<std::size_t>(n)] = n;
    std::vector<int> records(static_cast<std::size_t>(v.records));
    for (int r = 0; r < v.records; r++)
        records[static_cast<std::size_t>(r)] = r;

    RecordFields init = readGameInit(v.bin.data() + v.gameInitPos);
    // The end record takes up the last GAME_END_SIZE bytes of the image, so it is found from the
    // image's length.
    RecordFields end = readGameEnd(v.bin.data() + v.length - GAME_END_SIZE);
    Object o;
    o.add("file", quoted(path))
        .add("size", v.length)
        .add("capacity", static_cast<long long>(BIN_SIZE))
        .add("free", static_cast<long long>(BIN_SIZE) - v.length)
        .add("sections", array(imageSections(v),
                               [](const Section &s) {
                                   return Object()
                                       .add("name", quoted(s.name))
                                       .add("address", addressOf(s.pos))
                                       .add("bytes", s.bytes)
                                       .str();
                               }))
        .add("font", Object()
                         .add("address", addressOf(v.fontPos))
                         .add("bytes", fontSize(v.glyphCount))
                         .add("glyphs", v.glyphCount)
                         .str())
        .add("chunks", v.chunks)
        .add("items", array(items, [&](int n) { return item(v, n); }))
        .add("init", Object()
                         .add("address", addressOf(v.gameInitPos))
                         .add("parameters", array(init.numbers, [](int p) { return number(p); }))
                         .add("graphic", itemOrNull(init.graphic))
                         .add("text", init.texts[0])
                         .str())
        .add("records", array(records,
                              [&](int r) {
                                  RecordFields rec = readGameRecord(gameRecord(v, r));
                                  std::vector<int> faces, texts;
                                  // Slot 0 of the faces and of the texts is listed under keys of
                                  // its own, face0 and text0, so both lists start at slot 1.
                                  for (std::size_t f = 1; f < rec.faces.size(); f++)
                                      faces.push_back(rec.faces[f]);
                                  for (std::size_t t = 1; t < rec.texts.size(); t++)
                                      texts.push_back(rec.texts[t]);
                                  auto numbers = [](int n) { return number(n); };
                                  return Object()
                                      .add("address", addressOf(v.gamePos + GAME_RECORD_SIZE * r))
                                      .add("number", rec.numbers[0])
                                      .add("final", r + 1 == v.records ? "true" : "false")
                                      .add("face0", rec.faces[0])
                                      .add("text0", rec.texts[0])
                                      .add("faces", array(faces, numbers))
                                      .add("texts", array(texts, numbers))
                                      .add("graphic", rec.graphic)
                                      .str();
                              }))
        .add("end", Object()
                        .add("address", addressOf(v.length - GAME_END_SIZE))
                        .add("face", end.faces[0])
                        .add("text", end.texts[0])
                        .str());
    return o.str() + "\n";
}
