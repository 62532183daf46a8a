// Merged documents in GitHub-flavoured mode are books: each file keeps its own notes, links and
// headings, links between the files lead within the document, each file begins a page.
#include "core/convert/converter.h"
#include "support/docx_probe.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using docx_probe::Node;
using docx_probe::Package;
using testing_support::StreamCapture;

namespace {

class BookConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        testing_support::write_file(path("a.md"), "# Alpha\n\n## Usage\n\nAlpha's [usage](#usage), [docs][x] and the "
                                                  "[usage of beta](b.md#usage).[^1]\n\n[x]: https://a.example/\n\n"
                                                  "[^1]: Alpha's own note.\n");
        testing_support::write_file(path("b.md"), "# Beta\n\n## Usage\n\nBeta's [usage](#usage) and [docs][x].[^1]\n\n"
                                                  "[x]: https://b.example/\n\n[^1]: Beta's own note.\n");
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Merges a.md and b.md into "book.{format}"; keeps the console lines.
    QString merge(const QString& format)
    {
        MarkdownConverter converter(QVariantMap{{"markdown", "gfm"}});
        StreamCapture out;
        const BatchResult result = converter.batch_convert({path("a.md"), path("b.md")}, path("out"), true, format,
                                                           false, 3, {}, true, "book", 1);
        console = QString::fromStdString(out.text());
        EXPECT_TRUE(result.value("merged")) << console.toStdString();
        return path("out/book." + format);
    }

    QTemporaryDir dir;
    QString console;
};

TEST_F(BookConversion, docx_notes_and_links_belong_to_their_own_file)
{
    const Package package(merge("docx"));
    const QString notes = QString::fromUtf8(package.bytes("word/footnotes.xml"));
    EXPECT_TRUE(notes.contains("Alpha's own note.")) << notes.toStdString();
    EXPECT_TRUE(notes.contains("Beta's own note.")) << notes.toStdString();

    // Every link in the order written, and where each bookmark stands: file b begins after the
    // page break.
    QStringList links;
    QStringList marks;
    for (const Node& block : package.body()) {
        for (const Node* link : block.descendants("w:hyperlink")) {
            const QString anchor = link->attr("w:anchor");
            links << docx_probe::text_of(*link) + "->" + (anchor.isEmpty() ? QStringLiteral("web") : anchor);
        }
        if (!block.descendants("w:br").empty() && block.descendants("w:br").front()->attr("w:type") == "page")
            marks << "|";
        if (const Node* start = block.child("w:bookmarkStart"))
            marks << start->attr("w:name");
    }
    EXPECT_EQ(links, QStringList({"usage->usage", "docs->web", "usage of beta->usage-1", "usage->usage-1", "docs->web"}));
    EXPECT_EQ(marks.join(' '), "alpha usage | beta usage-1");

    // Each file's own "[x]" definition.
    const QString rels = QString::fromUtf8(package.bytes("word/_rels/document.xml.rels"));
    EXPECT_TRUE(rels.contains("https://a.example/") && rels.contains("https://b.example/")) << rels.toStdString();
}

TEST_F(BookConversion, pdf_links_reach_their_own_files_headings_and_each_file_begins_a_page)
{
    const QString pdf = merge("pdf");
    const QStringList pages = pdf_probe::page_texts(pdf);
    // Cover, then a.md on one page and b.md on the next; no rule or "Merged Temp" anywhere.
    ASSERT_EQ(pages.size(), 3) << pages.join("\n---\n").toStdString();
    EXPECT_TRUE(pages[0].contains("Book")) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains("Alpha's") && !pages[1].contains("Beta's")) << pages[1].toStdString();
    EXPECT_TRUE(pages[2].contains("Beta's") && pages[2].contains("Beta's own note.")) << pages[2].toStdString();
    EXPECT_TRUE(pages[2].contains("Alpha's own note.")) << "notes are numbered through the book, at its end";
    EXPECT_EQ(pdf_probe::document_info(pdf).title, "Book");

    QStringList seen;
    for (const pdf_probe::LinkAnnotation& link : pdf_probe::links(pdf))
        seen << QStringLiteral("%1->%2").arg(link.page).arg(link.uri.isEmpty() ? QString::number(link.target_page) : "web");
    // On page 2: #usage, docs, beta's usage (page 3), the note mark; on page 3: #usage, docs, the
    // note mark, then the notes leading back.
    EXPECT_EQ(seen.join(' ').count("2->3"), 2) << seen.join(' ').toStdString();
    EXPECT_TRUE(seen.contains("2->2")) << seen.join(' ').toStdString();
    EXPECT_TRUE(seen.contains("3->3")) << seen.join(' ').toStdString();
}

} // namespace
