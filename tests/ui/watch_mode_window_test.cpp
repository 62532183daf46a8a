/*
 * Exercises the main window's watch mode with real files in a temporary folder, from ticking the
 * box to the PDF that a save produces. A test lists files, ticks the box, changes the disk and
 * lets the event loop run until the status line, the tick or the convert button shows the outcome.
 * Queued handlers answer the message boxes, and tear-down checks how many were left unused. The
 * cases cover the tick agreeing with the watcher, saves in bursts or pieces, failed conversions
 * and files that vanish.
 */
#include "core/config/config_manager.h"
#include "private_log.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/progress_widget.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::write_file;

namespace {

class WatchModeWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The short delay, in seconds, is on disk before the settings object is given this path.
        // The waits in the tests below are chosen to fit it.
        write_file(dir.filePath("user_config.yaml"), "advanced:\n  watch_delay: 0.5\n");
        config.emplace(dir.filePath("user_config.yaml"));
        window = std::make_unique<MainWindow>(*config);
        write_file(dir.filePath("docs/a.md"), "# A\n");
        write_file(dir.filePath("docs/b.md"), "# B\n");
    }
    void TearDown() override
    {
        // The window goes first, while the settings it refers to still exist and before the
        // leftover answers are counted.
        window.reset();
        // After watch_for_boxes() exactly one handler must remain. If a box did open, it used up
        // that handler, and the count of 0 fails the test here as well.
        EXPECT_EQ(modal::clear_answers(), unused_box_watch_ ? 1 : 0) << "a queued answer was not used";
    }

    QString status() const { return window->progress_widget->status_label->text(); }

    // Waits until a watch-started conversion has ended and shows its result.
    bool wait_for_watch_result(int timeout_ms = 20000)
    {
        return testing_support::wait_until(
            [this] {
                // Both halves are needed: the button is also enabled before a conversion starts,
                // when the status still reads "Watching: a.md". Only a line such as "✓ 12:34:56
                // a.md: ..." counts as a result. One left from an earlier conversion would end the
                // wait at once.
                return window->convert_btn->isEnabled() &&
                       QRegularExpression("^[✓✗] \\d\\d:\\d\\d:\\d\\d ").match(status()).hasMatch();
            },
            timeout_ms);
    }

    // Notes any message box shown from now on; the answer is dropped again at the end of the test.
    void watch_for_boxes(bool* shown)
    {
        modal::push_dialog_handler([shown](QDialog& d) {
            *shown = true;
            return dynamic_cast<QMessageBox&>(d).result();
        });
        // Tells TearDown() to expect this handler to be left over.
        unused_box_watch_ = true;
    }

    // Answers the next message box, remembering its title and text.
    void expect_box(QString* title, QString* text)
    {
        // Queue this before the action that opens the box. If no box comes, title and text stay
        // empty and the comparisons in the test fail.
        modal::push_dialog_handler([title, text](QDialog& d) {
            auto& box = dynamic_cast<QMessageBox&>(d);
            *title = box.windowTitle();
            *text = box.text();
            return int(QMessageBox::Ok);
        });
    }

    // Declared so that the folder outlives the settings and the settings outlive the window.
    QTemporaryDir dir;
    std::optional<ConfigManager> config;
    std::unique_ptr<MainWindow> window;
    bool unused_box_watch_ = false;
};

// `receiver` is the connection's context: the path is appended on its thread, and the connection
// ends with it. `received` must live at least as long, which is why the tests declare it first.
void connect_to_gui(MainWindow* window, QObject* receiver, QStringList* received)
{
    QObject::connect(window, &MainWindow::_watched_file_changed, receiver,
                     [received](const QString& path) { received->append(path); });
}

} // namespace

