/*
 * Drives a SettingsDialog over a ConfigManager in a temporary folder and checks both directions:
 * how stored YAML appears in the controls, and what the controls leave behind after Save, Cancel
 * or a reset. Save changes the manager in memory, so tests that look at the file afterwards call
 * save_config() themselves, while a confirmed reset writes the file at once. Message boxes and the
 * colour and file pickers are answered from a queue in `modal`, which must be filled before the
 * click or call that opens them. Values are mostly compared through `describe`, so a number that
 * turned into a text fails even when it reads the same.
 */
#include "core/config/config_manager.h"
#include "support/test_support.h"
#include "ui/modal_dialogs.h"
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using testing_support::read_file;
using testing_support::write_file;

namespace {

// GoogleTest builds a new fixture object for each test, so each test starts with an empty folder.
// The cases looped over inside one test share that folder and can see each other's file.
class SettingsDialogTest : public ::testing::Test {
protected:
    // The queue of answers lies outside the fixture, so a leftover would answer a dialog of the
    // next test. Clearing it here prevents that, and the count also reveals a box that was
    // expected but did not open.
    void TearDown() override { EXPECT_EQ(modal::clear_answers(), 0) << "a queued answer was not used"; }

    QString config_path() const { return dir.filePath("user_config.yaml"); }

    // A ConfigManager over `yaml` (no file at all when empty).
    std::unique_ptr<ConfigManager> load(const QByteArray& yaml = {})
    {
        // An empty `yaml` writes nothing, but it does not delete a file that is already there
        // either. A loop that mixes empty and filled cases therefore removes the file before it
        // calls this.
        if (!yaml.isEmpty())
            write_file(config_path(), yaml);
        // The dialog changes this same object, and the tests read the results from it. They
        // declare the manager before the dialog, so that it is destroyed after it.
        return std::make_unique<ConfigManager>(config_path());
    }

    QTemporaryDir dir;
};

// The push button with this text; inside the group box titled `group` when one is named.
QPushButton* button(QWidget& root, const QString& text, const QString& group = {})
{
    // The search goes through the whole widget tree and the first match wins. "Browse" exists
    // twice in the dialog, so a caller who means a particular one has to name its group.
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->text() != text)
            continue;
        if (group.isEmpty())
            return b;
        // Climbs from the button to the root, because the group box may be several parents up. If
        // no ancestor has the wanted title, the outer loop goes on with the next button of the
        // same text.
        for (QWidget* w = b->parentWidget(); w; w = w->parentWidget()) {
            auto* box = qobject_cast<QGroupBox*>(w);
            if (box && box->title() == group)
                return b;
        }
    }
    // The ASSERT macros work only in functions that return void, so this records the failure and
    // returns null.
    ADD_FAILURE() << "no button " << text.toStdString() << " " << group.toStdString();
    return nullptr;
}

// The entries are joined in the order of the list, so comparing with "dark|light" checks their
// number and order as well as their texts.
std::string items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out.join("|").toStdString();
}

// A value with its kind, as a readable text: "int:24", "double:0.5", "text:dark".
std::string describe(const QVariant& v)
{
    QString kind;
    // Keeps values apart that look alike as text: 2.0 gives "double:2" where the integer 2 gives
    // "int:2", and the truth value false gives "bool:false" where the word gives "text:false".
    switch (v.typeId()) {
    // Both integer widths count as one kind, so a comparison does not depend on which of them the
    // config uses for a number.
    case QMetaType::Int:
    case QMetaType::LongLong:
        kind = "int";
        break;
    case QMetaType::Double:
        kind = "double";
        break;
    case QMetaType::Bool:
        kind = "bool";
        break;
    case QMetaType::QString:
        kind = "text";
        break;
    default:
        // A variant without a value has no type name. It gives "none:", which cannot be mistaken
        // for an empty text, "text:".
        kind = v.typeName() ? QString::fromLatin1(v.typeName()) : QStringLiteral("none");
    }
    return (kind + ":" + v.toString()).toStdString();
}

