// A GitHub-flavoured text parsed in pieces gives the document of the whole text: the same blocks,
// spans, links, pictures, tables, notes and metadata, on documents made of fragments that
// reach across lines (fences, HTML, containers, lazy lines, definitions, notes), on our test
// documents and on Node's API docs.
#include "core/markdown/gfm_pieces.h"
#include "core/markdown/gfm_reader.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmark-gfm.h>
#include <cmark-gfm-core-extensions.h>

#include <random>

using namespace markdown;

namespace {

// A piece size beyond any real text, so that nothing is cut. Taking a quarter of the maximum lets
// a few such sizes be added without overflowing qsizetype.
constexpr qsizetype WHOLE = std::numeric_limits<qsizetype>::max() / 4;

// Writes the numbers of the enums and indices as they are, since the result is only compared, not
// read. An index that was not shifted when pieces were joined shows up here. The text goes in
// last, so a "%1" inside it is not taken for a placeholder.
QString dump(const Spans& spans)
{
    QStringList out;
    for (const Span& s : spans)
        out << QStringLiteral("%1/%2/%3/%4:%5").arg(int(s.kind)).arg(s.style).arg(s.link).arg(s.index).arg(s.text);
    return out.join('|');
}

void dump(const std::vector<Block>& blocks, QStringList& out)
{
    // The four strings go in through one arg call, which replaces them in a single pass: a "%13"
    // in a block's text stays text.
    for (const Block& b : blocks)
        out << QStringLiteral("B%1 l%2 t%3 k%4 a%5 al%6 list%7.%8.%9.%10 [%11] text=%12 info=%13 anchor=%14")
                   .arg(int(b.kind)).arg(b.level).arg(b.table).arg(int(b.task)).arg(int(b.alert)).arg(int(b.align))
                   .arg(b.list.ordered).arg(b.list.start).arg(b.list.delimiter).arg(b.list.tight)
                   .arg(dump(b.spans), b.text, b.info, b.anchor);
}

// Everything a writer can see of a document, as lines.
QStringList dump(const Document& d)
{
    QStringList out;
    dump(d.blocks, out);
    for (const Link& l : d.links)
        out << "link " + l.url + " " + l.title + " " + l.anchor;
    for (const Image& i : d.images)
        out << QStringLiteral("image %1 %2 %3 %4 %5").arg(i.source, i.path, i.title).arg(int(i.kind)).arg(i.width);
    for (const Table& t : d.tables) {
        out << QStringLiteral("table %1").arg(t.alignments.size());
        for (const auto& row : t.rows)
            for (const Spans& cell : row)
                out << "cell " + dump(cell);
    }
    // A note's blocks are kept outside d.blocks, so they are dumped by the same function under a
    // line of their own, which also shows where one note ends and the next begins.
    for (const Footnote& n : d.footnotes) {
        out << "note";
        dump(n.blocks, out);
    }
    out << "meta " + d.meta.title + "|" + d.meta.authors.join(',') + "|" + d.meta.date;
    out << d.problems;
    return out;
}

// Fragments that reach across lines or across the text; each is separated from the next by a
// blank line, or not, as the seed says.
const std::vector<QByteArray>& fragments()
{
    // Built once and kept for the whole run, so the returned reference stays valid. "# Intro"
    // stands twice to be drawn more often: "#intro-1" has a target only when the heading comes at
    // least twice.
    static const std::vector<QByteArray> list = {
        "# Intro",
        "# Intro",
        "## Usage\n\nText with a [link][Ref] and [another][] and [ref].",
        "[ref]: https://example.com/ref 'Title'\n[another]: /another",
        "[REF]: https://example.com/second-definition-loses",
        "[late]: /late-definition",
        "See [late] and [undefined] here.",
        "```js\nconst x = 1;\n\n# not a heading\n```",
        "~~~\n\n# inside tildes\n\n~~~",
        "```\n\n# in an unclosed fence",
        "    # indented code\n\n    more",
        "- item one\n\n  continued\n\n- item two\n  ```sh\n  # in a fence in an item\n\n  ```",
        "1. first\n2. second\n\n   # indented heading in the item",
        "> quoted\nlazy line\n\n> [!NOTE]\n> An alert.",
        "<!--\n\n# inside a comment\n\n-->",
        "<div align=\"center\">\n\n# centred heading\n\n</div>",
        "<pre>\n\n# in pre\n\n</pre>",
        "<p align=\"center\">\n<img src=\"x.png\" width=\"40\">",
        "<details><summary>More</summary>\n\nHidden *text*.\n\n</details>",
        "| a | b |\n|---|:-:|\n| 1 | ~~2~~ |\n| www.example.com | :rocket: |",
        "- [ ] task\n- [x] done",
        "A note[^n1] and another[^n2] and one undefined[^nope].",
        "[^n1]: The first note.",
        "[^n2]: The second note\nover two lines.",
        "Again[^n2], and [back](#intro-1) and [usage](#usage).",
        "Setext heading\n==============",
        "#hashtag is no heading",
        "Some *emphasis*, **strong**, `code` and <b>bold</b> and <a id=\"place\"></a>.",
        "---",
        "Text right before a heading",
        "![picture](missing.png \"A picture\")",
    };
    return list;
}

QByteArray random_document(std::mt19937& random, int length)
{
    // The metadata block counts as such only at the very top, so it goes in before any fragment is
    // drawn.
    QByteArray text = "---\ntitle: Pieces\nauthor: Someone\n---\n";
    // Both ends of this range can be drawn, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, fragments().size() - 1);
    std::uniform_int_distribution<int> coin(0, 5);
    for (int i = 0; i < length; ++i) {
        text += fragments()[pick(random)];
        // One time in six only the line is ended, so the next fragment touches this one: a heading
        // right after a paragraph, or a lazy line after a quote.
        text += coin(random) == 0 ? "\n" : "\n\n";
    }
    return text;
}

// Makes the parsers that GfmPieces asks for. Nothing here frees the new parser; it passes to the
// caller.
cmark_parser* plain_parser()
{
    // The extensions have to be registered before they can be found by name; an unregistered name
    // gives a null pointer. Calling this again does no harm.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    return parser;
}

std::size_t piece_count(const QByteArray& text, qsizetype piece_size)
{
    GfmPieces pieces(text, piece_size, plain_parser);
    // Each finished piece is a cmark tree that the caller has to free. The trees are not looked
    // at, as only their number matters here.
    for (std::size_t k = 0; k < pieces.count(); ++k)
        cmark_node_free(pieces.finish(k));
    return pieces.count();
}

void expect_same_in_pieces(const QByteArray& text, const std::vector<qsizetype>& sizes, const QString& name)
{
    // The whole text goes through the same function as the pieces, so the piece size is the only
    // thing that differs between the two dumps.
    const QStringList whole = dump(read_gfm_in_pieces(text, QDir::tempPath(), WHOLE));
    for (const qsizetype size : sizes) {
        const QStringList pieces = dump(read_gfm_in_pieces(text, QDir::tempPath(), size));
        // Comparing the sizes first keeps the loop below from indexing past the end of the shorter
        // list. A failed ASSERT leaves only this helper, so a caller with many rounds has to check
        // for it itself.
        ASSERT_EQ(pieces.size(), whole.size()) << qPrintable(name) << " in pieces of " << size;
        for (qsizetype i = 0; i < whole.size(); ++i)
            ASSERT_EQ(pieces[i], whole[i]) << qPrintable(name) << " in pieces of " << size << ", line " << i;
    }
}

} // namespace

