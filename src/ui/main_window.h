// The program's one long-lived window: header, scrolling content with the file list, options,
// actions and status, and footer.
#pragma once

#include "core/watch/watcher.h"
#include "core/convert/conversion_options.h"

#include <QMainWindow>
#include <QVariantMap>

class ConfigManager;
class ConversionProgressWidget;
class ConversionThread;
class DragDropFileList;
class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QWidget;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ConfigManager& config, QWidget* parent = nullptr);
    ~MainWindow() override;

    ConfigManager& config;
    WatchModeManager watcher;
    // The latest job; replaced only once its thread has ended.
    ConversionThread* conversion_thread = nullptr;
    QLabel* header_logo_label = nullptr;
    QScrollArea* scroll_area = nullptr;
    // Below the scrolling groups: the action row and the status display.
    QFrame* action_area = nullptr;
    QGroupBox* file_selection_group = nullptr;
    QGroupBox* conversion_options_group = nullptr;
    QGroupBox* output_options_group = nullptr;

    // File selection
    DragDropFileList* file_list = nullptr;
    QPushButton* browse_btn = nullptr;
    QPushButton* remove_btn = nullptr;
    QPushButton* clear_btn = nullptr;

    // Conversion options
    QCheckBox* cover_checkbox = nullptr;
    QCheckBox* toc_checkbox = nullptr;
    QSpinBox* toc_depth_spin = nullptr;
    QSpinBox* dpi_spin = nullptr;
    QComboBox* syntax_combo = nullptr;
    QCheckBox* watch_checkbox = nullptr;

    // Output options
    QLineEdit* output_path_edit = nullptr;
    QPushButton* output_browse_btn = nullptr;
    QButtonGroup* format_group = nullptr;
    QRadioButton* docx_radio = nullptr;
    QRadioButton* pdf_radio = nullptr;
    QRadioButton* both_radio = nullptr;
    QButtonGroup* batch_group = nullptr;
    QRadioButton* separate_radio = nullptr;
    QRadioButton* merge_radio = nullptr;
    QLineEdit* merge_filename_edit = nullptr;

    // Actions and status
    QPushButton* convert_btn = nullptr;
    QPushButton* settings_btn = nullptr;
    QPushButton* about_btn = nullptr;
    ConversionProgressWidget* progress_widget = nullptr;

    // May be called from any thread: hands the record to the GUI thread through _update_available.
    void notify_update(const QVariantMap& update_info);

    // Starts a conversion of the listed files with the options the window shows ("Convert Now"
    // and watched saves).
    void _start_conversion();

    // The converter's settings and page options as the window shows them now: what every
    // conversion and preview is made with.
    // What shapes the documents: the settings, with what the window shows laid over them.
    ConversionOptions _conversion_options() const;
    // Opens (or brings up) the live preview of one file.
    void _open_preview(const QString& file_path);

Q_SIGNALS:
    void _update_available(const QVariantMap& update_info);
    void _watched_file_changed(const QString& file_path);
    // The watched file (or its folder) is gone; carries the path and why.
    void _watched_file_gone(const QString& file_path, const QString& reason);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _show_update_notification(const QVariantMap& update_info);
    void _on_conversion_finished(bool success, const QString& result);
    // The status line, the log and, when several files failed, a box that lists them.
    void _report_failure();
    void _show_success_box(const QString& result);
    // For the finished job's status line: which listed files' documents got numbered names since
    // an earlier file has their name (each also logged); empty when none did.
    QString _renamed_documents_note() const;
    void _on_watched_save(const QString& file_path);
    void _on_watched_file_gone(const QString& file_path, const QString& reason);
    // Whether `file_path` (as a watch reports it) is the file watched now.
    bool _is_watched_now(const QString& file_path) const;
    // Starts a conversion; one started by watch mode reports in the status line, never in a box.
    void _launch_conversion(bool from_watch);
    // A problem of a watch-started conversion: an error line with the time and file, and the log.
    void _report_watch_problem(const QString& text);
    void _report_watch_result(bool success, const QString& result);
    void _check_dependencies();
    void _open_settings();
    void _open_about();
    void _toggle_watch_mode(int state);
    void _start_watch_mode(const QString& file_path);
    // Runs on the notifier's thread: hands the change to the GUI thread and nothing else.
    void _on_file_changed(const QString& file_path);
    void _browse_files();
    void _browse_output();
    void _toggle_merge_mode(bool checked);
    // Keeps the folder field's text, when there is one, as the start folder of the next run.
    void _remember_output_folder();
    void _on_files_changed(const QStringList& files);
    void _connect_signals();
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
    // Fixed sizes of bars, buttons and fields for the font's scale, and the window's least size.
    void _apply_sizes(double scale);
    // The theme's logo, drawn at the screen's resolution.
    void _show_header_logo();
    // The window's size at which nothing scrolls.
    QSize _size_without_scrolling();
    // Minimum and size for the content and the screen.
    void _fit_to_screen();

    // Set from a job's start until its finished signal has been handled.
    bool job_running_ = false;
    // A watched save that came while a job ran; converted once it ends.
    bool conversion_pending_ = false;
    // The running (or last) job was started by watch mode.
    bool job_from_watch_ = false;
    // The file the running (or last) job converts, for the status line.
    QString job_file_name_;
    // The user closed the window while a job ran; it closes when the job ends.
    bool close_requested_ = false;
    QFrame* header_ = nullptr;
    QFrame* footer_ = nullptr;
    // The least size for the font in use, before the content and the screen have their say.
    QSize base_minimum_{850, 680};
};