TEST_F(WatchModeWindow, needs_exactly_one_file)
{
    window->file_list->add_files({dir.filePath("docs/a.md"), dir.filePath("docs/b.md")});
    QString title, text;
    expect_box(&title, &text);
    // The box is opened and answered inside this call, so the results can be checked on the next
    // line without waiting.
    window->watch_checkbox->setChecked(true);
    EXPECT_EQ(title, "Watch Mode");
    EXPECT_EQ(text, "Watch mode requires exactly one file selected.");
    EXPECT_FALSE(window->watch_checkbox->isChecked());
    EXPECT_EQ(status(), "Watch mode disabled");
    EXPECT_FALSE(window->watcher.is_watching);
}

// Clicked as a person clicks it: the warning's unticking happens while the click is still being
// handled, and the tick must still agree with the watch then and at the next click.
TEST_F(WatchModeWindow, a_clicked_box_and_the_watch_always_agree)
{
    window->show();
    // Synthetic mouse clicks need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_files({a, dir.filePath("docs/b.md")});
    QCheckBox* box = window->watch_checkbox;
    // Compares the tick with the watcher itself, since the status text alone could be right while
    // the two differ.
    const auto agree = [this, box] { return box->isChecked() == window->watcher.is_watching; };

    QString title, text;
    expect_box(&title, &text);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(title, "Watch Mode");
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(agree());
    EXPECT_EQ(status(), "Watch mode disabled");

    // Rows follow the order of adding, so this is b.md. Removing it leaves one file, and the same
    // click that was refused above now starts the watch.
    window->file_list->item(1)->setSelected(true);
    window->remove_btn->click();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(agree());
    EXPECT_EQ(window->watcher.watched_file, a);
    EXPECT_EQ(status(), "Watching: a.md");

    // The keyboard toggles it the same way.
    box->setFocus();
    // Space toggles a check box only while it has the keyboard focus.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(agree());
    EXPECT_EQ(status(), "Watch mode disabled");
}

TEST_F(WatchModeWindow, list_changes_switch_the_watch)
{
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    window->watch_checkbox->setChecked(true);
    EXPECT_EQ(status(), "Watching: a.md");
    EXPECT_EQ(window->watcher.watched_file, a);

    // Overwrites the old text, so that "Watching: a.md" below can only come from a restarted
    // watch.
    window->progress_widget->set_status("something else");
    window->remove_btn->click(); // nothing selected: same single file, watch restarts
    EXPECT_EQ(status(), "Watching: a.md");
    EXPECT_TRUE(window->watcher.is_watching);

    // A second file breaks the one-file rule, so the window has to untick the box by itself.
    window->file_list->add_file(dir.filePath("docs/b.md"));
    EXPECT_FALSE(window->watch_checkbox->isChecked());
    EXPECT_FALSE(window->watcher.is_watching);
    EXPECT_EQ(status(), "Watch mode disabled");

    // The list is back to one file, which would allow a watch. It must stay off until the box is
    // ticked again.
    window->file_list->clear_all();
    window->file_list->add_file(a);
    EXPECT_FALSE(window->watcher.is_watching) << "an unticked box watches nothing";
}

TEST_F(WatchModeWindow, removing_the_only_file_stops_the_watch)
{
    window->file_list->add_file(dir.filePath("docs/a.md"));
    window->watch_checkbox->setChecked(true);
    window->clear_btn->click();
    EXPECT_FALSE(window->watch_checkbox->isChecked());
    EXPECT_FALSE(window->watcher.is_watching);
    EXPECT_EQ(status(), "Watch mode disabled");
}

TEST_F(WatchModeWindow, a_folder_that_cannot_be_watched_gives_a_warning_and_unticks_the_box)
{
    // SetUp() creates only "docs", so the folder "gone" does not exist and there is nothing to
    // watch.
    window->file_list->add_file(dir.filePath("gone/a.md"));
    QString title, text;
    expect_box(&title, &text);
    window->watch_checkbox->setChecked(true);
    EXPECT_EQ(title, "Watch Mode");
    EXPECT_TRUE(text.startsWith("Cannot watch a.md")) << text.toStdString();
    EXPECT_FALSE(window->watch_checkbox->isChecked());
    EXPECT_FALSE(window->watcher.is_watching);
    // The box names just the file, while the status line gives the full path and then the reason.
    EXPECT_TRUE(status().startsWith("✗ Cannot watch " + dir.filePath("gone/a.md") + ": ")) << status().toStdString();
}

