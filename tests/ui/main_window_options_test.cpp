/*
 * Checks how the window's conversion options start from the settings, affect each other and go
 * back to the settings. Each test hands YAML text to the fixture's `config_with`, builds a window
 * on the result and reads its widgets directly. File dialogs are answered in advance: a handler
 * has to be pushed before the button is clicked, then receives the request and returns the chosen
 * paths. What was stored is read through the fixture's `config`, or through a second manager when
 * it must have reached the disk.
 */
#include "core/config/config_manager.h"
#include "support/test_support.h"
#include "settings_file_fixture.h"
#include "ui/main_window.h"
#include "ui/settings_dialog.h"
#include "ui/modal_dialogs.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/progress_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::write_file;

namespace {

using MainWindowOptions = SettingsFileTest;

} // namespace

TEST_F(MainWindowOptions, defaults_table_gives_the_initial_choices)
{
    MainWindow w(config_with(""));
    EXPECT_TRUE(w.cover_checkbox->isChecked());
    EXPECT_TRUE(w.toc_checkbox->isChecked());
    EXPECT_EQ(w.toc_depth_spin->value(), 3);
    EXPECT_EQ(w.dpi_spin->value(), 150);
    EXPECT_EQ(w.syntax_combo->currentText(), "breezedark") << "the stored style applies";
    EXPECT_FALSE(w.watch_checkbox->isChecked());
    EXPECT_TRUE(w.output_path_edit->text().isEmpty());
    EXPECT_EQ(w.output_path_edit->placeholderText(), "Select output folder...");
    EXPECT_TRUE(w.docx_radio->isChecked());
    EXPECT_TRUE(w.separate_radio->isChecked());
    // isHidden() tells whether the field itself was hidden. isVisible() would be false for every
    // child here, as the window is never shown.
    EXPECT_TRUE(w.merge_filename_edit->isHidden());
    EXPECT_FALSE(w.convert_btn->isEnabled()) << "nothing to convert yet";
    EXPECT_EQ(w.convert_btn->size(), QSize(140, 42));
    EXPECT_EQ(w.settings_btn->objectName(), "secondary_button");
}

TEST_F(MainWindowOptions, configured_values_are_clamped_and_matched)
{
    // One depth above its range and one resolution below it, to meet both ends: 9 becomes 6 and 50
    // becomes 72. The unquoted `no` has to be read as a false boolean.
    MainWindow w(config_with("conversion:\n  toc_depth: 9\n  dpi: 50\n  syntax_style: monokai\n"
                             "  include_cover: false\n  include_toc: no\npaths:\n  last_output_dir: /tmp/out dir\n"));
    EXPECT_EQ(w.toc_depth_spin->value(), 6);
    EXPECT_EQ(w.dpi_spin->value(), 72);
    EXPECT_EQ(w.syntax_combo->currentText(), "monokai");
    EXPECT_FALSE(w.cover_checkbox->isChecked());
    EXPECT_FALSE(w.toc_checkbox->isChecked());
    EXPECT_EQ(w.output_path_edit->text(), "/tmp/out dir");
}

TEST_F(MainWindowOptions, merge_name_field_follows_the_merge_choice_and_keeps_its_text)
{
    MainWindow w(config_with(""));
    w.merge_radio->setChecked(true);
    EXPECT_FALSE(w.merge_filename_edit->isHidden());
    w.merge_filename_edit->setText("Handbook");
    // The two radio buttons exclude each other, so checking this one unchecks the merge choice.
    // The field is then hidden, not cleared, which the last check relies on.
    w.separate_radio->setChecked(true);
    EXPECT_TRUE(w.merge_filename_edit->isHidden());
    w.merge_radio->setChecked(true);
    EXPECT_EQ(w.merge_filename_edit->text(), "Handbook");
}

TEST_F(MainWindowOptions, merge_name_field_grows_with_the_row_and_shows_its_placeholder_whole)
{
    MainWindow w(config_with(""));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Merging is chosen before measuring, because a hidden field gets no width from the layout.
    w.merge_radio->setChecked(true);
    QLineEdit* field = w.merge_filename_edit;
    // At the default width and at the narrowest the window allows.
    for (const QSize size : {QSize(1050, 860), QSize(850, 680)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        QTest::qWait(20);
        // At the least width accepted, 200, padding and border take 2 x (10 + 1) = 22 px, which
        // leaves 178 px for the placeholder.
        EXPECT_GE(field->width(), 200);
        // The sheet gives the field 10 px of padding and a 1 px border on each side.
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->placeholderText()), field->width() - 22);
    }
}

