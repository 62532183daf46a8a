#include "core/config/config_manager.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/progress_widget.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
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
        write_file(dir.filePath("user_config.yaml"), "advanced:\n  watch_delay: 0.5\n");
        config.emplace(dir.filePath("user_config.yaml"));
        window = std::make_unique<MainWindow>(*config);
        write_file(dir.filePath("docs/a.md"), "# A\n");
        write_file(dir.filePath("docs/b.md"), "# B\n");
    }
    void TearDown() override
    {
        window.reset();
        EXPECT_EQ(modal::clear_answers(), 0) << "a queued answer was not used";
    }

    QString status() const { return window->progress_widget->status_label->text(); }

    // Answers the next message box, remembering its title and text.
    void expect_box(QString* title, QString* text)
    {
        modal::push_dialog_handler([title, text](QDialog& d) {
            auto& box = dynamic_cast<QMessageBox&>(d);
            *title = box.windowTitle();
            *text = box.text();
            return int(QMessageBox::Ok);
        });
    }

    QTemporaryDir dir;
    std::optional<ConfigManager> config;
    std::unique_ptr<MainWindow> window;
};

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
    window->watch_checkbox->setChecked(true);
    EXPECT_EQ(title, "Watch Mode");
    EXPECT_EQ(text, "Watch mode requires exactly one file selected.");
    EXPECT_FALSE(window->watch_checkbox->isChecked());
    EXPECT_EQ(status(), "Watch mode disabled");
    EXPECT_FALSE(window->watcher.is_watching);
}

TEST_F(WatchModeWindow, list_changes_switch_the_watch)
{
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    window->watch_checkbox->setChecked(true);
    EXPECT_EQ(status(), "Watching: a.md");
    EXPECT_EQ(window->watcher.watched_file, a);

    window->progress_widget->set_status("something else");
    window->remove_btn->click(); // nothing selected: same single file, watch restarts
    EXPECT_EQ(status(), "Watching: a.md");
    EXPECT_TRUE(window->watcher.is_watching);

    window->file_list->add_file(dir.filePath("docs/b.md"));
    EXPECT_FALSE(window->watch_checkbox->isChecked());
    EXPECT_FALSE(window->watcher.is_watching);
    EXPECT_EQ(status(), "Watch mode disabled");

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
    window->file_list->add_file(dir.filePath("gone/a.md"));
    QString title, text;
    expect_box(&title, &text);
    window->watch_checkbox->setChecked(true);
    EXPECT_EQ(title, "Watch Mode");
    EXPECT_TRUE(text.startsWith("Cannot watch a.md")) << text.toStdString();
    EXPECT_FALSE(window->watch_checkbox->isChecked());
    EXPECT_EQ(status(), "Watch mode disabled");
}

TEST_F(WatchModeWindow, a_save_reaches_the_gui_thread_once_per_debounce)
{
    const QString a = dir.filePath("docs/a.md");
    window->file_list->add_file(a);
    window->watch_checkbox->setChecked(true);
    QStringList received; // collected on the GUI thread, where the window's slots run
    QObject receiver;
    modal::push_dialog_handler([](QDialog& d) { return dynamic_cast<QMessageBox&>(d).result(); });
    connect_to_gui(window.get(), &receiver, &received);
    write_file(a, "# A saved\n");
    write_file(a, "# A saved again\n");
    EXPECT_TRUE(testing_support::wait_until([&received] { return !received.isEmpty(); }, 3000));
    QTest::qWait(200);
    EXPECT_EQ(received, QStringList{a});
    EXPECT_TRUE(testing_support::wait_until([this] { return modal::clear_answers() == 0; }, 5000))
        << "the save's conversion ends with its box";
}

TEST_F(WatchModeWindow, closing_stops_the_watch_before_the_settings_are_written)
{
    window->file_list->add_file(dir.filePath("docs/a.md"));
    window->watch_checkbox->setChecked(true);
    window->show();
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
    modal::push_dialog_handler([](QDialog& d) { return dynamic_cast<QMessageBox&>(d).result(); });
    write_file(a, "# Saved\n\nNew text.\n");
    EXPECT_TRUE(testing_support::wait_until([this] { return QFileInfo::exists(dir.filePath("docs/a.pdf")); }, 5000));
    EXPECT_TRUE(testing_support::wait_until([this] { return window->convert_btn->isEnabled(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("docs/a.docx")));
    EXPECT_EQ(status(), "✓ Conversion complete!");
}

TEST_F(WatchModeWindow, a_save_during_a_conversion_is_converted_after_it)
{
    const QString a = dir.filePath("docs/a.md");
    QByteArray big;
    for (int i = 0; i < 30000; ++i)
        big += "## Part " + QByteArray::number(i) + "\n\nText.\n";
    write_file(a, big);
    window->file_list->add_file(a);
    window->watch_checkbox->setChecked(true);
    window->pdf_radio->setChecked(true);
    for (int i = 0; i < 2; ++i)
        modal::push_dialog_handler([](QDialog& d) { return dynamic_cast<QMessageBox&>(d).result(); });

    window->_start_conversion(); // a long conversion is running
    ASSERT_FALSE(window->convert_btn->isEnabled());
    write_file(a, "# Final\n\nThe saved text.\n");
    // The running job ends, then the save is converted: the final PDF is the small new one.
    EXPECT_TRUE(testing_support::wait_until(
        [this, a] {
            return window->convert_btn->isEnabled() && QFileInfo(dir.filePath("docs/a.pdf")).size() > 0 &&
                   QFileInfo(dir.filePath("docs/a.pdf")).size() < 20000;
        },
        30000));
    EXPECT_EQ(modal::clear_answers(), 0) << "both conversions end with their box";
}