TEST_F(WatchModeWindow, a_burst_of_saves_is_converted_once_with_its_last_text_and_no_box)
{
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    // PDF is chosen because the test reads the converted text back through pdf_probe.
    window->pdf_radio->setChecked(true);
    window->watch_checkbox->setChecked(true);
    QStringList received; // collected on the GUI thread, where the window's slots run
    QObject receiver;
    connect_to_gui(window.get(), &receiver, &received);
    bool box_shown = false;
    watch_for_boxes(&box_shown);

    for (int i = 1; i <= 4; ++i) {
        // The saves come about 100 ms apart, well inside the 0.5 s delay. Each one has to restart
        // the wait, so that the four count as a single change.
        write_file(a, "# Save " + QByteArray::number(i) + "\n\nText of save " + QByteArray::number(i) + ".\n");
        QTest::qWait(100);
    }
    ASSERT_TRUE(wait_for_watch_result());
    QTest::qWait(1000); // longer than the watch delay: no second conversion follows
    // Comparing whole lists checks the path and the number of reports together: a second report
    // would make the list longer.
    EXPECT_EQ(received, QStringList{a});
    EXPECT_FALSE(box_shown) << "a watch-started conversion opened a box";
    EXPECT_TRUE(QRegularExpression("^✓ \\d\\d:\\d\\d:\\d\\d a\\.md: Conversion complete!$").match(status()).hasMatch())
        << status().toStdString();
    EXPECT_EQ(window->progress_widget->status_label->objectName(), "status_success");
    const QString text = pdf_probe::page_texts(dir.filePath("docs/a.pdf")).join('\n');
    EXPECT_TRUE(text.contains("Text of save 4.")) << text.toStdString();
    // Save 4 present and save 3 absent shows that the file was read after the last write.
    EXPECT_FALSE(text.contains("Text of save 3.")) << text.toStdString();
}

// A writer that takes two seconds over one save: the document holds all of it, and exactly one
// conversion follows the last piece.
TEST_F(WatchModeWindow, a_save_written_in_pieces_is_converted_once_when_complete)
{
    // Twenty pieces at 100 ms take about 2 s, twice this delay. A delay counted from the first
    // piece alone would run out in the middle of the save.
    config->set("advanced.watch_delay", 1.0);
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    window->pdf_radio->setChecked(true);
    window->watch_checkbox->setChecked(true);
    QStringList received;
    QObject receiver;
    connect_to_gui(window.get(), &receiver, &received);

    QFile file(a);
    // Unbuffered, so each piece reaches the disk as a change of its own instead of being held back
    // until close().
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered));
    for (int i = 0; i < 20; ++i) {
        file.write("## Piece " + QByteArray::number(i) + "\n\nWords of piece " + QByteArray::number(i) + ".\n\n");
        QTest::qWait(100); // the window keeps running meanwhile
    }
    file.close();

    // The window starts a conversion on each report before this test hears of it.
    ASSERT_TRUE(testing_support::wait_until(
        [&] { return !received.isEmpty() && window->convert_btn->isEnabled(); }, 20000));
    // Longer than the 1 s delay, which gives an unwanted second report time to arrive.
    QTest::qWait(1500);
    // If a second conversion did start, it must end before the PDF is read.
    ASSERT_TRUE(testing_support::wait_until([this] { return window->convert_btn->isEnabled(); }, 20000));
    EXPECT_EQ(received.size(), 1) << "a save in progress was converted";
    EXPECT_TRUE(status().contains("Conversion complete!")) << status().toStdString();
    const QString text = pdf_probe::page_texts(dir.filePath("docs/a.pdf")).join('\n');
    // The first, a middle and the last piece show that neither end of the save was cut off.
    for (const char* words : {"Words of piece 0.", "Words of piece 10.", "Words of piece 19."})
        EXPECT_TRUE(text.contains(words)) << words;
}

