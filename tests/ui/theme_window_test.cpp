// The theme as the main window wears it, and the settings dialog opened from the window.
#include "core/config/config_manager.h"
#include "core/logging/app_log.h"
#include "support/test_support.h"
#include "settings_file_fixture.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/settings_dialog.h"
#include "ui/styles/qss_styles.h"
#include "ui/interface_font.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/progress_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::write_file;

namespace {

using ThemeWindow = SettingsFileTest;

// Searches all descendants of `root` for a push button whose text equals `text` exactly, so a
// shortcut marker or changed wording counts as a miss. A miss is recorded as a non-fatal failure
// that names the button. Callers click the result straight away, so the button has to exist in the
// dialog they pass.
QPushButton* button(QWidget& root, const QString& text)
{
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

} // namespace

TEST_F(ThemeWindow, only_exactly_dark_is_dark)
{
    // `theme` is pasted into the YAML as it stands, so `''` reaches the config as an empty string.
    // "Dark" shows that the match is case-sensitive.
    const struct {
        const char* theme;
        bool dark;
    } cases[] = {{"dark", true}, {"Light", false}, {"blue", false}, {"''", false}, {"Dark", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        // The window lives for one pass only, so it is gone before the next `config_with` call
        // replaces the fixture's `ConfigManager`.
        MainWindow w(config_with(QByteArray("appearance:\n  theme: ") + c.theme + "\n"));
        const QString expected = c.dark ? get_dark_stylesheet("#39a751", DEFAULT_DARK_BG_COLOR, "")
                                        : get_light_stylesheet("#39a751", "");
        EXPECT_EQ(w.styleSheet(), expected);
    }
}

TEST_F(ThemeWindow, a_colour_that_is_no_colour_falls_back_to_the_default_green)
{
    // The `rgb(` value lacks its third number and closing bracket. No theme is given either, so
    // the expected sheet is the dark one.
    MainWindow w(config_with("branding:\n  primary_color: 'rgb(30, 144'\n"));
    EXPECT_EQ(w.styleSheet(), get_dark_stylesheet("#39a751", DEFAULT_DARK_BG_COLOR, ""));
    // The quotes are needed: in YAML an unquoted `#` after a space starts a comment and the value
    // would be lost. This valid colour shows that the fallback does not swallow every setting.
    MainWindow blue(config_with("branding:\n  primary_color: '#1e90ff'\n"));
    EXPECT_TRUE(blue.styleSheet().contains("#1e90ff"));
}

TEST_F(ThemeWindow, saving_settings_applies_the_theme_at_once_and_writes_the_file)
{
    MainWindow w(config_with(""));
    const qint64 dark_logo_width = w.header_logo_label->pixmap().width();
    // Queued before the click, because the click opens the dialog that this handler answers. The
    // reference cast throws if some other dialog turns up.
    modal::push_dialog_handler([](QDialog& d) {
        auto& dialog = dynamic_cast<SettingsDialog&>(d);
        dialog.theme_combo->setCurrentText("light");
        dialog.color_edit->setText("#1e90ff");
        button(dialog, "Save")->click();
        return dialog.result();
    });
    w.settings_btn->click();
    EXPECT_EQ(w.styleSheet(), get_light_stylesheet("#1e90ff", ""));
    EXPECT_EQ(w.header_logo_label->pixmap().height(), 45);
    EXPECT_GT(dark_logo_width, 0);
    // A second `ConfigManager` reads the file again, so the checks see what was written to disk
    // and not what the window holds in memory. The empty defaults make a missing key fail.
    const ConfigManager saved(config->config_file());
    EXPECT_EQ(saved.get_string("appearance.theme", ""), "light");
    EXPECT_EQ(saved.get_string("branding.primary_color", ""), "#1e90ff");
}

TEST_F(ThemeWindow, reset_then_cancel_writes_defaults_but_keeps_the_window_theme)
{
    // Both values are set so that the reset has something to undo in the file.
    MainWindow w(config_with("appearance:\n  theme: light\nprivacy:\n  oobe_completed: true\n"));
    const QString light = w.styleSheet();
    modal::push_dialog_handler([](QDialog& d) {
        auto& dialog = dynamic_cast<SettingsDialog&>(d);
        // Reset asks for confirmation while the settings dialog is still open, so its answer has
        // to be queued from inside the outer handler, before the click.
        modal::push_dialog_handler([](QDialog& question) {
            // Looks the Yes button up in the box instead of returning the constant: if the box
            // offers no Yes, the result is `NoButton` and the reset is not confirmed.
            return int(dynamic_cast<QMessageBox&>(question).standardButton(
                dynamic_cast<QMessageBox&>(question).button(QMessageBox::Yes)));
        });
        button(dialog, "Reset to Defaults")->click();
        button(dialog, "Cancel")->click();
        return dialog.result();
    });
    w.settings_btn->click();
    EXPECT_EQ(w.styleSheet(), light);
    const ConfigManager saved(config->config_file());
    // Compares the whole configuration, so `oobe_completed` must be back at its default as well as
    // the theme.
    EXPECT_EQ(saved.config(), ConfigManager::_get_default_config());
}

TEST_F(ThemeWindow, a_saved_font_size_reaches_every_widget_of_the_open_window_at_once)
{
    // The application font is shared by the whole process, so it is put back at the end for later
    // tests.
    const QFont start_font = QApplication::font();
    MainWindow w(config_with("appearance:\n  font_size: 12\n"));
    w.show();
    // Plain labels take the application font; the sheet's pixel sizes grow and shrink with it.
    QList<QLabel*> plain;
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->text() == "Ready" || l->text() == "Output Folder:")
            plain << l;
    // Without this count, a reworded label would leave the list short and the loop below would
    // check less than it seems to.
    ASSERT_EQ(plain.size(), 2);
    // Twice, so a window that lags one change behind is caught.
    for (int size : {20, 11}) {
        SCOPED_TRACE(size);
        modal::push_dialog_handler([size](QDialog& d) {
            auto& dialog = dynamic_cast<SettingsDialog&>(d);
            dialog.font_size_spin->setValue(size);
            button(dialog, "Save")->click();
            return dialog.result();
        });
        w.settings_btn->click();
        for (QLabel* l : plain)
            EXPECT_EQ(l->font().pointSize(), size) << l->text().toStdString();
        // Sheet sizes are written for a base of 14 and scale from there: at 20 the bar's 12
        // becomes 17 and the button's 13 becomes 19; at 11 they become 9 and 10.
        EXPECT_EQ(w.progress_widget->progress_bar->font().pixelSize(), qRound(12.0 * size / 14));
        EXPECT_EQ(w.convert_btn->font().pixelSize(), qRound(13.0 * size / 14));
    }
    QApplication::setFont(start_font);
}

// The largest font size, saved while the window is open: every widget's text grows with it, each
// still fits its widget, and the window grows so that nothing has to scroll.
TEST_F(ThemeWindow, the_largest_font_size_reaches_every_widget_and_the_window_grows_to_hold_them)
{
    const QFont start_font = QApplication::font();
    // A guard, because the `ASSERT_TRUE` below can leave the test early and the font must be
    // restored then too.
    const auto restore = qScopeGuard([&] { QApplication::setFont(start_font); });
    QApplication::setFont(QFont(interface_font_family()));
    MainWindow w(config_with(""));
    w.file_list->add_files({"/docs/a.md", "/docs/b.md"});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QSize before = w.size();
    modal::push_dialog_handler([](QDialog& d) {
        auto& dialog = dynamic_cast<SettingsDialog&>(d);
        dialog.font_size_spin->setValue(24);
        button(dialog, "Save")->click();
        return dialog.result();
    });
    w.settings_btn->click();
    // Lets the event loop run, since Qt handles layout and resize requests through posted events
    // after the click returns.
    QTest::qWait(50);

    EXPECT_GE(w.height(), before.height());
    EXPECT_GE(w.minimumWidth(), 850);
    EXPECT_GT(w.minimumHeight(), 680);
    // A scroll bar maximum of 0 means that the content fits the viewport.
    EXPECT_EQ(w.scroll_area->verticalScrollBar()->maximum(), 0) << "window " << w.width() << "x" << w.height();
    EXPECT_EQ(w.scroll_area->horizontalScrollBar()->maximum(), 0);
    // Buttons, check boxes, radio buttons, fields and the list: all at the larger size, all whole.
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        // Hidden widgets need not have been laid out, so their widths would prove nothing.
        if (!widget->isVisible())
            continue;
        const QString text = widget->property("text").toString();
        if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
            // A font set in points reports a pixel size of -1, hence the switch to points. The
            // limit of 20 sits just under the scaled sheet sizes, 21 for 12 and 22 for 13.
            EXPECT_GE(b->font().pixelSize() > 0 ? b->font().pixelSize() : b->font().pointSize(), 20) << text.toStdString();
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << text.toStdString();
        }
    }
    // The divisor must be 14.0: 288 / 14.0 rounds to 21, while integer division would give 20.
    EXPECT_EQ(w.file_list->font().pixelSize(), qRound(12 * 24 / 14.0));
    EXPECT_EQ(w.output_path_edit->font().pixelSize(), qRound(13 * 24 / 14.0));
    EXPECT_EQ(w.syntax_combo->font().pixelSize(), qRound(13 * 24 / 14.0));
}

