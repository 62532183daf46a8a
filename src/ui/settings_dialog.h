// The settings dialog: fifteen settings on four tabs, saved into the run's ConfigManager.
#pragma once

#include <QDialog>
#include <QString>

class ConfigManager;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QWidget;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Works on `config` directly (not owned). "Save" sets the keys in memory; writing the file is
    // the caller's business.
    SettingsDialog(ConfigManager& config, QWidget* parent = nullptr);

    ConfigManager& config;

    QComboBox* theme_combo = nullptr;
    QSpinBox* font_size_spin = nullptr;
    QSpinBox* default_dpi_spin = nullptr;
    QComboBox* default_syntax_combo = nullptr;
    QSpinBox* default_toc_spin = nullptr;
    QCheckBox* include_toc_check = nullptr;
    QCheckBox* auto_open_check = nullptr;
    // "Classic" or "GitHub-flavoured (GFM)"; the item data is the stored value.
    QComboBox* default_markdown_combo = nullptr;
    QCheckBox* fetch_remote_pictures_check = nullptr;
    QLineEdit* ref_doc_edit = nullptr;
    QLineEdit* logo_edit = nullptr;
    QLineEdit* color_edit = nullptr;
    QLineEdit* header_edit = nullptr;
    QLineEdit* footer_edit = nullptr;
    QDoubleSpinBox* watch_delay_spin = nullptr;
    QComboBox* log_level_combo = nullptr;

public Q_SLOTS:
    void _load_settings();
    // Sets the fifteen keys from the controls, then accepts the dialog.
    void _save_settings();
    // After a confirmation: the whole configuration back to the defaults, written at once.
    void _reset_defaults();
    void _browse_ref_doc();
    void _browse_logo();
    void _pick_color();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _setup_ui();
    QWidget* _create_appearance_tab();
    QWidget* _create_conversion_tab();
    QWidget* _create_branding_tab();
    QWidget* _create_advanced_tab();
    QString footer_text_to_save() const;

    // The footer as stored and as the single-line field showed it when loaded: an untouched field
    // gives back the stored text, line feeds and all.
    QString loaded_footer_;
    QString shown_footer_;
};
