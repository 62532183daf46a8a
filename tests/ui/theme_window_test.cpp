// The theme as the main window wears it, and the settings dialog opened from the window.
#include "core/config/config_manager.h"
#include "core/logging/app_log.h"
#include "support/test_support.h"
#include "settings_file_fixture.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/settings_dialog.h"
#include "ui/styles/qss_styles.h"
#include "ui/widgets/progress_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::write_file;

namespace {

using ThemeWindow = SettingsFileTest;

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
    const struct {
        const char* theme;
        bool dark;
    } cases[] = {{"dark", true}, {"Light", false}, {"blue", false}, {"''", false}, {"Dark", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        MainWindow w(config_with(QByteArray("appearance:\n  theme: ") + c.theme + "\n"));
        const QString expected = c.dark ? get_dark_stylesheet("#39a751", DEFAULT_DARK_BG_COLOR, "")
                                        : get_light_stylesheet("#39a751", "");
        EXPECT_EQ(w.styleSheet(), expected);
    }
}

TEST_F(ThemeWindow, a_colour_that_is_no_colour_falls_back_to_the_default_green)
{
    MainWindow w(config_with("branding:\n  primary_color: 'rgb(30, 144'\n"));
    EXPECT_EQ(w.styleSheet(), get_dark_stylesheet("#39a751", DEFAULT_DARK_BG_COLOR, ""));
    MainWindow blue(config_with("branding:\n  primary_color: '#1e90ff'\n"));
    EXPECT_TRUE(blue.styleSheet().contains("#1e90ff"));
}

TEST_F(ThemeWindow, saving_settings_applies_the_theme_at_once_and_writes_the_file)
{
    MainWindow w(config_with(""));
    const qint64 dark_logo_width = w.header_logo_label->pixmap().width();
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
    const ConfigManager saved(config->config_file());
    EXPECT_EQ(saved.get_string("appearance.theme", ""), "light");
    EXPECT_EQ(saved.get_string("branding.primary_color", ""), "#1e90ff");
}

TEST_F(ThemeWindow, reset_then_cancel_writes_defaults_but_keeps_the_window_theme)
{
    MainWindow w(config_with("appearance:\n  theme: light\nprivacy:\n  oobe_completed: true\n"));
    const QString light = w.styleSheet();
    modal::push_dialog_handler([](QDialog& d) {
        auto& dialog = dynamic_cast<SettingsDialog&>(d);
        modal::push_dialog_handler([](QDialog& question) {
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
    EXPECT_EQ(saved.config(), ConfigManager::_get_default_config());
}

TEST_F(ThemeWindow, a_saved_font_size_reaches_the_open_windows_labels_at_once)
{
    const QFont start_font = QApplication::font();
    MainWindow w(config_with("appearance:\n  font_size: 12\n"));
    w.show();
    // Plain labels take the application font; rules with pixel sizes keep theirs.
    QList<QLabel*> plain;
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->text() == "Ready" || l->text() == "Output Folder:")
            plain << l;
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
        EXPECT_EQ(w.progress_widget->progress_bar->font().pixelSize(), 12);
    }
    QApplication::setFont(start_font);
}

// The log level chosen in the settings is the log's threshold as soon as the settings are saved,
// and after a reset that the dialog's Cancel does not undo.
TEST_F(ThemeWindow, the_saved_log_level_is_the_threshold_at_once)
{
    MainWindow w(config_with(""));
    set_process_log_level(LogLevel::Info);
    const struct {
        const char* chosen;
        bool reset;
        const char* button;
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
