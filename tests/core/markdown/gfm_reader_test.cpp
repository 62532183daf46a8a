// Reading GitHub-flavoured Markdown into the document model: blocks and their nesting markers,
// flat inline spans, links and anchors, images, footnotes, tables; and GitHub's heading ids
// checked against pandoc's reading of real documents.
#include "core/markdown/gfm_reader.h"
#include "core/markdown/heading_slugs.h"
#include "support/docx_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace markdown;

namespace {

// Writes spans in a short notation that the tests below compare against: the look, a colon, the
// text, then "@" and the link's index, with "|" between spans. Strong and emphasised "c" in the
// first link becomes "bi:c@0", and plain text stands alone.
QString describe(const Spans& spans)
{
    QStringList out;
    for (const Span& s : spans) {
        QString look;
        // The flags are tested one by one in a fixed order, so each combination has a single
        // spelling: strong, emphasis and strikethrough together always give "bis".
        if (s.style & Strong)
            look += 'b';
        if (s.style & Emphasis)
            look += 'i';
        if (s.style & Strikethrough)
            look += 's';
        if (s.style & Underline)
            look += 'u';
        if (s.style & Superscript)
            look += '^';
        if (s.style & Subscript)
            look += '_';
        if (s.style & Highlight)
            look += 'h';
        if (s.style & Monospace)
            look += 'm';
        QString text;
        // There is no default here, so a compiler that checks enum switches can point out a kind
        // that is not handled.
        switch (s.kind) {
        case SpanKind::Text: text = s.text; break;
        case SpanKind::Code: text = '`' + s.text + '`'; break;
        case SpanKind::SoftBreak: text = QStringLiteral("<soft>"); break;
        case SpanKind::HardBreak: text = QStringLiteral("<hard>"); break;
        // The index is the picture's place in doc.images and the brackets hold its alternative
        // text, so "!1[]" is the second picture, without any.
        case SpanKind::Image: text = QStringLiteral("!%1[%2]").arg(s.index).arg(s.text); break;
        // The index counts the notes from 0 while the text is the number shown, so the first note
        // appears as "^0(1)".
        case SpanKind::FootnoteRef: text = QStringLiteral("^%1(%2)").arg(s.index).arg(s.text); break;
        case SpanKind::Anchor: text = QStringLiteral("#") + s.text; break;
        }
        if (!look.isEmpty())
            text = look + ':' + text;
        // Index 0 is a real link; only a negative value means there is none.
        if (s.link >= 0)
            text += QStringLiteral("@%1").arg(s.link);
        out << text;
    }
    return out.join('|');
}

QString aligned(Alignment align)
{
    switch (align) {
    case Alignment::Left: return QStringLiteral("<");
    case Alignment::Center: return QStringLiteral("=");
    case Alignment::Right: return QStringLiteral(">");
    // No alignment adds nothing, so an ordinary paragraph reads "P text" and a centred one "P=
    // text".
    case Alignment::None: break;
    }
    return {};
}

QString alert_name(AlertKind alert)
{
    switch (alert) {
    case AlertKind::Note: return QStringLiteral("[Note]");
    case AlertKind::Tip: return QStringLiteral("[Tip]");
    case AlertKind::Important: return QStringLiteral("[Important]");
    case AlertKind::Warning: return QStringLiteral("[Warning]");
    case AlertKind::Caution: return QStringLiteral("[Caution]");
    case AlertKind::None: break;
    }
    return {};
}

// Lists the blocks flat, in their stored order. Containers appear as a line that opens with "{"
// and a line that closes with "}", so nesting is checked by the order of the lines alone; nothing
// here pairs the two.
QStringList describe(const std::vector<Block>& blocks)
{
    QStringList out;
    for (const Block& b : blocks) {
        switch (b.kind) {
        case BlockKind::Paragraph: out << "P" + aligned(b.align) + " " + describe(b.spans); break;
        case BlockKind::Heading:
            // The anchor and the alignment go in by one arg call and the spans are appended
            // afterwards, so a percent sign in a heading cannot be taken for a placeholder.
            out << QStringLiteral("H%1#%2%3 ").arg(b.level).arg(b.anchor, aligned(b.align)) + describe(b.spans);
            break;
        case BlockKind::CodeBlock: out << "Code(" + b.info + ") " + b.text; break;
        case BlockKind::ThematicBreak: out << "Rule"; break;
        case BlockKind::Table: out << QStringLiteral("Table %1").arg(b.table); break;
        case BlockKind::QuoteStart: out << "Quote" + alert_name(b.alert) + "{"; break;
        case BlockKind::QuoteEnd: out << "}Quote"; break;
        case BlockKind::ListStart:
            // Only a loose list is marked; a tight one has no word for it. An ordered list shows
            // its first number and its delimiter, as in "List{ordered 7)". The third placeholder
            // is filled with nothing, so that it does not stay in the text.
            out << QStringLiteral("List{%1%2%3")
                       .arg(b.list.ordered ? QStringLiteral("ordered %1%2").arg(b.list.start).arg(b.list.delimiter)
                                           : QStringLiteral("bullet"))
                       .arg(b.list.tight ? QString() : QStringLiteral(" loose"))
                       .arg(QString());
            break;
        case BlockKind::ListEnd: out << "}List"; break;
        case BlockKind::ItemStart:
            // A task has three states: an ordinary item has no box, while an open task shows "[ ]"
            // and a done one "[x]".
            out << (b.task == TaskState::None        ? QStringLiteral("Item{")
                    : b.task == TaskState::Checked ? QStringLiteral("Item{[x]")
                                                   : QStringLiteral("Item{[ ]"));
            break;
        case BlockKind::ItemEnd: out << "}Item"; break;
        // The line kinds belong to the classic reader. Should one turn up here, this text makes
        // the comparison fail visibly.
        default: out << "line grammar block"; break;
        }
    }
    return out;
}

// The folder is what relative picture paths are looked up in, so tests without pictures can leave
// it at the default.
Document read(const QByteArray& markdown, const QString& folder = QDir::tempPath())
{
    return read_gfm(markdown, folder);
}

TEST(GfmReader, blocks_and_their_containers_come_in_reading_order)
{
    const struct {
        const char* markdown;
        QStringList blocks;
    } cases[] = {
        {"Title\n=====\n\nSub\n---\n\n### Third ###\n",
         {"H1#title Title", "H2#sub Sub", "H3#third Third"}},
        {"one\ntwo  \nthree\\\nfour<br/>five",
         {"P one|<soft>|two|<hard>|three|<hard>|four|<hard>|five"}},
        // Blank lines inside the inner list leave the outer one tight.
        {"- a\n  - b\n\n    para\n- [x] done\n",
         {"List{bullet", "Item{", "P a", "List{bullet loose", "Item{", "P b", "P para", "}Item", "}List",
          "}Item", "Item{[x]", "P done", "}Item", "}List"}},
        {"7) seven\n8) eight\n\n1. new list\n",
         {"List{ordered 7)", "Item{", "P seven", "}Item", "Item{", "P eight", "}Item", "}List",
          "List{ordered 1.", "Item{", "P new list", "}Item", "}List"}},
        {"> quote\n> > inner\n>\n> ```sh\n> ls\n> ```\n",
         {"Quote{", "P quote", "Quote{", "P inner", "}Quote", "Code(sh) ls", "}Quote"}},
        {"    indented\n      more\n\n~~~\ntilde\n~~~\n***\n",
         {"Code() indented\n  more", "Code() tilde", "Rule"}},
        // HTML blocks become the blocks they show; comments are gone.
        {"<div>\n<!-- note -->\n<b>x</b>\n</div>\n\n<!-- alone -->\n\nafter",
         {"P b:x", "P after"}},
        {"-\n- [ ] \n", {"List{bullet", "Item{", "}Item", "Item{[ ]", "}Item", "}List"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        // Joined into one string, a mismatch prints both block lists in full instead of stopping
        // at a single element.
        EXPECT_EQ(describe(read(c.markdown).blocks).join('\n'), c.blocks.join('\n'));
    }
}

TEST(GfmReader, inline_content_is_flat_spans_with_their_combined_look)
{
    // A span ends where the look, the kind or the link changes. "**bold *both ~~all~~* bold**"
    // therefore gives four spans, b, bi, bis and b, while the entities and escapes of the third
    // case melt into one plain span.
    const struct {
        const char* markdown;
        const char* spans;
    } cases[] = {
        {"*a* **b** ***c*** ~~d~~ ~e~ `f`", "i:a| |b:b| |bi:c| |s:d| |s:e| |`f`"},
        {"**bold *both ~~all~~* bold**", "b:bold |bi:both |bis:all|b: bold"},
        {"&copy; &amp; \\* \\# &#x41;", "\u00a9 & * # A"},
        {"<kbd>x</kbd> <!-- gone --> y", "m:x| y"},
        {"[a *b*](/u) and [c](/v)", "a @0|i:b@0| and |c@1"},
        {"[![alt *text*](p.png)](/u)", "!0[alt text]@0"},
        {"see https://x.org/a, www.y.org and me@z.org.",
         "see |https://x.org/a@0|, |www.y.org@1| and |me@z.org@2|."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        const Document doc = read(c.markdown);
        // front() on an empty vector is undefined, so a wrong count has to end the test before it
        // is used.
        ASSERT_EQ(doc.blocks.size(), 1u);
        EXPECT_EQ(describe(doc.blocks.front().spans).toStdString(), c.spans);
    }
    const Document links = read("see https://x.org/a, www.y.org and me@z.org.");
    ASSERT_EQ(links.links.size(), 3u);
    EXPECT_EQ(links.links[1].url, "http://www.y.org");
    EXPECT_EQ(links.links[2].url, "mailto:me@z.org");
}

TEST(GfmReader, headings_get_github_ids_and_internal_links_find_them)
{
    // Ids are lower case, punctuation is dropped and each space becomes a hyphen. "C++ & Qt" loses
    // "++" and "&" but keeps both spaces, which gives "c--qt". The second "Hello, World!" gets the
    // suffix -1.
    const Document doc = read("# Hello, World!\n## C++ & Qt\n# Hello, World!\n# Ünïcode Ä `code`\n\n"
                              "[1](#hello-world-1) [2](#Hello-World) [3](#c--qt) [4](#%C3%BCn%C3%AFcode-%C3%A4-code) "
                              "[5](#nowhere) [6](https://x.org/#hello-world)\n");
    QStringList anchors;
    for (const Block& b : doc.blocks)
        if (b.kind == BlockKind::Heading)
            anchors << b.anchor;
    EXPECT_EQ(anchors.join(','), QString::fromUtf8("hello-world,c--qt,hello-world-1,ünïcode-ä-code"));
    QStringList resolved;
    for (const Link& link : doc.links)
        resolved << link.anchor;
    // Capitals and percent-encoded letters still find their heading. The two empty entries at the
    // end are the unknown target and the address on another site, whose fragment must not be
    // matched with a heading here.
    EXPECT_EQ(resolved.join(','), QString::fromUtf8("hello-world-1,hello-world,c--qt,ünïcode-ä-code,,"));
}

TEST(GfmReader, images_are_local_with_an_absolute_path_remote_data_or_missing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The content is no picture at all: a file counts as local because it is there, without its
    // data being decoded.
    testing_support::write_file(dir.filePath("pics/a b.png"), "x");
    testing_support::write_file(dir.filePath("pics/c.png"), "x");
    const Document doc = read("![1](pics/a%20b.png) ![2](<pics/a b.png>) ![3](pics/c.png) ![4](https://h/x.png) "
                              "![5](HTTP://h/y.png) ![6](pics/none.png) ![7](data:image/png;base64,AAA)",
                              dir.path());
    ASSERT_EQ(doc.images.size(), 7u);
    // In the order of the pictures above. The first two name the same file, once with "%20" and
    // once in angle brackets with a real space, and the upper-case HTTP still counts as remote.
    const ImageKind kinds[] = {ImageKind::Local, ImageKind::Local, ImageKind::Local, ImageKind::Remote,
                               ImageKind::Remote, ImageKind::Missing, ImageKind::Data};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.images[i].kind, kinds[i]);
        // The path is filled for local pictures only; for the other kinds it has to stay empty.
        EXPECT_EQ(doc.images[i].path.isEmpty(), kinds[i] != ImageKind::Local);
    }
    EXPECT_EQ(doc.images[0].path, QDir(dir.path()).absoluteFilePath("pics/a b.png"));
    // The source stays as written in the text, beside the absolute path made from it.
    EXPECT_EQ(doc.images[2].source, "pics/c.png");
}

TEST(GfmReader, footnotes_are_numbered_by_first_reference_and_shared_by_later_ones)
{
    // The order of the definitions does not count: b is referred to first and gets index 0, a gets
    // 1. The reference to a inside note b shares that number. Note c, never referred to, is
    // dropped, and the unknown reference stays text.
    const Document doc = read("B[^b], A[^a], B again[^b], unknown[^zz].\n\n[^a]: Note *a*.\n[^b]: Note b[^a].\n\n"
                              "    more of b\n[^c]: never used\n");
    ASSERT_EQ(doc.blocks.size(), 1u);
    EXPECT_EQ(describe(doc.blocks[0].spans), "B|^0(1)|, A|^1(2)|, B again|^0(1)|, unknown[^zz].");
    ASSERT_EQ(doc.footnotes.size(), 2u);
    // The indented paragraph after the definition belongs to note b, so that note has two blocks.
    EXPECT_EQ(describe(doc.footnotes[0].blocks).join('\n'), "P Note b|^1(2)|.\nP more of b");
    EXPECT_EQ(describe(doc.footnotes[1].blocks).join('\n'), "P Note |i:a|.");
}

TEST(GfmReader, tables_have_alignments_and_rows_of_exactly_their_columns)
{
    // The first body row has two cells and is filled up to four; the second has five and loses the
    // last. The escaped bar in "x \| y" is text and does not divide the cell.
    const Document doc = read("| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | **2** |\n| x \\| y | | 3 | 4 | 5 |\n");
    ASSERT_EQ(doc.tables.size(), 1u);
    const Table& table = doc.tables[0];
    EXPECT_EQ(table.alignments,
              std::vector<Alignment>({Alignment::Left, Alignment::Center, Alignment::Right, Alignment::None}));
    // The header row is counted too: one header and two body rows.
    ASSERT_EQ(table.rows.size(), 3u);
    QStringList cells;
    for (const auto& row : table.rows) {
        // Checked for each row on its own, since the joined text below would not show so clearly
        // which row has a wrong width.
        ASSERT_EQ(row.size(), 4u);
        QStringList line;
        for (const Spans& cell : row)
            line << describe(cell);
        cells << line.join(',');
    }
    EXPECT_EQ(cells.join('\n'), "a,b,c,d\n1,b:2,,\nx | y,,3,4");
}

// The model has no recursion to exhaust: reading pairs every marker at any depth.
TEST(GfmReader, deep_nesting_gives_balanced_markers)
{
    for (const QByteArray& unit : {QByteArray("> "), QByteArray("- "), QByteArray("1. > ")}) {
        SCOPED_TRACE(unit.toStdString());
        const Document doc = read(unit.repeated(100000) + "deep");
        // One counter serves all container kinds. It shows that as many markers close as open, and
        // the highest value it reaches is the depth.
        int open = 0, deepest = 0;
        bool text = false;
        for (const Block& b : doc.blocks) {
            if (b.kind == BlockKind::QuoteStart || b.kind == BlockKind::ListStart || b.kind == BlockKind::ItemStart)
                deepest = std::max(deepest, ++open);
            else if (b.kind == BlockKind::QuoteEnd || b.kind == BlockKind::ListEnd || b.kind == BlockKind::ItemEnd)
                --open;
            else if (b.kind == BlockKind::Paragraph)
                text = plain_text(b.spans) == "deep";
        }
        EXPECT_EQ(open, 0);
        // At least, not exactly: "> " opens one container per repetition, "- " opens a list and an
        // item, and "1. > " opens a quote as well, which makes three.
        EXPECT_GE(deepest, 100000);
        // The innermost paragraph must be there too, as balanced markers alone would also come
        // from a reading that lost the text.
        EXPECT_TRUE(text);
    }
}

// pandoc implements GitHub's ids too: every heading of real documents gets the id pandoc gives it.
TEST(GfmReader, heading_ids_match_pandocs_github_ids_on_real_documents)
{
    const QStringList documents = {QStringLiteral(VELMOR_TEST_DATA_DIR "/gfm_features.md"),
                                   QStringLiteral("/usr/share/doc/pngquant/README.md")};
    // A folder that does not exist gives an empty list, so the test also runs where Node's docs
    // are not installed.
    QStringList pages = QDir(QStringLiteral("/usr/share/doc/nodejs/api")).entryList({"*.md"}, QDir::Files, QDir::Name);
    // At most twenty pages are taken, since pandoc is started once for each file; mid copes with a
    // shorter list.
    for (const QString& file : documents + pages.mid(0, 20)) {
        // The fixed documents come with their full path, the listed pages as bare names, and the
        // slash tells them apart.
        const QString path = file.contains('/') ? file : QStringLiteral("/usr/share/doc/nodejs/api/") + file;
        SCOPED_TRACE(path.toStdString());
        if (!QFileInfo(path).isFile())
            continue;
        // With pandoc's emoji extension off, a shortcode stays text and its letters go into the
        // id, which is how our reader names such headings too.
        const auto json = testing_support::run_process(QStringLiteral("pandoc"),
                                                       {"-f", "gfm-emoji", "-t", "json", path});
        ASSERT_EQ(json.exit_code, 0) << json.err.toStdString();
        QStringList expected;
        // A stack of values still to visit stands in for recursion through pandoc's JSON tree.
        std::vector<QJsonValue> stack{QJsonDocument::fromJson(json.out).object().value("blocks")};
        // Depth-first, in document order: headings anywhere, footnotes included.
        while (!stack.empty()) {
            const QJsonValue v = stack.back();
            stack.pop_back();
            if (v.isArray()) {
                const QJsonArray a = v.toArray();
                // Pushed from last to first, because the stack gives back the latest value first:
                // the elements then come off in document order.
                for (auto it = a.end(); it != a.begin();)
                    stack.push_back(*--it);
            } else if (v.isObject()) {
                const QJsonObject o = v.toObject();
                // A header's content is its level, its attributes and its text. The id is the
                // first attribute, hence element 1 and then element 0.
                if (o.value("t") == "Header")
                    expected << o.value("c").toArray().at(1).toArray().at(0).toString();
                else if (o.contains("c"))
                    stack.push_back(o.value("c"));
            }
        }
        QStringList ours;
        const Document doc = read_gfm(testing_support::read_file(path), QFileInfo(path).absolutePath());
        for (const Block& b : doc.blocks)
            if (b.kind == BlockKind::Heading)
                ours << b.anchor;
        // Notes are kept apart from the document's blocks, so their headings have to be collected
        // as well to match pandoc's list.
        for (const Footnote& note : doc.footnotes)
            for (const Block& b : note.blocks)
                if (b.kind == BlockKind::Heading)
                    ours << b.anchor;
        EXPECT_EQ(ours.join('\n'), expected.join('\n'));
    }
}

} // namespace

TEST(GfmReader, documents_read_on_several_threads_at_once_keep_strike_through_and_autolinks)
{
    // cmark-gfm turns its extensions' characters on in one table for the whole process when a
    // parse starts its inline pass, and off when it ends: another thread's parse ending must not
    // take strike-through and autolinks from a parse still going (a batch reads several files
    // at once).
    const int paragraphs = 20000;
    // Large enough for its parse to last while the other thread goes through many small ones. Each
    // paragraph holds one struck word and one address, so both totals must equal the number of
    // paragraphs.
    QByteArray large;
    for (int i = 0; i < paragraphs; ++i)
        large += "Item ~~gone~~ at https://example.com/" + QByteArray::number(i) + " done.\n\n";
    // Written by this thread and read by the other, so it has to be atomic; a plain bool would be
    // a data race.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        // Each tiny parse uses both extensions and ends quickly, so extensions are switched off
        // again and again during the large parse.
        while (!stop)
            read_gfm(QByteArray("~~x~~ www.example.com\n"), QString());
    });
    // Whether the parses overlap at the wrong moment is up to the scheduler, so the large text is
    // read three times.
    for (int round = 0; round < 3; ++round) {
        const Document doc = read_gfm(large, QString());
        int struck = 0;
        int linked = 0;
        for (const Block& block : doc.blocks)
            for (const Span& span : block.spans) {
                struck += (span.style & Strikethrough) != 0;
                linked += span.link >= 0;
            }
        // EXPECT and not ASSERT: returning here would destroy a thread that was never joined,
        // which ends the whole program.
        EXPECT_EQ(struck, paragraphs) << "round " << round;
        EXPECT_EQ(linked, paragraphs) << "round " << round;
    }
    // The flag has to be set before the join, or the other thread would loop forever and the join
    // would never return.
    stop = true;
    other.join();
}

