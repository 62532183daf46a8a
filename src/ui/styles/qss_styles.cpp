/*
 * Turns one table of selectors and properties into style sheet text for the dark or the light
 * theme. A public sheet function fills a palette with colour texts and the icons folder;
 * build_sheet then walks the table, picks the theme's column, has expand swap in palette entries
 * and has sized scale font sizes. The table is the one thing kept between calls. A name used in a
 * theme's column must exist in that theme's palette, or the build throws. Separate helpers
 * normalise the icons path, interpret the theme text and check an accent colour.
 */
#include "ui/styles/qss_styles.h"

#include "core/utils/helpers.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <stdexcept>
#include <vector>

namespace {

// Selects which column of a Property build_sheet reads; the public functions fix it themselves, so
// no theme text reaches this far.
enum class Theme { dark, light };

// One property of a rule, with its value in each sheet; nullptr leaves it out of that sheet.
// Values name palette entries as "{name}"; "{icons}" is the icons folder.
struct Property {
    // The three texts are bare pointers, so they have to outlive the table; the string literals
    // used below last for the whole program. A name starting with "qproperty-" sets a Qt property
    // of the widget instead of a style attribute.
    const char* name;
    // Read for the dark sheet, so it is limited to names in the dark palette: "{secondary_btn_bg}"
    // here would make expand throw.
    const char* dark;
    const char* light;
};

struct Rule {
    // Copied into the sheet without expansion, so palette names do not work here. A
    // comma-separated group shares one block. The part after "#" is matched against the widget's
    // object name, and [failed="true"] against a property, whose change shows once the widget is
    // polished again.
    const char* selector;
    // Written in this order: a shorthand such as "padding" has to stand before "padding-right", or
    // it would overwrite the single side.
    std::vector<Property> properties;
    bool dark_only = false;
};

// The sheets can still differ where the shared text names a palette entry: "{panel_color}" becomes
// #1a1a1a in one and #ffffff in the other.
Property both(const char* name, const char* value)
{
    return {name, value, value};
}

// For values the palettes cannot tell apart, such as the secondary button's focus padding: in dark
// it has no border at rest, so the 2px ring takes 10px 20px down to 8px 18px, while in light it
// already has a 1px border and gives up just 1px, to 9px 19px.
Property differ(const char* name, const char* dark, const char* light)
{
    return {name, dark, light};
}

// The null light value makes build_sheet omit the line, so an earlier value stays in force: in the
// light sheet QDoubleSpinBox keeps the 12px right side of "8px 12px", in the dark one it gets
// 28px.
Property dark_only(const char* name, const char* value)
{
    return {name, value, nullptr};
}

// The reverse of dark_only: the secondary button gets a 1px border in light, while in dark the
// "border: none" of the QPushButton rule goes on applying.
Property light_only(const char* name, const char* value)
{
    return {name, nullptr, value};
}

// Both sheets come from this one list, so they cannot drift apart. Order matters: of two rules
// with equal specificity the later wins, and so does a later property within a rule.
const std::vector<Rule>& rules()
{
    // Built once, on the first call, and shared by later calls; C++ makes that initialisation
    // thread-safe. Focus rules trade padding for border so the contents stay put: a combo box goes
    // from a 1px border with 8px 12px padding to 2px with 7px 11px, which is 9px and 13px in total
    // both times. Widening a border without such a trade shifts the contents. A list already has a
    // 2px border, so its focus rule needs no trade.
    static const std::vector<Rule> list = {
        {"*", {both("font-family", "'League Spartan', 'Segoe UI', 'SF Pro Display', 'Ubuntu', sans-serif")}},
        {"QMainWindow", {both("background-color", "{bg_color}"), both("color", "{text_color}")}},
        {"QWidget", {both("background-color", "{bg_color}"), both("color", "{text_color}")}},
        {"QScrollArea#main_scroll_area", {both("background-color", "{bg_color}"), both("border", "none")}},
        {"QWidget#scroll_content", {both("background-color", "{bg_color}")}},
        {"QFrame#header_frame",
         {differ("background-color", "{bg_color}", "{panel_color}"),
          both("border-bottom", "1px solid {border_color}")}},
        {"QFrame#footer_frame",
         {both("background-color", "{panel_color}"), both("border-top", "1px solid {border_color}")}},
        // Below the scrolling groups, so what scrolls under it ends at a line.
        {"QFrame#action_area", {both("border-top", "1px solid {border_color}")}},
        {"QLabel", {both("background-color", "transparent"), both("color", "{text_color}")}},
        {"QLabel#header_subtitle", {both("color", "{primary_color}"), both("font-size", "14px")}},
        {"QLabel#footer_label", {both("font-size", "11px"), both("color", "{muted_color}")}},
        {"QLabel#status_success", {both("color", "{primary_color}"), both("font-weight", "bold")}},
        {"QLabel#status_error", {both("color", "#e74c3c"), both("font-weight", "bold")}},
        {"QPushButton",
         {both("background-color", "{primary_color}"), both("color", "white"), both("border", "none"),
          both("padding", "10px 20px"), both("border-radius", "6px"), both("font-weight", "600"),
          both("font-size", "13px"), both("min-height", "20px")}},
        {"QPushButton:hover", {both("background-color", "{hover_color}")}},
        {"QPushButton:pressed", {both("background-color", "{pressed_color}")}},
        {"QPushButton:disabled",
         {both("background-color", "{border_color}"), both("color", "{muted_color}")}},
        // Keyboard focus: a ring in a colour that stands out on the accent and on the panels, in
        // room the padding gives up, so nothing moves.
        {"QPushButton:focus", {both("border", "2px solid {focus_color}"), both("padding", "8px 18px")}},
        {"QPushButton#secondary_button",
         {differ("background-color", "{border_color}", "{secondary_btn_bg}"),
          both("color", "{text_color}"), light_only("border", "1px solid {border_color}")}},
        {"QPushButton#secondary_button:hover",
         {differ("background-color", "#3a3a3a", "{secondary_btn_hover}")}},
        {"QPushButton#secondary_button:focus",
         {both("border", "2px solid {focus_color}"), differ("padding", "8px 18px", "9px 19px")}},
        {"QGroupBox",
         {both("background-color", "{panel_color}"), both("border", "1px solid {border_color}"),
          both("border-radius", "8px"), both("margin-top", "16px"), both("padding", "12px"),
          both("padding-top", "24px"), both("font-weight", "bold"), both("font-size", "13px")}},
        {"QGroupBox::title",
         {both("color", "{primary_color}"), both("subcontrol-origin", "margin"),
          both("subcontrol-position", "top left"), both("left", "12px"), both("top", "4px"),
          both("padding", "0 8px"), both("background-color", "{panel_color}")}},
        {"QListWidget",
         {both("background-color", "{panel_color}"), both("border", "2px dashed {border_color}"),
          both("border-radius", "6px"), both("padding", "8px"), both("color", "{text_color}"),
          both("font-size", "12px")}},
        {"QListWidget::item",
         {both("padding", "8px"), both("border-bottom", "1px solid {border_color}"),
          both("border-radius", "4px"), both("margin", "2px")}},
        {"QListWidget::item:selected",
         {both("background-color", "{primary_color}"), both("color", "white")}},
        {"QListWidget::item:hover", {differ("background-color", "{border_color}", "{secondary_btn_bg}")}},
        // A selected item under the pointer keeps its selected look.
        {"QListWidget::item:selected:hover",
         {both("background-color", "{primary_color}"), both("color", "white")}},
        {"QListWidget:focus", {both("border", "2px solid {focus_color}")}},
        {"QProgressBar",
         {both("border", "1px solid {border_color}"), both("border-radius", "6px"),
          both("text-align", "center"), both("background-color", "{panel_color}"),
          differ("color", "white", "{text_color}"), both("font-size", "12px"), both("min-height", "24px")}},
        {"QProgressBar::chunk", {both("background-color", "{primary_color}"), both("border-radius", "5px")}},
        // The bar of a run that failed.
        {"QProgressBar[failed=\"true\"]::chunk", {both("background-color", "#e74c3c")}},
        {"QComboBox",
         {both("background-color", "{panel_color}"), both("border", "1px solid {border_color}"),
          both("border-radius", "6px"), both("padding", "8px 12px"), both("color", "{text_color}"),
          both("min-height", "20px"), both("font-size", "13px"), both("combobox-popup", "0")}},
        {"QComboBox:hover", {both("border", "1px solid {primary_color}")}},
        {"QComboBox:focus", {both("border", "2px solid {focus_color}"), both("padding", "7px 11px")}},
        {"QComboBox::drop-down",
         {both("subcontrol-origin", "padding"), both("subcontrol-position", "top right"),
          both("width", "32px"), both("border-left", "1px solid {border_color}"),
          both("border-top-right-radius", "5px"), both("border-bottom-right-radius", "5px"),
          differ("background-color", "{border_color}", "{secondary_btn_bg}")}},
        {"QComboBox::down-arrow",
         {both("image", "url({icons}/chevron-down.png)"), both("width", "14px"), both("height", "14px")}},
        {"QComboBox QAbstractItemView",
         {both("background-color", "{panel_color}"), both("border", "1px solid {border_color}"),
          both("selection-background-color", "{primary_color}"), both("color", "{text_color}"),
          both("padding", "4px")}},
        // The pop-up is a plain list (as on Windows) rather than a menu: a menu-like pop-up takes its
        // frame's colours from the platform's menus, which leaves light strips above and below the
        // items in the dark theme. The list's rows get the room a menu row had.
        {"QComboBox QAbstractItemView::item", {both("padding", "4px 8px")}},
        {"QCheckBox",
         {both("background-color", "transparent"), both("color", "{text_color}"), both("spacing", "12px"),
          both("font-size", "13px"), both("padding", "4px"), both("min-height", "24px")}},
        {"QCheckBox::indicator",
         {both("width", "24px"), both("height", "24px"),
          differ("border", "2px solid {primary_color}", "2px solid {border_color}"),
          both("border-radius", "4px"), both("background-color", "{panel_color}")}},
        {"QCheckBox::indicator:checked",
         {both("background-color", "{primary_color}"), both("border-color", "{primary_color}"),
          both("image", "url({icons}/check.png)"), both("padding", "3px")}},
        {"QCheckBox::indicator:hover",
         {both("border-color", "{hover_color}"), differ("background-color", "#252525", "{secondary_btn_bg}")}},
        // A ticked box under the pointer keeps its tick in sight.
        {"QCheckBox::indicator:checked:hover",
         {both("background-color", "{hover_color}"), both("border-color", "{hover_color}")}},
        {"QCheckBox:focus, QRadioButton:focus",
         {both("border", "2px solid {focus_color}"), both("border-radius", "6px"), both("padding", "2px")}},
        {"QRadioButton",
         {both("background-color", "transparent"), both("color", "{text_color}"), both("spacing", "10px"),
          both("font-size", "13px"), both("padding", "4px"), both("min-height", "24px")}},
        {"QRadioButton::indicator",
         {both("width", "20px"), both("height", "20px"), both("border", "2px solid {border_color}"),
          both("border-radius", "12px"), both("background-color", "{panel_color}")}},
        {"QRadioButton::indicator:checked",
         {both("border", "5px solid {primary_color}"), both("background-color", "white")}},
        {"QRadioButton::indicator:hover", {both("border-color", "{primary_color}")}},
        {"QLineEdit",
         {both("background-color", "{panel_color}"), both("border", "1px solid {border_color}"),
          both("border-radius", "6px"), both("padding", "10px"), both("color", "{text_color}"),
          both("font-size", "13px")}},
        {"QLineEdit:focus", {both("border", "2px solid {focus_color}"), both("padding", "9px")}},
        {"QSpinBox",
         {both("background-color", "{panel_color}"), both("border", "1px solid {border_color}"),
          both("border-radius", "6px"), both("padding", "6px 10px"), both("padding-right", "28px"),
          both("color", "{text_color}"), both("font-size", "13px"), both("min-width", "80px"),
          both("min-height", "24px")}},
        {"QSpinBox:focus",
         {both("border", "2px solid {focus_color}"), both("padding", "5px 9px"), both("padding-right", "27px")}},
        {"QSpinBox::up-button",
         {both("subcontrol-origin", "padding"), both("subcontrol-position", "top right"),
          differ("background-color", "{border_color}", "{secondary_btn_bg}"), both("border", "none"),
          differ("border-left", "1px solid {panel_color}", "1px solid {border_color}"),
          differ("border-bottom", "1px solid {panel_color}", "1px solid {border_color}"),
          both("width", "24px"), both("border-top-right-radius", "5px")}},
        {"QSpinBox::down-button",
         {both("subcontrol-origin", "padding"), both("subcontrol-position", "bottom right"),
          differ("background-color", "{border_color}", "{secondary_btn_bg}"), both("border", "none"),
          differ("border-left", "1px solid {panel_color}", "1px solid {border_color}"),
          both("width", "24px"), both("border-bottom-right-radius", "5px")}},
        {"QSpinBox::up-button:hover, QSpinBox::down-button:hover",
         {both("background-color", "{primary_color}")}},
        {"QSpinBox::up-arrow",
         {both("image", "url({icons}/arrow-up.png)"), both("width", "12px"), both("height", "12px")}},
        {"QSpinBox::down-arrow",
         {both("image", "url({icons}/arrow-down.png)"), both("width", "12px"), both("height", "12px")}},
        {"QDoubleSpinBox",
         {both("background-color", "{panel_color}"), both("border", "1px solid {border_color}"),
          both("border-radius", "6px"), both("padding", "8px 12px"), dark_only("padding-right", "28px"),
          both("color", "{text_color}"), both("font-size", "13px"), both("min-width", "120px"),
          both("min-height", "20px")}},
        {"QDoubleSpinBox:focus",
         {both("border", "2px solid {focus_color}"), both("padding", "7px 11px"), dark_only("padding-right", "27px")}},
        {"QDoubleSpinBox::up-button",
         {both("subcontrol-origin", "padding"), both("subcontrol-position", "top right"),
          differ("background-color", "{border_color}", "{secondary_btn_bg}"), both("border", "none"),
          differ("border-left", "1px solid {panel_color}", "1px solid {border_color}"),
          differ("border-bottom", "1px solid {panel_color}", "1px solid {border_color}"),
          both("width", "22px"), both("border-top-right-radius", "5px")}},
        {"QDoubleSpinBox::down-button",
         {both("subcontrol-origin", "padding"), both("subcontrol-position", "bottom right"),
          differ("background-color", "{border_color}", "{secondary_btn_bg}"), both("border", "none"),
          differ("border-left", "1px solid {panel_color}", "1px solid {border_color}"),
          both("width", "22px"), both("border-bottom-right-radius", "5px")}},
        {"QDoubleSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover",
         {both("background-color", "{primary_color}")}},
        {"QDoubleSpinBox::up-arrow",
         {both("image", "url({icons}/arrow-up.png)"), both("width", "12px"), both("height", "12px")}},
        {"QDoubleSpinBox::down-arrow",
         {both("image", "url({icons}/arrow-down.png)"), both("width", "12px"), both("height", "12px")}},
        {"QSlider::groove:horizontal",
         {both("height", "6px"), both("background", "{border_color}"), both("border-radius", "3px")}},
        {"QSlider::handle:horizontal",
         {both("background", "{primary_color}"), both("width", "18px"), both("height", "18px"),
          both("margin", "-6px 0"), both("border-radius", "9px")}},
        {"QSlider::handle:horizontal:hover", {both("background", "{hover_color}")}},
        {"QScrollBar:vertical",
         {differ("background-color", "{panel_color}", "{bg_color}"), both("width", "10px"),
          both("border-radius", "5px")}},
        {"QScrollBar::handle:vertical",
         {both("background-color", "{border_color}"), both("border-radius", "5px"),
          both("min-height", "30px")}},
        {"QScrollBar::handle:vertical:hover", {both("background-color", "{primary_color}")}},
        {"QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical", {both("height", "0px")}},
        {"QScrollBar:horizontal",
         {differ("background-color", "{panel_color}", "{bg_color}"), both("height", "10px"),
          both("border-radius", "5px")}},
        {"QScrollBar::handle:horizontal",
         {both("background-color", "{border_color}"), both("border-radius", "5px"),
          both("min-width", "30px")}},
        {"QScrollBar::handle:horizontal:hover", {both("background-color", "{primary_color}")}},
        {"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal", {both("width", "0px")}},
        // Menus (the file list's) and tooltips in the theme's colours rather than the platform's.
        {"QMenu",
         {both("background-color", "{panel_color}"), both("color", "{text_color}"),
          both("border", "1px solid {border_color}"), both("border-radius", "6px"), both("padding", "4px"),
          both("font-size", "13px")}},
        {"QMenu::item",
         {both("background-color", "transparent"), both("padding", "6px 24px 6px 12px"), both("border-radius", "4px")}},
        {"QMenu::item:selected", {both("background-color", "{primary_color}"), both("color", "white")}},
        {"QMenu::item:disabled", {both("color", "{muted_color}")}},
        {"QMenu::separator", {both("height", "1px"), both("background-color", "{border_color}"), both("margin", "4px 8px")}},
        {"QToolTip",
         {both("background-color", "{panel_color}"), both("color", "{text_color}"),
          both("border", "1px solid {border_color}"), both("padding", "4px 6px"), both("font-size", "12px")}},
        // Button rows of message boxes and file dialogs show words, not the style's fallback icons.
        {"QDialogButtonBox", {both("dialogbuttonbox-buttons-have-icons", "0")}},
        {"QMessageBox", {both("background-color", "{panel_color}")}},
        {"QMessageBox QLabel", {both("color", "{text_color}")}},
        {"QDialog", {both("background-color", "{bg_color}")}},
        {"QTabWidget::pane",
         {both("background-color", "{panel_color}"), both("border", "1px solid {border_color}"),
          both("border-radius", "6px")}},
        {"QTabBar::tab",
         {differ("background-color", "{border_color}", "{secondary_btn_bg}"), both("color", "{text_color}"),
          both("padding", "10px 20px"), both("border-top-left-radius", "6px"),
          both("border-top-right-radius", "6px"), both("margin-right", "2px"),
          light_only("border", "1px solid {border_color}"), light_only("border-bottom", "none")}},
        {"QTabBar::tab:selected",
         {differ("background-color", "{primary_color}", "{panel_color}"),
          differ("color", "white", "{primary_color}"), light_only("border-bottom", "1px solid {panel_color}")}},
        {"QTabBar::tab:hover:!selected", {differ("background-color", "#3a3a3a", "{border_color}")}},
        {"QTabBar::tab:focus", {both("border", "2px solid {focus_color}"), differ("padding", "8px 18px", "9px 19px")}},
        // The preview window: bars in the panel colour around the pages, compact buttons, the
        // outline as a side panel, and the pages on a canvas with search hits in the accent colour.
        {"QFrame#preview_toolbar, QFrame#preview_search_bar",
         {both("background-color", "{panel_color}"), both("border-bottom", "1px solid {border_color}")}},
        {"QFrame#preview_status_bar",
         {both("background-color", "{panel_color}"), both("border-top", "1px solid {border_color}")}},
        // A thin line while a version is made; its room stays when it is hidden.
        {"QFrame#preview_status_bar QProgressBar", {both("min-height", "6px"), both("max-height", "6px")}},
        {"QFrame#preview_toolbar QPushButton, QFrame#preview_search_bar QPushButton",
         {both("padding", "6px 14px"), both("font-size", "12px")}},
        {"QFrame#preview_toolbar QPushButton:focus, QFrame#preview_search_bar QPushButton:focus",
         {both("padding", "4px 12px")}},
        {"QTreeView#preview_outline",
         {both("background-color", "{panel_color}"), both("color", "{text_color}"), both("border", "none"),
          both("border-right", "1px solid {border_color}"), both("font-size", "12px"), both("padding", "6px")}},
        {"QTreeView#preview_outline::item", {both("padding", "3px 2px")}},
        {"QTreeView#preview_outline:focus", {both("border", "2px solid {focus_color}")}},
        {"QTreeView#preview_outline::item:selected", {both("background-color", "{primary_color}"), both("color", "white")}},
        {"QPdfView#preview_pages",
         {both("border", "none"), both("qproperty-canvas_color", "{border_color}"),
          both("qproperty-highlight_color", "{primary_color}")}},
        {"QPdfView#preview_pages:focus", {both("border", "2px solid {focus_color}")}},
    };
    return list;
}

using Palette = QHash<QString, QString>;

// Replaces each "{name}" of a value with its palette entry. The template is scanned once, so a
// colour text that itself holds braces is inserted as it stands.
QString expand(const char* value_template, const Palette& palette)
{
    // Each byte is read as one Latin-1 character, so the table's values should stay plain ASCII;
    // UTF-8 text would come out garbled.
    const QString text = QString::fromLatin1(value_template);
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        // No further placeholder: the rest is copied, and this is the loop's one normal exit. A
        // value without braces, such as "none", leaves on the first round.
        if (open < 0) {
            out += QStringView(text).mid(pos);
            return out;
        }
        // Searched from the opening brace on, so a "}" standing earlier counts as plain text.
        const qsizetype close = text.indexOf(QLatin1Char('}'), open);
        // For "1px solid {border_color}" `open` is 10 and `close` is 23, which cuts out the 12
        // characters from 11 on. A missing closing brace is mapped to the end iterator, so it
        // fails in the same way as an unknown name.
        const auto entry = close < 0 ? palette.cend() : palette.constFind(text.mid(open + 1, close - open - 1));
        // Tested before the iterator is read below, since the end iterator must not be
        // dereferenced. The exception leaves through build_sheet and the public sheet function, so
        // a mistyped name yields no sheet at all rather than one with a hole.
        if (entry == palette.cend())
            throw std::logic_error("style sheet value names no palette entry: " + text.toStdString());
        // The literal text since the previous placeholder, possibly empty.
        // "url({icons}/check.png)" adds "url(" here, and "/check.png)" follows on the next round.
        out += QStringView(text).mid(pos, open - pos);
        out += *entry;
        pos = close + 1;
    }
}

