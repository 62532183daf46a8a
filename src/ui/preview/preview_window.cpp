/*
 * Keeps a PDF view in step with one Markdown file. A settled save or refresh() leads to
 * _convert(), the builder answers with _on_built() or _on_failed(), and a good PDF replaces the
 * document in the view, the search and, a little later, the outline. A failure leaves the last
 * good document in place. Search runs beside this: hits arrive in portions, and search_hit_,
 * pending_step_ and jump_to_first_hit_ decide whether the view moves. Exports either copy the PDF
 * on screen or run a conversion of their own on another thread.
 */
#include "ui/preview/preview_window.h"

#include "core/convert/conversion_job.h"
#include "core/convert/converter.h"
#include "core/io/file_writer.h"
#include "core/io/text_io.h"
#include "core/logging/app_log.h"
#include "core/watch/settled_file_watch.h"
#include "ui/application.h"
#include "ui/modal_dialogs.h"
#include "ui/preview/pdf_outline_reader.h"
#include "ui/preview/pdf_text_search.h"
#include "ui/preview/preview_builder.h"
#include "ui/widgets/progress_widget.h"
#include "core/utils/helpers.h"
#include "ui/desktop_launchers.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPdfPageNavigator>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardItemModel>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QTime>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// A grey button; `primary` gives the accent look of the window's main action.
QPushButton* tool_button(const QString& text, const QString& tip = QString(), bool primary = false)
{
    auto* button = new QPushButton(text);
    if (!primary)
        button->setObjectName(QStringLiteral("secondary_button"));
    button->setToolTip(tip);
    // Reached with Tab but not focused by a click, so the keyboard stays with the pages or the
    // search field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QString now_text()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// Dropped without a word when the logger does not exist.
void log_preview(const QString& text)
{
    if (Logger::exists())
        Logger::instance().get_logger().warning(QStringLiteral("Preview: ") + text);
}

} // namespace

PreviewWindow::PreviewWindow(const QString& markdown_file, OptionsProvider options, double watch_delay_seconds,
                             QWidget* owner)
    : QWidget(owner, Qt::Window),
      file_path_(markdown_file),
      file_name_(QFileInfo(markdown_file).fileName()),
      options_(std::move(options))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("preview_window"));
    setWindowTitle(QStringLiteral("%1 - Preview").arg(file_name_));
    builder_ = new PreviewBuilder(file_path_, this);
    connect(builder_, &PreviewBuilder::built, this, &PreviewWindow::_on_built);
    connect(builder_, &PreviewBuilder::failed, this, &PreviewWindow::_on_failed);
    _build_ui();
    _add_shortcuts();

    // Queued, so the slots run from the window's event loop whatever thread the watch's callbacks
    // emit from. A queued signal can therefore arrive after the window was closed, which
    // _convert() checks for.
    connect(this, &PreviewWindow::_file_settled, this, &PreviewWindow::_convert, Qt::QueuedConnection);
    connect(this, &PreviewWindow::_file_gone, this, &PreviewWindow::_on_file_gone, Qt::QueuedConnection);
    connect(this, &PreviewWindow::_file_back, this, &PreviewWindow::_on_file_back, Qt::QueuedConnection);
    _start_watch(watch_delay_seconds);
    // Last, because a builder without a temporary folder reports its failure inside this call, and
    // _on_failed() needs the status widgets.
    _convert();
}

// Left to Qt, the child objects would go after this body, in the order of the child list. They are
// deleted by hand because the order matters: first what can still call into the window or work on
// its behalf, then the readers of the PDF, and last the builder with the folder.
PreviewWindow::~PreviewWindow()
{
    watch_.reset();
    if (export_thread_) {
        // The handler connected to finished cannot run on a window being destroyed, so the thread
        // is deleted here and export_finished is not emitted for this export.
        export_thread_->wait();
        delete export_thread_;
    }
    // The document holds its file open: let go of it before the folder is removed.
    view->setDocument(nullptr);
    delete outline_reader_; // waits for its reading
    outline_reader_ = nullptr;
    delete search_; // stops reading the PDF before its folder goes
    search_ = nullptr;
    delete document_;
    document_ = nullptr;
    delete builder_; // waits for a running conversion, then removes the folder
}

