#!/usr/bin/env python3
"""Checks our PDF of a Markdown file (GitHub-flavoured mode) against what pandoc reads in the
source as GFM.

usage: gfm_pdf_check.py SOURCE.md OURS.pdf

Made with the source's views of gfm_structure.py; read back by programs that are not ours:
- every word: each run of letters and digits of the source (case ignored) is found, as often,
  in the text pdftotext extracts (the descriptions of embedded pictures aside; a word that a
  long code line wraps inside counts as its two halves at the end of one line and the start of
  the next);
- the outline (qpdf) lists the headings of levels 1 to 3, in order, with their text;
- every external link target (and every remote picture, which links to its source) is the
  address of a link annotation;
- every local picture is embedded: pdfimages lists at least as many images as the source has
  different local pictures.
Exit 0 when all hold; else 1, naming what is missing.
"""
import collections
import json
import os
import re
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gfm_structure  # noqa: E402

WORD = re.compile(r"[^\W_]+")


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def tokens(text):
    return [w.lower() for w in WORD.findall(text)]


def outline_titles(pdf):
    data = json.loads(run("qpdf", "--json=2", "--json-key=outlines", pdf))
    titles = []
    stack = list(reversed(data["outlines"]))
    while stack:
        entry = stack.pop()
        titles.append(" ".join(entry["title"].split()))
        stack.extend(reversed(entry.get("kids", [])))
    return titles


def link_addresses(pdf):
    data = json.loads(run("qpdf", "--json=2", "--json-key=qpdf", pdf))
    addresses = set()
    for value in data["qpdf"][1].values():
        obj = value.get("value") if isinstance(value, dict) else None
        if not isinstance(obj, dict) or obj.get("/Subtype") != "/Link":
            continue
        action = obj.get("/A")
        if isinstance(action, str):
            action = data["qpdf"][1].get("obj:" + action, {}).get("value")
        uri = action.get("/URI") if isinstance(action, dict) else None
        if uri:
            addresses.add(urllib.parse.unquote(uri[2:] if uri.startswith("u:") else uri))
    return addresses


def embedded_images(pdf):
    rows = run("pdfimages", "-list", pdf).splitlines()[2:]
    return sum(1 for row in rows if row.split()[2:3] == ["image"])


def main(argv):
    if len(argv) != 3:
        print(__doc__.splitlines()[3], file=sys.stderr)
        return 2
    source, pdf = argv[1], argv[2]
    tree = gfm_structure.pandoc_json(["-f", "gfm+emoji+yaml_metadata_block", source])
    theirs = gfm_structure.views_of(tree, "source", base_dir=os.path.dirname(os.path.abspath(source)))
    problems = []

    # An embedded picture shows itself, not its description.
    wanted = collections.Counter(tokens(" ".join(theirs.words)))
    wanted -= collections.Counter(tokens(" ".join(alt for alt, _digest in theirs.images)))
    text = run("pdftotext", "-enc", "UTF-8", pdf, "-")
    found = collections.Counter(tokens(text))
    # A code line without spaces wraps inside a word: its two halves end one line and begin the next.
    lines = [tokens(line) for line in text.splitlines()]
    lines = [line for line in lines if line]
    for above, below in zip(lines, lines[1:]):
        found[above[-1] + below[0]] += 1
    missing = wanted - found
    if missing:
        problems.append(f"{sum(missing.values())} of {sum(wanted.values())} words not found, such as: "
                        + ", ".join(f"{w!r} x{n}" for w, n in missing.most_common(10)))

    headings = [text for level, text in theirs.headings if level <= 3]
    outline = outline_titles(pdf)
    if outline != headings:
        problems.append(f"outline differs ({len(headings)} headings of levels 1-3, {len(outline)} entries):")
        problems.extend(gfm_structure.first_differences(headings, outline))

    addresses = link_addresses(pdf)
    unlinked = sorted({target for kind, target in theirs.links if kind == "external"} - addresses)
    if unlinked:
        problems.append(f"{len(unlinked)} link targets without an annotation: {unlinked[:10]}")

    pictures = len(set(theirs.images))
    images = embedded_images(pdf)
    if images < pictures:
        problems.append(f"{pictures} local pictures in the source, {images} images in the PDF")

    if problems:
        print("\n".join(problems))
        return 1
    print(f"{sum(wanted.values())} words, {len(headings)} outline entries, {len(addresses)} link addresses, "
          f"{images} images")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
