// The live preview end to end: opened from the real main window's file list, converting with the
// window's options into a private folder, following saves, keeping the last good pages when a save
// cannot be converted, exporting through the checked write path, and leaving nothing behind.
#include "core/config/config_manager.h"
#include "support/docx_probe.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"
#include "support/write_faults.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/preview/pdf_text_search.h"
#include "ui/preview/preview_window.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/progress_widget.h"
#include "core/utils/helpers.h"
#include "ui/desktop_launchers.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

using testing_support::read_file;
using testing_support::wait_until;
using testing_support::write_file;

namespace {

constexpr int kLongWait = 60000;

// One headed chapter, long enough to fill about half a page.
QByteArray chapter(int number)
{
    // The leading newline leaves a blank line before the heading, even after the opening paragraph
    // in markdown_with_sections, which ends in a single newline.
    QByteArray text = "\n## Chapter " + QByteArray::number(number) + "\n\n";
    for (int p = 0; p < 6; ++p)
        text += "Paragraph " + QByteArray::number(p) + " of chapter " + QByteArray::number(number) +
                " holds ordinary words that wrap over a line or two of the page.\n\n";
    return text;
}

// Builds one level-1 heading with `sections` level-2 chapters under it, numbered from 1. Tests
// rely on this nesting: with 3 sections, Chapter 1 to Chapter 3 sit below the title, and contents
// of depth 1 leave them out.
QByteArray markdown_with_sections(int sections, const QByteArray& title = "Field Guide")
{
    QByteArray text = "# " + title + "\n\nAn opening paragraph.\n";
    for (int i = 1; i <= sections; ++i)
        text += chapter(i);
    return text;
}

// `page` counts from 0, unlike the page label, which counts from 1. Simplifying turns each run of
// blanks and line breaks into one space, so a phrase is found wherever the PDF wraps its lines.
QString page_text(QPdfDocument* doc, int page)
{
    return doc->getAllText(page).text().simplified();
}

// Whether any page of `doc` holds `text`.
bool has_text(QPdfDocument* doc, const QString& text)
{
    for (int page = 0; page < doc->pageCount(); ++page)
        if (page_text(doc, page).contains(text))
            return true;
    return false;
}

// Hidden entries are listed too, so a leftover whose name begins with a dot shows up. Sorting by
// name lets callers compare with a fixed list. A missing folder also gives an empty list, which is
// why SetUp creates the output folder in advance.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Gives each test its own temporary folder, configuration and main window, with a notes.md of
// three chapters as the source and an empty output folder. Previews are children of the main
// window, so they go when it is destroyed, and no preview pointer may be used once TearDown has
// begun.
class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(dir.filePath("user_config.yaml"), "advanced:\n  watch_delay: 0.3\n");
        config.emplace(dir.filePath("user_config.yaml"));
        QDir().mkpath(out());
        window = std::make_unique<MainWindow>(*config);
        window->output_path_edit->setText(out());
        window->show();
        notes = dir.filePath("docs/notes.md");
        write_file(notes, markdown_with_sections(3));
    }
    void TearDown() override
    {
        // The window goes first, while the config it was built on still exists. A dialog opened on
        // the way out could also still use a queued answer before the leftovers are counted.
        window.reset();
        EXPECT_EQ(modal::clear_answers(), 0) << "a queued answer was not used";
    }

    QString out() const { return dir.filePath("out"); }

    // Double-clicks the file's row in the main window's list and waits for its first pages.
    PreviewWindow* open_by_double_click(const QString& path)
    {
        window->file_list->add_file(path);
        DragDropFileList* list = window->file_list;
        // Rows are found by file name alone, so names must be unique in the list. value(0) yields
        // null when nothing matches, and the caller's ASSERT_NE then ends the test.
        QListWidgetItem* item = list->findItems(QFileInfo(path).fileName(), Qt::MatchExactly).value(0);
        if (!item)
            return nullptr;
        const QPoint at = list->visualItemRect(item).center();
        // As a hand does it: the first click, then the second one that makes it a double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return wait_for_preview_of(path);
    }

    // Polls the main window's children until one shows `path` and has a document, which is null
    // until the first pages load. Returns null when the time runs out, so a file that never
    // converts costs the whole wait.
    PreviewWindow* wait_for_preview_of(const QString& path)
    {
        PreviewWindow* found = nullptr;
        wait_until(
            [&] {
                for (PreviewWindow* p : window->findChildren<PreviewWindow*>())
                    if (p->file_path() == path && p->document())
                        found = p;
                return found != nullptr;
            },
            kLongWait);
        return found;
    }

    // Counts shown versions and failures of `preview` from now on.
    void count_updates(PreviewWindow* preview)
    {
        // The preview is the context object, so both connections end with it, before the counters
        // go. Tests call this once the first pages are there, so `shown` reaches 1 with the first
        // save that converts.
        QObject::connect(preview, &PreviewWindow::preview_shown, preview, [this] { ++shown; });
        QObject::connect(preview, &PreviewWindow::preview_failed, preview, [this] { ++failed; });
    }

    // Declared first and so destroyed last: the folder is removed only after the window and the
    // config are gone.
    QTemporaryDir dir;
    std::optional<ConfigManager> config;
    std::unique_ptr<MainWindow> window;
    QString notes;
    int shown = 0;
    int failed = 0;
};

} // namespace

