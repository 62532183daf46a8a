// The generated dark and light style sheets: their rules, palettes, icon urls, the theme choice, and
// that Qt accepts them on a real widget tree.
#include "ui/styles/qss_styles.h"

#include "support/test_support.h"
#include "core/utils/helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace {

// ---- a small reader for the generated sheets ----

struct ParsedRule {
    // Normalised form: single spaces inside each part and ", " between the parts of a grouped
    // selector. A lookup has to spell it the same way, for instance "QCheckBox:focus,
    // QRadioButton:focus".
    QString selector;
    // Kept as a list in sheet order, not as a map, because order carries meaning in a sheet: in
    // "padding: 12px; padding-top: 24px" the second entry refines the first. A repeated name would
    // also stay visible here.
    std::vector<std::pair<QString, QString>> properties;

    // Returns the first entry with this name. A missing property gives a null string, which
    // compares equal to an empty value, so callers that must tell the two apart ask has() first.
    QString value_of(const QString& name) const
    {
        for (const auto& [key, value] : properties)
            if (key == name)
                return value;
        return QString();
    }
    // Tells an absent property from one with an empty value, which value_of() cannot do.
    bool has(const QString& name) const
    {
        for (const auto& property : properties)
            if (property.first == name)
                return true;
        return false;
    }
    // "selector | name: value; name: value", the form of the expected tables below.
    QString line() const
    {
        // The properties are joined in their stored order, so two rules with the same properties
        // in a different order give different lines and the table comparison fails.
        QStringList parts;
        for (const auto& [key, value] : properties)
            parts << key + QStringLiteral(": ") + value;
        return selector + QStringLiteral(" | ") + parts.join(QStringLiteral("; "));
    }
};

// Splits a sheet into rules; whitespace inside selectors and values is normalised so the tables
// below compare content, not layout. Our sheets hold no ';' or '}' inside values.
std::vector<ParsedRule> parse_sheet(const QString& sheet)
{
    // Scans from brace to brace: the text before '{' is the selector, the text up to the next '}'
    // is the declarations. Malformed input is reported as a non-fatal failure and the rules read
    // so far are returned, because the fatal ASSERT macros cannot be used in a function that
    // returns a value.
    std::vector<ParsedRule> rules;
    // Start of the text not yet read. After each rule it stands just past the closing brace, so
    // the next selector begins there.
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = sheet.indexOf(QLatin1Char('{'), pos);
        // No further '{' means the last rule has been read. What remains may only be white space;
        // anything else is a stray selector or a piece of a broken rule.
        if (open < 0) {
            EXPECT_TRUE(sheet.mid(pos).trimmed().isEmpty()) << "text after the last rule";
            return rules;
        }
        const qsizetype close = sheet.indexOf(QLatin1Char('}'), open);
        // Without this exit the length computed below would be negative and pos would go back to
        // 0, so the loop would read the same text again and never end.
        if (close < 0) {
            ADD_FAILURE() << "rule without its closing brace";
            return rules;
        }
        ParsedRule rule;
        // Grouped selectors are cut at the commas and each part is simplified on its own, so "A,\n
        // B" and "A, B" both end up as "A, B".
        QStringList selectors = sheet.mid(pos, open - pos).split(QLatin1Char(','));
        for (QString& part : selectors)
            part = part.simplified();
        rule.selector = selectors.join(QStringLiteral(", "));
        // The length leaves out both braces: in "a{b:c}" open is 1 and close is 5, so mid(2, 3)
        // yields "b:c".
        const QStringList declarations = sheet.mid(open + 1, close - open - 1).split(QLatin1Char(';'));
        for (const QString& declaration : declarations) {
            // The semicolon after the last declaration leaves a blank piece behind the split; it
            // is not a declaration and is skipped.
            if (declaration.trimmed().isEmpty())
                continue;
            // Cuts at the first colon, so a value may contain more of them: "image:
            // url(C:/icons/check.png)" gives the name "image" and keeps the drive letter's colon
            // in the value.
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            // Rejects both a missing colon (-1) and a colon with nothing before it (0). The check
            // is non-fatal, so the odd piece is still stored and shows up in later comparisons.
            EXPECT_GT(colon, 0) << "declaration without a name: " << declaration.toStdString();
            rule.properties.emplace_back(declaration.left(colon).simplified(),
                                         declaration.mid(colon + 1).simplified());
        }
        rules.push_back(std::move(rule));
        pos = close + 1;
    }
}

// Compares the whole normalised selector and returns the first match, or null when there is none.
// The pointer refers into the given vector, so that vector has to outlive it and must not grow
// meanwhile.
const ParsedRule* find_rule(const std::vector<ParsedRule>& rules, const QString& selector)
{
    for (const ParsedRule& rule : rules)
        if (rule.selector == selector)
            return &rule;
    return nullptr;
}

// The parameter of SheetTest: each of its tests runs once with either value.
enum class Theme { dark, light };