// A "font-size" value in pixels at `font_size` points rather than the default size the rules are
// written for; other values as they are.
QString sized(const char* name, const QString& value, int font_size)
{
    // At the default size the table's numbers pass through literally. Otherwise just the exact
    // name "font-size" with a px value is scaled; paddings, heights and border widths keep their
    // pixels at other font sizes. qstrcmp gives 0 for equal names.
    if (font_size == DEFAULT_FONT_SIZE || qstrcmp(name, "font-size") != 0 || !value.endsWith(QLatin1String("px")))
        return value;
    // Drops "px", so "13px" gives 13. Text that is no whole number gives 0 and ends as 1px through
    // the lower bound below.
    const int pixels = value.chopped(2).toInt();
    // At 18 points 13px becomes 13 * 18 / 14 = 16.71, rounded to 17px; without the cast to double,
    // whole-number division would give 16. The bound of 1 covers a zero or negative font_size,
    // which would otherwise produce a size of zero or less.
    return QStringLiteral("%1px").arg(qMax(1, qRound(pixels * double(font_size) / DEFAULT_FONT_SIZE)));
}

// Writes the blocks in list order, which keeps the order the cascade depends on. The palette has
// to belong to the theme; the one check on that is the lookup in expand.
QString build_sheet(Theme theme, const Palette& palette, int font_size)
{
    QString sheet;
    for (const Rule& rule : rules()) {
        if (rule.dark_only && theme != Theme::dark)
            continue;
        sheet += QLatin1String(rule.selector) + QLatin1String(" {\n");
        for (const Property& property : rule.properties) {
            // Chosen before expansion, so names in the other theme's column are not looked up.
            // That is why the dark palette can do without entries that only light values use.
            const char* value = theme == Theme::dark ? property.dark : property.light;
            // Skipping here also keeps the null pointer out of expand, which expects a text.
            if (!value)
                continue;
            // Expansion comes first, so sized sees the final text and would also scale a font size
            // that came from the palette. At 21 points the header subtitle's 14px is written as
            // "font-size: 21px;".
            sheet += QLatin1String("    ") + QLatin1String(property.name) + QLatin1String(": ")
                + sized(property.name, expand(value, palette), font_size) + QLatin1String(";\n");
        }
        // Closes the block even if no property was written, which leaves an empty but valid rule.
        sheet += QLatin1String("}\n\n");
    }
    return sheet;
}

} // namespace

