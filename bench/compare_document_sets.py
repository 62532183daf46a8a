#!/usr/bin/env python3
"""Compares two document sets made by bench/document_set.sh (an earlier build's and a later one's).

usage: bench/compare_document_sets.py [--changes-only] OLD_SET NEW_SET

Prints one line per document (same, different, or missing from one set), then what differs: for a
DOCX the zip entries whose contents differ, with a short diff of the first few XML parts
(pretty-printed by xmllint --format when it is installed); for a PDF a short diff of the text
(pdftotext) and of the structure (qpdf --qdf --object-streams=disable). Then, apart from the
documents, each run's standard error and its exit status and standard output. Inputs or command
lines that differ between the sets are reported first: such sets do not compare like with like.

Exit status: 0 when the documents and the logs are the same, 1 when a document differs or is
missing (or the inputs differ), 3 when only the logs differ, 2 on wrong usage.
--changes-only leaves out the lines of documents and logs that are the same.
"""
import difflib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

DIFF_LINES = 40  # of each diff shown
XML_PARTS_SHOWN = 3  # differing parts of one DOCX whose diff is shown


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


def short_diff(old_lines, new_lines, old_name, new_name, limit=DIFF_LINES):
    lines = list(difflib.unified_diff(old_lines, new_lines, old_name, new_name, n=2, lineterm=""))
    if not lines:
        return []
    shown = lines[:limit]
    if len(lines) > limit:
        shown.append(f"... {len(lines) - limit} more diff lines")
    return shown


def run_tool(command, data=None):
    """Standard output of a tool as text, or None when it is missing or fails."""
    try:
        result = subprocess.run(command, input=data, capture_output=True, timeout=300)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if result.returncode not in (0, 3):  # qpdf exits 3 on warnings
        return None
    return result.stdout.decode("utf-8", "replace")


def pretty_xml(data):
    if shutil.which("xmllint"):
        text = run_tool(["xmllint", "--format", "-"], data)
        if text is not None:
            return text.splitlines()
    # Without xmllint: one tag per line is enough to place a difference.
    return data.decode("utf-8", "replace").replace("><", ">\n<").splitlines()


def docx_details(old_path, new_path):
    out = []
    try:
        old_zip, new_zip = zipfile.ZipFile(old_path), zipfile.ZipFile(new_path)
    except zipfile.BadZipFile as e:
        return [f"not a zip package: {e}"]
    with old_zip, new_zip:
        old_names, new_names = old_zip.namelist(), new_zip.namelist()
        for name in sorted(set(old_names) - set(new_names)):
            out.append(f"entry only in the old document: {name}")
        for name in sorted(set(new_names) - set(old_names)):
            out.append(f"entry only in the new document: {name}")
        changed = [n for n in old_names if n in new_names and old_zip.read(n) != new_zip.read(n)]
        for name in changed:
            out.append(f"entry differs: {name} ({old_zip.getinfo(name).file_size} -> "
                       f"{new_zip.getinfo(name).file_size} bytes)")
        if not changed and set(old_names) == set(new_names):
            # Same contents in a different container: say what about the container changed.
            what = []
            if old_names != new_names:
                what.append("entry order")
            old_info = {i.filename: i for i in old_zip.infolist()}
            for info in new_zip.infolist():
                before = old_info[info.filename]
                for field in ("date_time", "compress_type", "extra", "external_attr", "create_system",
                              "flag_bits", "compress_size"):
                    if getattr(before, field) != getattr(info, field) and field not in what:
                        what.append(field)
            out.append("every entry's contents are the same; the zip container differs in: "
                       + (", ".join(what) or "bytes outside the entries (comment or layout)"))
        xml_parts = [n for n in changed if n.endswith((".xml", ".rels"))]
        for name in xml_parts[:XML_PARTS_SHOWN]:
            out.extend(short_diff(pretty_xml(old_zip.read(name)), pretty_xml(new_zip.read(name)),
                                  "old/" + name, "new/" + name))
        if len(xml_parts) > XML_PARTS_SHOWN:
            out.append(f"(diffs of {len(xml_parts) - XML_PARTS_SHOWN} more XML parts left out)")
    return out


def page_count(path):
    text = run_tool(["qpdf", "--show-npages", path])
    return text.strip() if text else "?"