// The result also becomes the last part of a test's name, where GoogleTest accepts letters, digits
// and underscores, so it must stay a plain word.
const char* theme_name(Theme theme)
{
    return theme == Theme::dark ? "dark" : "light";
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Theme. Without it a failing test would not show the theme by its name.
void PrintTo(Theme theme, std::ostream* out)
{
    *out << theme_name(theme);
}

// Hides the different argument lists of the two generators. The dark one also takes a background,
// which is fixed here to the colour used in the expected table; the light one is called without a
// background.
QString sheet_for(Theme theme, const QString& primary, const QString& icons)
{
    // An empty icons argument is passed on unchanged and makes the generator use the installed
    // icons folder, which default_icon_urls_name_the_installed_icons checks.
    return theme == Theme::dark ? get_dark_stylesheet(primary, QStringLiteral("#0a0a0a"), icons)
                                : get_light_stylesheet(primary, icons);
}

// ---- the expected sheets with the default colours and the icons folder "/icons" ----

const std::vector<QString> expected_dark_rules = {
    "* | font-family: 'League Spartan', 'Segoe UI', 'SF Pro Display', 'Ubuntu', sans-serif",
    "QMainWindow | background-color: #0a0a0a; color: #e0e0e0",
    "QWidget | background-color: #0a0a0a; color: #e0e0e0",
    "QScrollArea#main_scroll_area | background-color: #0a0a0a; border: none",
    "QWidget#scroll_content | background-color: #0a0a0a",
    "QFrame#header_frame | background-color: #0a0a0a; border-bottom: 1px solid #2a2a2a",
    "QFrame#footer_frame | background-color: #1a1a1a; border-top: 1px solid #2a2a2a",
    "QFrame#action_area | border-top: 1px solid #2a2a2a",
    "QLabel | background-color: transparent; color: #e0e0e0",
    "QLabel#header_subtitle | color: #39a751; font-size: 14px",
    "QLabel#footer_label | font-size: 11px; color: #888888",
    "QLabel#status_success | color: #39a751; font-weight: bold",
    "QLabel#status_error | color: #e74c3c; font-weight: bold",
    "QPushButton | background-color: #39a751; color: white; border: none; padding: 10px 20px; border-radius: 6px; font-weight: 600; font-size: 13px; min-height: 20px",
    "QPushButton:hover | background-color: #4bc966",
    "QPushButton:pressed | background-color: #2d8f3d",
    "QPushButton:disabled | background-color: #2a2a2a; color: #888888",
    "QPushButton:focus | border: 2px solid #ffffff; padding: 8px 18px",
    "QPushButton#secondary_button | background-color: #2a2a2a; color: #e0e0e0",
    "QPushButton#secondary_button:hover | background-color: #3a3a3a",
    "QPushButton#secondary_button:focus | border: 2px solid #ffffff; padding: 8px 18px",
    "QGroupBox | background-color: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 8px; margin-top: 16px; padding: 12px; padding-top: 24px; font-weight: bold; font-size: 13px",
    "QGroupBox::title | color: #39a751; subcontrol-origin: margin; subcontrol-position: top left; left: 12px; top: 4px; padding: 0 8px; background-color: #1a1a1a",
    "QListWidget | background-color: #1a1a1a; border: 2px dashed #2a2a2a; border-radius: 6px; padding: 8px; color: #e0e0e0; font-size: 12px",
    "QListWidget::item | padding: 8px; border-bottom: 1px solid #2a2a2a; border-radius: 4px; margin: 2px",
    "QListWidget::item:selected | background-color: #39a751; color: white",
    "QListWidget::item:hover | background-color: #2a2a2a",
    "QListWidget::item:selected:hover | background-color: #39a751; color: white",
    "QListWidget:focus | border: 2px solid #ffffff",
    "QProgressBar | border: 1px solid #2a2a2a; border-radius: 6px; text-align: center; background-color: #1a1a1a; color: white; font-size: 12px; min-height: 24px",
    "QProgressBar::chunk | background-color: #39a751; border-radius: 5px",
    "QProgressBar[failed=\"true\"]::chunk | background-color: #e74c3c",
    "QComboBox | background-color: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 6px; padding: 8px 12px; color: #e0e0e0; min-height: 20px; font-size: 13px; combobox-popup: 0",
    "QComboBox:hover | border: 1px solid #39a751",
    "QComboBox:focus | border: 2px solid #ffffff; padding: 7px 11px",
    "QComboBox::drop-down | subcontrol-origin: padding; subcontrol-position: top right; width: 32px; border-left: 1px solid #2a2a2a; border-top-right-radius: 5px; border-bottom-right-radius: 5px; background-color: #2a2a2a",
    "QComboBox::down-arrow | image: url(/icons/chevron-down.png); width: 14px; height: 14px",
    "QComboBox QAbstractItemView | background-color: #1a1a1a; border: 1px solid #2a2a2a; selection-background-color: #39a751; color: #e0e0e0; padding: 4px",
    "QComboBox QAbstractItemView::item | padding: 4px 8px",
    "QCheckBox | background-color: transparent; color: #e0e0e0; spacing: 12px; font-size: 13px; padding: 4px; min-height: 24px",
    "QCheckBox::indicator | width: 24px; height: 24px; border: 2px solid #39a751; border-radius: 4px; background-color: #1a1a1a",
    "QCheckBox::indicator:checked | background-color: #39a751; border-color: #39a751; image: url(/icons/check.png); padding: 3px",
    "QCheckBox::indicator:hover | border-color: #4bc966; background-color: #252525",
    "QCheckBox::indicator:checked:hover | background-color: #4bc966; border-color: #4bc966",
    "QCheckBox:focus, QRadioButton:focus | border: 2px solid #ffffff; border-radius: 6px; padding: 2px",
    "QRadioButton | background-color: transparent; color: #e0e0e0; spacing: 10px; font-size: 13px; padding: 4px; min-height: 24px",
    "QRadioButton::indicator | width: 20px; height: 20px; border: 2px solid #2a2a2a; border-radius: 12px; background-color: #1a1a1a",
    "QRadioButton::indicator:checked | border: 5px solid #39a751; background-color: white",
    "QRadioButton::indicator:hover | border-color: #39a751",
    "QLineEdit | background-color: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 6px; padding: 10px; color: #e0e0e0; font-size: 13px",
    "QLineEdit:focus | border: 2px solid #ffffff; padding: 9px",
    "QSpinBox | background-color: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 6px; padding: 6px 10px; padding-right: 28px; color: #e0e0e0; font-size: 13px; min-width: 80px; min-height: 24px",
    "QSpinBox:focus | border: 2px solid #ffffff; padding: 5px 9px; padding-right: 27px",
    "QSpinBox::up-button | subcontrol-origin: padding; subcontrol-position: top right; background-color: #2a2a2a; border: none; border-left: 1px solid #1a1a1a; border-bottom: 1px solid #1a1a1a; width: 24px; border-top-right-radius: 5px",
    "QSpinBox::down-button | subcontrol-origin: padding; subcontrol-position: bottom right; background-color: #2a2a2a; border: none; border-left: 1px solid #1a1a1a; width: 24px; border-bottom-right-radius: 5px",
    "QSpinBox::up-button:hover, QSpinBox::down-button:hover | background-color: #39a751",
    "QSpinBox::up-arrow | image: url(/icons/arrow-up.png); width: 12px; height: 12px",
    "QSpinBox::down-arrow | image: url(/icons/arrow-down.png); width: 12px; height: 12px",
    "QDoubleSpinBox | background-color: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 6px; padding: 8px 12px; padding-right: 28px; color: #e0e0e0; font-size: 13px; min-width: 120px; min-height: 20px",
    "QDoubleSpinBox:focus | border: 2px solid #ffffff; padding: 7px 11px; padding-right: 27px",
    "QDoubleSpinBox::up-button | subcontrol-origin: padding; subcontrol-position: top right; background-color: #2a2a2a; border: none; border-left: 1px solid #1a1a1a; border-bottom: 1px solid #1a1a1a; width: 22px; border-top-right-radius: 5px",
    "QDoubleSpinBox::down-button | subcontrol-origin: padding; subcontrol-position: bottom right; background-color: #2a2a2a; border: none; border-left: 1px solid #1a1a1a; width: 22px; border-bottom-right-radius: 5px",
    "QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover | background-color: #39a751",
    "QDoubleSpinBox::up-arrow | image: url(/icons/arrow-up.png); width: 12px; height: 12px",
    "QDoubleSpinBox::down-arrow | image: url(/icons/arrow-down.png); width: 12px; height: 12px",
    "QSlider::groove:horizontal | height: 6px; background: #2a2a2a; border-radius: 3px",
    "QSlider::handle:horizontal | background: #39a751; width: 18px; height: 18px; margin: -6px 0; border-radius: 9px",
    "QSlider::handle:horizontal:hover | background: #4bc966",
    "QScrollBar:vertical | background-color: #1a1a1a; width: 10px; border-radius: 5px",
    "QScrollBar::handle:vertical | background-color: #2a2a2a; border-radius: 5px; min-height: 30px",
    "QScrollBar::handle:vertical:hover | background-color: #39a751",
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical | height: 0px",
    "QScrollBar:horizontal | background-color: #1a1a1a; height: 10px; border-radius: 5px",
    "QScrollBar::handle:horizontal | background-color: #2a2a2a; border-radius: 5px; min-width: 30px",
    "QScrollBar::handle:horizontal:hover | background-color: #39a751",
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal | width: 0px",
    "QMenu | background-color: #1a1a1a; color: #e0e0e0; border: 1px solid #2a2a2a; border-radius: 6px; padding: 4px; font-size: 13px",
    "QMenu::item | background-color: transparent; padding: 6px 24px 6px 12px; border-radius: 4px",
    "QMenu::item:selected | background-color: #39a751; color: white",
    "QMenu::item:disabled | color: #888888",
    "QMenu::separator | height: 1px; background-color: #2a2a2a; margin: 4px 8px",
    "QToolTip | background-color: #1a1a1a; color: #e0e0e0; border: 1px solid #2a2a2a; padding: 4px 6px; font-size: 12px",
    "QDialogButtonBox | dialogbuttonbox-buttons-have-icons: 0",
    "QMessageBox | background-color: #1a1a1a",
    "QMessageBox QLabel | color: #e0e0e0",
    "QDialog | background-color: #0a0a0a",
    "QTabWidget::pane | background-color: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 6px",
    "QTabBar::tab | background-color: #2a2a2a; color: #e0e0e0; padding: 10px 20px; border-top-left-radius: 6px; border-top-right-radius: 6px; margin-right: 2px",
    "QTabBar::tab:selected | background-color: #39a751; color: white",
    "QTabBar::tab:hover:!selected | background-color: #3a3a3a",
    "QTabBar::tab:focus | border: 2px solid #ffffff; padding: 8px 18px",
    "QFrame#preview_toolbar, QFrame#preview_search_bar | background-color: #1a1a1a; border-bottom: 1px solid #2a2a2a",
    "QFrame#preview_status_bar | background-color: #1a1a1a; border-top: 1px solid #2a2a2a",
    "QFrame#preview_status_bar QProgressBar | min-height: 6px; max-height: 6px",
    "QFrame#preview_toolbar QPushButton, QFrame#preview_search_bar QPushButton | padding: 6px 14px; font-size: 12px",
    "QFrame#preview_toolbar QPushButton:focus, QFrame#preview_search_bar QPushButton:focus | padding: 4px 12px",
    "QTreeView#preview_outline | background-color: #1a1a1a; color: #e0e0e0; border: none; border-right: 1px solid #2a2a2a; font-size: 12px; padding: 6px",
    "QTreeView#preview_outline::item | padding: 3px 2px",
    "QTreeView#preview_outline:focus | border: 2px solid #ffffff",
    "QTreeView#preview_outline::item:selected | background-color: #39a751; color: white",
    "QPdfView#preview_pages | border: none; qproperty-canvas_color: #2a2a2a; qproperty-highlight_color: #39a751",
    "QPdfView#preview_pages:focus | border: 2px solid #ffffff",
};

// Entry n is compared with rule n of the light sheet, so a new rule must be added here at its
// exact position. Focus rules with a thicker border give up the same amount of padding to keep the
// widget's size: QComboBox has 1px border plus 8px padding, and 2px plus 7px when focused, 9px
// both times.
const std::vector<QString> expected_light_rules = {
    "* | font-family: 'League Spartan', 'Segoe UI', 'SF Pro Display', 'Ubuntu', sans-serif",
    "QMainWindow | background-color: #f4f4f5; color: #18181b",
    "QWidget | background-color: #f4f4f5; color: #18181b",
    "QScrollArea#main_scroll_area | background-color: #f4f4f5; border: none",
    "QWidget#scroll_content | background-color: #f4f4f5",
    "QFrame#header_frame | background-color: #ffffff; border-bottom: 1px solid #e4e4e7",
    "QFrame#footer_frame | background-color: #ffffff; border-top: 1px solid #e4e4e7",
    "QFrame#action_area | border-top: 1px solid #e4e4e7",
    "QLabel | background-color: transparent; color: #18181b",
    "QLabel#header_subtitle | color: #39a751; font-size: 14px",
    "QLabel#footer_label | font-size: 11px; color: #71717a",
    "QLabel#status_success | color: #39a751; font-weight: bold",
    "QLabel#status_error | color: #e74c3c; font-weight: bold",
    "QPushButton | background-color: #39a751; color: white; border: none; padding: 10px 20px; border-radius: 6px; font-weight: 600; font-size: 13px; min-height: 20px",
    "QPushButton:hover | background-color: #4bc966",
    "QPushButton:pressed | background-color: #2d8f3d",
    "QPushButton:disabled | background-color: #e4e4e7; color: #71717a",
    "QPushButton:focus | border: 2px solid #18181b; padding: 8px 18px",
    "QPushButton#secondary_button | background-color: #f3f4f6; color: #18181b; border: 1px solid #e4e4e7",
    "QPushButton#secondary_button:hover | background-color: #e5e7eb",
    "QPushButton#secondary_button:focus | border: 2px solid #18181b; padding: 9px 19px",
    "QGroupBox | background-color: #ffffff; border: 1px solid #e4e4e7; border-radius: 8px; margin-top: 16px; padding: 12px; padding-top: 24px; font-weight: bold; font-size: 13px",
    "QGroupBox::title | color: #39a751; subcontrol-origin: margin; subcontrol-position: top left; left: 12px; top: 4px; padding: 0 8px; background-color: #ffffff",
    "QListWidget | background-color: #ffffff; border: 2px dashed #e4e4e7; border-radius: 6px; padding: 8px; color: #18181b; font-size: 12px",
    "QListWidget::item | padding: 8px; border-bottom: 1px solid #e4e4e7; border-radius: 4px; margin: 2px",
    "QListWidget::item:selected | background-color: #39a751; color: white",
    "QListWidget::item:hover | background-color: #f3f4f6",
    "QListWidget::item:selected:hover | background-color: #39a751; color: white",
    "QListWidget:focus | border: 2px solid #18181b",
    "QProgressBar | border: 1px solid #e4e4e7; border-radius: 6px; text-align: center; background-color: #ffffff; color: #18181b; font-size: 12px; min-height: 24px",
    "QProgressBar::chunk | background-color: #39a751; border-radius: 5px",
    "QProgressBar[failed=\"true\"]::chunk | background-color: #e74c3c",
    "QComboBox | background-color: #ffffff; border: 1px solid #e4e4e7; border-radius: 6px; padding: 8px 12px; color: #18181b; min-height: 20px; font-size: 13px; combobox-popup: 0",
    "QComboBox:hover | border: 1px solid #39a751",
    "QComboBox:focus | border: 2px solid #18181b; padding: 7px 11px",
    "QComboBox::drop-down | subcontrol-origin: padding; subcontrol-position: top right; width: 32px; border-left: 1px solid #e4e4e7; border-top-right-radius: 5px; border-bottom-right-radius: 5px; background-color: #f3f4f6",
    "QComboBox::down-arrow | image: url(/icons/chevron-down.png); width: 14px; height: 14px",
    "QComboBox QAbstractItemView | background-color: #ffffff; border: 1px solid #e4e4e7; selection-background-color: #39a751; color: #18181b; padding: 4px",
    "QComboBox QAbstractItemView::item | padding: 4px 8px",
    "QCheckBox | background-color: transparent; color: #18181b; spacing: 12px; font-size: 13px; padding: 4px; min-height: 24px",
    "QCheckBox::indicator | width: 24px; height: 24px; border: 2px solid #e4e4e7; border-radius: 4px; background-color: #ffffff",
    "QCheckBox::indicator:checked | background-color: #39a751; border-color: #39a751; image: url(/icons/check.png); padding: 3px",
    "QCheckBox::indicator:hover | border-color: #4bc966; background-color: #f3f4f6",
    "QCheckBox::indicator:checked:hover | background-color: #4bc966; border-color: #4bc966",
    "QCheckBox:focus, QRadioButton:focus | border: 2px solid #18181b; border-radius: 6px; padding: 2px",
    "QRadioButton | background-color: transparent; color: #18181b; spacing: 10px; font-size: 13px; padding: 4px; min-height: 24px",
    "QRadioButton::indicator | width: 20px; height: 20px; border: 2px solid #e4e4e7; border-radius: 12px; background-color: #ffffff",
    "QRadioButton::indicator:checked | border: 5px solid #39a751; background-color: white",
    "QRadioButton::indicator:hover | border-color: #39a751",
    "QLineEdit | background-color: #ffffff; border: 1px solid #e4e4e7; border-radius: 6px; padding: 10px; color: #18181b; font-size: 13px",
    "QLineEdit:focus | border: 2px solid #18181b; padding: 9px",
    "QSpinBox | background-color: #ffffff; border: 1px solid #e4e4e7; border-radius: 6px; padding: 6px 10px; padding-right: 28px; color: #18181b; font-size: 13px; min-width: 80px; min-height: 24px",
    "QSpinBox:focus | border: 2px solid #18181b; padding: 5px 9px; padding-right: 27px",
    "QSpinBox::up-button | subcontrol-origin: padding; subcontrol-position: top right; background-color: #f3f4f6; border: none; border-left: 1px solid #e4e4e7; border-bottom: 1px solid #e4e4e7; width: 24px; border-top-right-radius: 5px",
    "QSpinBox::down-button | subcontrol-origin: padding; subcontrol-position: bottom right; background-color: #f3f4f6; border: none; border-left: 1px solid #e4e4e7; width: 24px; border-bottom-right-radius: 5px",
    "QSpinBox::up-button:hover, QSpinBox::down-button:hover | background-color: #39a751",
    "QSpinBox::up-arrow | image: url(/icons/arrow-up.png); width: 12px; height: 12px",
    "QSpinBox::down-arrow | image: url(/icons/arrow-down.png); width: 12px; height: 12px",
    "QDoubleSpinBox | background-color: #ffffff; border: 1px solid #e4e4e7; border-radius: 6px; padding: 8px 12px; color: #18181b; font-size: 13px; min-width: 120px; min-height: 20px",
    "QDoubleSpinBox:focus | border: 2px solid #18181b; padding: 7px 11px",
    "QDoubleSpinBox::up-button | subcontrol-origin: padding; subcontrol-position: top right; background-color: #f3f4f6; border: none; border-left: 1px solid #e4e4e7; border-bottom: 1px solid #e4e4e7; width: 22px; border-top-right-radius: 5px",
    "QDoubleSpinBox::down-button | subcontrol-origin: padding; subcontrol-position: bottom right; background-color: #f3f4f6; border: none; border-left: 1px solid #e4e4e7; width: 22px; border-bottom-right-radius: 5px",
    "QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover | background-color: #39a751",
    "QDoubleSpinBox::up-arrow | image: url(/icons/arrow-up.png); width: 12px; height: 12px",
    "QDoubleSpinBox::down-arrow | image: url(/icons/arrow-down.png); width: 12px; height: 12px",
    "QSlider::groove:horizontal | height: 6px; background: #e4e4e7; border-radius: 3px",
    "QSlider::handle:horizontal | background: #39a751; width: 18px; height: 18px; margin: -6px 0; border-radius: 9px",
    "QSlider::handle:horizontal:hover | background: #4bc966",
    "QScrollBar:vertical | background-color: #f4f4f5; width: 10px; border-radius: 5px",
    "QScrollBar::handle:vertical | background-color: #e4e4e7; border-radius: 5px; min-height: 30px",
    "QScrollBar::handle:vertical:hover | background-color: #39a751",
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical | height: 0px",
    "QScrollBar:horizontal | background-color: #f4f4f5; height: 10px; border-radius: 5px",
    "QScrollBar::handle:horizontal | background-color: #e4e4e7; border-radius: 5px; min-width: 30px",
    "QScrollBar::handle:horizontal:hover | background-color: #39a751",
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal | width: 0px",
    "QMenu | background-color: #ffffff; color: #18181b; border: 1px solid #e4e4e7; border-radius: 6px; padding: 4px; font-size: 13px",
    "QMenu::item | background-color: transparent; padding: 6px 24px 6px 12px; border-radius: 4px",
    "QMenu::item:selected | background-color: #39a751; color: white",
    "QMenu::item:disabled | color: #71717a",
    "QMenu::separator | height: 1px; background-color: #e4e4e7; margin: 4px 8px",
    "QToolTip | background-color: #ffffff; color: #18181b; border: 1px solid #e4e4e7; padding: 4px 6px; font-size: 12px",
    "QDialogButtonBox | dialogbuttonbox-buttons-have-icons: 0",
    "QMessageBox | background-color: #ffffff",
    "QMessageBox QLabel | color: #18181b",
    "QDialog | background-color: #f4f4f5",
    "QTabWidget::pane | background-color: #ffffff; border: 1px solid #e4e4e7; border-radius: 6px",
    "QTabBar::tab | background-color: #f3f4f6; color: #18181b; padding: 10px 20px; border-top-left-radius: 6px; border-top-right-radius: 6px; margin-right: 2px; border: 1px solid #e4e4e7; border-bottom: none",
    "QTabBar::tab:selected | background-color: #ffffff; color: #39a751; border-bottom: 1px solid #ffffff",
    "QTabBar::tab:hover:!selected | background-color: #e4e4e7",
    "QTabBar::tab:focus | border: 2px solid #18181b; padding: 9px 19px",
    "QFrame#preview_toolbar, QFrame#preview_search_bar | background-color: #ffffff; border-bottom: 1px solid #e4e4e7",
    "QFrame#preview_status_bar | background-color: #ffffff; border-top: 1px solid #e4e4e7",
    "QFrame#preview_status_bar QProgressBar | min-height: 6px; max-height: 6px",
    "QFrame#preview_toolbar QPushButton, QFrame#preview_search_bar QPushButton | padding: 6px 14px; font-size: 12px",
    "QFrame#preview_toolbar QPushButton:focus, QFrame#preview_search_bar QPushButton:focus | padding: 4px 12px",
    "QTreeView#preview_outline | background-color: #ffffff; color: #18181b; border: none; border-right: 1px solid #e4e4e7; font-size: 12px; padding: 6px",
    "QTreeView#preview_outline::item | padding: 3px 2px",
    "QTreeView#preview_outline:focus | border: 2px solid #18181b",
    "QTreeView#preview_outline::item:selected | background-color: #39a751; color: white",
    "QPdfView#preview_pages | border: none; qproperty-canvas_color: #e4e4e7; qproperty-highlight_color: #39a751",
    "QPdfView#preview_pages:focus | border: 2px solid #18181b",
};

// Returns a reference to one of the two tables above, which live as long as the program, so
// callers may hold it without copying.
const std::vector<QString>& expected_rules(Theme theme)
{
    return theme == Theme::dark ? expected_dark_rules : expected_light_rules;
}

// Carries no state of its own; it exists to give the tests below a Theme through GetParam().
class SheetTest : public ::testing::TestWithParam<Theme> {};

// Runs each SheetTest once per theme and ends its name with theme_name(), so a failure reads
// ".../dark" or ".../light" instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Themes, SheetTest, ::testing::Values(Theme::dark, Theme::light),
                         [](const auto& info) { return std::string(theme_name(info.param)); });

