// The program's one long-lived window: header, scrolling content with the file list, options,
// actions and status, and footer.
#pragma once

#include <QMainWindow>
#include <QVariantMap>

class ConfigManager;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QScrollArea;
class QWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ConfigManager& config, QWidget* parent = nullptr);
    ~MainWindow() override;

    ConfigManager& config;
    QLabel* header_logo_label = nullptr;
    QScrollArea* scroll_area = nullptr;
    QGroupBox* file_selection_group = nullptr;
    QGroupBox* conversion_options_group = nullptr;
    QGroupBox* output_options_group = nullptr;

Q_SIGNALS:
    void _update_available(const QVariantMap& update_info);
    void _watched_file_changed(const QString& file_path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _setup_window();
    void _setup_ui();
    QFrame* _create_header();
    QFrame* _create_footer();
    QGroupBox* _create_file_selection_group();
    QGroupBox* _create_conversion_options_group();
    QGroupBox* _create_output_options_group();
    QWidget* _create_action_buttons();
    QWidget* _create_progress_section();
    void _apply_theme();
};
