/*
 * Drives a DragDropFileList with drop events, a key press, selections and row moves, and compares
 * its paths, its item texts and the files_changed signals caught by a spy. Drops enter through the
 * viewport by way of drop_urls, while emitted turns each signal into one comma-joined string, so
 * one comparison checks both how many signals came and what each carried. Several tests clear the
 * spy between steps, so that each expectation covers a single action.
 */
#include "ui/widgets/file_list.h"

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Delivers a drop of `urls` (or of a plain text drag when empty) to the list.
void drop_urls(DragDropFileList& list, const QList<QUrl>& urls)
{
    QMimeData data;
    if (urls.isEmpty())
        data.setText("plain text");
    else
        data.setUrls(urls);
    const QPoint at = list.viewport()->rect().center();
    // The enter event must come first: QApplication passes a drop on to the widget that accepted
    // the enter before it.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &drop);
}

QStringList emitted(const QSignalSpy& spy)
{
    QStringList sizes;
    for (const auto& args : spy)
        sizes << args.at(0).toStringList().join(",");
    return sizes;
}

} // namespace

TEST(DragDropFileList, drops_add_markdown_files_in_order_and_ignore_the_rest)
{
    DragDropFileList list;
    QSignalSpy spy(&list, &DragDropFileList::files_changed);
    // The suffix test ignores case, and the text file and the web address are passed over. Each
    // accepted file sends its own signal, so two additions give two growing lists.
    drop_urls(list, {QUrl::fromLocalFile("/d/a.MD"), QUrl::fromLocalFile("/d/b.markdown"),
                     QUrl::fromLocalFile("/d/c.txt"), QUrl("https://example.com/x.md")});
    EXPECT_EQ(list.get_files(), QStringList({"/d/a.MD", "/d/b.markdown"}));
    EXPECT_EQ(emitted(spy), QStringList({"/d/a.MD", "/d/a.MD,/d/b.markdown"}));
    EXPECT_EQ(list.item(0)->text(), "a.MD");
    EXPECT_EQ(list.item(0)->toolTip(), "/d/a.MD");

    spy.clear();
    drop_urls(list, {QUrl::fromLocalFile("/d/a.MD")});
    EXPECT_EQ(spy.count(), 0) << "a listed file dropped again changes nothing";
    // Duplicates are found by comparing path text as given, without resolving the dots, so the
    // count goes from 2 to 3.
    drop_urls(list, {QUrl::fromLocalFile("/d/../d/a.MD")});
    EXPECT_EQ(list.count(), 3) << "the same file under another path text is listed again";
}

TEST(DragDropFileList, suffix_rule_and_duplicate_rule)
{
    DragDropFileList list;
    // Five of these nine stay. A bare .md has no name before its suffix, .mdx and .bak are not
    // Markdown suffixes, x.tar.md is judged by its last suffix, and the second Notes.MarkDown is a
    // duplicate.
    list.add_files({"/x/.md", "/x/notes.mdx", "/x/notes.md.bak", "/x/Notes.MarkDown", "/x/x.tar.md", "/x/a.mkd",
                    "/x/a.mkdn", "/x/a.mdown", "/x/Notes.MarkDown"});
    EXPECT_EQ(list.get_files(),
              QStringList({"/x/Notes.MarkDown", "/x/x.tar.md", "/x/a.mkd", "/x/a.mkdn", "/x/a.mdown"}));
    list.add_file("/x/readme.txt"); // add_file itself takes any path
    EXPECT_EQ(list.count(), 6);
}

TEST(DragDropFileList, remove_and_clear_emit_once_even_when_nothing_changes)
{
    DragDropFileList list;
    list.add_files({"/a.md", "/b.md", "/c.md", "/d.md"});
    QSignalSpy spy(&list, &DragDropFileList::files_changed);

    // Nothing is selected yet, but the signal still comes, carrying the unchanged list.
    list.remove_selected();
    EXPECT_EQ(emitted(spy), QStringList({"/a.md,/b.md,/c.md,/d.md"}));

    spy.clear();
    // The gap at row 2 matters: removing rows must not shift the ones still to go, or c would be
    // lost in place of d.
    for (int row : {0, 1, 3})
        list.item(row)->setSelected(true);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(emitted(spy), QStringList({"/c.md"}));
    EXPECT_EQ(list.get_files(), QStringList({"/c.md"}));

    spy.clear();
    list.clear_all();
    list.clear_all();
    EXPECT_EQ(emitted(spy), QStringList({"", ""}));
    EXPECT_TRUE(list.get_files().isEmpty());
}