// Raw HTML is read into the same blocks and spans as Markdown: nothing of its markup is left.
TEST(GfmHtml, html_blocks_become_the_blocks_a_browser_shows)
{
    // Later checks read two of these cases again by index, 0 for the picture and 11 for the table,
    // so new cases belong at the end.
    const struct {
        const char* markdown;
        QStringList blocks;
    } cases[] = {
        {"<p align=\"center\">\n  <img src=\"logo.png\" width=\"100\" alt=\"Logo\">\n</p>\n\n# Title\n",
         {"P= !0[Logo]", "H1#title Title"}},
        {"<h1 align=\"center\">My <em>Project</em></h1>\n", {"H1#my-project= My |i:Project"}},
        {"<h2 id=\"custom\">Named</h2>\n", {"H2#custom Named"}},
        {"<div align=\"center\">\n\n# Centred\n\ntext\n\n</div>\n\nafter\n",
         {"H1#centred= Centred", "P= text", "P after"}},
        {"<details>\n<summary>More</summary>\n\nHidden *text*\n\n</details>\n", {"P b:More", "P Hidden |i:text"}},
        {"<script>alert(1)</script>\n<style>p{}</style>\n\nafter\n", {"P after"}},
        {"<PagesOnly>\n\nSome text\n\n</PagesOnly>\n", {"P Some text"}},
        {"<pre><code class=\"language-js\">let x = 1;\nx++;</code></pre>\n", {"Code(js) let x = 1;\nx++;"}},
        {"<p>&copy; &lt;tag&gt;</p>\n", {"P \u00a9 <tag>"}},
        {"<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n",
         {"List{bullet", "Item{", "P one", "}Item", "Item{", "P two", "}Item", "}List"}},
        {"<blockquote>quoted</blockquote>\n<hr>\n", {"Quote{", "P quoted", "}Quote", "Rule"}},
        {"<table><tr><th>A</th><th colspan=\"2\">B</th></tr><tr><td>1<br>2</td><td>x</td><td>y</td></tr></table>\n",
         {"Table 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(describe(read(c.markdown).blocks).join('\n'), c.blocks.join('\n'));
    }
    // The block list shows only "Table 0", so the table's content is looked at separately.
    const Document table = read(cases[11].markdown);
    ASSERT_EQ(table.tables.size(), 1u);
    ASSERT_EQ(table.tables[0].rows.size(), 2u);
    // The second header cell spans two columns, so the header's two cells and the body's three
    // both make a table of three columns.
    EXPECT_EQ(table.tables[0].alignments.size(), 3u);
    EXPECT_EQ(describe(table.tables[0].rows[0][1]), "B");
    EXPECT_EQ(describe(table.tables[0].rows[1][0]), "1|<hard>|2");
    EXPECT_EQ(describe(table.tables[0].rows[1][2]), "y");
    const Document image = read(cases[0].markdown);
    ASSERT_EQ(image.images.size(), 1u);
    EXPECT_EQ(image.images[0].width, 100);
}

TEST(GfmHtml, inline_tags_give_looks_links_places_and_pictures)
{
    // Tags may be badly paired. In "<b>bold <i>both</b> plain</i>" the end of b also ends the i
    // inside it, so " plain" has no look and the late end tag does nothing. An end tag without a
    // start is dropped, and a look left open lasts to the end.
    const struct {
        const char* markdown;
        const char* spans;
    } cases[] = {
        {"H<sub>2</sub>O x<sup>2</sup> <mark>hi</mark> <u>u</u> <ins>i</ins>",
         "H|_:2|O x|^:2| |h:hi| |u:u| |u:i"},
        {"<b>bold <i>both</b> plain</i>", "b:bold |bi:both| plain"},
        {"<kbd>Ctrl</kbd>+<samp>C</samp> <tt>t</tt>", "m:Ctrl|+|m:C| |m:t"},
        {"<a href=\"https://x.org\">link <b>bold</b></a> after", "link @0|b:bold@0| after"},
        {"<a id=\"here\"></a>Text <a name=\"there\">named</a>", "#here|Text |#there|named"},
        {"a<br>b<br/>c<BR />d", "a|<hard>|b|<hard>|c|<hard>|d"},
        {"<img src=\"a.png\" alt=\"A\"> and <img src=\"b.png\">", "!0[A]| and |!1[]"},
        {"keep <Note>this</Note> and <span title=\"t\">that</span>", "keep this and that"},
        {"gone <script>var x;</script>kept", "gone kept"},
        {"[md <b>link</b>](/u) <i>after", "md @0|b:link@0| |i:after"},
        {"</b> stray end", " stray end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        const Document doc = read(c.markdown);
        ASSERT_EQ(doc.blocks.size(), 1u);
        EXPECT_EQ(describe(doc.blocks.front().spans).toStdString(), c.spans);
    }
    // A place named in the text is a target of internal links.
    const Document places = read("[to here](#here)\n\n<a id=\"here\"></a>There\n");
    ASSERT_EQ(places.links.size(), 1u);
    EXPECT_EQ(places.links[0].anchor, "here");
}

TEST(GfmHtml, alerts_are_quotes_that_name_their_kind)
{
    // The marker must be alone on its line and may be written in any case. It is removed from the
    // quote, so "> [!TIP]" on its own leaves an alert with no blocks in it.
    const struct {
        const char* markdown;
        QStringList blocks;
    } cases[] = {
        {"> [!NOTE]\n> Useful *info*.\n", {"Quote[Note]{", "P Useful |i:info|.", "}Quote"}},
        {"> [!warning]\n>\n> Para\n", {"Quote[Warning]{", "P Para", "}Quote"}},
        {"> [!TIP]\n", {"Quote[Tip]{", "}Quote"}},
        {"> [!IMPORTANT]\n> a\n\n> [!CAUTION]\n> b\n",
         {"Quote[Important]{", "P a", "}Quote", "Quote[Caution]{", "P b", "}Quote"}},
        // Not alerts: the marker shares its line, or names no kind.
        {"> [!NOTE] inline\n", {"Quote{", "P [!NOTE] inline", "}Quote"}},
        {"> [!UNKNOWN]\n> x\n", {"Quote{", "P [!UNKNOWN]|<soft>|x", "}Quote"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(describe(read(c.markdown).blocks).join('\n'), c.blocks.join('\n'));
    }
}

TEST(GfmHtml, front_matter_is_the_documents_metadata_never_its_text)
{
    // Authors come as a YAML list and tags as one string with commas, yet both end up as lists of
    // trimmed words.
    const Document doc = read("---\ntitle: Installation\nsubtitle: Getting started\ndescription: How to\n"
                              "author: [Ann, Bob]\ndate: 2024-05-01\ntags: x, y\nlang: en\n---\n\n# Body\n");
    EXPECT_EQ(describe(doc.blocks).join('\n'), "H1#body Body");
    EXPECT_EQ(doc.meta.title, "Installation");
    EXPECT_EQ(doc.meta.subtitle, "Getting started");
    EXPECT_EQ(doc.meta.description, "How to");
    EXPECT_EQ(doc.meta.authors, QStringList({"Ann", "Bob"}));
    EXPECT_EQ(doc.meta.date, "2024-05-01");
    EXPECT_EQ(doc.meta.keywords, QStringList({"x", "y"}));
    EXPECT_EQ(doc.meta.lang, "en");
    EXPECT_TRUE(doc.problems.isEmpty());

    // The closing "---" of the second case lies right under a line of text and so makes it a level
    // 2 heading, while the first "---" is a rule. In the third case both lines of dashes do this.
    const struct {
        const char* markdown;
        QStringList blocks;
    } markdown_cases[] = {
        // A rule with a blank line after it, text that is no mapping, and a block not at the top
        // stay Markdown.
        {"---\n\ntext\n---\n", {"Rule", "H2#text text"}},
        {"---\njust text\n---\n", {"Rule", "H2#just-text just text"}},
        {"text\n---\ntitle: x\n---\n", {"H2#text text", "H2#title-x title: x"}},
    };
    for (const auto& c : markdown_cases) {
        SCOPED_TRACE(c.markdown);
        const Document read_doc = read(c.markdown);
        EXPECT_EQ(describe(read_doc.blocks).join('\n').toStdString(), c.blocks.join('\n').toStdString());
        EXPECT_TRUE(read_doc.meta.title.isEmpty());
    }

    // Meant as front matter but no YAML: shown as written, and said.
    const Document broken = read("---\ntitle: [unclosed\n---\ntext\n");
    EXPECT_EQ(describe(broken.blocks).join('\n'), "Code(yaml) title: [unclosed\nP text");
    ASSERT_EQ(broken.problems.size(), 1);
    EXPECT_TRUE(broken.problems[0].contains("line")) << broken.problems[0].toStdString();
}

TEST(GfmHtml, shortcodes_become_emoji_outside_code)
{
    // The heading's id comes from the shortcode's name, "tada", and not from the emoji. An unknown
    // code stays as typed. In "m::rocket:" the first colon is the notation's own and the second
    // belongs to the text left alone inside the code tag.
    const Document doc = read("# :tada: Party\n\n:rocket: launch :no_such_code: `:rocket:` <code>:rocket:</code>\n");
    EXPECT_EQ(describe(doc.blocks).join('\n'),
              "H1#tada-party \U0001F389 Party\nP \U0001F680 launch :no_such_code: |`:rocket:`| |m::rocket:");
}

// However deep the nesting, the reading ends soon with every word.
TEST(GfmHtml, html_nested_far_deeper_than_any_page_is_read_whole)
{
    // None of the start tags is ever closed. The blank line ends the HTML, so the last paragraph
    // shows that reading goes on with everything still open.
    for (const char* element : {"div", "details", "b"}) {
        SCOPED_TRACE(element);
        QByteArray markdown;
        for (int i = 0; i < 100000; ++i)
            markdown += QByteArray("<") + element + ">";
        markdown += "deepest words\n\nafter the nesting\n";
        const Document doc = read(markdown);
        QStringList text;
        for (const Block& block : doc.blocks)
            text << plain_text(block.spans);
        // Only the presence of the words is checked, not the blocks or looks they end up in.
        EXPECT_TRUE(text.join(' ').contains("deepest words")) << element;
        EXPECT_TRUE(text.join(' ').contains("after the nesting")) << element;
    }
    // Blocks of their own, each leaving an aligning element open for the next.
    QByteArray blocks;
    // The blank line after each tag makes it an HTML block of its own, so the alignment has to be
    // carried over 20000 blocks. The single centred paragraph expected below shows that the empty
    // ones leave nothing behind.
    for (int i = 0; i < 20000; ++i)
        blocks += "<div align=\"center\">\n\n";
    blocks += "centred words\n";
    const Document doc = read(blocks);
    ASSERT_FALSE(doc.blocks.empty());
    EXPECT_EQ(describe(doc.blocks).join('\n'), "P= centred words");
}

// A link that could run something or reach outside the web is no link: its text stays, with the
// target after it, and the reading says so once.
TEST(GfmReader, links_that_could_run_something_are_shown_as_text)
{
    // What stands before the first colon decides, but only if it can be a scheme: in "../a:b.md"
    // and "page?x=a:b" a slash or a question mark comes first, so both are relative. Capitals or a
    // tab inside the scheme make no difference, and network and drive paths are refused as well.
    const struct {
        const char* url;
        bool live;
    } targets[] = {
        {"https://example.org/a", true},  {"HTTP://example.org", true}, {"mailto:me@example.org", true},
        {"ftp://example.org/f", true},    {"tel:+4412345", true},       {"#heading", true},
        {"docs/setup.md#install", true},  {"../a:b.md", true},          {"page?x=a:b", true},
        {"javascript:alert(1)", false},   {"JavaScript:alert(1)", false}, {"java\tscript:alert(1)", false},
        {"vbscript:msgbox", false},       {"data:text/html,<b>x</b>", false}, {"file:///etc/passwd", false},
        {"\\\\host\\share\\x", false},    {"//host/share", false},      {"C:\\Windows\\x.md", false},
    };
    for (const auto& t : targets)
        EXPECT_EQ(is_live_link_target(QString::fromUtf8(t.url)), t.live) << t.url;

    const Document doc = read("[click *me*](javascript:alert(1)) and [web](https://x.org) "
                              "<a href=\"vbscript:run\">run</a>\n");
    // The text keeps its emphasis and the target follows in plain brackets. The web link has index
    // 1, so the refused link before it still takes a number.
    EXPECT_EQ(describe(doc.blocks.front().spans).toStdString(),
              "click |i:me| (javascript:alert(1))| and |web@1| |run| (vbscript:run)");
    // Both links, the Markdown one and the HTML one, are counted in a single message, which names
    // the first target and then shortens the list.
    ASSERT_EQ(doc.problems.size(), 1);
    EXPECT_TRUE(doc.problems[0].startsWith("2 links shown as text, not made live: javascript:alert(1), \u2026"))
        << doc.problems[0].toStdString();
}