// Compares the generated sheet with the table rule by rule, in order. Position matters because of
// two rules that match equally well the later one wins, so a moved rule can change the look
// although its text is the same.
TEST_P(SheetTest, default_colours_give_every_rule_in_order)
{
    // The tables spell the folder as "/icons", but its absolute form may differ by platform, for
    // example by a drive letter on Windows. The resolved form is therefore computed once and put
    // into the expected lines below.
    const QString icons = _get_absolute_icons_path(QStringLiteral("/icons"));
    const std::vector<ParsedRule> rules = parse_sheet(sheet_for(GetParam(), QStringLiteral("#39a751"), icons));
    const std::vector<QString>& expected = expected_rules(GetParam());

    // Fatal, because the loop indexes both vectors with the same i and would run past the end of
    // the shorter one.
    ASSERT_EQ(rules.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        QString want = expected[i];
        // Turns "url(/icons/check.png)" into the resolved folder's url. Lines without a url do not
        // contain the searched text and stay as they are.
        want.replace(QStringLiteral("url(/icons/"), QStringLiteral("url(") + icons + QStringLiteral("/"));
        // Compared as std::string so that GoogleTest prints both lines as readable text. The rule
        // number in the message counts from 1.
        EXPECT_EQ(rules[i].line().toStdString(), want.toStdString()) << "rule " << i + 1;
    }
}

