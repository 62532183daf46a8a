// Books: files read each on its own, one after another in one document.
#include "core/markdown/book.h"

#include "core/markdown/gfm_reader.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using markdown::Block;
using markdown::BlockKind;
using markdown::Document;
using markdown::Span;
using markdown::SpanKind;

namespace {

// Gives each test its own temporary folder, removed along with the fixture. A book is made by
// writing the files, reading each one alone and handing all the results to make_book in the order
// given.
class Book : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes the files (name, text) and reads them into a book, in that order.
    Document book_of(const std::vector<std::pair<QString, QByteArray>>& files)
    {
        std::vector<markdown::BookPart> parts;
        for (const auto& [name, text] : files) {
            const QString file = dir.filePath(name);
            // A name may hold a subfolder, as "sub/c.markdown" does, and its folder has to exist
            // before the file is written. mkpath also succeeds when the folder is already there.
            QDir().mkpath(QFileInfo(file).path());
            testing_support::write_file(file, text);
            parts.push_back({file, markdown::read_gfm(text, QFileInfo(file).absolutePath())});
        }
        return markdown::make_book(std::move(parts));
    }

    // Each link of the book's paragraphs as "text->url(#anchor)", in order.
    static QStringList links_of(const Document& book)
    {
        QStringList out;
        for (const Block& block : book.blocks) {
            for (const Span& span : block.spans) {
                // A negative link means none, while 0 is the first link of the book. Linked code
                // or pictures are left out.
                if (span.link < 0 || span.kind != SpanKind::Text)
                    continue;
                // The index counts through the links of the whole book. One still counting within
                // its own file would give another file's target, or make at() throw.
                const markdown::Link& link = book.links.at(static_cast<std::size_t>(span.link));
                out << span.text + "->" + link.url + (link.anchor.isEmpty() ? QString() : "(" + link.anchor + ")");
            }
        }
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(Book, each_file_keeps_its_notes_link_definitions_and_heading_ids)
{
    // The files share the heading "Usage", the definition [x] and the note [^1] on purpose: joined
    // as plain text, they would take each other's targets.
    const Document book = book_of({
        {"a.md", "# A\n\n## Usage\n\nSee [usage](#usage), [docs][x], [b](b.md), [b usage](./b.md#Usage),"
                 " [c](sub/c.markdown#nowhere) and [elsewhere](other.md).[^1]\n\n[x]: https://a.example\n\n[^1]: A's note.\n"},
        {"b.md", "# B\n\n## Usage\n\n[usage](#usage) and [docs][x], back to [a](a.md#a).[^1]\n\n"
                 "[x]: https://b.example\n\n[^1]: B's note.\n"},
        {"sub/c.markdown", "No heading here; [up](../a.md).\n"},
    });

    QStringList parts;
    QStringList headings;
    for (const Block& block : book.blocks) {
        if (block.kind == BlockKind::PartStart)
            parts << block.text + "#" + block.anchor;
        if (block.kind == BlockKind::Heading)
            headings << block.anchor;
    }
    // Only a heading id that an earlier file has gets a suffix; a file without headings gets a place.
    EXPECT_EQ(parts, QStringList({"a.md#", "b.md#", "c.markdown#file:3"}));
    EXPECT_EQ(headings, QStringList({"a", "usage", "b", "usage-1"}));

    // "./b.md#Usage" finds usage-1 despite its "./" and capital. The unknown "#nowhere" falls back
    // to the start of its file, file:3, and other.md, which is not in the book, stays as written.
    EXPECT_EQ(links_of(book), QStringList({
                                  "usage->#usage(usage)",
                                  "docs->https://a.example",
                                  "b->#b(b)",
                                  "b usage->#usage-1(usage-1)",
                                  "c->#file:3(file:3)",
                                  "elsewhere->other.md",
                                  "usage->#usage-1(usage-1)",
                                  "docs->https://b.example",
                                  "a->#a(a)",
                                  "up->#a(a)",
                              }));

    // Two notes, numbered through the book, each with its own text.
    ASSERT_EQ(book.footnotes.size(), 2u);
    QStringList marks;
    for (const Block& block : book.blocks)
        for (const Span& span : block.spans)
            if (span.kind == SpanKind::FootnoteRef)
                marks << QStringLiteral("%1@%2").arg(span.text).arg(span.index);
    // The text is the number shown, from 1; the index after "@" is the place in book.footnotes,
    // from 0.
    EXPECT_EQ(marks, QStringList({"1@0", "2@1"}));
    EXPECT_EQ(markdown::plain_text(book.footnotes[1].blocks.front().spans), "B's note.");
}

} // namespace