// Each row: the window's cover and contents boxes, and what the first two pages begin with.
struct OptionsCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ in each row.
    const char* name;
    bool cover;
    bool toc;
    // Compared with the start of the page's simplified text. "Notes" is the cover title, which
    // follows the file name notes.md, while "Field Guide" is the heading inside the file.
    const char* first_page;
    // Without cover and contents, three chapters of about half a page each run over on to the
    // second page, which then begins with a paragraph.
    const char* second_page;
};

class PreviewOptions : public PreviewWindowTest, public ::testing::WithParamInterface<OptionsCase> {};

INSTANTIATE_TEST_SUITE_P(
    WindowOptions, PreviewOptions,
    ::testing::Values(OptionsCase{"cover_and_contents", true, true, "Notes", "Table of Contents"},
                      OptionsCase{"contents_only", false, true, "Table of Contents", "Field Guide"},
                      OptionsCase{"body_only", false, false, "Field Guide", "Paragraph"}),
    [](const auto& info) { return std::string(info.param.name); });

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionsCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* out)
{
    *out << c.name;
}

TEST_P(PreviewOptions, double_click_shows_the_document_made_with_the_windows_options_and_writes_no_output)
{
    const OptionsCase& c = GetParam();
    window->cover_checkbox->setChecked(c.cover);
    window->toc_checkbox->setChecked(c.toc);

    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    QPdfDocument* doc = preview->document();

    // The same document the command line makes with these options, read by another reader.
    const QString reference = dir.filePath("reference.pdf");
    QStringList args = {notes, "-o", reference};
    if (!c.cover)
        args << "--no-cover";
    if (!c.toc)
        args << "--no-toc";
    ASSERT_EQ(testing_support::run_process(testing_support::build_path("velmor-md-convert"), args).exit_code, 0);
    EXPECT_EQ(doc->pageCount(), pdf_probe::page_count(reference));
    EXPECT_TRUE(page_text(doc, 0).startsWith(c.first_page)) << page_text(doc, 0).toStdString();
    EXPECT_TRUE(page_text(doc, 1).startsWith(c.second_page)) << page_text(doc, 1).toStdString();
    EXPECT_EQ(preview->page_label->text().toStdString(), QStringLiteral("Page 1 / %1").arg(doc->pageCount()).toStdString());
    EXPECT_EQ(preview->status->status_label->objectName(), "status_success");

    EXPECT_TRUE(entries(out()).isEmpty()) << entries(out()).join(", ").toStdString();
    EXPECT_EQ(entries(dir.filePath("docs")), QStringList{"notes.md"});
    EXPECT_TRUE(preview->temporary_folder().startsWith(QDir::tempPath()));
}