// What the control of a key shows, as the value it would save.
QVariant shown(const SettingsDialog& d, const QString& key)
{
    // The table is built anew on each call, but just the entry for the requested key is run. The
    // lambdas hold `d` by reference, which is enough because they do not outlive the call.
    const std::map<QString, std::function<QVariant()>> controls = {
        {"appearance.theme", [&] { return QVariant(d.theme_combo->currentText()); }},
        {"appearance.font_size", [&] { return QVariant(d.font_size_spin->value()); }},
        {"conversion.dpi", [&] { return QVariant(d.default_dpi_spin->value()); }},
        {"conversion.syntax_style", [&] { return QVariant(d.default_syntax_combo->currentText()); }},
        {"conversion.toc_depth", [&] { return QVariant(d.default_toc_spin->value()); }},
        {"conversion.include_toc", [&] { return QVariant(d.include_toc_check->isChecked()); }},
        {"conversion.auto_open", [&] { return QVariant(d.auto_open_check->isChecked()); }},
        {"paths.reference_doc", [&] { return QVariant(d.ref_doc_edit->text()); }},
        {"branding.logo_path", [&] { return QVariant(d.logo_edit->text()); }},
        {"branding.primary_color", [&] { return QVariant(d.color_edit->text()); }},
        {"branding.header_text", [&] { return QVariant(d.header_edit->text()); }},
        {"branding.footer_text", [&] { return QVariant(d.footer_edit->text()); }},
        {"advanced.watch_delay", [&] { return QVariant(d.watch_delay_spin->value()); }},
        {"advanced.log_level", [&] { return QVariant(d.log_level_combo->currentText()); }},
    };
    // at() throws std::out_of_range for a key that is not in the table, so a new key in the range
    // test needs an entry above first.
    return controls.at(key)();
}

// The same fourteen keys that `shown` knows. The save test compares the size of its expected
// values with this list, so a key added here needs a value there too. The setting for fetching
// pictures is in neither and has its own test.
const QStringList kEditedKeys = {"appearance.theme",        "appearance.font_size",   "conversion.dpi",
                                 "conversion.syntax_style", "conversion.toc_depth",   "conversion.include_toc",
                                 "conversion.auto_open",    "paths.reference_doc",    "branding.logo_path",
                                 "branding.primary_color",  "branding.header_text",   "branding.footer_text",
                                 "advanced.watch_delay",    "advanced.log_level"};

} // namespace