TEST_F(MainWindowOptions, browse_output_remembers_the_chosen_folder_and_cancel_changes_nothing)
{
    MainWindow w(config_with("paths:\n  last_output_dir: /start\n"));
    modal::FileDialogRequest seen{};
    // The handler runs inside click(), so `seen` is filled by the time click() returns. It is
    // captured by reference and must outlive the click.
    modal::push_file_dialog_answer([&seen](const modal::FileDialogRequest& r) {
        seen = r;
        return QStringList{"/chosen/folder"};
    });
    w.output_browse_btn->click();
    EXPECT_EQ(seen.kind, modal::FileDialogKind::ExistingDirectory);
    EXPECT_EQ(seen.caption, "Select Output Folder");
    EXPECT_EQ(seen.directory, "/start");
    EXPECT_EQ(w.output_path_edit->text(), "/chosen/folder");
    // The choice is in the settings straight after the click, without the window being closed.
    EXPECT_EQ(config->get_string("paths.last_output_dir", ""), "/chosen/folder");

    modal::push_file_dialog_answer([](const modal::FileDialogRequest& r) {
        EXPECT_EQ(r.directory, "/chosen/folder");
        // An empty list stands for a cancelled dialog. The request must still have opened in the
        // folder chosen before.
        return QStringList();
    });
    w.output_browse_btn->click();
    EXPECT_EQ(w.output_path_edit->text(), "/chosen/folder");
}

TEST_F(MainWindowOptions, browse_files_adds_markdown_and_remembers_the_folder_of_the_first_choice)
{
    MainWindow w(config_with(""));
    modal::push_file_dialog_answer([](const modal::FileDialogRequest& r) {
        EXPECT_EQ(r.kind, modal::FileDialogKind::OpenFiles);
        EXPECT_EQ(r.caption, "Select Markdown Files");
        EXPECT_EQ(r.filter, "Markdown Files (*.md *.mkd *.mkdn *.mdown *.markdown);;All Files (*)");
        // A text file is not taken into the list, yet its folder is remembered: the two effects of
        // a choice are independent.
        return QStringList{"/notes/readme.txt"};
    });
    w.browse_btn->click();
    EXPECT_TRUE(w.file_list->get_files().isEmpty());
    EXPECT_EQ(config->get_string("paths.last_input_dir", ""), "/notes");

    modal::push_file_dialog_answer([](const modal::FileDialogRequest& r) {
        EXPECT_EQ(r.directory, "/notes");
        // Two of the three are Markdown by their suffix. The .txt file is dropped and the others
        // keep their order.
        return QStringList{"/docs/a.md", "/docs/b.mkdn", "/docs/c.txt"};
    });
    w.browse_btn->click();
    EXPECT_EQ(w.file_list->get_files(), QStringList({"/docs/a.md", "/docs/b.mkdn"}));
}

TEST_F(MainWindowOptions, list_changes_enable_convert_and_reset_the_bar)
{
    MainWindow w(config_with(""));
    // The bar is moved off zero first, so that the 0 read below comes from the list change and not
    // from the initial state.
    w.progress_widget->set_progress(70, "Something");
    w.file_list->add_file("/a.md");
    EXPECT_TRUE(w.convert_btn->isEnabled());
    EXPECT_EQ(w.progress_widget->progress_bar->value(), 0);
    w.file_list->clear_all();
    EXPECT_FALSE(w.convert_btn->isEnabled());
}

// One list of the sixteen styles in both places, the window's eight first, and the stored style is
// the one the window starts on and converts with.
TEST_F(MainWindowOptions, both_style_lists_offer_every_style_and_the_window_starts_on_the_stored_one)
{
    const auto items = [](const QComboBox* combo) {
        QStringList names;
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    };
    // "breezedark" and "haddock" are not among the first eight checked below, so the stored style
    // is also looked for in the rest of the list.
    for (const char* stored : {"breezedark", "monokai", "haddock"}) {
        SCOPED_TRACE(stored);
        MainWindow w(config_with(QByteArray("conversion:\n  syntax_style: ") + stored + "\n"));
        // The dialog has the window as parent and is declared after it, so it is destroyed first
        // and the window does not delete it a second time.
        SettingsDialog d(*config, &w);
        const QStringList window_styles = items(w.syntax_combo);
        EXPECT_EQ(window_styles, items(d.default_syntax_combo));
        EXPECT_EQ(window_styles.size(), 16);
        EXPECT_EQ(window_styles.mid(0, 8), QStringList({"default", "monokai", "github", "vs", "atom-one-dark",
                                                        "dracula", "nord", "solarized"}));
        EXPECT_EQ(w.syntax_combo->currentText(), stored);
        EXPECT_EQ(d.default_syntax_combo->currentText(), stored);
        // The combo's text alone would not show that the style also reaches the options used for
        // converting.
        EXPECT_EQ(w._conversion_options().syntax_style, stored);
    }
}

// A folder typed into the field is where the next start's field begins, as one chosen through
// "Browse" is.
TEST_F(MainWindowOptions, a_typed_output_folder_is_remembered_for_the_next_start)
{
    const QString typed = dir.filePath("typed out");
    {
        MainWindow w(config_with(""));
        // Key events make the line edit send its user-edit signals, such as textEdited, which
        // setText() would not.
        QTest::keyClicks(w.output_path_edit, typed);
        QTest::keyClick(w.output_path_edit, Qt::Key_Return);
        w.close();
    }
    // A second manager reads the file anew, so the folder must have been written to disk and not
    // just held in the first one's memory.
    ConfigManager again(config->config_file());
    EXPECT_EQ(again.get_string("paths.last_output_dir", ""), typed);
    MainWindow next(again);
    EXPECT_EQ(next.output_path_edit->text(), typed);
}
