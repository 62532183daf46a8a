#!/usr/bin/env python3
"""Compares the structure pandoc finds in a Markdown file (read as GitHub-flavoured Markdown)
with the structure it finds in our DOCX made from it.

usage: gfm_structure.py SOURCE.md OURS.docx

Both sides are read by pandoc into its JSON syntax tree and reduced to views that a DOCX can
carry: headings (level, text), lists (depth, kind, start, delimiter, items), link targets,
local images (description, bytes), footnotes, strike-outs, tables, code blocks, rules and every
word in order. Exit 0 when every view is equal; else 1, naming each view that differs with its
first differences.

The reductions that make the two trees comparable, and why:
- block quotes and divs are unwrapped: pandoc's DOCX reader cannot tell a quote's depth (it
  reads indentation), so quotes are not compared beyond their words;
- Plain is Para, empty paragraphs are dropped, soft breaks are spaces;
- adjacent code blocks are joined: pandoc joins adjacent code paragraphs of a DOCX;
- raw HTML is what a browser shows: an HTML block is read by pandoc's HTML reader into the
  blocks it holds; inline, <br> is a line break, <img> a picture, and other tags leave only the
  text between them (comments, scripts and styles nothing);
- images: a remote image is a link to its source with its description (never fetched), a local
  file that does not exist is its description; PNG and JPEG files must arrive byte for byte
  unless they have more pixels than the resolution allows at the size they show at, then with
  fewer pixels in the same proportions (other formats are converted to PNG);
- pandoc reads the "%2." of a deeper numbering level as the default delimiter, even in its own
  documents: that is a full stop;
- internal links ("#id") are compared by the heading they lead to, as the DOCX reader renames
  heading ids;
- a checked task box is U+2612 in pandoc's reading of Markdown and U+2611 in our documents;
- our thematic break is a line of U+2500 characters;
- an alert's marker ("[!NOTE]") shows as its title ("Note"), and a cell that spans columns is
  followed by empty cells.
Emoji shortcodes become their emoji and a YAML front matter is the document's metadata, never
its text, on both sides.
"""
import hashlib
import struct
import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

RULE = "\u2500"
COMMENT = re.compile(r"<!--.*?(-->|$)", re.S)
BREAK_TAG = re.compile(r"^<br\s*/?>$", re.I)


def pandoc_json(args, stdin=None):
    out = subprocess.run(["pandoc"] + args + ["-t", "json"], capture_output=True, check=True, input=stdin)
    return json.loads(out.stdout)


ALERT = re.compile(r"^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\]$", re.I)
IMG_TAG = re.compile(r"^<img\b", re.I)


def html_blocks(html):
    """The blocks pandoc's HTML reader finds in a piece of HTML."""
    return pandoc_json(["-f", "html"], stdin=html.encode("utf-8"))["blocks"]


PLACE = re.compile(r"""<a\s[^>]*\b(?:id|name)\s*=\s*["']([^"']+)["'][^>]*>""", re.I)


def places_alone(block):
    """The places a block names when it is nothing but "<a id>" tags; None for other blocks."""
    if block["t"] == "RawBlock" and block["c"][0] == "html":
        html = COMMENT.sub("", block["c"][1])
        names = PLACE.findall(html)
        rest = re.sub(r"</?a\b[^>]*>", "", html).strip()
        return names if names and not rest else None
    if block["t"] in ("Para", "Plain") and block["c"]:
        names = []
        for il in block["c"]:
            if il["t"] != "RawInline":
                return None
            names += PLACE.findall(il["c"][1])
        return names
    return None


def html_inlines(html):
    inlines = []
    for block in html_blocks(html):
        if block["t"] in ("Para", "Plain"):
            inlines += block["c"]
    return inlines



def pixel_size(data):
    """(width, height) of a PNG or JPEG file's bytes, None for anything else."""
    if data.startswith(b"\x89PNG") and len(data) >= 24:
        return struct.unpack(">II", data[16:24])
    if data.startswith(b"\xff\xd8"):
        at = 2
        while at + 9 <= len(data) and data[at] == 0xFF:
            marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
            if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
                height, width = struct.unpack(">HH", data[at + 5:at + 9])
                return (width, height)
            at += 2 + length
    return None