TEST_F(WatchModeWindow, a_failed_watch_conversion_shows_an_error_line_and_is_logged)
{
    // Started before the conversion, so that its error line lands in the log file read below.
    start_private_log();
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    window->watch_checkbox->setChecked(true);
    bool box_shown = false;
    watch_for_boxes(&box_shown);
    // The bytes FF and FE never occur in valid UTF-8, so this save cannot be decoded as text and
    // the conversion fails.
    write_file(a, "# Broken \xff\xfe text\n");
    ASSERT_TRUE(wait_for_watch_result());
    EXPECT_TRUE(QRegularExpression("^✗ \\d\\d:\\d\\d:\\d\\d a\\.md: Conversion failed: ").match(status()).hasMatch())
        << status().toStdString();
    EXPECT_EQ(window->progress_widget->status_label->objectName(), "status_error");
    EXPECT_FALSE(box_shown);
    EXPECT_TRUE(window->watch_checkbox->isChecked()) << "a failed conversion does not end the watch";
    const QByteArray log = testing_support::read_file(Logger::instance().log_file());
    EXPECT_TRUE(log.contains("ERROR - Watch mode: a.md: Conversion failed")) << log.right(400).toStdString();
}

// One way to lose the watched file. `lose` is a plain function pointer, so its lambda cannot
// capture and gets the folder as an argument. `reason` is a part of the status line that tells
// this loss from others.
struct Loss {
    const char* name;
    bool (*lose)(const QString& docs);
    const char* reason;
};

// GoogleTest finds this by its name and parameter type, and prints the case's name instead of its
// raw bytes.
void PrintTo(const Loss& c, std::ostream* os)
{
    *os << c.name;
}

class WatchedFileLost : public WatchModeWindow, public ::testing::WithParamInterface<Loss> {};

TEST_P(WatchedFileLost, status_says_it_is_gone_and_the_watch_stops)
{
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    window->watch_checkbox->setChecked(true);
    // Asserted, so that a rename or removal the system refused is not mistaken for a loss the
    // window missed.
    ASSERT_TRUE(GetParam().lose(dir.filePath("docs")));
    // The box unticks itself once the loss is noticed, so the tick is what the test waits for.
    ASSERT_TRUE(testing_support::wait_until([this] { return !window->watch_checkbox->isChecked(); }, 10000));
    EXPECT_FALSE(window->watcher.is_watching);
    // The whole line has the form "✗ 12:34:56 a.md is gone (reason...; watch mode stopped". The
    // three checks cover its start, its reason and its end.
    EXPECT_TRUE(QRegularExpression("^✗ \\d\\d:\\d\\d:\\d\\d a\\.md is gone \\(").match(status()).hasMatch())
        << status().toStdString();
    EXPECT_TRUE(status().contains(GetParam().reason)) << status().toStdString();
    EXPECT_TRUE(status().endsWith("; watch mode stopped")) << status().toStdString();
    EXPECT_EQ(window->progress_widget->status_label->objectName(), "status_error");
}

