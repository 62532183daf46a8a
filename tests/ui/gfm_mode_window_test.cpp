// GitHub-flavoured mode chosen in the settings dialog: the "Markdown:" combo, what it stores,
// and the real window's next conversions (single, batch, merged) reading GFM.
#include "core/config/config_manager.h"
#include "core/docx/package.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/settings_dialog.h"
#include "ui/widgets/file_list.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::read_file;
using testing_support::wait_until;
using testing_support::write_file;

namespace {

// Finds a button by its exact label, and gives null when no label matches.
QPushButton* button(QWidget& parent, const QString& text)
{
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Gives each test its own temporary folder and a settings file inside it. Teardown clears the
// modal answers, so none carries over into the next test.
class GfmModeWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { EXPECT_EQ(modal::clear_answers(), 0); }

    // Writes a fresh settings file and builds a new manager on it. The yaml follows the branding
    // block, so it must start with a top-level key of its own. A second call destroys the earlier
    // manager, and references to it go stale.
    ConfigManager& config_with(const QByteArray& yaml)
    {
        write_file(dir.filePath("user_config.yaml"), "branding:\n  logo_path: ''\n" + yaml);
        config.emplace(dir.filePath("user_config.yaml"));
        return *config;
    }

    // Declared before config so that it is destroyed after it: the folder outlives the manager
    // whose file it holds.
    QTemporaryDir dir;
    std::optional<ConfigManager> config;
};

TEST_F(GfmModeWindow, the_markdown_combo_shows_and_stores_the_mode)
{
    // Each case gives the mode in the file (null for no such key), the combo text it leads to, and
    // what an untouched dialog writes back. Saving thus normalises the value: GFM becomes gfm, and
    // an unknown mode becomes classic.
    const struct {
        const char* stored;
        const char* shown;
        const char* saved;
    } cases[] = {
        {nullptr, "Classic", "classic"},
        {"gfm", "GitHub-flavoured (GFM)", "gfm"},
        {"GFM", "GitHub-flavoured (GFM)", "gfm"},
        {"classic", "Classic", "classic"},
        {"markdown-it", "Classic", "classic"},  // what the converter makes of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(default)");
        ConfigManager& settings =
            config_with(c.stored ? QByteArray("conversion:\n  markdown: ") + c.stored + "\n" : QByteArray());
        // Lives inside the loop body so that it is gone before the next config_with replaces the
        // manager it was given.
        SettingsDialog d(settings);
        EXPECT_EQ(d.default_markdown_combo->currentText(), c.shown);
        d._save_settings();
        // The fallback "-" matches no expected value, so a key that was not written fails the
        // check.
        EXPECT_EQ(settings.get_string("conversion.markdown", "-"), c.saved);
    }

    SettingsDialog d(config_with(""));
    QStringList items;
    for (int i = 0; i < d.default_markdown_combo->count(); ++i)
        items << d.default_markdown_combo->itemText(i);
    EXPECT_EQ(items.join('|'), "Classic|GitHub-flavoured (GFM)");
    // Its row in the Conversion tab's group, after the check boxes.
    auto* grid = qobject_cast<QGridLayout*>(d.default_markdown_combo->parentWidget()->layout());
    ASSERT_NE(grid, nullptr);
    int row = -1, column = -1, row_span = 0, column_span = 0;
    grid->getItemPosition(grid->indexOf(d.default_markdown_combo), &row, &column, &row_span, &column_span);
    EXPECT_EQ(row, 5);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget())->text(), "Markdown:");
    EXPECT_EQ(qobject_cast<QGroupBox*>(d.default_markdown_combo->parentWidget())->title(), "Default Settings");
}

TEST_F(GfmModeWindow, choosing_gfm_in_the_settings_makes_the_next_conversions_read_gfm)
{
    MainWindow window(config_with(""));
    write_file(dir.filePath("in/a.md"), "# A\n\nSee [the site](https://a.example).\n");
    write_file(dir.filePath("in/b.md"), "# B\n\n| x |\n|---|\n| 1 |\n");
    // Runs one conversion through the window's own controls and returns when it has ended. The
    // dialog handler has to be queued before the click, ready for the box that reports success.
    auto convert = [&](const QStringList& files, bool merge) {
        window.file_list->clear_all();
        window.file_list->add_files(files);
        window.merge_radio->setChecked(merge);
        window.separate_radio->setChecked(!merge);
        window.output_path_edit->setText(dir.filePath("out"));
        // The success box: its accepting button.
        modal::push_dialog_handler([](QDialog& d) {
            // Casting to a reference throws if some other dialog turns up, so an unexpected box is
            // not accepted by mistake.
            auto& box = dynamic_cast<QMessageBox&>(d);
            for (QAbstractButton* b : box.buttons()) {
                if (box.buttonRole(b) == QMessageBox::AcceptRole) {
                    b->click();
                    break;
                }
            }
            return box.result();
        });
        window.convert_btn->click();
        // The button being enabled again marks the end of the run, with 30 seconds allowed.
        EXPECT_TRUE(wait_until([&window] { return window.convert_btn->isEnabled(); }, 30000));
    };
    auto links_in = [&](const QString& docx) {
        const auto parts = docx::read_package(read_file(docx));
        // The tag is left open because attributes may follow the name; closing tags start with a
        // slash and are not counted.
        return parts.at("word/document.xml").count("<w:hyperlink");
    };

    convert({dir.filePath("in/a.md")}, false);
    EXPECT_EQ(links_in(dir.filePath("out/a.docx")), 0) << "classic by default";

    modal::push_dialog_handler([](QDialog& d) {
        auto& dialog = dynamic_cast<SettingsDialog&>(d);
        // Index 1 is the GFM entry, after Classic at 0.
        dialog.default_markdown_combo->setCurrentIndex(1);
        button(dialog, "Save")->click();
        return dialog.result();
    });
    window.settings_btn->click();
    // A second manager reads the file afresh, which shows that the choice reached the disk and not
    // just the window's own settings.
    EXPECT_EQ(ConfigManager(config->config_file()).get_string("conversion.markdown", ""), "gfm");

    // The same window converts the same file again, so the new mode must take effect without a
    // restart.
    convert({dir.filePath("in/a.md")}, false);
    EXPECT_GE(links_in(dir.filePath("out/a.docx")), 2) << "the link and the contents entry";
    convert({dir.filePath("in/a.md"), dir.filePath("in/b.md")}, false);
    // b.md has no link of its own, so the one expected here is the contents entry for its heading.
    EXPECT_GE(links_in(dir.filePath("out/b.docx")), 1);
    convert({dir.filePath("in/a.md"), dir.filePath("in/b.md")}, true);
    const auto merged = docx::read_package(read_file(dir.filePath("out/merged.docx")));
    // Three are the link in a.md and a contents entry for each of the two headings.
    EXPECT_GE(merged.at("word/document.xml").count("<w:hyperlink"), 3);
    // The closing bracket keeps longer names such as w:tblPr out of the count, leaving the one
    // table from b.md.
    EXPECT_EQ(merged.at("word/document.xml").count("<w:tbl>"), 1);
}

} // namespace