// The action is enabled when a row is selected or when just one file is listed. The test walks
// through four states: empty list, off; one file, on; two files with none selected, off; second
// row chosen, on.
TEST_F(PreviewWindowTest, context_menu_and_shortcut_preview_the_selected_or_only_file)
{
    DragDropFileList* list = window->file_list;
    QAction* action = list->preview_action();
    ASSERT_TRUE(list->actions().contains(action)) << "offered in the list's context menu";
    EXPECT_EQ(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(action->text(), "Preview");
    EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+P"));

    QStringList requested;
    QObject::connect(list, &DragDropFileList::preview_requested, list,
                     [&](const QString& path) { requested << path; });
    EXPECT_FALSE(action->isEnabled()) << "nothing listed";

    const QString other = dir.filePath("docs/other.md");
    write_file(other, "# Other\n");
    list->add_file(notes);
    EXPECT_TRUE(action->isEnabled()) << "the only file";
    action->trigger();
    list->add_file(other);
    EXPECT_FALSE(action->isEnabled()) << "two files, none selected";
    list->setCurrentRow(1);
    ASSERT_TRUE(action->isEnabled());

    // The shortcut works anywhere in the main window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Focus is put outside the list, so the key press proves that the shortcut does not need the
    // list's focus. Qt delivers such shortcuts only in the active window, hence the wait above.
    window->output_path_edit->setFocus();
    QTest::keyClick(window->output_path_edit, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(requested, QStringList({notes, other}));

    // It opens the window; asking again for the same file brings the same window back.
    PreviewWindow* preview = wait_for_preview_of(other);
    ASSERT_NE(preview, nullptr);
    action->trigger();
    EXPECT_EQ(window->findChildren<PreviewWindow*>().size(), 2) << "one for notes.md, one for other.md";
}

TEST_F(PreviewWindowTest, a_save_refreshes_the_pages_in_place_with_the_options_shown_then)
{
    write_file(notes, markdown_with_sections(24));
    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    count_updates(preview);
    const int pages_before = preview->document()->pageCount();
    ASSERT_GE(pages_before, 8);
    EXPECT_FALSE(has_text(preview->document(), "Appendix Added Later"));

    preview->view->jump_to(5);
    ASSERT_TRUE(wait_until([&] { return preview->view->current_page() == 5; }));
    // Where the top of the view lies on page 6, in pixels from the page's top.
    const auto place_on_page = [&] { return preview->view->position().vertical - preview->view->page_rect(5).top(); };
    const int place = place_on_page();

    // The window's options at the moment of the save count, not those at opening.
    window->toc_depth_spin->setValue(1);
    write_file(notes, markdown_with_sections(24) + "\n# Appendix Added Later\n\n" + markdown_with_sections(6, "Extra"));
    ASSERT_TRUE(wait_until([&] { return shown >= 1; }, kLongWait)) << "no refresh after the save";
    QPdfDocument* doc = preview->document();
    EXPECT_GT(doc->pageCount(), pages_before);
    EXPECT_TRUE(has_text(doc, "Appendix Added Later"));
    EXPECT_FALSE(page_text(doc, 1).contains("Chapter 1")) << "contents of depth 1 list no chapters";

    EXPECT_EQ(preview->view->current_page(), 5);
    // Compares the pixel offset too, so a view that drifted within page 6 fails even though the
    // page number is right.
    EXPECT_EQ(place_on_page(), place);
    EXPECT_EQ(preview->page_label->text().toStdString(), QStringLiteral("Page 6 / %1").arg(doc->pageCount()).toStdString());
    EXPECT_TRUE(entries(out()).isEmpty());
}

// A new version replaces the pages on screen only once its own pages are drawn: between the two,
// the old pages stay in view, never blank ones.
TEST_F(PreviewWindowTest, a_refresh_keeps_the_old_pages_on_screen_until_the_new_ones_are_drawn)
{
    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    // Pixels of what the pages show: neither the white of a blank page nor the canvas round the pages.
    const auto ink = [preview] {
        const QImage image = preview->view->viewport()->grab().toImage();
        const QColor canvas = preview->view->canvas_color();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Sum of the three channel differences. On a canvas of 100,100,100 a black pixel
                // gives 300 and counts, while 108,108,108 gives 24 and does not, since the limit
                // must be exceeded. White gives 465 but is dropped by the lightness test.
                const int from_canvas = std::abs(c.red() - canvas.red()) + std::abs(c.green() - canvas.green()) +
                                        std::abs(c.blue() - canvas.blue());
                count += c.lightness() < 240 && from_canvas > 24;
            }
        return count;
    };
    int before = 0;
    // `before` is set inside the condition and only once holding() is false, so it keeps the count
    // of the poll that passed. The floor of 500 stops a few stray pixels from passing as a drawn
    // page.
    ASSERT_TRUE(wait_until([&] { return !preview->view->holding() && (before = ink()) > 500; }, kLongWait)) << before;

    int at_swap = -1;
    // Connected before count_updates, because Qt runs slots in the order they were connected:
    // at_swap is filled before `shown` becomes 1.
    QObject::connect(preview, &PreviewWindow::preview_shown, preview, [&] { at_swap = ink(); });
    count_updates(preview);
    write_file(notes, markdown_with_sections(4));
    ASSERT_TRUE(wait_until([this] { return shown == 1; }, kLongWait));
    EXPECT_GT(at_swap, before / 2) << "the old pages, not blank ones, while the new ones are drawn";
    EXPECT_TRUE(wait_until([&] { return !preview->view->holding() && ink() > before / 2; }, kLongWait))
        << "the new pages are drawn";
}

TEST_F(PreviewWindowTest, a_save_that_cannot_be_converted_keeps_the_last_good_pages_and_says_why)
{
    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    count_updates(preview);
    // The pointer is kept to prove that the same document object stays on show, not an equal one
    // loaded again.
    QPdfDocument* good = preview->document();
    const int pages = good->pageCount();
    const QString first = page_text(good, 0);

    // The byte 0xe9 opens a three-byte sequence in UTF-8, but a newline follows in place of a
    // continuation byte, so the file cannot be decoded.
    write_file(notes, "# Broken\n\nLatin-1, not UTF-8: caf\xe9\n");
    ASSERT_TRUE(wait_until([&] { return failed >= 1; }, kLongWait)) << "the failure was not reported";
    EXPECT_EQ(preview->document(), good);
    EXPECT_EQ(preview->document()->pageCount(), pages);
    EXPECT_EQ(page_text(preview->document(), 0), first);
    QLabel* line = preview->status->status_label;
    EXPECT_EQ(line->objectName(), "status_error");
    EXPECT_TRUE(line->text().contains("Conversion failed:")) << line->text().toStdString();
    EXPECT_TRUE(line->text().contains("not valid UTF-8")) << line->text().toStdString();
    EXPECT_TRUE(line->text().endsWith("(showing the last good preview)")) << line->text().toStdString();
    EXPECT_TRUE(preview->export_pdf_btn->isEnabled()) << "the good pages can still be saved";

    // Mended, it shows again.
    write_file(notes, markdown_with_sections(3) + "\n## Mended\n");
    ASSERT_TRUE(wait_until([&] { return shown >= 1; }, kLongWait));
    EXPECT_TRUE(has_text(preview->document(), "Mended"));
    EXPECT_EQ(line->objectName(), "status_success");
}

TEST_F(PreviewWindowTest, a_file_that_cannot_be_read_at_opening_shows_why_and_no_pages)
{
    write_file(notes, "\xff not text\n");
    window->file_list->add_file(notes);
    // Opened directly, since open_by_double_click waits for a document that will not come here.
    // The window has to exist as soon as the call returns; only the failure is waited for.
    window->_open_preview(notes);
    auto* preview = window->findChild<PreviewWindow*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(wait_until([&] { return preview->status->status_label->objectName() == "status_error"; }, kLongWait));
    EXPECT_EQ(preview->document(), nullptr);
    EXPECT_FALSE(preview->export_pdf_btn->isEnabled());
    EXPECT_FALSE(preview->status->status_label->text().contains("last good"));
    EXPECT_EQ(preview->page_label->text().toStdString(), "Page - / -");
}

TEST_F(PreviewWindowTest, closing_stops_following_and_leaves_no_temporary_files)
{
    // QPointer turns null when the window is deleted, which lets the test see that closing
    // destroys it and does not merely hide it.
    QPointer<PreviewWindow> preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    const QString folder = preview->temporary_folder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(entries(folder).size(), 1) << "only the PDF on screen: " << entries(folder).join(", ").toStdString();
    ASSERT_TRUE(preview->is_following_saves());

    preview->close();
    ASSERT_TRUE(wait_until([&] { return preview.isNull(); }, kLongWait));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // A save after closing converts nothing anywhere.
    write_file(notes, markdown_with_sections(4));
    // That nothing happens cannot be polled for, so the test waits a fixed time. qWait keeps the
    // event loop running, which gives a follower left behind the chance to act and be noticed.
    QTest::qWait(1500);
    EXPECT_TRUE(window->findChildren<PreviewWindow*>().isEmpty());
    EXPECT_TRUE(entries(out()).isEmpty());
    EXPECT_EQ(entries(dir.filePath("docs")), QStringList{"notes.md"});
}

TEST_F(PreviewWindowTest, closing_the_main_window_closes_its_previews_and_removes_their_files)
{
    QPointer<PreviewWindow> preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    const QString folder = preview->temporary_folder();
    // Only close() is called: the MainWindow object lives on until TearDown, so the previews must
    // go because of the closing and not because their parent is destroyed.
    window->close();
    ASSERT_TRUE(wait_until([&] { return preview.isNull(); }, kLongWait));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(PreviewWindowTest, export_pdf_saves_the_pages_on_screen_and_keeps_an_old_file_when_the_write_fails)
{
    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    QString proposed;
    const QString target = dir.filePath("exports/handout");
    QDir().mkpath(dir.filePath("exports"));
    // Queued before the click, as the dialog takes its answer while the click is being handled.
    // The answer captures locals by reference, which holds because it is used up within the test.
    modal::push_file_dialog_answer([&](const modal::FileDialogRequest& request) {
        EXPECT_EQ(request.kind, modal::FileDialogKind::SaveFile);
        proposed = request.directory;
        return QStringList{target};
    });
    preview->export_pdf_btn->click();
    EXPECT_EQ(proposed, dir.filePath("docs/notes.pdf"));
    const QString written = target + ".pdf";
    // Checked straight after the click: the PDF export is finished when click() returns, unlike
    // the docx export, which reports through export_finished.
    ASSERT_TRUE(QFileInfo::exists(written)) << "the suffix is added";
    EXPECT_EQ(pdf_probe::page_count(written), preview->document()->pageCount());
    EXPECT_TRUE(pdf_probe::structure_ok(written));
    EXPECT_TRUE(preview->status->status_label->text().contains("Exported:"));

    // A write that fails at the rename leaves the earlier export byte for byte, and says so.
    write_file(written, "an earlier export");
    {
        // The handler gives an errno for each write step, and 0 lets the step go ahead. Failing at
        // Rename lets the steps before it run, so there is something to clean up. The guard ends
        // with this block, before the results are read.
        testing_support::FaultGuard fault([](WriteStep step, const QString&) { return step == WriteStep::Rename ? ENOSPC : 0; });
        modal::push_file_dialog_answer([&](const modal::FileDialogRequest&) { return QStringList{written}; });
        preview->export_pdf_btn->click();
    }
    EXPECT_EQ(read_file(written), "an earlier export");
    EXPECT_EQ(preview->status->status_label->objectName(), "status_error");
    EXPECT_TRUE(preview->status->status_label->text().contains("Export failed:"));
    EXPECT_EQ(entries(dir.filePath("exports")), QStringList{"handout.pdf"}) << "no temporary file left";
}

TEST_F(PreviewWindowTest, open_folder_reveals_the_markdown_file)
{
    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    std::vector<LaunchCommand> launched;
    const LauncherFn previous = set_launcher_for_testing([&](const LaunchCommand& c) { launched.push_back(c); });
    preview->open_folder_btn->click();
    // The recorder holds a reference to `launched`, so the previous launcher is put back before
    // the ASSERT below, which can leave the test early and would otherwise leave that reference
    // dangling.
    set_launcher_for_testing(previous);
    ASSERT_EQ(launched.size(), 1u);
    const LaunchCommand expected = location_command(notes, current_platform());
    EXPECT_EQ(launched[0].program, expected.program);
    EXPECT_EQ(launched[0].arguments, expected.arguments);
}

TEST_F(PreviewWindowTest, export_docx_converts_afresh_with_the_same_options)
{
    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    // Both changes come after opening, so a docx made from the options or the text of the pages
    // first shown would fail the checks at the end.
    window->cover_checkbox->setChecked(false);
    write_file(notes, markdown_with_sections(2) + "\n## Written After Opening\n");
    const QString target = dir.filePath("notes-export.docx");
    modal::push_file_dialog_answer([&](const modal::FileDialogRequest&) { return QStringList{target}; });
    // Two flags, so that a failed export ends the wait at once and is reported with the status
    // text, in place of running into the time limit.
    bool done = false, written = false;
    QObject::connect(preview, &PreviewWindow::export_finished, preview, [&](bool ok, const QString&) {
        done = true;
        written = ok;
    });
    preview->export_docx_btn->click();
    ASSERT_TRUE(wait_until([&] { return done; }, kLongWait));
    ASSERT_TRUE(written) << preview->status->status_label->text().toStdString();
    const QStringList body = docx_probe::describe_body(docx_probe::Package(target));
    EXPECT_TRUE(body.join('\n').contains("Written After Opening")) << "made from the file as it is now";
    EXPECT_FALSE(body.join('\n').contains("Notes")) << "no cover, whose title alone says Notes";
    EXPECT_TRUE(entries(out()).isEmpty());
}

TEST_F(PreviewWindowTest, outline_entries_and_search_hits_move_to_their_pages)
{
    // "zebracorn" on its own line in chapters 2, 10 and 20, so three hits on three pages.
    QByteArray text = "# Field Guide\n";
    for (int i = 1; i <= 20; ++i) {
        text += chapter(i);
        if (i == 2 || i == 10 || i == 20)
            text += "zebracorn\n";
    }
    write_file(notes, text);
    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    QPdfDocument* doc = preview->document();

    // The outline lists the headings (read beside the pages); choosing one shows its page.
    ASSERT_TRUE(wait_until([&] { return preview->outline->isVisible(); }));
    auto* model = preview->outline->model();
    ASSERT_TRUE(wait_until([&] { return model->rowCount() > 0; }, kLongWait));
    const QModelIndex top = model->index(0, 0);
    ASSERT_EQ(top.data(int(QPdfBookmarkModel::Role::Title)).toString(), "Field Guide");
    // The level-2 chapters are children of the one title, so row 19 under it is Chapter 20.
    ASSERT_EQ(model->rowCount(top), 20);
    const QModelIndex last = model->index(19, 0, top);
    ASSERT_EQ(last.data(int(QPdfBookmarkModel::Role::Title)).toString(), "Chapter 20");
    const int last_page = last.data(int(QPdfBookmarkModel::Role::Page)).toInt();
    ASSERT_GT(last_page, 5);
    // Sent by hand in place of a click on the tree. The view has moved by the time the signal
    // returns, so no wait follows.
    Q_EMIT preview->outline->activated(last);
    EXPECT_EQ(preview->view->current_page(), last_page);
    EXPECT_TRUE(page_text(doc, last_page).contains("Chapter 20"));

    // Ctrl+F: the first hit is shown and marked; Enter goes on, Shift+Enter back, both wrapping round.
    preview->view->jump_to(0);
    preview->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview));
    QTest::keyClick(preview, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(preview->search_bar->isVisible());
    ASSERT_TRUE(preview->search_edit->hasFocus());
    QTest::keyClicks(preview->search_edit, "zebracorn");
    // current_search_hit() counts from 0 and the label from 1. Both are waited for, since the
    // query grows letter by letter and the final total may come later than the first hit.
    ASSERT_TRUE(wait_until([&] { return preview->current_search_hit() == 0; }, kLongWait));
    ASSERT_TRUE(wait_until([&] { return preview->search_count_label->text() == "1 of 3"; }, kLongWait))
        << preview->search_count_label->text().toStdString();
    QList<int> pages;
    // Each round checks the current hit and then presses Enter, so three rounds visit hits 1, 2
    // and 3 and end on hit 1 again.
    for (int step = 0; step < 3; ++step) {
        const int page = preview->view->current_page();
        EXPECT_EQ(preview->view->highlighted_page(), page);
        EXPECT_TRUE(page_text(doc, page).contains("zebracorn")) << "hit " << step << " on page " << page;
        pages << page;
        QTest::keyClick(preview->search_edit, Qt::Key_Return);
    }
    EXPECT_TRUE(pages[0] < pages[1] && pages[1] < pages[2]) << "three pages in order";
    EXPECT_EQ(preview->search_count_label->text(), "1 of 3") << "wrapped round";
    QTest::keyClick(preview->search_edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(preview->search_count_label->text(), "3 of 3");
    EXPECT_EQ(preview->view->current_page(), pages[2]);

    QTest::keyClick(preview->search_edit, Qt::Key_Escape);
    EXPECT_FALSE(preview->search_bar->isVisible());
    EXPECT_EQ(preview->view->highlighted_page(), -1);
}

namespace {

// How often `text` occurs in the pages pdftotext reads from `pdf`, letter case and line breaks
// aside, as a reader's search counts.
int occurrences_in(const QString& pdf, const QString& text)
{
    int count = 0;
    // The query is folded and simplified just as each page is, so "Stability" also counts
    // "stability". Pages are counted apart, so a phrase over a page break adds nothing.
    const QString wanted = text.simplified().toCaseFolded();
    for (const QString& page : pdf_probe::page_texts(pdf))
        count += int(page.simplified().toCaseFolded().count(wanted));
    return count;
}

} // namespace

// A search of a long document counts every hit on every page at once (or says it is still
// counting), and Next reaches each one in page order before it wraps round.
TEST_F(PreviewWindowTest, search_finds_and_reaches_every_hit_that_another_reader_finds)
{
    QByteArray text = "# Field Guide\n";
    for (int i = 1; i <= 90; ++i) {
        text += chapter(i);
        // Chapters 7, 14 and so on to 84, twelve in all, each hold the word twice in different
        // case, which makes 24 hits.
        if (i % 7 == 0)
            text += "On Stability: the stability of the service matters.\n\n";
        if (i == 45)
            text += "The stream is chunk-encoded on the way out.\n\n";
        if (i == 88)
            text += "Added Section XYZ, and " + QByteArray("words ").repeated(14) + "then Added Section XYZ "
                    "again; at the very end one more paragraph was added.\n";
    }
    write_file(notes, text);
    PreviewWindow* preview = open_by_double_click(notes);
    ASSERT_NE(preview, nullptr);
    QPdfDocument* doc = preview->document();
    ASSERT_GE(doc->pageCount(), 30);
    const QString reference = dir.filePath("reference.pdf");
    ASSERT_EQ(testing_support::run_process(testing_support::build_path("velmor-md-convert"), {notes, "-o", reference})
                  .exit_code,
              0);

    preview->show_search();
    for (const QString query : {"paragraph was added", "chunk-encoded", "Added Section XYZ", "Stability"}) {
        SCOPED_TRACE(query.toStdString());
        const int expected = occurrences_in(reference, query);
        ASSERT_GT(expected, 0);
        // Replaces the whole query in one step. The test runs no event loop before it reads the
        // label, so it sees what the change itself put there.
        preview->search_edit->setText(query);
        // At once: the true count, or word that counting goes on.
        const QString at_once = preview->search_count_label->text();
        EXPECT_TRUE(at_once.contains("counting", Qt::CaseInsensitive) || at_once.endsWith(QStringLiteral(" of %1").arg(expected)))
            << at_once.toStdString();
        ASSERT_TRUE(wait_until([&] { return !preview->text_search()->counting(); }, kLongWait));
        EXPECT_EQ(preview->search_count_label->text(), QStringLiteral("1 of %1").arg(expected));

        // -1 lies below the first page index, so the first hit passes. Later ones may stay on the
        // same page, as two hits in one paragraph can, hence >= and not >.
        int last_page = -1;
        for (int step = 0; step < expected; ++step) {
            const int page = preview->view->highlighted_page();
            EXPECT_GE(page, last_page) << "hit " << step;
            EXPECT_TRUE(page_text(doc, page).toCaseFolded().contains(QString(query).toCaseFolded()))
                << "hit " << step << " on page " << page;
            EXPECT_EQ(preview->view->current_page(), page);
            last_page = page;
            QTest::keyClick(preview->search_edit, Qt::Key_Return);
        }
        // With 24 hits, Enter is pressed 24 times: 23 presses reach the last hit and the 24th
        // returns to the first.
        EXPECT_EQ(preview->search_count_label->text(), QStringLiteral("1 of %1").arg(expected)) << "wrapped round";
    }
}