// Every font size of a sheet follows the interface font (so buttons, lists and fields grow with the
// labels); nothing else changes with it.
TEST_P(SheetTest, font_sizes_follow_the_interface_font_size)
{
    // The size is the fourth argument of the dark generator and the third of the light one, since
    // the light one has no background before the icons. The other arguments stay at their
    // defaults, so the size is the one thing that varies.
    const auto make = [&](int size) {
        return GetParam() == Theme::dark
            ? get_dark_stylesheet(DEFAULT_PRIMARY_COLOR, DEFAULT_DARK_BG_COLOR, QStringLiteral("/icons"), size)
            : get_light_stylesheet(DEFAULT_PRIMARY_COLOR, QStringLiteral("/icons"), size);
    };
    // The sheet at the default size is the baseline from which the expected value at each other
    // size is worked out.
    const std::vector<ParsedRule> base = parse_sheet(make(DEFAULT_FONT_SIZE));
    // Leaving the size out must give a sheet with as many rules as naming the default size does.
    // Only the rule count is compared here.
    EXPECT_EQ(parse_sheet(sheet_for(GetParam(), DEFAULT_PRIMARY_COLOR, QStringLiteral("/icons"))).size(), base.size());
    for (const int size : {10, 24, 28}) {
        // Adds the size to the message of each failure inside the loop, which would otherwise not
        // tell which of the three runs it came from.
        SCOPED_TRACE(size);
        const std::vector<ParsedRule> sized = parse_sheet(make(size));
        ASSERT_EQ(sized.size(), base.size());
        // Counts the font sizes met in this run, so that the check after the loops can tell a real
        // comparison from one that found nothing to scale.
        int font_sizes = 0;
        for (size_t i = 0; i < base.size(); ++i) {
            // Fatal for the same reason as the rule count: the inner loop indexes both property
            // lists with p.
            ASSERT_EQ(sized[i].properties.size(), base[i].properties.size());
            for (size_t p = 0; p < base[i].properties.size(); ++p) {
                const auto& [name, value] = base[i].properties[p];
                QString expected = value;
                // Just the font-size properties are scaled. The expected value of padding, width
                // or border stays the baseline's, so a length that grew along with the font would
                // fail below.
                if (name == "font-size") {
                    ++font_sizes;
                    // chopped(2) drops the "px", the number is scaled by size over the default
                    // size and rounded to a whole pixel. At twice the default size 13px becomes
                    // 26px. The cast to double matters: an integer division would cut the fraction
                    // off before qRound could round it.
                    expected = QStringLiteral("%1px").arg(qRound(value.chopped(2).toInt() * size / double(DEFAULT_FONT_SIZE)));
                }
                EXPECT_EQ(sized[i].properties[p].second.toStdString(), expected.toStdString())
                    << base[i].selector.toStdString() << " " << name.toStdString();
            }
        }
        // Guards against a pass that proves nothing: if the property were renamed or the parser
        // lost it, no value would be scaled and the loops would still succeed. The expected tables
        // hold 16 font sizes each, so 15 leaves room for one to go.
        EXPECT_GE(font_sizes, 15);
    }
}

