/*
 * Lets the user edit the stored settings in a modal dialog with tabs. The constructor builds the
 * widgets first and then fills them from the config; from there the fields hold the edits until
 * Save writes them back and accepts the dialog. Reset works differently: once confirmed it acts on
 * the config at once and reloads the fields, so a later Cancel does not bring the earlier settings
 * back. Loading and saving name the same config keys, so a new setting needs its widget, its read
 * and its write together. The final size is worked out when the dialog is shown, not when it is
 * built.
 */
#include "ui/settings_dialog.h"

#include "core/config/config_manager.h"
#include "core/convert/converter.h"
#include "ui/modal_dialogs.h"
#include "ui/settings_saving.h"
#include "ui/window_fit.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Several buttons carry this one object name, so it marks a kind of button and cannot be used to
// look up a single one.
const QString kSecondary = QStringLiteral("secondary_button");

// The button is made without a parent; it gets one, and with it an owner, when its layout becomes
// part of a widget. The same holds for the other widgets these helpers return.
QPushButton* small_button(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(kSecondary);
    return button;
}

QComboBox* combo_of(const QStringList& items)
{
    auto* combo = new QComboBox();
    combo->addItems(items);
    return combo;
}

// Both bounds are included, and they also limit what load_spin puts into the box.
QSpinBox* spin_of(int minimum, int maximum)
{
    auto* spin = new QSpinBox();
    spin->setRange(minimum, maximum);
    return spin;
}

// A tab page: its groups stacked at the top. On a screen too small for the whole page it scrolls
// rather than pressing its fields onto each other.
QWidget* tab_page(std::initializer_list<QGroupBox*> groups)
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("settings_page"));
    auto* layout = new QVBoxLayout(page);
    for (QGroupBox* group : groups)
        layout->addWidget(group);
    // The stretch takes the spare height, so the groups keep their natural height instead of
    // spreading over a tall page.
    layout->addStretch();
    auto* scroll = new QScrollArea();
    // Lets the page grow to the width and height of the scroll area; without it the page would
    // stay at its own size hint in a larger dialog.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    // The page needs its layout before it is handed over here. The scroll area then owns the page,
    // and showEvent finds it again through widget().
    scroll->setWidget(page);
    return scroll;
}

// The row has no parent yet: the caller must add it to a layout, which takes it over and gives
// both widgets their parent.
QHBoxLayout* side_by_side(QWidget* left, QWidget* right)
{
    auto* row = new QHBoxLayout();
    row->addWidget(left);
    row->addWidget(right);
    return row;
}

// Only an exact match moves the selection; an unknown text leaves it where it was.
void select_text(QComboBox* combo, const QString& text)
{
    // findText gives -1 when nothing matches. A freshly filled combo box stands on its first
    // entry, so that entry is what an unknown stored text shows, and what Save then writes.
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// A whole number pulled into the spin box's range; any other kind of value gives the fallback.
// Read wide so that a huge stored number cannot wrap around on its way in.
void load_spin(QSpinBox* spin, const ConfigManager& config, const QString& key, int fallback)
{
    // The type decides, not the content: for the font size, a stored number 99 becomes 24, while
    // the text "18" is no whole number type and gives the fallback 14.
    const QVariant value = config.get(key);
    qlonglong number = fallback;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        number = value.toLongLong();
        break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Limited before the cast, because an unsigned number beyond the signed range could turn
        // negative and end up at the spin box's minimum instead of its maximum.
        number = static_cast<qlonglong>(
            std::min<qulonglong>(value.toULongLong(), std::numeric_limits<qlonglong>::max()));
        break;
    default:
        break;
    }
    // Clamped while still wide, then narrowed. A stored DPI of 4294967396 becomes 600 this way;
    // cast to int first it would wrap to 100 and pass for a real setting.
    spin->setValue(static_cast<int>(std::clamp<qlonglong>(number, spin->minimum(), spin->maximum())));
}

} // namespace

// The widgets must exist before the settings are loaded, since _load_settings writes straight into
// them.
SettingsDialog::SettingsDialog(ConfigManager& config_manager, QWidget* parent)
    : QDialog(parent), config(config_manager)
{
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumSize(500, 450);
    setModal(true);
    _setup_ui();
    _load_settings();
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; the size the user gave the dialog is kept then.
    if (event->spontaneous())
        return;
    // Big enough for the widest page whole, with the theme's fonts (known once polished), and no
    // bigger than the screen: a page that does not fit scrolls.
    ensurePolished();
    // A scroll area asks for no more than some lines of text, so the pages' own wishes are added.
    QSize pages;
    // Width and height are each the largest found on any page, so the result suits all tabs and
    // switching between them needs no resizing. The search takes in every scroll area below the
    // dialog, so one placed inside a page would count as a page too.
    QSize asked;
    for (auto* page : findChildren<QScrollArea*>()) {
        pages = pages.expandedTo(page->widget()->sizeHint());
        asked = asked.expandedTo(page->sizeHint());
    }
    // The layout's minimum can exceed the constructor's 500 by 450, as the tab titles must fit
    // whole; the larger value wins in each direction.
    setMinimumSize(layout()->totalMinimumSize().expandedTo(QSize(500, 450)));
    // Adds what the scroll areas left out of the dialog's own hint. With pages of 620x540, scroll
    // areas asking for 400x300 and a hint of 520x420, the difference is 220x240 and the wanted
    // size 740x660. A negative difference counts as zero, so it never shrinks the hint.
    fit_window(this, sizeHint() + (pages - asked).expandedTo(QSize(0, 0)));
}