// The log level chosen in the settings is the log's threshold as soon as the settings are saved,
// and after a reset that the dialog's Cancel does not undo.
TEST_F(ThemeWindow, the_saved_log_level_is_the_threshold_at_once)
{
    MainWindow w(config_with(""));
    // The threshold belongs to the process, so it is set to a known start that differs from the
    // first step's result.
    set_process_log_level(LogLevel::Info);
    const struct {
        const char* chosen;
        bool reset;
        const char* button;
        // The threshold expected after the step. The steps depend on their order, as each starts
        // from what the one before left: the cancelled ERROR still expects Debug from the first
        // step.
        LogLevel expected;
    } steps[] = {
        {"DEBUG", false, "Save", LogLevel::Debug},
        {"ERROR", false, "Cancel", LogLevel::Debug},  // not saved: nothing changes
        {"WARNING", false, "Save", LogLevel::Warning},
        {"DEBUG", true, "Cancel", LogLevel::Info},    // reset: the default, INFO
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.chosen);
        modal::push_dialog_handler([&step](QDialog& d) {
            auto& dialog = dynamic_cast<SettingsDialog&>(d);
            // Chosen before any reset, so in the last step the reset has to win over the DEBUG
            // picked here.
            dialog.log_level_combo->setCurrentText(step.chosen);
            if (step.reset) {
                modal::push_dialog_handler([](QDialog&) { return int(QMessageBox::Yes); });
                button(dialog, "Reset to Defaults")->click();
            }
            button(dialog, step.button)->click();
            return dialog.result();
        });
        w.settings_btn->click();
        EXPECT_EQ(process_log_level(), step.expected);
    }
    set_process_log_level(LogLevel::Info);
}
