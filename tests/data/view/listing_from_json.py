#!/usr/bin/env python3
"""Writes, from gameview's JSON listing on standard input, the text listing
that gameview prints for the same image: the two forms agree when this
output equals the listing. Also checks what the JSON alone must hold, and,
given the path of the image's index.html, that the page's memory map, its
section table and its item list show the same bytes."""
import json
import re
import sys

CAPACITY = 32768

d = json.load(sys.stdin)
assert d["capacity"] == CAPACITY
assert d["free"] == CAPACITY - d["size"]
assert sum(s["bytes"] for s in d["sections"]) == CAPACITY
assert [s["name"] for s in d["sections"]] == [
    "header", "index", "TEXT", "FONT", "FACE", "GRAPHIC", "GAME_INIT", "GAME", "free"]
at = 0x127E
for s in d["sections"]:  # back to back from the load address
    assert s["address"] == at, s
    at += s["bytes"]

items = d["items"]
kinds = {k: [i for i in items if i["kind"] == k] for k in ("text", "face", "graphic")}
assert [i["item"] for i in items] == list(range(len(items)))


def ref(n):
    i = items[n]
    if i["kind"] == "graphic":
        return "graphic %d, parameter %d" % (i["index"], i["parameter"])
    return "%s %d" % (i["kind"], i["index"])


out = []
p = out.append
p("* HEADER *")
p("\t1280\t%04X\tFONT" % d["font"]["address"])
p("\t1282\t%04X\tGAME_INIT" % d["init"]["address"])
p("\t1284\t%04X\tGAME" % d["records"][0]["address"])
p("\t1286\t%d items: %d texts, %d faces, %d graphics" % (
    len(items), len(kinds["text"]), len(kinds["face"]), len(kinds["graphic"])))
p("* TEXT *")
for t in kinds["text"]:
    assert t["bytes"] == 1 + len(t["glyphs"])
    p("\t%d\t%04X\t%d\ttext %d\t%s\t%s" % (t["item"], t["address"], t["bytes"], t["index"],
                                          " ".join(str(g) for g in t["glyphs"]), t["text"]))
p("* FONT *")
p("\t%04X\t%d\t%d glyphs" % (d["font"]["address"], d["font"]["bytes"], d["font"]["glyphs"]))
p("* FACE *")
for f in kinds["face"]:
    assert len(f["bands"]) * 8 == f["height"]
    assert f["bytes"] == sum(1 + f["width"] * b["planes"] for b in f["bands"])
    p("\t%d\t%04X\t%d\tface %d\t%dx%d" % (f["item"], f["address"], f["bytes"], f["index"], f["width"],
                                          f["height"]))
p("* GRAPHIC *")
for g in kinds["graphic"]:
    assert g["new"] + g["shared"] == g["chunks"]
    p("\t%d\t%04X\t%d\tgraphic %d\t%dx%d\tparameter %d\t%d chunks, %d new, %d shared" % (
        g["item"], g["address"], g["bytes"], g["index"], g["width"], g["height"], g["parameter"],
        g["chunks"], g["new"], g["shared"]))
p("\t%d distinct chunks" % d["chunks"])
p("* GAME_INIT *")
init = d["init"]
p("\t%04X\t%s\t%s\t%s" % (init["address"], " ".join(str(x) for x in init["parameters"]),
                          "no graphic" if init["graphic"] is None else ref(init["graphic"]),
                          ref(init["text"])))
p("* GAME *")
for r in d["records"]:
    fields = [r["face0"]] + r["faces"] + [r["text0"]] + r["texts"] + [r["graphic"]]
    p("\t%04X\t%s %d\t%s" % (r["address"], "final" if r["final"] else "number", r["number"],
                             "\t".join(ref(n) for n in fields)))
assert [r["final"] for r in d["records"]] == [False] * (len(d["records"]) - 1) + [True]
e = d["end"]
p("\t%04X\tend\t%s\t%s" % (e["address"], ref(e["face"]), ref(e["text"])))
p("* SECTIONS *")
for s in d["sections"]:
    rng = "%04X-%04X" % (s["address"], s["address"] + s["bytes"] - 1) if s["bytes"] else "%04X" % s["address"]
    tenths = (s["bytes"] * 1000 + CAPACITY // 2) // CAPACITY
    p("\t%s\t%s\t%d\t%d.%d%%" % (s["name"], rng, s["bytes"], tenths // 10, tenths % 10))
p("")
p("127E-%04X\t%d bytes" % (0x127E + d["size"] - 1, d["size"]))
if len(sys.argv) > 1:
    page = open(sys.argv[1], encoding="utf-8").read()
    want = [(s["name"], s["bytes"]) for s in d["sections"]]
    parts = re.findall(r'<span class="part[^"]*" data-name="([^"]+)" data-bytes="(\d+)"', page)
    rows = re.findall(r'<tr data-name="([^"]+)" data-bytes="(\d+)"', page)
    assert [(n, int(b)) for n, b in parts] == want, parts
    assert [(n, int(b)) for n, b in rows] == want, rows
    shown = re.findall(r'<tr class="item" data-item="(\d+)" data-bytes="(\d+)"', page)
    assert [(int(n), int(b)) for n, b in shown] == [(i["item"], i["bytes"]) for i in items], shown
    for g in kinds["graphic"]:
        assert "%d chunks: <span class=\"chunks\">%d new, %d shared</span>" % (
            g["chunks"], g["new"], g["shared"]) in page, g
sys.stdout.write("\n".join(out) + "\n")