// The names become part of the test names, so they may hold only letters and digits. The two
// folder cases share a reason, whereas deleting and moving the file must be told apart.
INSTANTIATE_TEST_SUITE_P(Ways, WatchedFileLost,
    ::testing::Values(
        Loss{"FolderDeleted", [](const QString& docs) { return QDir(docs).removeRecursively(); }, "its folder"},
        Loss{"FolderRenamed", [](const QString& docs) { return QDir().rename(docs, docs + "-old"); }, "its folder"},
        Loss{"FileDeleted", [](const QString& docs) { return QFile::remove(docs + "/a.md"); }, "deleted"},
        Loss{"FileMovedAway", [](const QString& docs) { return QFile::rename(docs + "/a.md", docs + "/b.md.bak"); },
             "moved away"}),
    [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

TEST_F(WatchModeWindow, a_file_replaced_within_the_delay_keeps_the_watch_and_is_converted)
{
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    window->pdf_radio->setChecked(true);
    window->watch_checkbox->setChecked(true);
    ASSERT_TRUE(QFile::remove(a));
    // The file is missing for about 100 ms, less than the 0.5 s delay. Programs that save by
    // deleting and rewriting look like this, so it must not count as the loss tested above.
    QTest::qWait(100);
    write_file(a, "# Replaced\n\nThe new file.\n");
    ASSERT_TRUE(wait_for_watch_result());
    EXPECT_TRUE(window->watch_checkbox->isChecked());
    EXPECT_TRUE(window->watcher.is_watching);
    EXPECT_TRUE(pdf_probe::page_texts(dir.filePath("docs/a.pdf")).join('\n').contains("The new file."));
}

TEST_F(WatchModeWindow, closing_stops_the_watch_before_the_settings_are_written)
{
    window->file_list->add_file(dir.filePath("docs/a.md"));
    window->watch_checkbox->setChecked(true);
    window->show();
    // close() handles the close event before it returns, so the watcher can be checked straight
    // away.
    window->close();
    EXPECT_FALSE(window->watcher.is_watching);
    EXPECT_TRUE(QFileInfo::exists(config->config_file()));
}

TEST_F(WatchModeWindow, a_save_converts_with_the_options_shown_at_that_moment)
{
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    window->watch_checkbox->setChecked(true);
    window->pdf_radio->setChecked(true); // changed after watching began
    write_file(a, "# Saved\n\nNew text.\n");
    ASSERT_TRUE(wait_for_watch_result());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("docs/a.pdf")));
    // Without this check, a conversion to both formats would pass too.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("docs/a.docx")));
}

TEST_F(WatchModeWindow, a_save_during_a_conversion_is_converted_after_it)
{
    const QString a = dir.filePath("docs/a.md");
    QByteArray big;
    // The 30000 parts make the conversion long enough for the second save to fall inside it.
    for (int i = 0; i < 30000; ++i)
        big += "## Part " + QByteArray::number(i) + "\n\nText.\n";
    // Written before the box is ticked, so this text is not itself a watched save.
    write_file(a, big);
    window->file_list->add_file(a);
    window->watch_checkbox->setChecked(true);
    window->pdf_radio->setChecked(true);
    // Only the conversion started by hand ends with a box.
    modal::push_dialog_handler([](QDialog& d) { return dynamic_cast<QMessageBox&>(d).result(); });

    window->_start_conversion(); // a long conversion is running
    // The disabled button proves that the job is still running. Otherwise the save below would
    // test nothing new.
    ASSERT_FALSE(window->convert_btn->isEnabled());
    write_file(a, "# Final\n\nThe saved text.\n");
    // The running job ends, then the save is converted: the final PDF is the small new one (its
    // logo included), not the megabytes of the long one.
    EXPECT_TRUE(testing_support::wait_until(
        [this, a] {
            // The button alone is not enough, as it may be enabled between the two conversions.
            // The size decides: a missing file counts as 0 bytes, and the long document's PDF is
            // above the 200000 limit.
            return window->convert_btn->isEnabled() && QFileInfo(dir.filePath("docs/a.pdf")).size() > 0 &&
                   QFileInfo(dir.filePath("docs/a.pdf")).size() < 200000;
        },
        30000)) << "status \"" << status().toStdString() << "\", PDF of "
                 << QFileInfo(dir.filePath("docs/a.pdf")).size() << " bytes";
    // A result line with a time belongs to a conversion started by the watch, so this confirms
    // that the save, and not the manual run, came last.
    EXPECT_TRUE(wait_for_watch_result());
    EXPECT_EQ(modal::clear_answers(), 0) << "the conversion started by hand ends with its box";
}