// Each tab's create method also sets the member pointers to its fields, so all of them have to run
// here before anything is loaded or saved.
void SettingsDialog::_setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* tabs = new QTabWidget();
    // The dialog grows to show every tab title whole rather than hiding some behind scroll arrows.
    tabs->setUsesScrollButtons(false);
    tabs->addTab(_create_appearance_tab(), QStringLiteral("Appearance"));
    tabs->addTab(_create_conversion_tab(), QStringLiteral("Conversion"));
    tabs->addTab(_create_branding_tab(), QStringLiteral("Branding"));
    tabs->addTab(_create_advanced_tab(), QStringLiteral("Advanced"));
    layout->addWidget(tabs);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    QPushButton* reset = small_button(QStringLiteral("Reset to Defaults"));
    connect(reset, &QPushButton::clicked, this, &SettingsDialog::_reset_defaults);
    buttons->addWidget(reset);
    QPushButton* cancel = small_button(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
    buttons->addWidget(cancel);
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setDefault(true);  // Enter in any field saves
    connect(save, &QPushButton::clicked, this, &SettingsDialog::_save_settings);
    buttons->addWidget(save);
    layout->addLayout(buttons);
}

QWidget* SettingsDialog::_create_appearance_tab()
{
    auto* group = new QGroupBox(QStringLiteral("Theme"));
    auto* grid = new QGridLayout(group);

    // These texts are themselves the stored values, matched with case on loading. Rewording one
    // would make settings saved earlier unknown to select_text.
    theme_combo = combo_of({QStringLiteral("dark"), QStringLiteral("light")});
    grid->addWidget(new QLabel(QStringLiteral("Theme:")), 0, 0);
    grid->addWidget(theme_combo, 0, 1);

    font_size_spin = spin_of(10, 24);
    grid->addWidget(new QLabel(QStringLiteral("Font Size:")), 1, 0);
    grid->addWidget(font_size_spin, 1, 1);

    return tab_page({group});
}

QWidget* SettingsDialog::_create_conversion_tab()
{
    auto* defaults = new QGroupBox(QStringLiteral("Default Settings"));
    auto* grid = new QGridLayout(defaults);

    default_dpi_spin = spin_of(72, 600);
    grid->addWidget(new QLabel(QStringLiteral("Default DPI:")), 0, 0);
    grid->addWidget(default_dpi_spin, 0, 1);

    // The main window's list: a style chosen here is always one the window can show and use.
    default_syntax_combo = combo_of(MarkdownConverter::syntax_style_names());
    grid->addWidget(new QLabel(QStringLiteral("Syntax Style:")), 1, 0);
    grid->addWidget(default_syntax_combo, 1, 1);

    default_toc_spin = spin_of(1, 6);
    grid->addWidget(new QLabel(QStringLiteral("TOC Depth:")), 2, 0);
    grid->addWidget(default_toc_spin, 2, 1);

    include_toc_check = new QCheckBox(QStringLiteral("Include TOC by default"));
    grid->addWidget(include_toc_check, 3, 0, 1, 2);
    auto_open_check = new QCheckBox(QStringLiteral("Auto-open output folder"));
    grid->addWidget(auto_open_check, 4, 0, 1, 2);

    // Here the label and the stored value differ: the second argument is the item data that is
    // saved and looked up, so labels can be reworded freely. Classic has to stay first, because
    // loading falls back to index 0.
    default_markdown_combo = new QComboBox();
    default_markdown_combo->addItem(QStringLiteral("Classic"), QStringLiteral("classic"));
    default_markdown_combo->addItem(QStringLiteral("GitHub-flavoured (GFM)"), QStringLiteral("gfm"));
    grid->addWidget(new QLabel(QStringLiteral("Markdown:")), 5, 0);
    grid->addWidget(default_markdown_combo, 5, 1);
    fetch_remote_pictures_check = new QCheckBox(QStringLiteral("Fetch pictures from the web"));
    fetch_remote_pictures_check->setToolTip(
        QStringLiteral("GitHub-flavoured documents: download the pictures they show from http and https addresses"));
    grid->addWidget(fetch_remote_pictures_check, 6, 0, 1, 2);

    auto* reference = new QGroupBox(QStringLiteral("Reference Document"));
    auto* row = new QHBoxLayout(reference);
    ref_doc_edit = new QLineEdit();
    ref_doc_edit->setPlaceholderText(QStringLiteral("Default template will be used"));
    row->addWidget(ref_doc_edit);
    QPushButton* browse = small_button(QStringLiteral("Browse"));
    connect(browse, &QPushButton::clicked, this, &SettingsDialog::_browse_ref_doc);
    row->addWidget(browse);

    return tab_page({defaults, reference});
}