def pdf_details(old_path, new_path, scratch):
    out = []
    pages = [page_count(p) for p in (old_path, new_path)]
    if pages[0] != pages[1]:
        out.append(f"pages: {pages[0]} -> {pages[1]}")
    texts = [run_tool(["pdftotext", "-layout", p, "-"]) for p in (old_path, new_path)]
    if None in texts:
        out.append("pdftotext could not read " + ("both" if texts == [None, None] else
                                                  "the old" if texts[0] is None else "the new")
                   + " document")
    elif texts[0] == texts[1]:
        out.append("text (pdftotext) is the same")
    else:
        out.append("text (pdftotext) differs:")
        out.extend(short_diff(texts[0].splitlines(), texts[1].splitlines(), "old text", "new text"))
    qdf = []
    for label, path in (("old", old_path), ("new", new_path)):
        target = os.path.join(scratch, label + ".qdf")
        ok = run_tool(["qpdf", "--qdf", "--object-streams=disable", "--deterministic-id", path, target])
        if ok is None or not os.path.exists(target):
            qdf.append(None)
            continue
        # qpdf's notes of the original object numbers differ wherever one object was added.
        qdf.append([line for line in read(target).decode("latin-1").splitlines()
                    if not line.startswith("%% Original object ID:")])
    if None in qdf:
        out.append("qpdf could not rewrite " + ("both" if qdf == [None, None] else
                                                "the old" if qdf[0] is None else "the new") + " document")
    elif qdf[0] == qdf[1]:
        out.append("structure (qpdf --qdf) is the same: the difference is in how the file is written")
    else:
        out.append("structure (qpdf --qdf --object-streams=disable) differs:")
        out.extend(short_diff(qdf[0], qdf[1], "old qdf", "new qdf"))
    return out


def compare_tree(old_root, new_root, label):
    """Lines about the files of a subtree (inputs) that differ; empty when all are the same."""
    old_files, new_files = files_under(old_root), files_under(new_root)
    lines = [f"{label} only in the old set: {n}" for n in sorted(old_files - new_files)]
    lines += [f"{label} only in the new set: {n}" for n in sorted(new_files - old_files)]
    lines += [f"{label} differs: {n}" for n in sorted(old_files & new_files)
              if read(os.path.join(old_root, n)) != read(os.path.join(new_root, n))]
    return lines


def main(argv):
    changes_only = "--changes-only" in argv
    args = [a for a in argv if a != "--changes-only"]
    if len(args) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    old, new = args
    for root in (old, new):
        if not os.path.isdir(os.path.join(root, "documents")):
            print(f"{root} is not a document set (no documents folder)", file=sys.stderr)
            return 2

    setup = compare_tree(os.path.join(old, "inputs"), os.path.join(new, "inputs"), "input")
    old_cases, new_cases = (os.path.join(s, "cases.txt") for s in (old, new))
    if os.path.exists(old_cases) and os.path.exists(new_cases) and read(old_cases) != read(new_cases):
        setup.append("the runs' command lines differ (the sets were made by different scripts):")
        setup.extend(short_diff(read(old_cases).decode().splitlines(), read(new_cases).decode().splitlines(),
                                "old cases.txt", "new cases.txt"))
    if setup:
        print("== The sets were not made alike; differences below may come from that")
        print("\n".join(setup))
        print()

    old_docs, new_docs = (os.path.join(s, "documents") for s in (old, new))
    old_files, new_files = files_under(old_docs), files_under(new_docs)
    counts = {"same": 0, "different": 0, "missing": 0}
    details = []
    print("== Documents")
    with tempfile.TemporaryDirectory() as scratch:
        for name in sorted(old_files | new_files):
            if name not in new_files or name not in old_files:
                where = "new" if name not in new_files else "old"
                print(f"missing    {name}  (not in the {where} set)")
                counts["missing"] += 1
                continue
            old_path, new_path = os.path.join(old_docs, name), os.path.join(new_docs, name)
            a, b = read(old_path), read(new_path)
            if a == b:
                counts["same"] += 1
                if not changes_only:
                    print(f"same       {name}")
                continue
            counts["different"] += 1
            print(f"different  {name}  ({len(a)} -> {len(b)} bytes)")
            if name.lower().endswith(".docx"):
                lines = docx_details(old_path, new_path)
            elif name.lower().endswith(".pdf"):
                lines = pdf_details(old_path, new_path, scratch)
            else:
                lines = []
            details.append((name, lines))

    for name, lines in details:
        print(f"\n-- {name}")
        print("\n".join("   " + line for line in lines))

    print("\n== Logs (standard error; exit status and standard output), apart from the documents")
    old_logs, new_logs = (os.path.join(s, "logs") for s in (old, new))
    log_names = sorted(files_under(old_logs) | files_under(new_logs))
    logs_differ = 0
    for name in log_names:
        old_path, new_path = os.path.join(old_logs, name), os.path.join(new_logs, name)
        if not (os.path.exists(old_path) and os.path.exists(new_path)):
            print(f"missing    {name}  (not in the {'new' if os.path.exists(old_path) else 'old'} set)")
            logs_differ += 1
            continue
        a, b = read(old_path), read(new_path)
        if a == b:
            if not changes_only:
                print(f"same       {name}")
            continue
        logs_differ += 1
        print(f"different  {name}")
        for line in short_diff(a.decode("utf-8", "replace").splitlines(), b.decode("utf-8", "replace").splitlines(),
                               "old/" + name, "new/" + name):
            print("   " + line)

    total = sum(counts.values())
    print(f"\n{total} documents: {counts['same']} same, {counts['different']} different, "
          f"{counts['missing']} missing; {len(log_names)} logs: {logs_differ} different or missing"
          + ("; the inputs or command lines differ" if setup else ""))
    if counts["different"] or counts["missing"] or setup or total == 0:
        return 1
    return 3 if logs_differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