TEST(DragDropFileList, reordering_follows_the_display_and_emits_once)
{
    DragDropFileList list;
    list.add_files({"/a.md", "/b.md", "/c.md"});
    QSignalSpy spy(&list, &DragDropFileList::files_changed);
    // Takes one row from position 2 and puts it before row 0, as a drag inside the list would: a,
    // b, c becomes c, a, b.
    ASSERT_TRUE(list.model()->moveRows(QModelIndex(), 2, 1, QModelIndex(), 0));
    EXPECT_EQ(list.get_files(), QStringList({"/c.md", "/a.md", "/b.md"}));
    EXPECT_EQ(emitted(spy), QStringList({"/c.md,/a.md,/b.md"}));

    // After the move, removing keeps the list and the item order in step.
    spy.clear();
    // Row 0 is now c. If the stored paths had kept their old order, a would be removed instead.
    list.item(0)->setSelected(true);
    list.remove_selected();
    EXPECT_EQ(emitted(spy), QStringList({"/a.md,/b.md"}));
}

TEST(DragDropFileList, placeholder_shows_only_while_empty)
{
    DragDropFileList list;
    list.resize(300, 240);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    auto has_grey_square = [&list] {
        const QImage shot = list.viewport()->grab().toImage();
        // Samples a point 20 pixels left of the viewport's middle and 44 above it. A colour other
        // than the plain background there counts as the placeholder being drawn.
        const QPoint centre(list.viewport()->width() / 2 - 20, list.viewport()->height() / 2 - 24 - 20);
        return shot.pixelColor(centre) != list.viewport()->palette().color(QPalette::Base);
    };
    EXPECT_TRUE(has_grey_square());
    list.add_file("/a.md");
    EXPECT_FALSE(has_grey_square());
    list.clear_all();
    EXPECT_TRUE(has_grey_square());
    EXPECT_EQ(list.placeholder_text(), "Drag & drop Markdown files here\nor use the Browse button below");
}

TEST(DragDropFileList, drops_without_urls_go_to_the_list_and_add_nothing)
{
    DragDropFileList list;
    QSignalSpy spy(&list, &DragDropFileList::files_changed);
    // With no URLs, drop_urls sends plain text instead.
    drop_urls(list, {});
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(spy.count(), 0);
}

// Files of one name show as many of their folders as tell them apart; every item's tooltip is its
// full path; a name that no longer repeats shows alone again.
TEST(DragDropFileList, repeated_names_show_their_folders)
{
    DragDropFileList list;
    list.add_files({"/w/a/doc.md", "/w/b/doc.md", "/w/c/notes.md", "/x/a/Doc.md"});
    const auto shown = [&list] {
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.item(i)->text();
        return texts;
    };
    // Doc.md counts as a repeat of doc.md despite its capital. One folder would show a twice, for
    // /w/a and /x/a, so the whole group shows two, even the file in b that one folder would tell
    // apart.
    EXPECT_EQ(shown(), QStringList({"doc.md \u2014 w/a", "doc.md \u2014 w/b", "notes.md", "Doc.md \u2014 x/a"}));
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.item(i)->toolTip(), list.get_files().at(i));

    // With /x/a/Doc.md gone, a and b differ by themselves, so one folder is enough.
    list.item(3)->setSelected(true);
    list.remove_selected();
    EXPECT_EQ(shown(), QStringList({"doc.md \u2014 a", "doc.md \u2014 b", "notes.md"}));
    list.item(1)->setSelected(true);
    list.remove_selected();
    EXPECT_EQ(shown(), QStringList({"doc.md", "notes.md"}));
}