QWidget* SettingsDialog::_create_branding_tab()
{
    auto* group = new QGroupBox(QStringLiteral("Corporate Branding"));
    auto* grid = new QGridLayout(group);

    logo_edit = new QLineEdit();
    QPushButton* browse = small_button(QStringLiteral("Browse"));
    connect(browse, &QPushButton::clicked, this, &SettingsDialog::_browse_logo);
    grid->addWidget(new QLabel(QStringLiteral("Logo:")), 0, 0);
    grid->addLayout(side_by_side(logo_edit, browse), 0, 1);

    color_edit = new QLineEdit();
    QPushButton* pick = small_button(QStringLiteral("Pick"));
    connect(pick, &QPushButton::clicked, this, &SettingsDialog::_pick_color);
    grid->addWidget(new QLabel(QStringLiteral("Primary Color:")), 1, 0);
    grid->addLayout(side_by_side(color_edit, pick), 1, 1);

    header_edit = new QLineEdit();
    grid->addWidget(new QLabel(QStringLiteral("Header Text:")), 2, 0);
    grid->addWidget(header_edit, 2, 1);

    footer_edit = new QLineEdit();
    grid->addWidget(new QLabel(QStringLiteral("Footer Text:")), 3, 0);
    grid->addWidget(footer_edit, 3, 1);

    return tab_page({group});
}

QWidget* SettingsDialog::_create_advanced_tab()
{
    auto* group = new QGroupBox(QStringLiteral("Advanced Settings"));
    auto* grid = new QGridLayout(group);

    // The spin box itself pulls a value into its range, so a stored delay of 0.1 shows as 0.5 and
    // is saved as 0.5.
    watch_delay_spin = new QDoubleSpinBox();
    watch_delay_spin->setRange(0.5, 10.0);
    watch_delay_spin->setSingleStep(0.5);
    grid->addWidget(new QLabel(QStringLiteral("Watch Delay (s):")), 0, 0);
    grid->addWidget(watch_delay_spin, 0, 1);

    log_level_combo = combo_of({QStringLiteral("DEBUG"), QStringLiteral("INFO"), QStringLiteral("WARNING"),
                                QStringLiteral("ERROR")});
    grid->addWidget(new QLabel(QStringLiteral("Log Level:")), 1, 0);
    grid->addWidget(log_level_combo, 1, 1);

    return tab_page({group});
}

// Runs when the dialog is built and again after a reset, replacing whatever the fields hold. Each
// read names its own fallback value.
void SettingsDialog::_load_settings()
{
    select_text(theme_combo, config.get_string(QStringLiteral("appearance.theme"), QStringLiteral("dark")));
    load_spin(font_size_spin, config, QStringLiteral("appearance.font_size"), 14);

    load_spin(default_dpi_spin, config, QStringLiteral("conversion.dpi"), 150);
    select_text(default_syntax_combo,
                config.get_string(QStringLiteral("conversion.syntax_style"), QStringLiteral("breezedark")));
    load_spin(default_toc_spin, config, QStringLiteral("conversion.toc_depth"), 3);
    include_toc_check->setChecked(config.get_bool(QStringLiteral("conversion.include_toc"), true));
    auto_open_check->setChecked(config.get_bool(QStringLiteral("conversion.auto_open"), true));
    // An unknown mode shows (and is saved) as classic, which is what the converter makes of it.
    const int mode = default_markdown_combo->findData(
        config.get_string(QStringLiteral("conversion.markdown"), QStringLiteral("classic")).trimmed().toLower());
    // findData gives -1 for an unknown mode, which max turns into 0. A stored " GFM " is trimmed
    // and lowered to "gfm" and so finds index 1.
    default_markdown_combo->setCurrentIndex(std::max(mode, 0));
    fetch_remote_pictures_check->setChecked(config.get_bool(QStringLiteral("conversion.fetch_remote_pictures"), true));
    ref_doc_edit->setText(config.get_string(QStringLiteral("paths.reference_doc"), QString()));

    logo_edit->setText(config.get_string(QStringLiteral("branding.logo_path"), QString()));
    color_edit->setText(config.get_string(QStringLiteral("branding.primary_color"), QStringLiteral("#39a751")));
    header_edit->setText(config.get_string(QStringLiteral("branding.header_text"), QString()));
    // Kept exactly as stored, so that footer_text_to_save can return it if the field was not
    // edited.
    loaded_footer_ = config.get_string(QStringLiteral("branding.footer_text"), QString());
    footer_edit->setText(loaded_footer_);
    // setText leaves the cursor at the end, which would show only the tail of a long footer.
    footer_edit->setCursorPosition(0);
    // Read back from the field rather than copied from loaded_footer_, so any change the line edit
    // makes to the text is not taken for an edit by the user. It must come after setText.
    shown_footer_ = footer_edit->text();

    watch_delay_spin->setValue(config.get_double(QStringLiteral("advanced.watch_delay"), 1.0));
    select_text(log_level_combo, config.get_string(QStringLiteral("advanced.log_level"), QStringLiteral("INFO")));
}

