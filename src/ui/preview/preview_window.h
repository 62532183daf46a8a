// The live preview: a window of its own showing the PDF of one Markdown file as the main window's
// options make it, converted into a private temporary folder and made again after every save
// once the file has been quiet for the watch delay. A failed conversion keeps the last good
// pages on screen and says why in the status line. Closing it stops the watch and removes its
// temporary files.
#pragma once

#include "core/convert/conversion_options.h"
#include "ui/preview/pdf_page_view.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class ConversionProgressWidget;
class PreviewBuilder;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPdfDocument;
class QPushButton;
class QSplitter;
class PdfOutlineReader;
class PdfTextSearch;
class QThread;
class QTimer;
class QTreeView;
class SettledFileWatch;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // Asked at every conversion, so the preview follows the options the user changes meanwhile.
    using OptionsProvider = std::function<ConversionOptions()>;

    // Starts converting and following `markdown_file` at once. `owner` keeps the window (it is a
    // window of its own, styled by the owner's theme); closing it deletes it.
    PreviewWindow(const QString& markdown_file, OptionsProvider options, double watch_delay_seconds,
                  QWidget* owner);
    ~PreviewWindow() override;

    // Brings the open preview of `markdown_file` to the front, or opens one.
    static PreviewWindow* show_for(const QString& markdown_file, QWidget* owner, OptionsProvider options,
                                   double watch_delay_seconds);

    const QString& file_path() const { return file_path_; }
    // The document on screen; null until the first conversion succeeded.
    QPdfDocument* document() const { return document_; }
    // The private folder of the preview's PDFs.
    QString temporary_folder() const;
    // Whether saves are followed (false when the folder could not be watched).
    bool is_following_saves() const { return watch_ != nullptr; }

    // Converts again with the current options (F5).
    void refresh();
    // Shows the search field (Ctrl+F).
    void show_search();

    PdfPageView* view = nullptr;
    QTreeView* outline = nullptr;
    ConversionProgressWidget* status = nullptr;
    QLabel* page_label = nullptr;
    QLabel* zoom_label = nullptr;
    QPushButton* export_pdf_btn = nullptr;
    QPushButton* export_docx_btn = nullptr;
    QPushButton* open_folder_btn = nullptr;
    QPushButton* zoom_out_btn = nullptr;
    QPushButton* zoom_in_btn = nullptr;
    QPushButton* fit_width_btn = nullptr;
    QPushButton* fit_page_btn = nullptr;
    QWidget* search_bar = nullptr;
    QLineEdit* search_edit = nullptr;
    QLabel* search_count_label = nullptr;
    QPushButton* search_prev_btn = nullptr;
    QPushButton* search_next_btn = nullptr;

    // Moves to the next (or previous) search hit, marks it and scrolls to it.
    void step_search(int direction);
    int current_search_hit() const { return search_hit_; }
    // What the search finds in the document on screen.
    const PdfTextSearch* text_search() const { return search_; }

Q_SIGNALS:
    // A new version of the document is on screen.
    void preview_shown();
    // A conversion failed; the previous pages, if any, stay.
    void preview_failed(const QString& reason);
    // An export ended; `text` is the written file or why it was not written.
    void export_finished(bool written, const QString& text);

    // From the watch's thread to this window's.
    void _file_settled();
    void _file_gone(const QString& reason);
    void _file_back();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_ui();
    QWidget* _create_toolbar();
    QWidget* _create_search_bar();
    void _add_shortcuts();
    void _start_watch(double delay_seconds);
    void _convert();
    void _on_built(const QString& pdf_path);
    void _on_failed(const QString& reason);
    void _read_outline();
    void _on_file_gone(const QString& reason);
    void _on_file_back();
    void _update_page_label();
    void _update_zoom_label();
    void _update_search_count();
    void _on_search_hits_changed();
    void _jump_to_outline_entry(const QModelIndex& index);
    void _export_pdf();
    void _export_docx();
    void _finish_export(bool written, const QString& text);
    // The file the user picks for an export, with `suffix` added when missing; empty on cancel.
    QString _ask_export_path(const QString& caption, const QString& suffix, const QString& filter);
    void _open_folder();

    const QString file_path_;
    const QString file_name_;
    const OptionsProvider options_;
    PreviewBuilder* builder_ = nullptr;
    std::unique_ptr<SettledFileWatch> watch_;
    // Why saves are not followed, for the status line; empty when they are.
    QString watch_problem_;
    QPdfDocument* document_ = nullptr;
    QString shown_pdf_;
    PdfOutlineReader* outline_reader_ = nullptr;
    // The PDF whose outline is read once its first pages are drawn.
    QString outline_pending_;
    QTimer* outline_fallback_ = nullptr;
    PdfTextSearch* search_ = nullptr;
    QSplitter* splitter_ = nullptr;
    int search_hit_ = -1;
    // The user changed the search text: show its first hit once found.
    bool jump_to_first_hit_ = false;
    // A step (+1 or -1) that waits for more of the document to be searched.
    int pending_step_ = 0;
    QThread* export_thread_ = nullptr;
    bool closing_ = false;
};