TEST(GfmPieces, random_documents_of_tricky_fragments_read_in_pieces_as_whole)
{
    // A fixed seed gives the same documents on each run with the same standard library, so a
    // failing document number can be found again.
    std::mt19937 random(36);
    std::size_t cut = 0;
    for (int n = 0; n < 150; ++n) {
        const QByteArray text = random_document(random, 40);
        // A piece size of 1 asks for as many cuts as the text allows; a count of 1 means it could
        // not be cut.
        cut += piece_count(text, 1) > 1 ? 1 : 0;
        expect_same_in_pieces(text, {1, 200, 1000}, QStringLiteral("document %1").arg(n));
        // The ASSERT in the helper ended the helper only. Without this check, one fault would be
        // reported again for document after document.
        if (HasFatalFailure())
            return;
    }
    // The comparison means something only when most documents were cut.
    EXPECT_GT(cut, 50u);
}

TEST(GfmPieces, what_pieces_cannot_share_leaves_the_text_whole)
{
    // Three top-level headings with blank lines before them: the plain case gives three pieces,
    // and each later case adds one thing that brings the count down to one.
    const QByteArray head = "# One\n\ntext\n\n# Two\n\ntext\n\n# Three\n\n";
    const struct {
        const char* name;
        QByteArray text;
        std::size_t pieces;
    } cases[] = {
        {"plain headings", head + "text\n", 3},
        {"carriage returns", QByteArray(head).replace('\n', "\r\n"), 1},
        {"a note inside a list", head + "- item[^a]\n\n  [^a]: note\n", 1},
        {"a note that refers to a note", head + "x[^a]\n\n[^a]: see[^b]\n\n[^b]: b\n", 1},
        {"a heading inside a fence", "# One\n\n```\n\n# Two\n\n# Three\n", 1},
    };
    for (const auto& c : cases) {
        // The count and the content are both checked: a text left whole must still read the same
        // when small pieces are asked for.
        EXPECT_EQ(piece_count(c.text, 1), c.pieces) << c.name;
        expect_same_in_pieces(c.text, {1}, QString::fromLatin1(c.name));
    }
}

TEST(GfmPieces, test_documents_and_nodes_docs_read_in_pieces_as_whole)
{
    QByteArray joined;
    const QDir data(QStringLiteral(VELMOR_TEST_DATA_DIR));
    // Sorted by name, so the joined text below is the same on each run.
    for (const QString& name : data.entryList({"*.md"}, QDir::Files, QDir::Name)) {
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        expect_same_in_pieces(text, {1, 300}, name);
        // The blank line keeps a file's last paragraph from running into the next file, even if it
        // has no line end of its own.
        joined += text + "\n\n";
    }
    expect_same_in_pieces(joined, {1, 4000}, QStringLiteral("test documents joined"));

    QProcess zcat;
    // The shell is needed to expand the pattern, and -f lets zcat pass files through that are not
    // compressed. With no files the output is just empty.
    zcat.start(QStringLiteral("sh"), {"-c", "zcat -f /usr/share/doc/nodejs/api/*.md* 2>/dev/null"});
    ASSERT_TRUE(zcat.waitForFinished(60000));
    const QByteArray node = zcat.readAllStandardOutput();
    // Too little output means the docs are absent. The skip leaves the test here, after the checks
    // on the test documents have run.
    if (node.size() < 1000000)
        GTEST_SKIP() << "Node's API docs are not installed";
    EXPECT_GT(piece_count(node, 256 * 1024), 4u);
    expect_same_in_pieces(node, {64 * 1024, 256 * 1024}, QStringLiteral("node-all"));
}