// One window for each file and owner: an open one is brought to the front and keeps the options
// provider and delay it was made with, so the ones passed here are dropped. Paths are compared as
// text. `owner` must not be null.
PreviewWindow* PreviewWindow::show_for(const QString& markdown_file, QWidget* owner, OptionsProvider options,
                                       double watch_delay_seconds)
{
    for (PreviewWindow* open : owner->findChildren<PreviewWindow*>(Qt::FindDirectChildrenOnly)) {
        // A closed window stays a child of the owner until its deferred deletion; it no longer
        // follows the file, so a new one is made instead.
        if (open->file_path() == markdown_file && !open->closing_) {
            open->showNormal();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* preview = new PreviewWindow(markdown_file, std::move(options), watch_delay_seconds, owner);
    preview->show();
    return preview;
}

QString PreviewWindow::temporary_folder() const
{
    return builder_->folder();
}

// ---- building the window ----

void PreviewWindow::_build_ui()
{
    // At most nine tenths of the free screen area: with 1920 x 1040 available, the window becomes
    // 980 wide and 936 high.
    const QRect screen = (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    resize(qMin(980, screen.width() * 9 / 10), qMin(1000, screen.height() * 9 / 10));
    setMinimumSize(640, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_create_toolbar());
    layout->addWidget(_create_search_bar());

    outline = new QTreeView();
    outline->setObjectName(QStringLiteral("preview_outline"));
    outline->setHeaderHidden(true);
    outline->setUniformRowHeights(true);
    outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outline_reader_ = new PdfOutlineReader(this);
    outline->setModel(outline_reader_->model());
    connect(outline, &QTreeView::activated, this, &PreviewWindow::_jump_to_outline_entry);
    connect(outline, &QTreeView::clicked, this, &PreviewWindow::_jump_to_outline_entry);
    // Opens the top-level entries one level deep after each reading, as a new version fills the
    // model afresh.
    connect(outline_reader_, &PdfOutlineReader::read_done, this, [this] { outline->expandToDepth(0); });
    // A window drawing nothing (hidden, minimised) still gets its outline.
    outline_fallback_ = new QTimer(this);
    outline_fallback_->setSingleShot(true);
    outline_fallback_->setInterval(3000);
    connect(outline_fallback_, &QTimer::timeout, this, &PreviewWindow::_read_outline);

    view = new PdfPageView();
    view->setObjectName(QStringLiteral("preview_pages"));
    // For the resize events that keep the zoom label right, see eventFilter().
    view->installEventFilter(this);
    connect(view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &PreviewWindow::_update_page_label);
    connect(view, &PdfPageView::pages_in_view_drawn, this, &PreviewWindow::_read_outline);
    connect(view, &QPdfView::zoomFactorChanged, this, &PreviewWindow::_update_zoom_label);
    connect(view, &QPdfView::zoomModeChanged, this, &PreviewWindow::_update_zoom_label);

    splitter_ = new QSplitter(Qt::Horizontal);
    splitter_->setObjectName(QStringLiteral("preview_splitter"));
    splitter_->setChildrenCollapsible(true);
    splitter_->addWidget(outline);
    splitter_->addWidget(view);
    // Extra width goes to the pages; the outline keeps its own when the window grows.
    splitter_->setStretchFactor(1, 1);
    // The outline stays in place (empty for a document without headings), so the pages keep
    // their width when a new version arrives.
    splitter_->setSizes({220, 760});
    layout->addWidget(splitter_, 1);

    auto* footer = new QFrame();
    footer->setObjectName(QStringLiteral("preview_status_bar"));
    auto* footer_layout = new QVBoxLayout(footer);
    footer_layout->setContentsMargins(12, 6, 12, 6);
    status = new ConversionProgressWidget();
    status->progress_bar->setTextVisible(false);
    status->progress_bar->setFixedHeight(6);
    // Its room stays while it is hidden: the pages above never change size (which would have Qt
    // draw them afresh, blank for a moment) when a conversion starts or ends.
    QSizePolicy keep_room = status->progress_bar->sizePolicy();
    keep_room.setRetainSizeWhenHidden(true);
    status->progress_bar->setSizePolicy(keep_room);
    status->progress_bar->hide();
    footer_layout->addWidget(status);
    layout->addWidget(footer);

    // Made after the search bar, whose handlers use search_ only when text is entered or a step is
    // asked for, so neither can happen before this line.
    search_ = new PdfTextSearch(this);
    connect(search_, &PdfTextSearch::hits_changed, this, &PreviewWindow::_on_search_hits_changed);
    _update_page_label();
    _update_zoom_label();
}

QWidget* PreviewWindow::_create_toolbar()
{
    auto* bar = new QFrame();
    bar->setObjectName(QStringLiteral("preview_toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    export_pdf_btn = tool_button(QStringLiteral("Export PDF…"), QStringLiteral("Save the PDF shown here"), true);
    export_docx_btn = tool_button(QStringLiteral("Export DOCX…"),
                                  QStringLiteral("Make a DOCX with the same options and save it"));
    open_folder_btn = tool_button(QStringLiteral("Open Folder"),
                                  QStringLiteral("Show the Markdown file in its folder"));
    // Needs a PDF to copy, so it waits for the first successful _on_built(). The DOCX export
    // converts the Markdown file itself and can be used at once.
    export_pdf_btn->setEnabled(false);
    for (QPushButton* b : {export_pdf_btn, export_docx_btn, open_folder_btn})
        row->addWidget(b);
    row->addStretch();

    zoom_out_btn = tool_button(QStringLiteral("−"), QStringLiteral("Zoom out (Ctrl+-)"));
    zoom_label = new QLabel();
    zoom_label->setObjectName(QStringLiteral("preview_zoom_label"));
    zoom_label->setAlignment(Qt::AlignCenter);
    // Room for a four-digit percentage, so the buttons beside it do not shift as the number
    // changes.
    zoom_label->setMinimumWidth(zoom_label->fontMetrics().horizontalAdvance(QStringLiteral("6000 %")));
    zoom_in_btn = tool_button(QStringLiteral("+"), QStringLiteral("Zoom in (Ctrl++)"));
    fit_width_btn = tool_button(QStringLiteral("Fit Width"), QStringLiteral("Fit the page width to the window"));
    fit_page_btn = tool_button(QStringLiteral("Fit Page"), QStringLiteral("Show whole pages"));
    page_label = new QLabel();
    page_label->setObjectName(QStringLiteral("preview_page_label"));
    page_label->setMinimumWidth(page_label->fontMetrics().horizontalAdvance(QStringLiteral("Page 0000 / 0000")));
    page_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QWidget* w : std::initializer_list<QWidget*>{zoom_out_btn, zoom_label, zoom_in_btn, fit_width_btn,
                                                     fit_page_btn, page_label})
        row->addWidget(w);

    connect(export_pdf_btn, &QPushButton::clicked, this, &PreviewWindow::_export_pdf);
    connect(export_docx_btn, &QPushButton::clicked, this, &PreviewWindow::_export_docx);
    connect(open_folder_btn, &QPushButton::clicked, this, &PreviewWindow::_open_folder);
    connect(zoom_out_btn, &QPushButton::clicked, this, [this] { view->zoom_out(); });
    connect(zoom_in_btn, &QPushButton::clicked, this, [this] { view->zoom_in(); });
    connect(fit_width_btn, &QPushButton::clicked, this, [this] { view->set_fit(QPdfView::ZoomMode::FitToWidth); });
    connect(fit_page_btn, &QPushButton::clicked, this, [this] { view->set_fit(QPdfView::ZoomMode::FitInView); });
    return bar;
}

QWidget* PreviewWindow::_create_search_bar()
{
    search_bar = new QFrame();
    search_bar->setObjectName(QStringLiteral("preview_search_bar"));
    auto* row = new QHBoxLayout(search_bar);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    search_edit = new QLineEdit();
    search_edit->setObjectName(QStringLiteral("preview_search_edit"));
    search_edit->setPlaceholderText(QStringLiteral("Find in the document"));
    search_edit->setClearButtonEnabled(true);
    search_count_label = new QLabel();
    search_count_label->setObjectName(QStringLiteral("preview_search_count"));
    search_prev_btn = tool_button(QStringLiteral("Previous"), QStringLiteral("Shift+Enter"));
    search_next_btn = tool_button(QStringLiteral("Next"), QStringLiteral("Enter"));
    auto* close_btn = tool_button(QStringLiteral("Close"), QStringLiteral("Esc"));
    row->addWidget(search_edit, 1);
    row->addWidget(search_count_label);
    for (QPushButton* b : {search_prev_btn, search_next_btn, close_btn})
        row->addWidget(b);
    search_bar->hide();

    // The order counts: set_query() emits hits_changed before it returns, and that handler reads
    // these fields. Were they reset afterwards, an old hit index would be shown against the new
    // hits, and the jump to the first hit could be missed when the pages are already read.
    connect(search_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        search_hit_ = -1;
        pending_step_ = 0;
        view->clear_highlights();
        jump_to_first_hit_ = !text.isEmpty();
        search_->set_query(text);
    });
    // Enter goes to the next hit, Shift+Enter to the one before.
    search_edit->installEventFilter(this);
    connect(search_prev_btn, &QPushButton::clicked, this, [this] { step_search(-1); });
    connect(search_next_btn, &QPushButton::clicked, this, [this] { step_search(+1); });
    // Hides the bar but keeps the text, the hits and the current index, so a search opened again
    // goes on from the same hit.
    connect(close_btn, &QPushButton::clicked, this, [this] {
        search_bar->hide();
        view->clear_highlights();
        view->setFocus();
    });
    return search_bar;
}

void PreviewWindow::_add_shortcuts()
{
    const auto add = [this](const QKeySequence& keys, auto slot) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    add(QKeySequence::Find, [this] { show_search(); });
    add(QKeySequence::ZoomIn, [this] { view->zoom_in(); });
    // The plus sign shares a key with = on many keyboards; this spares the user Shift.
    add(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { view->zoom_in(); });
    add(QKeySequence::ZoomOut, [this] { view->zoom_out(); });
    add(QKeySequence::Refresh, [this] { refresh(); });
    add(QKeySequence::Close, [this] { close(); });
    // Closes the search bar and nothing else: with the bar hidden, Esc does not close the window.
    add(QKeySequence(Qt::Key_Escape), [this] {
        if (search_bar->isVisible()) {
            search_bar->hide();
            view->clear_highlights();
        }
    });
}

// ---- following the file ----

void PreviewWindow::_start_watch(double delay_seconds)
{
    // A watch that cannot be set up does not stop the preview. The reason is kept and added to the
    // status after each successful conversion, and refresh() still works.
    try {
        watch_ = std::make_unique<SettledFileWatch>(
            file_path_, delay_seconds, [this](const QString&) { Q_EMIT _file_settled(); },
            FilePresenceCallbacks{[this](const QString&, const QString& reason) { Q_EMIT _file_gone(reason); },
                                  [this](const QString&) { Q_EMIT _file_back(); }});
    } catch (const std::exception& e) {
        watch_problem_ = QString::fromUtf8(e.what());
        log_preview(QStringLiteral("%1: saves are not followed: %2").arg(file_path_, watch_problem_));
    }
}

void PreviewWindow::refresh()
{
    _convert();
}

void PreviewWindow::_convert()
{
    // A save queued before the window was closed can still arrive here.
    if (closing_)
        return;
    status->clear_style();
    status->set_status(QStringLiteral("Converting %1...").arg(file_name_));
    status->set_busy(true);
    status->progress_bar->show();
    // The options are asked for anew each time, so a change made in the meantime applies from the
    // next conversion on. The busy state is set before this call because build() can fail at once,
    // and _on_failed() must then be the one to clear it.
    builder_->build(options_());
}

// Swaps in a new version. The PDF is loaded and checked before anything of the old one is touched,
// so an unreadable result leaves the window as it was. After that the view and the search move to
// the new file first, and the old document and its file go last.
void PreviewWindow::_on_built(const QString& pdf_path)
{
    auto next = std::make_unique<QPdfDocument>(this);
    const QPdfDocument::Error error = next->load(pdf_path);
    if (error != QPdfDocument::Error::None || next->pageCount() < 1) {
        builder_->discard(pdf_path);
        _on_failed(QStringLiteral("the converted PDF cannot be read"));
        return;
    }
    const bool first = document_ == nullptr;
    // Taken while the old document is still in the view; restored below once the new one has taken
    // its place.
    const PdfPageView::Position position = view->position();
    QPdfDocument* old = document_;
    const QString old_pdf = shown_pdf_;
    // From here the window owns the document through its parent and deletes it by hand, either at
    // the next version or in the destructor.
    document_ = next.release();
    shown_pdf_ = pdf_path;
    view->show_document(document_);
    // Read once the pages in view are drawn: reading the outline holds Qt's PDF library for a
    // while, and the first page comes first.
    outline_pending_ = pdf_path;
    // Restarts the wait if it is already running, so each version gets its full three seconds to
    // draw.
    outline_fallback_->start();
    // Hits of the old pages mark nothing on the new ones; the same text is looked for again.
    search_hit_ = -1;
    // Cleared before set_file(), which emits hits_changed at once: a step still waiting from the
    // old pages would otherwise be carried out on the new ones. The view then stays at the
    // reader's place, unless a first hit for the typed text is still being awaited.
    pending_step_ = 0;
    view->clear_highlights();
    search_->set_file(pdf_path);
    if (!first)
        view->restore(position);
    // The view shows the new document by now, and set_file() has waited for the worker that read
    // the old file. With the document deleted as well, these no longer hold the old PDF open when
    // discard() removes it. On the first version both are empty and nothing happens.
    delete old;
    builder_->discard(old_pdf);

    // The builder starts a waiting request before it emits built, so busy() here means a newer
    // version is on its way and the bar keeps running for it.
    if (!builder_->busy()) {
        status->set_busy(false);
        status->progress_bar->hide();
    }
    const int pages = document_->pageCount();
    QString text = QStringLiteral("%1 Preview of %2 updated: %3 %4")
                       .arg(now_text(), file_name_)
                       .arg(pages)
                       .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
    if (!watch_problem_.isEmpty())
        text += QStringLiteral(" (saves are not followed: %1)").arg(watch_problem_);
    status->set_success(text);
    export_pdf_btn->setEnabled(true);
    _update_page_label();
    _update_zoom_label();
    Q_EMIT preview_shown();
}

// Called both when the pages in view are drawn and when the fallback timer runs out. Whichever
// comes first takes the path and leaves it empty, so each version's outline is read once.
void PreviewWindow::_read_outline()
{
    outline_fallback_->stop();
    if (outline_pending_.isEmpty())
        return;
    outline_reader_->read(std::exchange(outline_pending_, QString()));
}

// Reached from the builder and from _on_built() when the PDF cannot be loaded. document_ and
// shown_pdf_ are not touched, so the last good version can still be read, searched and exported.
void PreviewWindow::_on_failed(const QString& reason)
{
    if (!builder_->busy()) {
        status->set_busy(false);
        status->progress_bar->hide();
    }
    QString text = QStringLiteral("%1 Conversion failed: %2").arg(now_text(), reason);
    // Before the first success there is nothing on screen to point to.
    if (document_)
        text += QStringLiteral(" (showing the last good preview)");
    status->set_error(text);
    log_preview(QStringLiteral("%1: Conversion failed: %2").arg(file_path_, reason));
    Q_EMIT preview_failed(reason);
}

void PreviewWindow::_on_file_gone(const QString& reason)
{
    QString text = QStringLiteral("%1 %2 is gone (%3)").arg(now_text(), file_name_, reason);
    if (document_)
        text += QStringLiteral("; showing the last good preview");
    status->set_error(text);
    log_preview(QStringLiteral("%1 is gone (%2)").arg(file_path_, reason));
}

// Changes the status only; a conversion follows from _file_settled or refresh(), not from here.
void PreviewWindow::_on_file_back()
{
    status->clear_style();
    status->set_status(QStringLiteral("%1 %2 is back").arg(now_text(), file_name_));
}

// ---- reading the document ----

void PreviewWindow::_update_page_label()
{
    // Pages are counted from 0 in the view and from 1 in the label: page 0 of 12 reads "Page 1 /
    // 12".
    const int pages = document_ ? document_->pageCount() : 0;
    page_label->setText(pages > 0 ? QStringLiteral("Page %1 / %2").arg(view->current_page() + 1).arg(pages)
                                  : QStringLiteral("Page - / -"));
}

void PreviewWindow::_update_zoom_label()
{
    // One zoom step up from 1.0 gives 1.25, shown as "125 %".
    zoom_label->setText(QStringLiteral("%1 %").arg(qRound(view->effective_zoom() * 100)));
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Fit width and fit page change the zoom whenever the view changes size.
    if (watched == view && event->type() == QEvent::Resize)
        _update_zoom_label();
    if (watched == search_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Works while the Previous and Next buttons are disabled too, so Enter pressed before
            // any hit is known is kept as a waiting step.
            step_search(key->modifiers() & Qt::ShiftModifier ? -1 : +1);
            // Consumed here, so the line edit does not handle the key as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::_jump_to_outline_entry(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // An entry without these roles reads as page 0 and the point (0, 0), which is the start of the
    // document.
    const int page = index.data(int(QPdfBookmarkModel::Role::Page)).toInt();
    const QPointF location = index.data(int(QPdfBookmarkModel::Role::Location)).toPointF();
    view->jump_to(page, location);
}

void PreviewWindow::show_search()
{
    search_bar->show();
    search_edit->setFocus();
    // Typing replaces the earlier text, while Enter goes on with it.
    search_edit->selectAll();
}

// Runs for every portion of pages the search delivers, not just once for a query, so each
// automatic move has to switch itself off: the jump to the first hit happens once for a typed
// text, and later portions only raise the count.
void PreviewWindow::_on_search_hits_changed()
{
    _update_search_count();
    const bool any = !search_->hits().isEmpty();
    if (jump_to_first_hit_ && any) {
        jump_to_first_hit_ = false;
        step_search(+1);
    } else if (pending_step_ != 0) {
        // A step past the hits known so far waited for more pages (or for the count to end).
        const int direction = std::exchange(pending_step_, 0);
        step_search(direction);
    }
}

// search_hit_ is -1 while no hit has been chosen, which selects between a plain total and a
// position. With index 1 and 7 hits the text is "2 of 7 so far…" during reading and "2 of 7"
// afterwards; with no hit chosen it is "7 so far, counting…" and then "7 matches".
void PreviewWindow::_update_search_count()
{
    const int hits = int(search_->hits().size());
    const bool counting = search_->counting();
    QString text;
    if (search_->query().trimmed().isEmpty())
        text.clear();
    else if (hits == 0)
        text = counting ? QStringLiteral("Counting…") : QStringLiteral("No matches");
    else if (search_hit_ < 0 && counting)
        text = QStringLiteral("%1 so far, counting…").arg(hits);
    else if (search_hit_ < 0)
        text = hits == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(hits);
    else if (counting)
        text = QStringLiteral("%1 of %2 so far…").arg(search_hit_ + 1).arg(hits);
    else
        text = QStringLiteral("%1 of %2").arg(search_hit_ + 1).arg(hits);
    search_count_label->setText(text);
    // The page count is 0 until the first portion arrives; qMax keeps the total from falling below
    // the pages read.
    search_count_label->setToolTip(counting ? QStringLiteral("Reading page %1 of %2")
                                                  .arg(search_->pages_read())
                                                  .arg(qMax(search_->page_count(), search_->pages_read()))
                                            : QString());
    search_prev_btn->setEnabled(hits > 0);
    search_next_btn->setEnabled(hits > 0);
}

// Moves to the hit before (-1) or after (+1) the current one, marks it and scrolls to it. Without
// a current hit, forward starts at the first and backward at the last: with 5 hits, index 0 or 4.
void PreviewWindow::step_search(int direction)
{
    const QList<SearchHit>& hits = search_->hits();
    const int count = int(hits.size());
    const bool counting = search_->counting();
    int target = search_hit_ < 0 ? (direction > 0 ? 0 : count - 1) : search_hit_ + direction;
    // Before the first hit, or past the last one known while pages are still read: the way round
    // is not known yet, so the step waits for the count.
    if (counting && (count == 0 || target >= count || (search_hit_ < 0 && direction < 0))) {
        // With 3 hits known and index 2 current, a step forward asks for index 3 and is put off.
        // _on_search_hits_changed() tries it again with the next portion. One step is remembered,
        // so a later one replaces it.
        pending_step_ = direction;
        return;
    }
    // The count has ended without a hit, or there is no document to take the hit's outline from.
    if (count == 0 || !document_)
        return;
    // Wraps round at both ends; the added count is needed because % keeps the sign in C++. With 5
    // hits, 5 becomes 0, and -1 becomes (-1 + 5) % 5 = 4.
    target = (target % count + count) % count;
    search_hit_ = target;
    const SearchHit& hit = hits.at(target);
    // A hit that runs over a line break covers several areas, so each gets a rectangle of its own.
    QList<QRectF> rects;
    for (const QPolygonF& polygon : document_->getSelectionAtIndex(hit.page, hit.span.start, hit.span.length).bounds())
        rects << polygon.boundingRect();
    view->set_highlights(hit.page, rects);
    // The hit a third of the way down, with the lines before it in sight.
    const QPointF top_left = rects.isEmpty() ? QPointF() : rects.first().topLeft();
    // For a viewport 900 pixels high at zoom 1.5 this gives 300 / 1.5 = 200: a hit at y = 500
    // scrolls to 300, and one at y = 120 to the top of its page, as the result is held at 0. The
    // lower bound of 0.01 prevents a division by zero.
    const double points_above = view->viewport()->height() / 3.0 / std::max(0.01, view->effective_zoom());
    view->jump_to(hit.page, QPointF(top_left.x(), std::max(0.0, top_left.y() - points_above)));
    _update_search_count();
}

// ---- actions ----

QString PreviewWindow::_ask_export_path(const QString& caption, const QString& suffix, const QString& filter)
{
    const QString proposed = QDir(QFileInfo(file_path_).absolutePath()).filePath(file_stem(file_path_) + suffix);
    QString chosen = modal::get_save_file_name(this, caption, proposed, filter);
    // Empty means the dialog was cancelled; both exports then end without a message.
    if (chosen.isEmpty())
        return chosen;
    // Added, never replaced: "notes.md" becomes "notes.md.pdf", so the source is never the target.
    if (!chosen.endsWith(suffix, Qt::CaseInsensitive))
        chosen += suffix;
    return chosen;
}

// Copies the PDF on screen instead of converting again, so the result is what the reader sees even
// if the Markdown file has changed since or no longer converts.
void PreviewWindow::_export_pdf()
{
    if (!document_)
        return;
    const QString target =
        _ask_export_path(QStringLiteral("Export PDF"), QStringLiteral(".pdf"), QStringLiteral("PDF Files (*.pdf)"));
    if (target.isEmpty())
        return;
    // Not run as a conversion: it is filled in just far enough for the check that the target is
    // not the source file. An empty answer means there is no conflict.
    ConversionRequest request;
    request.files = {file_path_};
    request.output_format = QStringLiteral("pdf");
    request.output_file = target;
    QString problem = ConversionJob::input_overwritten_by_output(request);
    if (problem.isEmpty()) {
        try {
            // shown_pdf_ is read after the dialog has closed, so a version that arrived while it
            // was open is the one saved.
            write_file_atomically(target, read_file_bytes(shown_pdf_));
        } catch (const std::exception& e) {
            problem = QString::fromUtf8(e.what());
        }
    }
    _finish_export(problem.isEmpty(), problem.isEmpty() ? target : problem);
}

void PreviewWindow::_export_docx()
{
    // One export at a time; export_thread_ is set from the start of a run until its finished
    // handler.
    if (export_thread_)
        return;
    const QString target = _ask_export_path(QStringLiteral("Export DOCX"), QStringLiteral(".docx"),
                                            QStringLiteral("Word Documents (*.docx)"));
    if (target.isEmpty())
        return;
    const ConversionOptions options = options_();
    // The contents fields mirror those PreviewBuilder::start() sets, and have to stay in step with
    // them for the DOCX to match the preview.
    ConversionRequest request;
    request.files = {file_path_};
    request.output_dir = QFileInfo(target).absolutePath();
    request.output_format = QStringLiteral("docx");
    request.include_toc = options.include_toc;
    request.toc_depth = options.toc_depth;
    request.include_cover = options.include_cover;
    request.output_file = target;

    export_docx_btn->setEnabled(false);
    status->clear_style();
    status->set_status(QStringLiteral("Exporting %1...").arg(QFileInfo(target).fileName()));
    auto outcome = std::make_shared<ConversionOutcome>();
    // The thread gets copies of the options and the request and shares only `outcome`, which is
    // read after it has ended; it touches nothing of the window.
    export_thread_ = QThread::create([outcome, options, request] {
        MarkdownConverter converter(options);
        *outcome = ConversionJob(converter, request, {}).run();
    });
    connect(export_thread_, &QThread::finished, this, [this, outcome] {
        export_thread_->deleteLater();
        // Cleared before _finish_export(), so a receiver of export_finished can start the next
        // export straight away.
        export_thread_ = nullptr;
        export_docx_btn->setEnabled(true);
        _finish_export(outcome->success, outcome->result);
    });
    export_thread_->start();
}

// `text` is the path written on success and the reason on failure, and is passed on as such with
// export_finished.
void PreviewWindow::_finish_export(bool written, const QString& text)
{
    if (written) {
        status->set_success(QStringLiteral("%1 Exported: %2").arg(now_text(), QDir::toNativeSeparators(text)));
    } else {
        status->set_error(QStringLiteral("%1 Export failed: %2").arg(now_text(), text));
        log_preview(QStringLiteral("%1: Export failed: %2").arg(file_path_, text));
    }
    Q_EMIT export_finished(written, text);
}

void PreviewWindow::_open_folder()
{
    run_guarded([this] { open_file_location(file_path_); });
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    // Makes _convert() ignore saves already queued and show_for() pass this window over while it
    // waits to be deleted.
    closing_ = true;
    // No save is followed from here on; the destructor removes the temporary files.
    watch_.reset();
    QWidget::closeEvent(event);
}
