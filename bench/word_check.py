#!/usr/bin/env python3
"""How many of the words that pandoc reads in a Markdown file our DOCX and PDF keep, in order.

usage: bench/word_check.py build/velmor-md-convert FILE.md...

Reference: `pandoc -f gfm -t plain --wrap=none FILE.md`. Ours: the DOCX read back by
`pandoc -f docx -t plain` and the PDF by `pdftotext -raw`, both made with --no-cover --no-toc.
Words are runs of letters and digits, compared without case; the share kept is the size of the
matching blocks of difflib's SequenceMatcher over the reference's words. "pdf/ascii" counts only
reference words of plain ASCII, which the PDF core fonts can show.
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile

WORD = re.compile(r"[^\W_]+")


def words(text):
    return [w.lower() for w in WORD.findall(text)]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def share_kept(reference, ours):
    matcher = difflib.SequenceMatcher(None, reference, ours, autojunk=False)
    kept = sum(block.size for block in matcher.get_matching_blocks())
    return 100.0 * kept / max(1, len(reference))


def main(converter, sources):
    work = tempfile.mkdtemp()
    docx = os.path.join(work, "out.docx")
    pdf = os.path.join(work, "out.pdf")
    print(f"{'file':48} {'words':>7} {'docx':>8} {'pdf':>8} {'pdf/ascii':>9}")
    for source in sources:
        reference = words(run("pandoc", "-f", "gfm", "-t", "plain", "--wrap=none", source))
        for target in (docx, pdf):
            subprocess.run([converter, source, "-o", target, "--no-cover", "--no-toc", "-q"], check=True)
        from_docx = words(run("pandoc", "-f", "docx", "-t", "plain", "--wrap=none", docx))
        from_pdf = words(run("pdftotext", "-raw", pdf, "-"))
        ascii_reference = [w for w in reference if w.isascii()]
        print(f"{source[-48:]:48} {len(reference):7} {share_kept(reference, from_docx):7.2f}% "
              f"{share_kept(reference, from_pdf):7.2f}% {share_kept(ascii_reference, from_pdf):8.2f}%")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