// Accent and background come from the caller, the other colours are fixed here. The hover and
// pressed shades are among the fixed ones, so another primary_color changes the resting accent and
// leaves them as they are.
QString get_dark_stylesheet(const QString& primary_color, const QString& bg_color, const QString& icons_path,
                            int font_size)
{
    // No secondary_btn_* entries: the dark sheet styles those widgets from border_color.
    const Palette palette = {
        {QStringLiteral("primary_color"), primary_color},
        {QStringLiteral("bg_color"), bg_color},
        {QStringLiteral("panel_color"), QStringLiteral("#1a1a1a")},
        {QStringLiteral("border_color"), QStringLiteral("#2a2a2a")},
        {QStringLiteral("text_color"), QStringLiteral("#e0e0e0")},
        {QStringLiteral("muted_color"), QStringLiteral("#888888")},
        {QStringLiteral("hover_color"), QStringLiteral("#4bc966")},
        {QStringLiteral("pressed_color"), QStringLiteral("#2d8f3d")},
        {QStringLiteral("focus_color"), QStringLiteral("#ffffff")},
        {QStringLiteral("icons"), _get_absolute_icons_path(icons_path)},
    };
    return build_sheet(Theme::dark, palette, font_size);
}

QString get_light_stylesheet(const QString& primary_color, const QString& icons_path, int font_size)
{
    // Has the names of the dark palette plus the two secondary_btn_* entries, which light values
    // use for secondary buttons, drop-down and spin buttons, tabs and hover backgrounds. A new
    // name used through both() has to be added to this palette and to the dark one.
    const Palette palette = {
        {QStringLiteral("primary_color"), primary_color},
        {QStringLiteral("bg_color"), QStringLiteral("#f4f4f5")},
        {QStringLiteral("panel_color"), QStringLiteral("#ffffff")},
        {QStringLiteral("border_color"), QStringLiteral("#e4e4e7")},
        {QStringLiteral("text_color"), QStringLiteral("#18181b")},
        {QStringLiteral("muted_color"), QStringLiteral("#71717a")},
        {QStringLiteral("hover_color"), QStringLiteral("#4bc966")},
        {QStringLiteral("pressed_color"), QStringLiteral("#2d8f3d")},
        {QStringLiteral("secondary_btn_bg"), QStringLiteral("#f3f4f6")},
        {QStringLiteral("secondary_btn_hover"), QStringLiteral("#e5e7eb")},
        {QStringLiteral("focus_color"), QStringLiteral("#18181b")},
        {QStringLiteral("icons"), _get_absolute_icons_path(icons_path)},
    };
    // font_size is passed on unchecked; sized raises results below 1px but sets no upper limit.
    return build_sheet(Theme::light, palette, font_size);
}

