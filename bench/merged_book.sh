#!/usr/bin/env bash
# A merged book of real documentation: the 310 pages of the Next.js App Router docs that the npm
# package `next` ships (dist/docs/app), merged in GitHub-flavoured mode into one DOCX and one PDF.
# Reports where the book's links lead (book_links_check: links within a file and links between
# files, and how many land in another file or are left dead), links to merged files left as dead
# file links in the outputs themselves, wall time and peak memory of each format, and whether
# LibreOffice opens the DOCX. The package is downloaded for the benchmark only (npm pack), unless
# a tarball is given.
#
# usage: bench/merged_book.sh [BUILD_DIR] [NEXT_TARBALL]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=${2:-}
if [[ -z $tarball ]]; then
  (cd "$work" && npm pack next --silent >/dev/null)
  tarball=$(ls "$work"/next-*.tgz)
fi
tar xzf "$tarball" -C "$work" package/dist/docs/app
mapfile -t files < <(find "$work/package/dist/docs/app" -name '*.md' | LC_ALL=C sort)
echo "$(basename "$tarball"): ${#files[@]} pages of dist/docs/app; $(nproc) cores"

"$build/bench/book_links_check" "${files[@]}"

for format in docx pdf; do
  /usr/bin/time -f "%e %M" -o "$work/time" "$build/velmor-md-convert" "${files[@]}" -o "$work/out" \
    --merge book --markdown gfm --format "$format" --quiet 2>"$work/$format.err" || true
  read -r seconds kilobytes <"$work/time"
  printf '%-4s %6.2f s  %5d MB  %s  (%d warnings)\n' "$format" "$seconds" $((kilobytes / 1024)) \
    "$(du -h "$work/out/book.$format" | cut -f1)" "$(wc -l <"$work/$format.err")"
done

# Links to Markdown files left in the documents as file links (PDF link actions, DOCX
# relationships): only those to files outside the book should be.
"${PYTHON:-/usr/bin/python3}" - "$work/out/book.pdf" "$work/out/book.docx" <<'PY'
import re, sys, zipfile
from pypdf import PdfReader
dead_pdf = 0
for page in PdfReader(sys.argv[1]).pages:
    for annot in page.get("/Annots") or []:
        action = annot.get_object().get("/A")
        uri = action.get_object().get("/URI") if action else None
        if uri and re.search(r"\.mdx?($|#)", str(uri)) and not re.match(r"https?:", str(uri)):
            dead_pdf += 1
rels = zipfile.ZipFile(sys.argv[2]).read("word/_rels/document.xml.rels").decode()
dead_docx = len([t for t in re.findall(r'Target="([^"]*)"', rels)
                 if re.search(r"\.mdx?($|#)", t) and not t.startswith("http")])
print(f"file links to Markdown files in the PDF: {dead_pdf}, in the DOCX: {dead_docx} "
      "(each should lead outside the book; the DOCX lists a target once)")
PY

if command -v soffice >/dev/null; then
  if timeout 600 soffice --headless --convert-to pdf --outdir "$work/lo" "$work/out/book.docx" >/dev/null 2>&1 &&
    [[ -s $work/lo/book.pdf ]]; then
    echo "LibreOffice opens the DOCX: $(pdfinfo "$work/lo/book.pdf" | awk '/^Pages:/ { print $2 }') pages"
  else
    echo "LibreOffice could not open the DOCX"
  fi
fi