TEST_F(SettingsDialogTest, tabs_groups_controls_and_buttons_are_laid_out_with_their_texts_and_ranges)
{
    auto config = load();
    SettingsDialog d(*config);
    EXPECT_EQ(d.windowTitle(), "Settings");
    EXPECT_EQ(d.minimumSize(), QSize(500, 450));
    EXPECT_TRUE(d.isModal());

    auto* tabs = d.findChild<QTabWidget*>();
    // The lines below dereference `tabs`, so the test has to stop here if it is null. The other
    // ASSERT checks on pointers in this test serve the same purpose.
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    EXPECT_EQ(titles.join("|").toStdString(), "Appearance|Conversion|Branding|Advanced");

    // Each row: the label (or the spanning check box) in column 0, the control and its button in column 1.
    const struct {
        int tab;
        const char* group;
        int row;
        // Null for a check box, which carries its own text and spans both columns.
        const char* label;
        QWidget* control;
        // Null when the control fills its cell alone; otherwise control and button share a nested
        // horizontal layout.
        const char* button;
    } rows[] = {
        {0, "Theme", 0, "Theme:", d.theme_combo, nullptr},
        {0, "Theme", 1, "Font Size:", d.font_size_spin, nullptr},
        {1, "Default Settings", 0, "Default DPI:", d.default_dpi_spin, nullptr},
        {1, "Default Settings", 1, "Syntax Style:", d.default_syntax_combo, nullptr},
        {1, "Default Settings", 2, "TOC Depth:", d.default_toc_spin, nullptr},
        {1, "Default Settings", 3, nullptr, d.include_toc_check, nullptr},
        {1, "Default Settings", 4, nullptr, d.auto_open_check, nullptr},
        {2, "Corporate Branding", 0, "Logo:", d.logo_edit, "Browse"},
        {2, "Corporate Branding", 1, "Primary Color:", d.color_edit, "Pick"},
        {2, "Corporate Branding", 2, "Header Text:", d.header_edit, nullptr},
        {2, "Corporate Branding", 3, "Footer Text:", d.footer_edit, nullptr},
        {3, "Advanced Settings", 0, "Watch Delay (s):", d.watch_delay_spin, nullptr},
        {3, "Advanced Settings", 1, "Log Level:", d.log_level_combo, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.group) + " row " + std::to_string(r.row));
        QGroupBox* group = nullptr;
        // Looks only below the page of the expected tab, so a group that moved to another tab is
        // reported as not found.
        for (QGroupBox* g : tabs->widget(r.tab)->findChildren<QGroupBox*>())
            if (g->title() == r.group)
                group = g;
        ASSERT_NE(group, nullptr);
        auto* grid = qobject_cast<QGridLayout*>(group->layout());
        ASSERT_NE(grid, nullptr);
        int row = -1, column = -1, row_span = 0, column_span = 0;
        // The position is read just for the check box rows. An edit with a button beside it sits
        // in a nested layout, which indexOf() does not search, so for those rows these numbers
        // mean nothing.
        grid->getItemPosition(grid->indexOf(r.control), &row, &column, &row_span, &column_span);
        if (!r.label) {
            EXPECT_EQ(row, r.row);
            EXPECT_EQ(column, 0);
            EXPECT_EQ(column_span, 2);
            continue;
        }
        auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(r.row, 0)->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), r.label);
        // The cell holds either the control itself or the layout that pairs it with a button, and
        // `r.button` decides which of the two is expected.
        QLayoutItem* cell = grid->itemAtPosition(r.row, 1);
        if (!r.button) {
            EXPECT_EQ(cell->widget(), r.control);
            continue;
        }
        auto* pair = qobject_cast<QHBoxLayout*>(cell->layout());
        ASSERT_NE(pair, nullptr);
        ASSERT_EQ(pair->count(), 2);
        EXPECT_EQ(pair->itemAt(0)->widget(), r.control);
        auto* b = qobject_cast<QPushButton*>(pair->itemAt(1)->widget());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text().toStdString(), r.button);
    }
    // This row is not in the table because its group has no label grid: the layout around the
    // button is itself the horizontal row. It is reached through the button, whose parent widget
    // owns that layout.
    auto* reference = qobject_cast<QHBoxLayout*>(button(d, "Browse", "Reference Document")->parentWidget()->layout());
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->itemAt(0)->widget(), d.ref_doc_edit);

    EXPECT_EQ(items(d.theme_combo), "dark|light");
    EXPECT_EQ(items(d.default_syntax_combo), "default|monokai|github|vs|atom-one-dark|dracula|nord|solarized|"
                                             "pygments|tango|espresso|zenburn|kate|monochrome|breezedark|haddock");
    EXPECT_EQ(items(d.log_level_combo), "DEBUG|INFO|WARNING|ERROR");
    // In a combo box that cannot be edited, the current text is one of the listed entries, so Save
    // cannot pick up free text from it.
    for (QComboBox* combo : {d.theme_combo, d.default_syntax_combo, d.log_level_combo})
        EXPECT_FALSE(combo->isEditable());

    // The watch delay is checked separately below, since a QDoubleSpinBox is not a QSpinBox and
    // its limits are floating-point numbers.
    const struct {
        QSpinBox* spin;
        int minimum, maximum;
    } spins[] = {{d.font_size_spin, 10, 24}, {d.default_dpi_spin, 72, 600}, {d.default_toc_spin, 1, 6}};
    for (const auto& s : spins) {
        EXPECT_EQ(s.spin->minimum(), s.minimum);
        EXPECT_EQ(s.spin->maximum(), s.maximum);
        EXPECT_EQ(s.spin->singleStep(), 1);
    }
    EXPECT_DOUBLE_EQ(d.watch_delay_spin->minimum(), 0.5);
    EXPECT_DOUBLE_EQ(d.watch_delay_spin->maximum(), 10.0);
    EXPECT_DOUBLE_EQ(d.watch_delay_spin->singleStep(), 0.5);
    // The spin box rounds to this many decimals: 1.234 would be held as 1.23.
    EXPECT_EQ(d.watch_delay_spin->decimals(), 2);

    EXPECT_EQ(d.include_toc_check->text(), "Include TOC by default");
    EXPECT_EQ(d.auto_open_check->text(), "Auto-open output folder");
    EXPECT_EQ(d.ref_doc_edit->placeholderText(), "Default template will be used");

    // The small buttons and the button row carry the grey look; "Save" the primary one.
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        if (b->text() != "Save") {
            EXPECT_EQ(b->objectName().toStdString(), "secondary_button") << b->text().toStdString();
        }
    }
    EXPECT_EQ(button(d, "Save")->objectName().toStdString(), "");
    // The six are "Browse" twice, "Pick", "Reset to Defaults", "Cancel" and "Save". A new button
    // has to be counted here and, unless it is "Save", needs the secondary object name checked
    // above.
    EXPECT_EQ(d.findChildren<QPushButton*>().size(), 6);
}