// Compares texts instead of tracking edits: typing something and then restoring the shown text
// counts as unedited, and the stored footer is returned unaltered. Any other text, an empty one
// included, is returned as it stands in the field.
QString SettingsDialog::footer_text_to_save() const
{
    const QString text = footer_edit->text();
    return text == shown_footer_ ? loaded_footer_ : text;
}

// Writes all settings, changed or not, so values that were clamped or replaced on loading are
// stored in their corrected form. Accepting comes last, once the config holds everything.
void SettingsDialog::_save_settings()
{
    config.set(QStringLiteral("appearance.theme"), theme_combo->currentText());
    config.set(QStringLiteral("appearance.font_size"), font_size_spin->value());

    config.set(QStringLiteral("conversion.dpi"), default_dpi_spin->value());
    config.set(QStringLiteral("conversion.syntax_style"), default_syntax_combo->currentText());
    config.set(QStringLiteral("conversion.toc_depth"), default_toc_spin->value());
    config.set(QStringLiteral("conversion.include_toc"), include_toc_check->isChecked());
    config.set(QStringLiteral("conversion.auto_open"), auto_open_check->isChecked());
    // Saves the item data, "classic" or "gfm", not the label the user sees.
    config.set(QStringLiteral("conversion.markdown"), default_markdown_combo->currentData().toString());
    config.set(QStringLiteral("conversion.fetch_remote_pictures"), fetch_remote_pictures_check->isChecked());

    config.set(QStringLiteral("paths.reference_doc"), ref_doc_edit->text());

    config.set(QStringLiteral("branding.logo_path"), logo_edit->text());
    config.set(QStringLiteral("branding.primary_color"), color_edit->text());
    config.set(QStringLiteral("branding.header_text"), header_edit->text());
    config.set(QStringLiteral("branding.footer_text"), footer_text_to_save());

    config.set(QStringLiteral("advanced.watch_delay"), watch_delay_spin->value());
    config.set(QStringLiteral("advanced.log_level"), log_level_combo->currentText());

    accept();
}

void SettingsDialog::_reset_defaults()
{
    const auto answer = modal::question(this, QStringLiteral("Reset Settings"),
                                        QStringLiteral("Are you sure you want to reset all settings to defaults?"),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Anything but a clear Yes leaves both the config and the unsaved edits alone.
    if (answer != QMessageBox::Yes)
        return;
    save_settings_or_report(this, [this] { config.reset_to_defaults(); });
    // Without reloading, the fields would still show the old values and the next Save would write
    // them back over the defaults. Unsaved edits are dropped here.
    _load_settings();
}

void SettingsDialog::_browse_ref_doc()
{
    const QString path = modal::get_open_file_name(this, QStringLiteral("Select Reference Document"), QString(),
                                                   QStringLiteral("Word Documents (*.docx)"));
    // An empty path means no file was picked, and the text already in the field stays. A picked
    // path reaches the config only through Save.
    if (!path.isEmpty())
        ref_doc_edit->setText(path);
}

void SettingsDialog::_browse_logo()
{
    const QString path = modal::get_open_file_name(this, QStringLiteral("Select Logo"), QString(),
                                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.svg)"));
    if (!path.isEmpty())
        logo_edit->setText(path);
}

void SettingsDialog::_pick_color()
{
    // The picker starts from the color typed in the field; text that names no color gives an
    // invalid QColor.
    const QColor chosen =
        modal::get_color(QColor(color_edit->text()), this, QStringLiteral("Select Primary Color"));
    // An invalid result means no choice was made, so the field is kept. name() writes the #rrggbb
    // form, so pure red becomes "#ff0000", the same form as the default in _load_settings.
    if (chosen.isValid())
        color_edit->setText(chosen.name());
}