// A custom colour changes exactly the properties that held the default one, and nothing else.
enum class Parameter { primary_color, bg_color };

// One run of ParameterTest: which generator to call, which colour argument to vary, and which
// rules must react to it.
struct ParameterCase {
    // Used as the test's name suffix and in failure output, so it has to be unique within the
    // suite and made of letters, digits and underscores.
    const char* name;
    Theme theme;
    // Looked at for the dark theme only; the light sheet varies its primary colour whatever stands
    // here.
    Parameter parameter;
    // Must be spelled exactly as the sheet contains it, since the test finds the uses of the
    // colour by replacing this text in the values.
    QString default_value;
    QString custom_value;
    // Selectors in the normalised form of ParsedRule. Being a set, it names a rule once even if
    // several of its properties use the colour, as with the background and border of a ticked
    // check box.
    std::set<QString> selectors_using_it;
};

// Rules that use the primary colour in both sheets, though not always in the same property: the
// selected tab has it as background in the dark sheet and as text colour in the light one. The
// hover and pressed colours of buttons are missing because they are fixed shades.
const std::set<QString> primary_rules_both = {
    "QLabel#header_subtitle", "QLabel#status_success", "QPushButton", "QGroupBox::title",
    "QListWidget::item:selected", "QListWidget::item:selected:hover", "QProgressBar::chunk", "QComboBox:hover", "QComboBox QAbstractItemView",
    "QCheckBox::indicator:checked", "QRadioButton::indicator:checked", "QRadioButton::indicator:hover",
    "QSpinBox::up-button:hover, QSpinBox::down-button:hover",
    "QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover", "QMenu::item:selected",
    "QSlider::handle:horizontal", "QScrollBar::handle:vertical:hover", "QScrollBar::handle:horizontal:hover",
    "QTabBar::tab:selected", "QTreeView#preview_outline::item:selected", "QPdfView#preview_pages"};

// Prints the short name in place of the whole case, whose colours and selector set would bury the
// message.
void PrintTo(const ParameterCase& c, std::ostream* out)
{
    *out << c.name;
}

// Takes the set by value, so the addition lands in a copy and the shared primary_rules_both stays
// as it is for the other cases.
std::set<QString> with(std::set<QString> base, const QString& extra)
{
    base.insert(extra);
    return base;
}

// Separate from SheetTest because its parameter is a whole case and not just a theme.
class ParameterTest : public ::testing::TestWithParam<ParameterCase> {};