// Called while a palette is filled, so "{icons}/check.png" in the table becomes a full path and
// finding the images does not depend on the working directory at the time the sheet is applied.
QString _get_absolute_icons_path(const QString& icons_path)
{
    // The resource folder is taken as get_resource_path returns it. A given path is made absolute
    // first and then cleaned: with /app as working directory, "themes/../icons/" becomes
    // "/app/icons". cleanPath also drops the trailing slash, so the "/check.png" added by the
    // table brings the single separator. Whether the folder exists is not checked.
    QString folder = icons_path.isEmpty()
        ? get_resource_path(QStringLiteral("resources/icons"))
        : QDir::cleanPath(QFileInfo(icons_path).absoluteFilePath());
    // url() in a style sheet takes forward slashes only.
    return folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool is_dark_theme(const QString& theme)
{
    // Case matters and nothing is trimmed: "Dark", " dark" and an empty text all give false.
    return theme == QLatin1String("dark");
}

// The sheet functions above do not call this, so text typed by hand has to pass through here
// before it is handed to them as primary_color.
QString usable_primary_color(const QString& text)
{
    // A valid text is returned as typed rather than converted, so "green" stays "green" and "#3a5"
    // stays short; style sheets accept both forms too. Empty or misspelt text gives the default.
    return QColor::isValidColorName(text) ? text : DEFAULT_PRIMARY_COLOR;
}