// Numbers out of range go to the nearest limit: a font size of 30 shows 24, and 24 is what Save
// stores. Values of the wrong kind, such as "big" or 18.5 for the font size, give the fallback 14
// instead of being rounded. Choices must match in letter case, so "Tango" and "warning" end at the
// first entry of their lists. An unquoted no is a truth value, whereas the quoted one is a text
// and gives the fallback true.
TEST_F(SettingsDialogTest, stored_values_are_pulled_into_range_matched_exactly_or_replaced_by_the_fallback)
{
    const struct {
        const char* yaml;
        const char* key;
        // The type of the literal matters: the watch delay needs 10.0, because a plain 10 would be
        // described as "int:10" and not match "double:10". The font size cases of a million
        // million also guard against narrowing: 1000000000000 cut to 32 bits is -727379968, which
        // would show 10 instead of 24.
        QVariant expected; // shown, and stored back by Save
    } cases[] = {
        {"appearance:\n  font_size: 30\n", "appearance.font_size", 24},
        {"appearance:\n  font_size: 3\n", "appearance.font_size", 10},
        {"appearance:\n  font_size: 1000000000000\n", "appearance.font_size", 24},
        {"appearance:\n  font_size: -1000000000000\n", "appearance.font_size", 10},
        {"appearance:\n  font_size: big\n", "appearance.font_size", 14},
        {"appearance:\n  font_size: 18.5\n", "appearance.font_size", 14},
        {"conversion:\n  dpi: 50\n", "conversion.dpi", 72},
        {"conversion:\n  dpi: 1200\n", "conversion.dpi", 600},
        {"conversion:\n  toc_depth: 0\n", "conversion.toc_depth", 1},
        {"conversion:\n  toc_depth: 9\n", "conversion.toc_depth", 6},
        {"advanced:\n  watch_delay: 0.2\n", "advanced.watch_delay", 0.5},
        {"advanced:\n  watch_delay: 25\n", "advanced.watch_delay", 10.0},
        {"advanced:\n  watch_delay: 2\n", "advanced.watch_delay", 2.0},
        {"advanced:\n  watch_delay: soon\n", "advanced.watch_delay", 1.0},
        {"conversion:\n  syntax_style: monokai\n", "conversion.syntax_style", "monokai"},
        {"conversion:\n  syntax_style: Tango\n", "conversion.syntax_style", "default"},
        {"conversion:\n  syntax_style: zenburn\n", "conversion.syntax_style", "zenburn"},
        {"appearance:\n  theme: Light\n", "appearance.theme", "dark"},
        {"appearance:\n  theme: light\n", "appearance.theme", "light"},
        {"advanced:\n  log_level: warning\n", "advanced.log_level", "DEBUG"},
        {"advanced:\n  log_level: ERROR\n", "advanced.log_level", "ERROR"},
        {"conversion:\n  include_toc: no\n", "conversion.include_toc", false},
        {"conversion:\n  include_toc: \"no\"\n", "conversion.include_toc", true},
        {"conversion:\n  auto_open: [1, 2]\n", "conversion.auto_open", true},
        {"branding:\n  header_text: 123\n", "branding.header_text", "123"},
        {"branding:\n  primary_color: not a colour\n", "branding.primary_color", "not a colour"},
        {"branding:\n  logo_path: null\n", "branding.logo_path", ""},
        {"paths:\n  reference_doc: /docs/ref.docx\n", "paths.reference_doc", "/docs/ref.docx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml);
        // Each case has some YAML, so the file is overwritten on every pass and needs no removal.
        auto config = load(c.yaml);
        SettingsDialog d(*config);
        EXPECT_EQ(describe(shown(d, c.key)), describe(c.expected));
        // Storing is checked with the same expectation as showing, so a value that was corrected
        // on loading must also replace the bad one in the config.
        d._save_settings();
        EXPECT_EQ(describe(config->get(c.key)), describe(c.expected));
    }
}

TEST_F(SettingsDialogTest, save_sets_all_fourteen_keys_with_the_types_of_their_controls)
{
    auto config = load();
    SettingsDialog d(*config);
    d.theme_combo->setCurrentText("light");
    d.font_size_spin->setValue(18);
    d.default_dpi_spin->setValue(300);
    d.default_syntax_combo->setCurrentText("kate");
    d.default_toc_spin->setValue(5);
    d.include_toc_check->setChecked(false);
    d.auto_open_check->setChecked(false);
    d.ref_doc_edit->setText("/docs/ref one.docx");
    d.logo_edit->setText("/img/logo.svg");
    d.color_edit->setText("#1e90ff");
    // Unquoted in YAML, this word could be read back as a truth value, which makes it a test of
    // how texts are written to the file.
    d.header_edit->setText("yes");
    // In the C++ literal this is a backslash followed by the letter n. Those two characters are
    // expected back as they are, not turned into a line feed.
    d.footer_edit->setText("Ünïcode footer\\nsecond line");
    d.watch_delay_spin->setValue(2.5);
    d.log_level_combo->setCurrentText("WARNING");

    button(d, "Save")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // load() was called without YAML and so created no file; one that exists now could only come
    // from the dialog.
    EXPECT_FALSE(QFileInfo::exists(config_path())) << "the dialog itself writes no file";

    const std::map<QString, QVariant> expected = {
        {"appearance.theme", "light"},
        {"appearance.font_size", 18},
        {"conversion.dpi", 300},
        {"conversion.syntax_style", "kate"},
        {"conversion.toc_depth", 5},
        {"conversion.include_toc", false},
        {"conversion.auto_open", false},
        {"paths.reference_doc", "/docs/ref one.docx"},
        {"branding.logo_path", "/img/logo.svg"},
        {"branding.primary_color", "#1e90ff"},
        {"branding.header_text", "yes"},
        {"branding.footer_text", QString::fromUtf8("Ünïcode footer\\nsecond line")},
        {"advanced.watch_delay", 2.5},
        {"advanced.log_level", "WARNING"},
    };
    // A map keeps one entry per key, so a key that is missing, or typed twice in place of another,
    // makes the sizes differ.
    ASSERT_EQ(expected.size(), static_cast<size_t>(kEditedKeys.size()));
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(describe(config->get(key)), describe(value));
    }

    // Written and read back, every value keeps its kind (the text "yes" stays a text).
    config->save_config();
    // A second manager has to get its values from the file, so nothing that merely stayed in the
    // memory of the first can satisfy the checks.
    ConfigManager reread(config_path());
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(describe(reread.get(key)), describe(value));
    }
}