// The dark sheet has one more rule with the primary colour, since it draws the border of an
// unticked check box in it while the light sheet uses its grey #e4e4e7. The background is varied
// for the dark sheet alone, the one whose generator is given a background here.
INSTANTIATE_TEST_SUITE_P(
    Colours, ParameterTest,
    ::testing::Values(
        ParameterCase{"dark_primary", Theme::dark, Parameter::primary_color, "#39a751", "#1e90ff",
                      with(primary_rules_both, "QCheckBox::indicator")},
        ParameterCase{"light_primary", Theme::light, Parameter::primary_color, "#39a751", "#1e90ff", primary_rules_both},
        ParameterCase{"dark_background", Theme::dark, Parameter::bg_color, "#0a0a0a", "#101820",
                      {"QMainWindow", "QWidget", "QScrollArea#main_scroll_area", "QWidget#scroll_content",
                       "QFrame#header_frame", "QDialog"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Generates the sheet twice, with the default and with the custom colour, and predicts the second
// from the first by text replacement. This shows both that the colour arrives where it is used and
// that nothing else moves.
TEST_P(ParameterTest, custom_value_reaches_exactly_the_rules_that_use_it)
{
    const ParameterCase& c = GetParam();
    // Varies one colour and holds the other at its default, so each difference between the two
    // sheets comes from the value under test.
    const auto make = [&](const QString& value) {
        if (c.theme == Theme::light)
            return get_light_stylesheet(value, QStringLiteral("/icons"));
        return c.parameter == Parameter::bg_color ? get_dark_stylesheet(QStringLiteral("#39a751"), value, QStringLiteral("/icons"))
                     : get_dark_stylesheet(value, QStringLiteral("#0a0a0a"), QStringLiteral("/icons"));
    };
    const std::vector<ParsedRule> before = parse_sheet(make(c.default_value));
    const std::vector<ParsedRule> after = parse_sheet(make(c.custom_value));
    ASSERT_EQ(before.size(), after.size());

    std::set<QString> changed;
    for (size_t i = 0; i < before.size(); ++i) {
        // The two sheets are walked in step, so the comparison of properties makes sense only
        // while both stand at the same rule.
        ASSERT_EQ(before[i].selector, after[i].selector);
        ASSERT_EQ(before[i].properties.size(), after[i].properties.size());
        for (size_t p = 0; p < before[i].properties.size(); ++p) {
            const auto& [name, old_value] = before[i].properties[p];
            QString expected = old_value;
            // Replaces the colour wherever it stands inside a value, so shorthands are covered
            // too: "1px solid #39a751" is expected to become "1px solid #1e90ff".
            expected.replace(c.default_value, c.custom_value);
            // Fails in both directions: when a rule kept the default colour although the caller
            // gave another, and when a value changed that did not contain the default at all.
            EXPECT_EQ(after[i].properties[p].second.toStdString(), expected.toStdString())
                << before[i].selector.toStdString() << " " << name.toStdString();
            // Records the rule when the replacement found something to replace, which means that
            // its baseline value contained the default colour.
            if (expected != old_value)
                changed.insert(before[i].selector);
        }
    }
    // Compares whole sets, so a rule that starts or stops using the colour is reported either way.
    // Such a change needs an update of the case's selectors as well as of the expected tables.
    EXPECT_EQ(changed, c.selectors_using_it);
}

// The hover and pressed shades are constants and not derived from the primary colour, so with a
// blue primary a button still turns green under the pointer. This pins that behaviour next to
// rules that do follow the colour.
TEST_P(SheetTest, custom_primary_leaves_hover_and_pressed_fixed)
{
    const std::vector<ParsedRule> rules = parse_sheet(sheet_for(GetParam(), QStringLiteral("#1e90ff"), QString()));
    // Each pair is a selector and the background-color it must have. Two of the buttons' states
    // keep their fixed green while the rest takes the custom blue.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"QPushButton", "#1e90ff"},
        {"QPushButton:hover", "#4bc966"},
        {"QPushButton:pressed", "#2d8f3d"},
        {"QListWidget::item:selected", "#1e90ff"},
        {"QProgressBar::chunk", "#1e90ff"},
        {"QCheckBox::indicator:checked", "#1e90ff"},
    };
    for (const auto& [selector, colour] : expected) {
        const ParsedRule* rule = find_rule(rules, selector);
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(rule, nullptr) << selector;
        EXPECT_EQ(rule->value_of("background-color"), colour) << selector;
    }
    // These two rules carry the primary colour in other properties than background-color, so they
    // do not fit the table: the group title in its text colour, the ticked radio button inside a
    // border shorthand.
    EXPECT_EQ(find_rule(rules, "QGroupBox::title")->value_of("color"), "#1e90ff");
    EXPECT_EQ(find_rule(rules, "QRadioButton::indicator:checked")->value_of("border"), "5px solid #1e90ff");
}

TEST_P(SheetTest, colour_texts_are_inserted_as_given)
{
    // The generators check nothing; choosing a usable colour is the caller's job.
    const QString odd = QStringLiteral("rgba(30, 144, 255, 50%)");
    // The commas in the colour do not disturb parse_sheet: it cuts declarations at semicolons and
    // the first colon, and looks at commas in selectors only.
    const std::vector<ParsedRule> rules = parse_sheet(sheet_for(GetParam(), odd, QString()));
    EXPECT_EQ(find_rule(rules, "QPushButton")->value_of("background-color"), odd);
    // Index 1 is the QMainWindow rule, right after the "*" rule. The capital letter must survive,
    // which shows that the background text is not normalised either. The dark generator is called
    // directly because sheet_for() fixes the background.
    EXPECT_EQ(parse_sheet(get_dark_stylesheet("#39a751", "Black"))[1].value_of("background-color"), "Black");
}

// Properties that one sheet has and the other lacks; "-" means absent.
TEST(QssStyles, theme_specific_properties_are_only_in_their_sheet)
{
    struct Case {
        const char* selector;
        const char* property;
        const char* dark;
        const char* light;
    };
    // The focus paddings differ because the normal borders do. The light secondary button already
    // has a 1px border, so 1 + 10 becomes 2 + 9; the dark one has none, so 0 + 10 becomes 2 + 8.
    // The QSpinBox entry is the contrast to QDoubleSpinBox: its right padding is present in both
    // sheets.
    const std::vector<Case> cases = {
        {"QDoubleSpinBox", "padding-right", "28px", "-"},
        {"QPushButton#secondary_button", "border", "-", "1px solid #e4e4e7"},
        {"QTabBar::tab", "border", "-", "1px solid #e4e4e7"},
        {"QTabBar::tab", "border-bottom", "-", "none"},
        {"QTabBar::tab:selected", "border-bottom", "-", "1px solid #ffffff"},
        {"QSpinBox", "padding-right", "28px", "28px"},
        {"QDoubleSpinBox:focus", "padding-right", "27px", "-"},
        {"QPushButton#secondary_button:focus", "padding", "8px 18px", "9px 19px"},
    };
    const std::vector<ParsedRule> dark = parse_sheet(get_dark_stylesheet());
    const std::vector<ParsedRule> light = parse_sheet(get_light_stylesheet());
    for (const Case& c : cases) {
        // Runs the same check on both sheets, pairing each with its expected text. The sheets are
        // passed by address to avoid copying them and to let the message below tell which one is
        // in hand.
        for (const auto& [rules, want] : {std::pair{&dark, c.dark}, std::pair{&light, c.light}}) {
            const ParsedRule* rule = find_rule(*rules, c.selector);
            ASSERT_NE(rule, nullptr) << c.selector;
            // Asks has() first, since value_of() alone returns an empty string for an absent
            // property and could not be compared with "-".
            const QString got = rule->has(c.property) ? rule->value_of(c.property) : QStringLiteral("-");
            EXPECT_EQ(got.toStdString(), want) << c.selector << " " << c.property
                                               << (rules == &dark ? " (dark)" : " (light)");
        }
    }
}

// A ticked box under the pointer keeps a filled accent behind its white tick in both themes (a pale
// hover fill hid the tick in the light one).
TEST(QssStyles, a_hovered_ticked_box_keeps_its_tick_in_sight_in_both_sheets)
{
    // Returns the rule's index, or -1 if it is absent. The signed result lets the caller compare
    // positions and detect a missing rule with the same number.
    const auto position = [](const std::vector<ParsedRule>& rules, const char* selector) {
        for (size_t i = 0; i < rules.size(); ++i)
            if (rules[i].selector == selector)
                return static_cast<int>(i);
        return -1;
    };
    for (const QString& sheet : {get_dark_stylesheet(), get_light_stylesheet()}) {
        const std::vector<ParsedRule> rules = parse_sheet(sheet);
        const int hover = position(rules, "QCheckBox::indicator:hover");
        const int checked_hover = position(rules, "QCheckBox::indicator:checked:hover");
        // The hover rule must exist before the order is judged: against a missing one, at -1, each
        // valid index would count as later and the next check would prove nothing.
        ASSERT_GE(hover, 0);
        EXPECT_GT(checked_hover, hover) << "it follows the hover rule, so it wins";
        // The rule sets no image, so the tick given by QCheckBox::indicator:checked stays in force
        // and only the colours behind it change.
        EXPECT_EQ(rules[size_t(checked_hover)].line(),
                  "QCheckBox::indicator:checked:hover | background-color: #4bc966; border-color: #4bc966");
    }
}

// ---- icons folder ----

const QStringList icon_files = {"chevron-down.png", "check.png",     "arrow-up.png",
                                "arrow-down.png",   "arrow-up.png",  "arrow-down.png"};

// Returns the urls in the order of the sheet and keeps repeats. That is why icon_files names the
// two arrows twice: once for QSpinBox and once for QDoubleSpinBox.
QStringList urls_in(const QString& sheet)
{
    // Captures what stands between the parentheses, up to the first closing one, so the folders
    // used in these tests must not contain ')'. Static, so the pattern is built once for all
    // calls.
    static const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    QStringList found;
    for (const QRegularExpressionMatch& match : url.globalMatch(sheet))
        found << match.captured(1);
    return found;
}

// Checks the urls inside the sheet against the path helper's result; what that helper returns for
// a given input is pinned separately in icons_path_is_made_absolute_and_normalised.
TEST_P(SheetTest, icon_urls_are_absolute_with_forward_slashes)
{
    // Three shapes a caller may pass: backslashes with a drive letter and a space, a relative
    // path, and a path with a trailing slash.
    const QStringList inputs = {QStringLiteral("C:\\Program Files\\Velmor\\resources\\icons"),
                                QStringLiteral("res/icons"), QStringLiteral("/opt/velmor/icons/")};
    for (const QString& input : inputs) {
        const QString folder = _get_absolute_icons_path(input);
        const QStringList urls = urls_in(sheet_for(GetParam(), QStringLiteral("#39a751"), input));
        // Fatal, since the loop uses the position in urls as an index into icon_files.
        ASSERT_EQ(urls.size(), icon_files.size()) << input.toStdString();
        for (int i = 0; i < urls.size(); ++i) {
            // Exactly one slash may join folder and file: the input "/opt/velmor/icons/" has to
            // give "/opt/velmor/icons/check.png", without a doubled slash.
            EXPECT_EQ(urls[i], folder + "/" + icon_files[i]);
            // A backslash starts an escape in a style sheet, so a Windows path written with them
            // would not name the file.
            EXPECT_FALSE(urls[i].contains(QLatin1Char('\\'))) << urls[i].toStdString();
            EXPECT_TRUE(QDir::isAbsolutePath(urls[i])) << urls[i].toStdString();
        }
    }
}

// Passes no folder, so the generator has to fall back to the application's own icons.
TEST_P(SheetTest, default_icon_urls_name_the_installed_icons)
{
    const QStringList urls = urls_in(sheet_for(GetParam(), QStringLiteral("#39a751"), QString()));
    ASSERT_EQ(urls.size(), icon_files.size());
    for (int i = 0; i < urls.size(); ++i) {
        EXPECT_EQ(urls[i], get_resource_path("resources/icons") + "/" + icon_files[i]);
        // Looks at the disk, so this test needs the resources folder where get_resource_path()
        // points. It catches an icon that was renamed or removed while the sheet still names it.
        EXPECT_TRUE(QFileInfo(urls[i]).isFile()) << urls[i].toStdString();
    }
}

TEST(QssStyles, icons_path_is_made_absolute_and_normalised)
{
    // Read at run time, because relative inputs are resolved against whatever directory the tests
    // were started in.
    const QString cwd = QDir::currentPath();
    struct Case {
        QString input;
        QString expected;
    };
    // Covers the fallback for an empty input, the removal of ".", "..", doubled and trailing
    // slashes, the anchoring of relative paths, and the change from backslashes to slashes. For
    // example, "./res//icons/../icons" shrinks to "res/icons" and then gets the working directory
    // in front.
    const std::vector<Case> cases = {
        {"", QString(get_resource_path("resources/icons")).replace('\\', '/')},
        {"/opt/velmor/./share/../icons/", "/opt/velmor/icons"},
        {"res/icons", cwd + "/res/icons"},
        {"./res//icons/../icons", cwd + "/res/icons"},
        {"sub\\icons", cwd + "/sub/icons"},
#ifdef Q_OS_WIN
        {"C:\\Velmor\\resources\\icons", "C:/Velmor/resources/icons"},
#else
        // Not absolute here, so it is taken against the working directory.
        {"C:\\Velmor\\resources\\icons", cwd + "/C:/Velmor/resources/icons"},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(_get_absolute_icons_path(c.input).toStdString(), c.expected.toStdString())
            << "input: " << c.input.toStdString();
}

// ---- choosing a theme and a usable colour ----

TEST(QssStyles, only_exactly_dark_selects_the_dark_theme)
{
    // The match is exact: other capitals, a surrounding space, an empty text and an unknown name
    // all give the light theme. Code that stores the theme name therefore has to write it in lower
    // case.
    const std::vector<std::pair<QString, bool>> cases = {
        {"dark", true},   {"Dark", false}, {"DARK", false},  {"light", false}, {"Light", false},
        {"blue", false},  {"", false},     {" dark", false}, {"dark ", false},
    };
    // The quotes in the message make leading and trailing spaces visible, which is what sets "
    // dark" and "dark " apart from "dark".
    for (const auto& [theme, dark] : cases)
        EXPECT_EQ(is_dark_theme(theme), dark) << '"' << theme.toStdString() << '"';
}

TEST(QssStyles, usable_primary_color_falls_back_to_the_default_green)
{
    // A colour that Qt understands comes back as it was typed: capitals stay, "#abc" is not
    // expanded, and names or eight-digit values with alpha pass. Texts with a wrong digit count, a
    // non-hex digit or an open parenthesis give the default. So does the last one, whose brace
    // would end the rule and add another to the sheet.
    const std::vector<std::pair<QString, QString>> cases = {
        {"#1e90ff", "#1e90ff"},
        {"#1E90FF", "#1E90FF"},
        {"#abc", "#abc"},
        {"#801e90ff", "#801e90ff"},
        {"dodgerblue", "dodgerblue"},
        {"", "#39a751"},
        {"#12", "#39a751"},
        {"#1e90fg", "#39a751"},
        {"not a colour", "#39a751"},
        {"rgb(1,2", "#39a751"},
        {"#1e90ff; } QWidget { color: red", "#39a751"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(usable_primary_color(text), expected) << '"' << text.toStdString() << '"';
}

// ---- Qt reads the sheets ----

// Collects Qt's complaints about style sheets while it lives.
class StyleSheetWarnings {
public:
    // Installs the collector for the whole process, remembers the handler it replaced, and empties
    // the list left by an earlier instance. Because the list is shared, two instances must not
    // overlap: the second would wipe what the first had gathered.
    StyleSheetWarnings() { previous_ = qInstallMessageHandler(&StyleSheetWarnings::handle); messages().clear(); }
    // Puts the earlier handler back, so instances have to end in the reverse order of their
    // creation; normal scoping ensures that.
    ~StyleSheetWarnings() { qInstallMessageHandler(previous_); }
    QStringList list() const { return messages(); }

private:
    // Static because Qt takes a plain function pointer as message handler, so handle() has no
    // object in which it could store anything.
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    // Keeps the messages that mention a style sheet parse error and drops the rest without passing
    // them to the previous handler. Other Qt output is therefore silent while an instance lives.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (message.contains(QLatin1String("Could not parse stylesheet"))
            || message.contains(QLatin1String("QCssParser")))
            messages() << message;
    }
    QtMessageHandler previous_;
};

// A window holding every kind of widget the sheets style, with the object names they select.
struct StyledWindow {
    // Owns the widgets below through Qt's parent links. As a plain member it is destroyed with the
    // struct and takes its children along, so nothing is deleted by hand.
    QMainWindow window;
    // Like the two pointers after it, a borrowed pointer to a widget that belongs to window; it is
    // valid as long as this struct.
    QPushButton* primary_button = nullptr;
    QDialog* dialog = nullptr;
    QMessageBox* message_box = nullptr;

    // Builds the tree without any style sheet; each test sets one on window afterwards, and from
    // there it reaches the children, including the two dialogs.
    StyledWindow()
    {
        auto* scroll = new QScrollArea;
        scroll->setObjectName("main_scroll_area");
        scroll->setWidgetResizable(true);
        // Both bars are forced on so that the scroll bar rules are painted even when the content
        // fits and no bar would be needed.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto* content = new QWidget;
        content->setObjectName("scroll_content");
        auto* layout = new QVBoxLayout(content);

        auto* header = new QFrame;
        header->setObjectName("header_frame");
        auto* subtitle = new QLabel("Markdown to DOCX and PDF", header);
        subtitle->setObjectName("header_subtitle");
        layout->addWidget(header);

        auto* success = new QLabel("Done");
        success->setObjectName("status_success");
        auto* error = new QLabel("Failed");
        error->setObjectName("status_error");
        layout->addWidget(success);
        layout->addWidget(error);

        // Left without text so that no letter can cover the pixel which the tests sample, and
        // fixed at 120 by 40 so that this pixel always lies inside the button.
        primary_button = new QPushButton;
        primary_button->setFixedSize(120, 40);
        auto* secondary = new QPushButton("Clear");
        secondary->setObjectName("secondary_button");
        // A disabled button takes its colours from the :disabled rule, which the other two buttons
        // do not touch.
        auto* disabled = new QPushButton("Off");
        disabled->setEnabled(false);
        layout->addWidget(primary_button);
        layout->addWidget(secondary);
        layout->addWidget(disabled);

        auto* group = new QGroupBox("Options");
        auto* group_layout = new QVBoxLayout(group);
        auto* list = new QListWidget;
        list->addItems({"a.md", "b.md"});
        // A current row selects the first item, so the rule for selected items is painted beside
        // that for plain ones.
        list->setCurrentRow(0);
        group_layout->addWidget(list);
        auto* progress = new QProgressBar;
        // With the default range of 0 to 100 this fills part of the bar, so both the chunk and the
        // background behind it are drawn.
        progress->setValue(40);
        group_layout->addWidget(progress);
        auto* combo = new QComboBox;
        combo->addItems({"DOCX", "PDF"});
        group_layout->addWidget(combo);
        auto* check = new QCheckBox("Cover page");
        // Ticked so that the :checked rule applies and its tick image is loaded.
        check->setChecked(true);
        group_layout->addWidget(check);
        auto* radio = new QRadioButton("Merge");
        radio->setChecked(true);
        group_layout->addWidget(radio);
        group_layout->addWidget(new QLineEdit("footer"));
        group_layout->addWidget(new QSpinBox);
        group_layout->addWidget(new QDoubleSpinBox);
        group_layout->addWidget(new QSlider(Qt::Horizontal));
        // Two tabs, so that one is selected and the other is not, since the sheets style these
        // states differently.
        auto* tabs = new QTabWidget;
        tabs->addTab(new QWidget, "Appearance");
        tabs->addTab(new QWidget, "Advanced");
        group_layout->addWidget(tabs);
        layout->addWidget(group);

        auto* footer = new QFrame;
        footer->setObjectName("footer_frame");
        auto* footer_text = new QLabel("Velmor Code", footer);
        footer_text->setObjectName("footer_label");
        layout->addWidget(footer);

        // The scroll area takes ownership of content here, and the window takes ownership of the
        // scroll area in the next line. Until then these widgets have no parent.
        scroll->setWidget(content);
        window.setCentralWidget(scroll);
        window.resize(500, 400);

        // Both dialogs are windows of their own, so painting the main window does not draw them.
        // They are its children all the same, which makes them inherit its style sheet and be
        // deleted with it.
        dialog = new QDialog(&window);
        message_box = new QMessageBox(QMessageBox::Information, "Done", "Converted.", QMessageBox::Ok, &window);
    }

    // Polishes and paints everything, which is when Qt reads the rules.
    void paint_all()
    {
        // Showing the window polishes its visible widgets, and grab() then renders them at once,
        // without waiting for the event loop to deliver a paint event.
        window.show();
        window.grab();
        // The dialogs are never shown, so their style has to be applied explicitly before they are
        // rendered into an image.
        dialog->ensurePolished();
        dialog->grab();
        message_box->ensurePolished();
        message_box->grab();
    }
};

// Uses two independent proofs: Qt reports no parse error, and a pixel has the requested colour.
// The second is needed because a sheet can fail to reach the widgets without a message.
TEST_P(SheetTest, qt_reads_the_sheet_and_paints_with_it)
{
    StyledWindow styled;
    // Created before the sheet is set, because Qt may complain as early as setStyleSheet() and not
    // just while painting.
    StyleSheetWarnings warnings;
    styled.window.setStyleSheet(sheet_for(GetParam(), QStringLiteral("#1e90ff"), QString()));
    styled.paint_all();

    EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join('\n').toStdString();
    // The primary button is painted in the custom colour, so the sheet was applied, not dropped.
    const QImage button = styled.primary_button->grab().toImage();
    // Ten pixels from the left edge and half way down is past the 6px rounded corners and the
    // edge, so the plain background is read. The custom blue differs from the default green, so a
    // match also shows that the argument was used.
    EXPECT_EQ(button.pixelColor(10, button.height() / 2), QColor("#1e90ff"));
}

// The combo box pop-up and a hovered selected list item, as a user sees them.
TEST_P(SheetTest, combo_pop_up_takes_the_panel_colour_and_a_hovered_selection_keeps_its_look)
{
    // The panel and border colours of the expected tables, repeated here because this test
    // compares painted pixels and not rule texts.
    const QColor panel(GetParam() == Theme::dark ? "#1a1a1a" : "#ffffff");
    const QColor border(GetParam() == Theme::dark ? "#2a2a2a" : "#e4e4e7");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->addItems({"default", "monokai", "github"});
    auto* list = new QListWidget;
    list->addItems({"a.md", "b.md"});
    layout->addWidget(combo);
    layout->addWidget(list);
    window.setStyleSheet(sheet_for(GetParam(), QStringLiteral("#1e90ff"), QString()));
    window.show();
    // Fatal, because the pop-up is placed and drawn relative to a window that must be on the
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The pop-up's frame takes the panel colour: no strip of the platform's light menu colour
    // above or below the items.
    combo->showPopup();
    // The view sits inside a separate top-level container that Qt creates for the pop-up. Its
    // frame is what could show a foreign colour, so the container is examined and not the view.
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(popup->palette().color(QPalette::Window), panel);
    const QImage drawn = popup->grab().toImage();
    // Looks at the four outermost rows on either side: y = 0 gives the first and the last row, y =
    // 3 the fourth from the top and the fourth from the bottom.
    for (int y = 0; y < 4; ++y) {
        for (const int row : {y, drawn.height() - 1 - y}) {
            const QColor c = drawn.pixelColor(drawn.width() / 2, row);
            // Both colours are right here, as the outermost rows may hold the 1px border and those
            // further in the panel. Sampling half way across keeps clear of the corners.
            EXPECT_TRUE(c == panel || c == border) << "row " << row << ": " << c.name().toStdString();
        }
    }
    combo->hidePopup();

    list->setCurrentRow(0);
    // The rectangle is in viewport coordinates, which is why both the event and the screenshot
    // below use the viewport and not the list itself.
    const QRect item = list->visualItemRect(list->item(0));
    // The pointer rests on the selected item.
    QHoverEvent hover(QEvent::HoverMove, item.center(), list->viewport()->mapToGlobal(item.center()),
                      QPointF(-1, -1));
    // Delivered directly to the viewport, where an item view tracks hovering. This makes the
    // result independent of where the real mouse pointer is.
    QApplication::sendEvent(list->viewport(), &hover);
    const QImage shot = list->viewport()->grab().toImage();
    // Twelve pixels in lies past the item's 2px margin and 4px corner radius. The expected colour
    // is that of the selection; the plain hover grey would mean that the hover rule had won over
    // it.
    EXPECT_EQ(shot.pixelColor(item.left() + 12, item.center().y()), QColor("#1e90ff"));
}

// Shows both halves of the agreement: the generators insert a colour unchecked, so a broken one
// spoils the sheet, and passing it through usable_primary_color() first prevents that.
TEST(QssStyles, unusable_colour_breaks_the_sheet_unless_replaced)
{
    // The parenthesis is never closed, as in a colour still being typed.
    const QString typed = QStringLiteral("rgb(30, 144");
    {
        // The inner scope ends the first window and its collector before the second pair is made,
        // so the two collectors never overlap.
        StyledWindow styled;
        StyleSheetWarnings warnings;
        styled.window.setStyleSheet(get_dark_stylesheet(typed));
        styled.paint_all();
        // Also proves that StyleSheetWarnings recognises Qt's message. If its wording changed, the
        // tests that expect an empty list would go on passing without checking anything, and this
        // line would fail.
        EXPECT_FALSE(warnings.list().isEmpty()) << "the broken sheet went unnoticed";
    }
    StyledWindow styled;
    StyleSheetWarnings warnings;
    styled.window.setStyleSheet(get_dark_stylesheet(usable_primary_color(typed)));
    styled.paint_all();
    EXPECT_TRUE(warnings.list().isEmpty()) << warnings.list().join('\n').toStdString();
    const QImage button = styled.primary_button->grab().toImage();
    // The default green on the button shows that the replacement colour was painted, in addition
    // to the sheet being free of parse errors.
    EXPECT_EQ(button.pixelColor(10, button.height() / 2), QColor("#39a751"));
}

} // namespace