def is_scaled_down(ours, theirs):
    if not ours or not theirs or ours == theirs:
        return False
    (w, h), (tw, th) = ours, theirs
    return w <= tw and h <= th and abs(w / h - tw / th) <= 0.05 * (tw / th) + 1 / h

class Views:
    def __init__(self, side, base_dir=None, media_dir=None):
        self.side = side            # "source" or "docx"
        self.base_dir = base_dir    # source: where image paths start
        self.media_dir = media_dir  # docx: where pandoc put the pictures
        self.headings = []
        self.heading_ids = {}
        self.lists = []
        self.links = []
        self.images = []
        self.image_pixels = []       # (width, height) of each image's file, None when unknown
        self.notes = []
        self.strikeouts = []
        self.tables = []
        self.code = []
        self.rules = 0
        self.words = []

    # ---- inline text ----

    def text(self, inlines):
        out = []
        for il in inlines:
            out.append(self.inline_text(il))
        return "".join(out)

    def inline_text(self, il):
        t, c = il["t"], il.get("c")
        if t == "Str":
            return c.replace("\u2611", "\u2612")
        if t in ("Space", "SoftBreak", "LineBreak"):
            return " "
        if t == "Code":
            return c[1]
        if t in ("Emph", "Strong", "Strikeout", "Underline", "SmallCaps", "Superscript", "Subscript"):
            return self.text(c)
        if t in ("Span", "Quoted"):
            return self.text(c[1])
        if t == "Link":
            return self.text(c[1])
        if t == "Image":
            return self.image_text(c)
        if t == "RawInline":
            return self.raw_inline(c[1])
        if t == "Note":
            return " " + " ".join(self.block_words(c)) + " "
        if t in ("Math",):
            return c[1]
        return ""

    def raw_inline(self, html):
        if BREAK_TAG.match(html):
            return " "
        if IMG_TAG.match(html):
            return self.text(html_inlines(html))
        return ""

    def image_kind(self, target):
        if re.match(r"^https?://", target, re.I):
            return "remote"
        if self.side == "docx":
            return "local"
        path = os.path.join(self.base_dir, target)
        if not os.path.isfile(path):
            path = os.path.join(self.base_dir, urllib.parse.unquote(target))
        return "local" if os.path.isfile(path) else "missing"

    def image_text(self, c):
        alt = self.text(c[1])
        target = c[2][0]
        if self.image_kind(target) != "local":
            return alt or target
        return alt

    def block_words(self, blocks):
        saved = self.words
        self.words = []
        self.blocks(blocks, 0, collect=False)
        words, self.words = self.words, saved
        return words

    # ---- walking ----

    def add_words(self, text):
        for w in text.split():
            if w.strip(RULE):
                # An alert's marker shows as its title.
                alert = ALERT.match(w)
                self.words.append(alert.group(1).capitalize() if alert else w)

    def walk_inlines(self, inlines, in_link=False):
        for il in inlines:
            t, c = il["t"], il.get("c")
            if t == "Link":
                self.links.append(self.link_target(c[2][0]))
                self.walk_inlines(c[1], in_link=True)
            elif t == "Image":
                self.image(c, in_link)
            elif t == "Strikeout":
                self.strikeouts.append(" ".join(self.text(c).split()))
                self.walk_inlines(c, in_link)
            elif t in ("Emph", "Strong", "Underline", "SmallCaps", "Superscript", "Subscript"):
                self.walk_inlines(c, in_link)
            elif t in ("Span", "Quoted"):
                self.walk_inlines(c[1], in_link)
            elif t == "Note":
                self.notes.append(" ".join(self.block_words(c)))
                self.blocks(c, 0, collect=True, words=False)
            elif t == "RawInline" and IMG_TAG.match(c[1]):
                self.walk_inlines(html_inlines(c[1]), in_link)

    def image(self, c, in_link):
        target = c[2][0]
        kind = self.image_kind(target)
        alt = " ".join(self.text(c[1]).split())
        if kind == "remote":
            if not in_link:
                self.links.append(self.link_target(target))
            return
        if kind == "missing":
            return
        if self.side == "source":
            path = os.path.join(self.base_dir, target)
            if not os.path.isfile(path):
                path = os.path.join(self.base_dir, urllib.parse.unquote(target))
        else:
            path = target
        data = open(path, "rb").read()
        # PNG and JPEG are embedded as they are; other formats become PNG.
        keeps_bytes = data.startswith(b"\x89PNG") or data.startswith(b"\xff\xd8\xff")
        digest = hashlib.sha256(data).hexdigest()[:16] if keeps_bytes else "converted"
        self.images.append((alt, digest))
        self.image_pixels.append(pixel_size(data))

    def link_target(self, url):
        if url.startswith("#"):
            return ("internal", url[1:])
        return ("external", urllib.parse.unquote(url))

    def blocks(self, blocks, depth, collect=True, words=True):
        merged = []
        places = []
        for b in blocks:
            # Places named alone before a heading ("<a name>" on a line of its own) lead to it,
            # as a reader sees: the DOCX puts their bookmarks on the heading.
            named = places_alone(b)
            if named is not None:
                places += named
                continue
            if b["t"] == "Header" and places:
                b = dict(b, places=places)
            places = []
            if b["t"] == "RawBlock" and b["c"][0] == "html":
                # What a browser shows of it, as pandoc's HTML reader takes it.
                for inner in html_blocks(b["c"][1]):
                    merged.append(inner)
                continue
            if b["t"] == "CodeBlock" and merged and merged[-1]["t"] == "CodeBlock":
                prev = merged[-1]
                merged[-1] = {"t": "CodeBlock", "c": [prev["c"][0], prev["c"][1] + "\n" + b["c"][1]]}
                continue
            merged.append(b)
        for b in merged:
            self.block(b, depth, collect, words)

    def block(self, b, depth, collect, words):
        t, c = b["t"], b.get("c")
        if t in ("Para", "Plain"):
            text = self.text(c)
            if words:
                self.add_words(text)
            if collect:
                self.walk_inlines(c)
        elif t == "Header":
            text = self.text(c[2])
            if words:
                self.add_words(text)
            if collect:
                self.heading_ids[c[1][0]] = len(self.headings)
                for place in b.get("places", []):
                    self.heading_ids.setdefault(place, len(self.headings))
                self.headings.append((c[0], " ".join(text.split())))
                self.walk_inlines(c[2])
        elif t == "CodeBlock":
            if words:
                self.add_words(c[1])
            if collect:
                self.code.append(c[1].rstrip("\n"))
        elif t == "BlockQuote":
            self.blocks(c, depth, collect, words)
        elif t == "Div":
            self.blocks(c[1], depth, collect, words)
        elif t in ("BulletList", "OrderedList"):
            if t == "BulletList":
                attrs, items = ("bullet", 1, ""), c
            else:
                (start, _style, delim), items = c
                # pandoc reads "%2." of a deeper level as the default delimiter, its own too.
                delimiter = "Period" if delim["t"] == "DefaultDelim" else delim["t"]
                attrs = ("ordered", start, delimiter)
            if collect:
                self.lists.append((depth,) + attrs + (len(items),))
            for item in items:
                self.blocks(item, depth + 1, collect, words)
        elif t == "Table":
            self.table(c, collect, words)
        elif t == "HorizontalRule":
            if collect:
                self.rules += 1
        elif t == "LineBlock":
            for line in c:
                if words:
                    self.add_words(self.text(line))

    def table(self, c, collect, words):
        _attr, _caption, _colspecs, head, bodies, foot = c
        rows = []
        for row in head[1]:
            rows.append(row)
        for body in bodies:
            rows.extend(body[2])
            rows.extend(body[3])
        rows.extend(foot[1])
        cells_text = []
        for row in rows:
            line = []
            for cell in row[1]:
                cell_blocks = cell[4]
                text = " ".join(self.block_words(cell_blocks))
                line.append(text)
                if words:
                    self.add_words(text)
                if collect:
                    for blk in cell_blocks:
                        if blk["t"] in ("Plain", "Para"):
                            self.walk_inlines(blk["c"])
            # A cell spanning columns is kept as its text and empty cells after it.
            while len(line) > 1 and line[-1] == "":
                line.pop()
            cells_text.append(line)
        if collect:
            self.tables.append(cells_text)

    def finish(self):
        # Internal links by the heading they lead to.
        resolved = []
        for kind, target in self.links:
            if kind == "internal":
                index = self.heading_ids.get(target)
                resolved.append(("heading", index) if index is not None else ("unresolved", target))
            else:
                resolved.append((kind, target))
        self.links = resolved