TEST_F(SettingsDialogTest, fetch_pictures_check_box_shows_and_saves_its_setting_on_by_default)
{
    const struct {
        QByteArray yaml;
        bool shown;
    } cases[] = {
        {{}, true},
        {"conversion:\n  fetch_remote_pictures: false\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml.toStdString());
        // The case without YAML means "no file", and load() would leave an earlier one in place.
        // Removing it keeps the cases independent of their order.
        QFile::remove(config_path());
        auto config = load(c.yaml);
        SettingsDialog d(*config);
        EXPECT_EQ(d.fetch_remote_pictures_check->text(), "Fetch pictures from the web");
        EXPECT_EQ(d.fetch_remote_pictures_check->isChecked(), c.shown);
        // Flips the box away from what was loaded, so that Save has to change something: with no
        // file it shows true, is unchecked, and "bool:false" must be stored.
        d.fetch_remote_pictures_check->setChecked(!c.shown);
        button(d, "Save")->click();
        EXPECT_EQ(describe(config->get("conversion.fetch_remote_pictures")), describe(QVariant(!c.shown)));
    }
}

TEST_F(SettingsDialogTest, enter_in_a_field_saves)
{
    const struct {
        const char* name;
        std::function<QWidget*(SettingsDialog&)> field;
    } cases[] = {
        {"line edit", [](SettingsDialog& d) { return d.header_edit; }},
        {"spin box", [](SettingsDialog& d) { return d.font_size_spin; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = load();
        SettingsDialog d(*config);
        d.show();
        // The key press needs a field with focus in a window that is really shown, and the later
        // check that the dialog is hidden says something only if it was visible before.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // Both fields are changed on each pass, so pressing Return in one must save the other as
        // well.
        d.header_edit->setText("Typed header");
        d.font_size_spin->setValue(17);
        QWidget* field = c.field(d);
        field->setFocus();
        // No button is clicked here. A Return that the field leaves unhandled goes up to the
        // dialog, where QDialog presses the default button. The spin box is tried too because it
        // handles the key itself before passing it on.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(config->get_string("branding.header_text", ""), "Typed header");
        EXPECT_EQ(config->get_int("appearance.font_size", 0), 17);
    }
}

// The custom case also holds keys that have no control here, such as `last_input_dir` and `extra`,
// and a footer with mixed line breaks that a single-line field cannot show. Save must leave them
// as they were.
TEST_F(SettingsDialogTest, save_without_changes_writes_back_the_same_values)
{
    const struct {
        const char* name;
        QByteArray yaml; // empty: no file, the defaults
    } cases[] = {
        {"defaults", {}},
        {"custom",
         "appearance:\n  theme: light\n  font_size: 11\n"
         "advanced:\n  watch_delay: 1.0\n  log_level: ERROR\n"
         "branding:\n  footer_text: \"First line\\nSecond line\\r\\nthird\"\n  header_text: ''\n"
         "  primary_color: '#ABCDEF'\n  logo_path: ~/logo.png\n"
         "conversion:\n  dpi: 600\n  syntax_style: haddock\n  toc_depth: 1\n  include_toc: false\n"
         "  auto_open: true\n  include_cover: false\n"
         "paths:\n  reference_doc: C:\\\\Docs\\\\ref.docx\n  last_input_dir: /in\n"
         "privacy:\n  oobe_completed: true\n  telemetry_enabled: false\n"
         "extra:\n  kept: [1, 2]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(config_path());
        auto config = load(c.yaml);
        // Saves once before the dialog exists, so that the comparison is between two files written
        // by the manager. The quoting and key order of the YAML above then play no part.
        config->save_config();
        const QByteArray before = read_file(config_path());

        SettingsDialog d(*config);
        button(d, "Save")->click();
        // Save in the dialog changed just the memory. Without this second write the file would
        // still be the old one and the comparison would prove nothing.
        config->save_config();
        EXPECT_EQ(read_file(config_path()).toStdString(), before.toStdString());
    }
}

TEST_F(SettingsDialogTest, footer_line_breaks_survive_unless_the_user_edits_the_field)
{
    const QString stored = QStringLiteral("Think before you print.\nVelmor Code Ltd\r\nNo. 1");
    const struct {
        const char* name;
        std::function<void(QLineEdit*)> edit;
        QString expected;
    } cases[] = {
        {"untouched", [](QLineEdit*) {}, stored},
        {"typed and taken back",
         [](QLineEdit* e) {
             // Afterwards the field shows the same text as when it was loaded, although it has
             // been edited. The stored line breaks must come back, so the choice has to rest on
             // the text and not on whether something was typed.
             e->end(false);
             e->insert("x");
             e->backspace();
         },
         stored},
        {"replaced",
         [](QLineEdit* e) {
             // Once the text really differs, the field's content is stored as typed, with
             // backslash and n still two characters.
             e->selectAll();
             e->insert("New footer\\nline two");
         },
         "New footer\\nline two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = load();
        config->set("branding.footer_text", stored);
        SettingsDialog d(*config);
        c.edit(d.footer_edit);
        d._save_settings();
        EXPECT_EQ(config->get_string("branding.footer_text", {}), c.expected);
    }

    // A line edit holds at most 32767 characters; an untouched longer footer is not cut.
    const QString long_footer = QString(40000, 'x') + "\nend";
    auto long_config = load();
    long_config->set("branding.footer_text", long_footer);
    SettingsDialog long_dialog(*long_config);
    long_dialog._save_settings();
    // The footer has 40000 + 4 = 40004 characters. Had the field's own text been saved, at most
    // 32767 would be left.
    EXPECT_EQ(long_config->get_string("branding.footer_text", {}).size(), long_footer.size());

    // The default footer holds a line feed too, also after a reset fills the field again.
    auto config = load();
    SettingsDialog d(*config);
    // Queued before the call, because the confirmation box opens inside _reset_defaults() and
    // takes its answer from here.
    modal::push_dialog_handler([](QDialog&) { return int(QMessageBox::Yes); });
    d._reset_defaults();
    d._save_settings();
    EXPECT_EQ(config->get_string("branding.footer_text", {}), ConfigManager::default_footer_text());
    // Makes sure that the check above covers a line break at all; a default footer of one line
    // would pass it without testing anything.
    EXPECT_TRUE(ConfigManager::default_footer_text().contains('\n'));
}

TEST_F(SettingsDialogTest, reset_confirmed_then_cancel_leaves_the_defaults_in_memory_and_in_the_file)
{
    auto config = load("appearance:\n  theme: light\n  font_size: 20\nprivacy:\n  oobe_completed: true\n"
                       "  telemetry_enabled: false\npaths:\n  last_output_dir: /out\nextra:\n  k: v\n");
    SettingsDialog d(*config);
    // The later checks for "dark" mean something only if the dialog did not start with it.
    ASSERT_EQ(d.theme_combo->currentText(), "light");

    QString title, text;
    QMessageBox::StandardButtons offered;
    QWidget* parent = nullptr;
    // The handler runs while the click below is still being processed, so it can fill local
    // variables by reference. The cast to a reference throws if the dialog is not a message box.
    modal::push_dialog_handler([&](QDialog& box) {
        auto& message = dynamic_cast<QMessageBox&>(box);
        title = message.windowTitle();
        text = message.text();
        offered = message.standardButtons();
        parent = message.parentWidget();
        return int(QMessageBox::Yes);
    });
    button(d, "Reset to Defaults")->click();
    EXPECT_EQ(title, "Reset Settings");
    EXPECT_EQ(text, "Are you sure you want to reset all settings to defaults?");
    EXPECT_EQ(offered, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(parent, &d);

    // The controls show the defaults at once and the dialog stays open.
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.theme_combo->currentText(), "dark");
    EXPECT_EQ(d.font_size_spin->value(), 14);
    EXPECT_EQ(d.logo_edit->text(), "resources/logo.png");

    button(d, "Cancel")->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);

    QTemporaryDir other;
    // Builds the expected file in a second folder, so the comparison covers the whole content byte
    // by byte and needs no change when a default changes.
    ConfigManager fresh(other.filePath("user_config.yaml"));
    fresh.reset_to_defaults();
    EXPECT_EQ(read_file(config_path()), read_file(fresh.config_file()));
    ConfigManager reread(config_path());
    // The fallback is the opposite of the expected value, so a key missing from the file would
    // fail as well.
    EXPECT_FALSE(reread.get_bool("privacy.oobe_completed", true));
    EXPECT_FALSE(reread.get("extra").isValid());
}

TEST_F(SettingsDialogTest, reset_not_confirmed_changes_nothing)
{
    // NoButton stands for a box that ends without a choice; it must count as a refusal just like
    // "No".
    const int answers[] = {QMessageBox::No, QMessageBox::NoButton};
    for (int answer : answers) {
        SCOPED_TRACE(answer);
        auto config = load("appearance:\n  theme: light\n");
        const QByteArray before = read_file(config_path());
        SettingsDialog d(*config);
        // An edit that is not yet saved. It must survive the refusal, which shows that the
        // controls are not filled again from the config.
        d.color_edit->setText("#123456");
        modal::push_dialog_handler([answer](QDialog&) { return answer; });
        button(d, "Reset to Defaults")->click();
        EXPECT_EQ(read_file(config_path()), before);
        EXPECT_EQ(config->get_string("appearance.theme", {}), "light");
        EXPECT_EQ(d.theme_combo->currentText(), "light");
        EXPECT_EQ(d.color_edit->text(), "#123456");
        EXPECT_EQ(d.result(), 0);
    }
}

TEST_F(SettingsDialogTest, reset_that_cannot_write_the_file_reports_the_error)
{
    // A plain file stands where the config's folder should be, so creating that folder fails
    // without any need to change permissions.
    write_file(dir.filePath("not_a_folder"), "x");
    ConfigManager config(dir.filePath("not_a_folder/user_config.yaml"));
    config.set("appearance.theme", "light");
    SettingsDialog d(config);
    modal::push_dialog_handler([](QDialog&) { return int(QMessageBox::Yes); });
    QString box;
    // Handlers are used in the order they were queued: the one above confirms the reset, and this
    // one receives the error box that follows.
    modal::push_dialog_handler([&box](QDialog& dialog) {
        auto& message = dynamic_cast<QMessageBox&>(dialog);
        box = message.windowTitle() + ": " + message.text();
        return int(QMessageBox::Ok);
    });
    EXPECT_NO_THROW(d._reset_defaults());
    EXPECT_TRUE(box.startsWith("Settings Not Saved: ")) << box.toStdString();
    // The reason must appear exactly once, so it may be neither lost nor repeated when the message
    // is put together.
    EXPECT_EQ(box.count("Cannot create folder"), 1) << box.toStdString();
    // The reset holds in memory and in the dialog even though the file could not be written.
    EXPECT_EQ(config.config(), ConfigManager::_get_default_config());
    EXPECT_EQ(d.theme_combo->currentText(), "dark");
}

TEST_F(SettingsDialogTest, pick_starts_at_the_named_colour_and_writes_the_short_lowercase_name)
{
    const struct {
        const char* field;
        QColor initial;
        // An invalid answer must leave the field untouched, down to its capitals: "#1E90FF" stays
        // as it is. A valid one is written as six lowercase digits without the alpha part, so AB
        // CD EF with alpha 80 becomes "#abcdef".
        QColor answer; // invalid: cancelled
        const char* expected;
    } cases[] = {
        {"#1E90FF", QColor(0x1e, 0x90, 0xff), QColor(255, 0, 0), "#ff0000"},
        {"#1E90FF", QColor(0x1e, 0x90, 0xff), QColor(), "#1E90FF"},
        {"teal", QColor(0, 0x80, 0x80), QColor(0xAB, 0xCD, 0xEF, 0x80), "#abcdef"},
        {"not a colour", QColor(), QColor(0x39, 0xa7, 0x51), "#39a751"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto config = load();
        SettingsDialog d(*config);
        d.color_edit->setText(c.field);
        QColor initial;
        QString title;
        modal::push_color_answer([&](const QColor& start, const QString& t) {
            initial = start;
            title = t;
            return c.answer;
        });
        button(d, "Pick")->click();
        // A name that is no colour must reach the picker as an invalid QColor, which equals the
        // default-constructed one in the table.
        EXPECT_EQ(initial, c.initial);
        EXPECT_EQ(title, "Select Primary Color");
        EXPECT_EQ(d.color_edit->text(), c.expected);
    }
}

TEST_F(SettingsDialogTest, browse_buttons_fill_their_field_and_cancelling_leaves_it)
{
    const struct {
        const char* group;
        const char* caption;
        const char* filter;
        // A pointer to member lets the table name the field before a dialog exists; `d.*(b.field)`
        // below turns it into the edit of the current dialog.
        QLineEdit* SettingsDialog::*field;
    } browsers[] = {
        {"Reference Document", "Select Reference Document", "Word Documents (*.docx)", &SettingsDialog::ref_doc_edit},
        {"Corporate Branding", "Select Logo", "Images (*.png *.jpg *.jpeg *.svg)", &SettingsDialog::logo_edit},
    };
    for (const auto& b : browsers) {
        SCOPED_TRACE(b.caption);
        auto config = load();
        SettingsDialog d(*config);
        QLineEdit* field = d.*(b.field);
        field->setText("before");

        // Starts with zeroed members, so the checks below do not read indeterminate values if the
        // picker is never opened.
        modal::FileDialogRequest seen{};
        modal::push_file_dialog_answer([&](const modal::FileDialogRequest& r) {
            seen = r;
            return QStringList{"/chosen dir/file name.ext"};
        });
        button(d, "Browse", b.group)->click();
        EXPECT_EQ(seen.kind, modal::FileDialogKind::OpenFile);
        EXPECT_EQ(seen.parent, &d);
        EXPECT_EQ(seen.caption, b.caption);
        EXPECT_EQ(seen.directory, "");
        EXPECT_EQ(seen.filter, b.filter);
        EXPECT_EQ(field->text(), "/chosen dir/file name.ext");

        // Each queued answer serves one dialog, so the second click needs its own. The empty list
        // means cancelled, and the path chosen before must stay in the field.
        modal::push_file_dialog_answer([](const modal::FileDialogRequest&) { return QStringList(); });
        button(d, "Browse", b.group)->click();
        EXPECT_EQ(field->text(), "/chosen dir/file name.ext");
    }
}