def views_of(tree, side, base_dir=None, media_dir=None):
    v = Views(side, base_dir, media_dir)
    v.blocks(tree["blocks"], 0)
    v.finish()
    return v


def count_rule_paragraphs(tree):
    count = 0

    def walk(blocks):
        nonlocal count
        for b in blocks:
            t, c = b["t"], b.get("c")
            if t in ("Para", "Plain"):
                text = "".join(i.get("c", "") if i["t"] == "Str" else " " for i in c).strip()
                if text and set(text) == {RULE}:
                    count += 1
            elif t == "BlockQuote":
                walk(c)
            elif t == "Div":
                walk(c[1])
            elif t in ("BulletList",):
                for item in c:
                    walk(item)
            elif t == "OrderedList":
                for item in c[1]:
                    walk(item)
    walk(tree["blocks"])
    return count


def first_differences(a, b, limit=5):
    out = []
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else "<none>"
        y = b[i] if i < len(b) else "<none>"
        if x != y:
            out.append(f"    at {i}: source {x!r}\n          docx   {y!r}")
            if len(out) >= limit:
                break
    return out


def main(argv):
    if len(argv) != 3:
        print(__doc__.splitlines()[3], file=sys.stderr)
        return 2
    source, docx = argv[1], argv[2]
    with tempfile.TemporaryDirectory() as media:
        source_tree = pandoc_json(["-f", "gfm+emoji+yaml_metadata_block", source])
        docx_tree = pandoc_json(["-f", "docx", "--extract-media=" + media, docx])
        ours = views_of(docx_tree, "docx", media_dir=media)
        ours.rules = count_rule_paragraphs(docx_tree)
    theirs = views_of(source_tree, "source", base_dir=os.path.dirname(os.path.abspath(source)))
    # Pictures in other formats than PNG and JPEG are converted: only their place and
    # description can match.
    for i, (alt, digest) in enumerate(theirs.images):
        if digest == "converted" and i < len(ours.images):
            ours.images[i] = (ours.images[i][0], "converted")
    # A picture with more pixels than the resolution allows for the size it shows at is stored
    # scaled down: the same picture when it has fewer pixels in the same proportions.
    for i, (alt, digest) in enumerate(theirs.images):
        if i < len(ours.images) and ours.images[i][1] != digest and is_scaled_down(
                ours.image_pixels[i], theirs.image_pixels[i]):
            theirs.images[i] = (alt, "scaled down")
            ours.images[i] = (ours.images[i][0], "scaled down")

    problems = []
    for name in ("headings", "lists", "links", "images", "notes", "strikeouts", "tables", "code", "words"):
        a, b = getattr(theirs, name), getattr(ours, name)
        if a != b:
            problems.append(f"{name} differ ({len(a)} in the source, {len(b)} in the DOCX):")
            problems.extend(first_differences(a, b))
    if theirs.rules != ours.rules:
        problems.append(f"rules differ: {theirs.rules} in the source, {ours.rules} in the DOCX")
    if problems:
        print("\n".join(problems))
        return 1
    print(f"same structure: {len(theirs.headings)} headings, {len(theirs.lists)} lists, {len(theirs.links)} links, "
          f"{len(theirs.images)} images, {len(theirs.notes)} notes, {len(theirs.tables)} tables, "
          f"{len(theirs.code)} code blocks, {len(theirs.words)} words")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
