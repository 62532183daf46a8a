/*
 * Builds the main window, turns its controls into conversion jobs and reports how they end. One
 * job runs at a time on its own thread: _launch_conversion starts it and _on_conversion_finished
 * clears the running state, reports, and starts a save that had to wait. Watch mode feeds the same
 * path through queued signals, so widgets are touched in the window's thread alone. The settings
 * object is shared with the dialogs and written to disk when settings are saved and when the
 * window closes.
 */
#include "ui/main_window.h"

#include "core/app/app_info.h"
#include "core/config/config_manager.h"
#include "core/convert/conversion_thread.h"
#include "core/convert/converter.h"
#include "core/convert/output_names.h"
#include "core/logging/app_log.h"
#include "core/logging/log_level_setting.h"
#include "ui/about_dialog.h"
#include "ui/application.h"
#include "ui/conversion_failure.h"
#include "ui/interface_font.h"
#include "ui/modal_dialogs.h"
#include "ui/preview/preview_window.h"
#include "ui/settings_dialog.h"
#include "ui/settings_saving.h"
#include "ui/styles/qss_styles.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/progress_widget.h"
#include "ui/widgets/steady_radio_button.h"
#include "core/utils/helpers.h"
#include "ui/desktop_launchers.h"
#include "ui/window_fit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QUrl>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSizePolicy>
#include <QSpinBox>
#include <QTime>
#include <QVBoxLayout>

namespace {

QPushButton* make_button(const QString& text, const char* object_name)
{
    auto* button = new QPushButton(text);
    // The object name is what style sheet rules can select on. A null name leaves the button to
    // the rules for plain buttons.
    if (object_name)
        button->setObjectName(QLatin1String(object_name));
    return button;
}

// Widens a message box's informative text so `line` (a path) stays on one line, as far as the
// screen allows: the box would otherwise break it at its first blank. Call once the box is filled.
void give_line_room(QMessageBox& box, const QString& line)
{
    // Found by the object name that Qt's own message box gives the label. If the label or the grid
    // is not there, the box stays as Qt made it.
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!text || !grid)
        return;
    // Polishing applies the style sheet first, so that the line is measured in the font it will be
    // shown in.
    box.ensurePolished();
    const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Qt never makes a message box wider than this; a wider line wraps anyway.
    const int box_limit = qMin(screen->availableGeometry().width() - 480, 1000);
    const QMargins margins = grid->contentsMargins();
    int beside = margins.left() + margins.right() + 2 * qMax(grid->horizontalSpacing(), 0);
    if (auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        beside += icon->sizeHint().width();
    const int needed = text->fontMetrics().horizontalAdvance(line) + 2 * text->margin() + 2;
    // On a screen 1366 wide the limit is 886. With 100 pixels beside the text, a line that needs
    // 950 gets 786 and wraps. The outer qMax keeps a very narrow screen from giving a negative
    // width.
    text->setMinimumWidth(qMax(0, qMin(needed, box_limit - beside)));
}

// "Markdown Files (*.md *.mkd ...);;All Files (*)": every suffix the list takes.
QString markdown_files_filter()
{
    QStringList patterns;
    for (const QString& suffix : markdown_suffixes())
        patterns << QLatin1Char('*') + suffix;
    return QStringLiteral("Markdown Files (%1);;All Files (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

// The order of the calls matters: the widgets must exist before _apply_theme sizes them and before
// _connect_signals uses them, and the dependency check writes to the progress widget.
MainWindow::MainWindow(ConfigManager& config_manager, QWidget* parent)
    : QMainWindow(parent), config(config_manager)
{
    _setup_window();
    _setup_ui();
    _apply_theme();
    _connect_signals();
    _check_dependencies();
    // Queued, because notify_update is called from the update check's thread. The box then opens
    // in the window's thread, once its event loop gets to it, and not while the caller holds its
    // lock.
    connect(this, &MainWindow::_update_available, this, &MainWindow::_show_update_notification,
            Qt::QueuedConnection);
}

// closeEvent puts a close off while a job runs, so this wait counts when the window is destroyed
// in another way. The job is a child object that QObject's destructor deletes after this body, and
// a thread must have ended by then.
MainWindow::~MainWindow()
{
    // A job's thread never outlives its object.
    if (conversion_thread)
        conversion_thread->wait();
}

void MainWindow::_setup_window()
{
    setWindowTitle(APP_NAME);
    const QString icon = get_resource_path(QStringLiteral("resources/icons/favicon.ico"));
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));
}

// Builds the window from top to bottom: header, scrolling option groups, actions with the status,
// footer. The scroll area alone has a stretch factor, so it takes the spare height. Sizes that
// depend on the font are left to _apply_sizes.
void MainWindow::_setup_ui()
{
    auto* central = new QWidget(this);
    auto* main_layout = new QVBoxLayout(central);
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);

    main_layout->addWidget(_create_header());

    scroll_area = new QScrollArea(central);
    scroll_area->setObjectName(QStringLiteral("main_scroll_area"));
    // Makes the content follow the size of the area; otherwise it would keep its own size when the
    // window grows.
    scroll_area->setWidgetResizable(true);
    scroll_area->setFrameShape(QFrame::NoFrame);
    // Not a stop of the Tab key: the widgets in it are.
    scroll_area->setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("scroll_content"));
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(20, 16, 20, 16);
    content_layout->setSpacing(12);

    auto* top_row = new QHBoxLayout();
    top_row->setSpacing(12);
    file_selection_group = _create_file_selection_group();
    conversion_options_group = _create_conversion_options_group();
    for (QGroupBox* group : {file_selection_group, conversion_options_group}) {
        // Both groups expand alike and have the same stretch, so they share the row's width and
        // stand equally high.
        group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        top_row->addWidget(group, 1);
    }
    content_layout->addLayout(top_row);

    output_options_group = _create_output_options_group();
    content_layout->addWidget(output_options_group);
    content_layout->addStretch();

    scroll_area->setWidget(content);
    main_layout->addWidget(scroll_area, 1);

    // The actions and the status stay in sight at any height: only the option groups scroll.
    action_area = new QFrame();
    action_area->setObjectName(QStringLiteral("action_area"));
    auto* actions_layout = new QVBoxLayout(action_area);
    actions_layout->setContentsMargins(20, 8, 20, 8);
    actions_layout->setSpacing(12);
    actions_layout->addWidget(_create_action_buttons());
    actions_layout->addWidget(_create_progress_section());
    main_layout->addWidget(action_area);
    main_layout->addWidget(_create_footer());
    setCentralWidget(central);
}

QFrame* MainWindow::_create_header()
{
    auto* header = new QFrame();
    header->setObjectName(QStringLiteral("header_frame"));
    // Kept because _apply_sizes fixes its height and _size_without_scrolling adds that height up.
    header_ = header;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(20, 0, 20, 0);

    // Left empty here: _show_header_logo fills it when the theme is applied and again when the
    // window is shown.
    header_logo_label = new QLabel();
    layout->addWidget(header_logo_label);
    layout->addStretch();

    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    auto* subtitle = new QLabel(QStringLiteral("Markdown to Word/PDF Converter"));
    subtitle->setObjectName(QStringLiteral("header_subtitle"));
    subtitle->setAlignment(Qt::AlignRight);
    titles->addWidget(subtitle);
    layout->addLayout(titles);
    return header;
}

QFrame* MainWindow::_create_footer()
{
    auto* footer = new QFrame();
    footer->setObjectName(QStringLiteral("footer_frame"));
    footer_ = footer;
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(20, 4, 20, 4);
    auto* label = new QLabel(QStringLiteral("%1 %2 · Markdown in, branded Word and PDF out")
                                 .arg(APP_NAME, QLatin1String(APP_VERSION)));
    label->setObjectName(QStringLiteral("footer_label"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return footer;
}

QGroupBox* MainWindow::_create_file_selection_group()
{
    auto* group = new QGroupBox(QStringLiteral("File Selection"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(12, 32, 12, 12);
    layout->setSpacing(10);

    file_list = new DragDropFileList();
    file_list->setMinimumHeight(180);
    layout->addWidget(file_list, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    browse_btn = make_button(QStringLiteral("Browse Files"), nullptr);
    remove_btn = make_button(QStringLiteral("Remove Selected"), "secondary_button");
    clear_btn = make_button(QStringLiteral("Clear All"), "secondary_button");
    for (QPushButton* b : {browse_btn, remove_btn, clear_btn})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(browse_btn, &QPushButton::clicked, this, &MainWindow::_browse_files);
    // Removing and clearing act on the list directly. The window's own state follows through
    // files_changed, connected in _connect_signals.
    connect(remove_btn, &QPushButton::clicked, file_list, &DragDropFileList::remove_selected);
    connect(clear_btn, &QPushButton::clicked, file_list, &DragDropFileList::clear_all);
    return group;
}

QGroupBox* MainWindow::_create_conversion_options_group()
{
    auto* group = new QGroupBox(QStringLiteral("Conversion Options"));
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(16, 32, 16, 12);
    layout->setSpacing(10);

    cover_checkbox = new QCheckBox(QStringLiteral("Include Cover Page"));
    cover_checkbox->setChecked(config.get_bool(QStringLiteral("conversion.include_cover"), true));
    toc_checkbox = new QCheckBox(QStringLiteral("Include Table of Contents"));
    toc_checkbox->setChecked(config.get_bool(QStringLiteral("conversion.include_toc"), true));
    layout->addWidget(cover_checkbox);
    layout->addWidget(toc_checkbox);
    layout->addSpacing(6);

    auto* grid = new QGridLayout();
    grid->setSpacing(10);
    grid->setColumnStretch(1, 1);
    toc_depth_spin = new QSpinBox();
    toc_depth_spin->setRange(1, 6);
    // setValue holds the number to the range set just before: a stored depth of 9 shows as 6, and
    // 0 shows as 1.
    toc_depth_spin->setValue(config.get_int(QStringLiteral("conversion.toc_depth"), 3));
    dpi_spin = new QSpinBox();
    dpi_spin->setRange(72, 600);
    // The range has to come first. A spin box starts with 0 to 99, so a stored 150 would be cut to
    // 99 if it were set before the range.
    dpi_spin->setValue(config.get_int(QStringLiteral("conversion.dpi"), 150));
    syntax_combo = new QComboBox();
    // The same list as the settings dialog's, so the stored style is always one of them.
    syntax_combo->addItems(MarkdownConverter::syntax_style_names());
    // A stored name that is not in the list gives -1, and the box then stays on its first entry.
    const int configured = syntax_combo->findText(
        config.get_string(QStringLiteral("conversion.syntax_style"), QStringLiteral("default")), Qt::MatchExactly);
    if (configured >= 0)
        syntax_combo->setCurrentIndex(configured);
    const QList<std::pair<QString, QWidget*>> rows = {{QStringLiteral("TOC Depth:"), toc_depth_spin},
                                                      {QStringLiteral("DPI:"), dpi_spin},
                                                      {QStringLiteral("Syntax Style:"), syntax_combo}};
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(new QLabel(rows[row].first), row, 0);
        grid->addWidget(rows[row].second, row, 1);
    }
    layout->addLayout(grid);
    layout->addSpacing(6);

    // Starts unchecked: unlike the cover and contents boxes, it is not filled from the settings.
    watch_checkbox = new QCheckBox(QStringLiteral("Watch Mode (Auto-convert on save)"));
    layout->addWidget(watch_checkbox);
    layout->addStretch();
    return group;
}

QGroupBox* MainWindow::_create_output_options_group()
{
    auto* group = new QGroupBox(QStringLiteral("Output Options"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(12, 28, 12, 12);
    grid->setSpacing(10);

    auto* folder_row = new QHBoxLayout();
    folder_row->setSpacing(8);
    output_path_edit = new QLineEdit();
    output_path_edit->setPlaceholderText(QStringLiteral("Select output folder..."));
    const QString last_output = config.get_string(QStringLiteral("paths.last_output_dir"), QString());
    if (!last_output.isEmpty())
        output_path_edit->setText(last_output);
    output_browse_btn = make_button(QStringLiteral("Browse"), "secondary_button");
    folder_row->addWidget(output_path_edit);
    folder_row->addWidget(output_browse_btn);
    grid->addWidget(new QLabel(QStringLiteral("Output Folder:")), 0, 0);
    grid->addLayout(folder_row, 0, 1);

    auto* format_row = new QHBoxLayout();
    // The five radio buttons of this box end up with the same parent, and Qt would treat them as
    // one exclusive set. A button group for each row keeps the format and the batch mode
    // independent.
    format_group = new QButtonGroup(this);
    docx_radio = new SteadyRadioButton(QStringLiteral("DOCX"));
    pdf_radio = new SteadyRadioButton(QStringLiteral("PDF"));
    both_radio = new SteadyRadioButton(QStringLiteral("Both"));
    for (QRadioButton* radio : {docx_radio, pdf_radio, both_radio}) {
        format_group->addButton(radio);
        format_row->addWidget(radio);
    }
    docx_radio->setChecked(true);
    format_row->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Format:")), 1, 0);
    grid->addLayout(format_row, 1, 1);

    auto* batch_row = new QHBoxLayout();
    batch_group = new QButtonGroup(this);
    separate_radio = new SteadyRadioButton(QStringLiteral("Separate files"));
    merge_radio = new SteadyRadioButton(QStringLiteral("Merge into one"));
    for (QRadioButton* radio : {separate_radio, merge_radio}) {
        batch_group->addButton(radio);
        batch_row->addWidget(radio);
    }
    separate_radio->setChecked(true);
    merge_filename_edit = new QLineEdit();
    merge_filename_edit->setPlaceholderText(QStringLiteral("Output Filename (e.g. MergedDoc)"));
    // At least 200 wide (_apply_sizes) and growing with the row, so the placeholder shows whole;
    // the stretch behind it only takes the room while the field is hidden.
    merge_filename_edit->setVisible(false);
    batch_row->addWidget(merge_filename_edit, 1);
    batch_row->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Batch Mode:")), 2, 0);
    grid->addLayout(batch_row, 2, 1);

    connect(output_browse_btn, &QPushButton::clicked, this, &MainWindow::_browse_output);
    // A folder typed by hand is the start folder of the next run, as one chosen through "Browse".
    connect(output_path_edit, &QLineEdit::editingFinished, this, &MainWindow::_remember_output_folder);
    // Listening to this one button is enough: choosing "Separate files" unchecks it, which emits
    // toggled with false and hides the name field.
    connect(merge_radio, &QRadioButton::toggled, this, &MainWindow::_toggle_merge_mode);
    return group;
}

QWidget* MainWindow::_create_action_buttons()
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    // No margins of its own: the content's spacing sets the row apart, and the default window
    // then holds everything without a scroll bar.
    layout->setContentsMargins(0, 0, 0, 0);
    convert_btn = make_button(QStringLiteral("Convert Now"), nullptr);
    // Enabled only while files are listed (and no job runs); the list starts empty.
    convert_btn->setEnabled(false);
    settings_btn = make_button(QStringLiteral("Settings"), "secondary_button");
    about_btn = make_button(QStringLiteral("About"), "secondary_button");
    layout->addStretch();
    for (QPushButton* b : {convert_btn, settings_btn, about_btn})
        layout->addWidget(b);
    layout->addStretch();
    connect(convert_btn, &QPushButton::clicked, this, &MainWindow::_start_conversion);
    connect(settings_btn, &QPushButton::clicked, this, &MainWindow::_open_settings);
    connect(about_btn, &QPushButton::clicked, this, &MainWindow::_open_about);
    return row;
}

QWidget* MainWindow::_create_progress_section()
{
    progress_widget = new ConversionProgressWidget();
    return progress_widget;
}

void MainWindow::_connect_signals()
{
    // The list reports its whole content on a change, and _on_files_changed derives the button,
    // the progress display and the watch from it.
    connect(file_list, &DragDropFileList::files_changed, this, &MainWindow::_on_files_changed);
    connect(file_list, &DragDropFileList::preview_requested, this, &MainWindow::_open_preview);
    // toggled, not stateChanged: a box unchecked while its own click is still being handled (the
    // warning below) emits no stateChanged, and the next tick would then emit none either.
    connect(watch_checkbox, &QCheckBox::toggled, this,
            [this](bool checked) { _toggle_watch_mode(checked ? Qt::Checked : Qt::Unchecked); });
    // The watcher's callbacks do no more than emit these two signals. Queuing moves the handling
    // into the window's thread, whichever thread the watcher calls from.
    connect(this, &MainWindow::_watched_file_changed, this, &MainWindow::_on_watched_save, Qt::QueuedConnection);
    connect(this, &MainWindow::_watched_file_gone, this, &MainWindow::_on_watched_file_gone, Qt::QueuedConnection);
}

void MainWindow::_check_dependencies()
{
    // A missing dependency is told in a box but does not stop the window from opening; "Ready" is
    // then not shown.
    const auto [ok, message] = MarkdownConverter::check_dependencies();
    if (ok)
        progress_widget->set_status(QStringLiteral("Ready"));
    else
        modal::warning(this, QStringLiteral("Missing Dependencies"),
                       QStringLiteral("Some dependencies are missing:\n%1").arg(message));
}

void MainWindow::_start_conversion()
{
    _launch_conversion(false);
}

// Starts from the stored settings and lets the five controls on show override their part, without
// writing them back to `config`. The widgets are read at the moment of the call, so it belongs in
// the window's thread.
ConversionOptions MainWindow::_conversion_options() const
{
    ConversionOptions options = ConversionOptions::from_settings(config);
    options.dpi = dpi_spin->value();
    options.syntax_style = syntax_combo->currentText();
    options.include_toc = toc_checkbox->isChecked();
    options.toc_depth = toc_depth_spin->value();
    options.include_cover = cover_checkbox->isChecked();
    return options;
}

void MainWindow::_open_preview(const QString& file_path)
{
    // The preview gets a function instead of finished options, so each call of it reads the
    // controls as they stand then.
    PreviewWindow::show_for(file_path, this, [this] { return _conversion_options(); },
                            config.get_double(QStringLiteral("advanced.watch_delay"), 1.0));
}

// Starts one job from what the window shows. The caller makes sure that no job is running: the
// button is off during a job, and the watch paths test job_running_ first. With `from_watch`,
// problems go to the status line and the log, so that an automatic run never stops at a box.
void MainWindow::_launch_conversion(bool from_watch)
{
    const QStringList files = file_list->get_files();
    if (files.isEmpty()) {
        if (from_watch)
            _report_watch_problem(QStringLiteral("Please select files to convert."));
        else
            modal::warning(this, QStringLiteral("No Files"), QStringLiteral("Please select files to convert."));
        return;
    }

    // Text still being typed has sent no editingFinished yet, so the folder is stored here too.
    // This comes before the default below: a folder taken from the first file is not stored by
    // this run, but the next run finds it in the field and stores it.
    _remember_output_folder();
    QString output_dir = output_path_edit->text();
    if (output_dir.isEmpty()) {
        // The first file decides for all: /a/x.md and /b/y.md both go to /a. The field keeps that
        // folder, so later runs use it as well, also for files from elsewhere.
        output_dir = QFileInfo(files.first()).absolutePath();
        output_path_edit->setText(output_dir);
    }
    try {
        make_folder(output_dir);
    } catch (const std::exception& e) {
        const QString problem =
            QStringLiteral("The output folder cannot be created:\n%1").arg(QString::fromUtf8(e.what()));
        if (from_watch) {
            _report_watch_problem(problem);
            return;
        }
        // The status line says it too, so it never shows an older outcome as the latest.
        const QString line = QString(problem).replace(QLatin1Char('\n'), QLatin1Char(' '));
        progress_widget->set_error(line);
        if (Logger::exists())
            Logger::instance().get_logger().error(line);
        modal::warning(this, QStringLiteral("Output Folder"), problem);
        return;
    }

    // One of the three exclusive buttons is checked from the start, so when neither of the first
    // two is, it is "Both".
    const QString format = docx_radio->isChecked()  ? QStringLiteral("docx")
                           : pdf_radio->isChecked() ? QStringLiteral("pdf")
                                                    : QStringLiteral("both");
    // One snapshot serves the converter and the job, so a control changed while the job runs has
    // no effect until the next one.
    const ConversionOptions options = _conversion_options();
    if (Logger::exists()) {
        Logger::instance().get_logger().debug(
            QStringLiteral("Conversion of %1 file(s) to %2: dpi %3, syntax style %4, reference document '%5'")
                .arg(files.size())
                .arg(format)
                .arg(dpi_spin->value())
                .arg(syntax_combo->currentText(), options.reference_doc));
    }
    // Shared ownership, because the job goes on working with the converter after this method has
    // returned.
    auto converter = std::make_shared<MarkdownConverter>(options);

    // Stays off for the length of the job, even when the list changes. _on_conversion_finished
    // turns it on again if files are still listed.
    convert_btn->setEnabled(false);
    progress_widget->clear_style();
    progress_widget->set_progress(0, QStringLiteral("Starting conversion..."));

    const bool merge = merge_radio->isChecked();
    // A merge passes the typed name on as it is, even when empty; separate files pass no name at
    // all. The window is the job's parent.
    auto* job = new ConversionThread(converter, files, output_dir, format, merge, options.include_toc,
                                     options.toc_depth, options.include_cover,
                                     merge ? std::optional<QString>(merge_filename_edit->text()) : std::nullopt,
                                     this);
    ConversionProgressWidget* progress = progress_widget;
    // The progress widget is the context object, so Qt runs the lambda in the widget's thread
    // although the signal may come from the job's. The lambda picks the form of set_progress that
    // takes the number alone.
    connect(job, &ConversionThread::progress, progress, [progress](int value) { progress->set_progress(value); });
    connect(job, &ConversionThread::status, progress, &ConversionProgressWidget::set_status);
    connect(job, &ConversionThread::finished_signal, this, &MainWindow::_on_conversion_finished);

    // The previous job is kept until here because the report methods read its files and outcome
    // after it has ended. It is deleted later and not at once, since this method can be running
    // inside the handler of that job's own finished signal.
    if (conversion_thread) {
        conversion_thread->wait(); // ended already: its finished signal has been handled
        conversion_thread->deleteLater();
    }
    conversion_thread = job;
    // Set before start(), so the finish handler finds this job's values. Only the first file's
    // name is kept, which is enough for the watch reports that use it: a watch has a single file.
    job_running_ = true;
    job_from_watch_ = from_watch;
    job_file_name_ = QFileInfo(files.first()).fileName();
    job->start();
}

// Runs in the window's thread when a job has ended. The running state is cleared first, because
// the close, the waiting save and the button all depend on it. The success box comes last, as a
// modal box runs its own event loop and holds up what follows it.
void MainWindow::_on_conversion_finished(bool success, const QString& result)
{
    job_running_ = false;
    convert_btn->setEnabled(file_list->count() > 0);
    // closeEvent put this close off. With job_running_ cleared it goes through now, and the
    // outcome is not reported since the window is going.
    if (close_requested_) {
        close();
        return;
    }
    const bool from_watch = job_from_watch_;
    if (from_watch)
        _report_watch_result(success, result);
    else if (success)
        progress_widget->set_success(QStringLiteral("Conversion complete!") + _renamed_documents_note());
    else
        _report_failure();
    // A save that came meanwhile is converted now, not once a box below has been closed.
    if (conversion_pending_ && !job_running_) {
        // A failure box above runs an event loop in which another save may already have started a
        // job; the flag then stays up for the end of that job. It is lowered before the launch, so
        // a save during the new job can raise it again.
        conversion_pending_ = false;
        _launch_conversion(true);
    }
    // Watched saves that succeed are told in the status line alone, so a box does not pop up at
    // every save.
    if (!from_watch && success)
        _show_success_box(result);
}

namespace {

// "14:32:05 notes.md" for the status line of watch mode.
QString watch_status_prefix(const QString& file_name)
{
    return QStringLiteral("%1 %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), file_name);
}

void log_watch_problem(const QString& text)
{
    if (Logger::exists())
        Logger::instance().get_logger().error(QStringLiteral("Watch mode: %1").arg(text));
}

} // namespace

// Computes the names again from the job's own file list, since the list on show may have changed
// during the run. It has to be called before the next launch replaces conversion_thread. The text
// begins with a blank because it is appended to "Conversion complete!".
QString MainWindow::_renamed_documents_note() const
{
    const ConversionThread& job = *conversion_thread;
    // A merge makes one document and a single file has no rival for its name, so there is nothing
    // to tell.
    if (job.merge || job.files.size() < 2)
        return {};
    const QStringList names = unique_output_names(job.files);
    QStringList renamed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Names and files go by the same index. With /a/notes.md and /b/notes.md, the file whose
        // output name differs from its stem "notes" is the one reported.
        if (names[i] == file_stem(job.files[i]))
            continue;
        renamed << QStringLiteral("\"%1\" for %2").arg(names[i], job.files[i]);
        if (Logger::exists())
            Logger::instance().get_logger().info(
                QStringLiteral("The documents of %1 are named \"%2\": an earlier file has its name")
                    .arg(job.files[i], names[i]));
    }
    if (renamed.isEmpty())
        return {};
    return renamed.size() == 1
        ? QStringLiteral(" 1 document renamed, as its name was taken: %1").arg(renamed.first())
        : QStringLiteral(" %1 documents renamed, as their names were taken: %2")
              .arg(renamed.size())
              .arg(renamed.join(QStringLiteral("; ")));
}

// The time and the file name tell one save's result from the next in the status line. The name was
// stored at launch, so it stays right when the list changes during the job. Failures also go to
// the log, successes do not.
void MainWindow::_report_watch_result(bool success, const QString& result)
{
    if (success) {
        progress_widget->set_success(
            QStringLiteral("%1: Conversion complete!").arg(watch_status_prefix(job_file_name_)));
        return;
    }
    const QString failure = QStringLiteral("Conversion failed: %1").arg(result);
    progress_widget->set_error(QStringLiteral("%1: %2").arg(watch_status_prefix(job_file_name_), failure));
    log_watch_problem(QStringLiteral("%1: %2").arg(job_file_name_, failure));
}

void MainWindow::_report_watch_problem(const QString& text)
{
    // The watcher may have no file at this moment; the name is then empty and the status begins
    // with the time alone.
    const QString file = watcher.watched_file ? QFileInfo(*watcher.watched_file).fileName() : QString();
    progress_widget->set_error(QStringLiteral("%1: %2").arg(watch_status_prefix(file), text));
    log_watch_problem(QStringLiteral("%1: %2").arg(file, text));
}

void MainWindow::_report_failure()
{
    const ConversionThread& job = *conversion_thread;
    // One file with merging chosen is still a merge, so both conditions are needed before the job
    // counts as single-file.
    const bool single_file = job.files.size() == 1 && !job.merge;
    const ConversionFailure failure = describe_conversion_failure(job.outcome(), single_file);
    progress_widget->set_error(failure.status);

    // The reasons also go into the log that the About box's "Logs" button opens.
    run_guarded([&] {
        // Guarded, so an error raised while logging costs the log lines and not the box below.
        LogChannel& log = Logger::instance().get_logger();
        // An empty list means that the status already holds the whole reason, so that line is
        // logged. Otherwise each file gets its own line.
        if (failure.files.isEmpty())
            log.error(failure.status);
        for (const QString& file : failure.files)
            log.error(QStringLiteral("Conversion failed: ") + file);
    });
    // A box only when several of several files failed: a single file (and so a watched save)
    // says all in the status line.
    if (job.files.size() < 2 || failure.files.size() < 2)
        return;
    // A long list stays readable; the log holds every line.
    constexpr int kShown = 12;
    // With 15 failed files the box shows 12 lines and then "... and 3 more (see the log)"; with 12
    // it shows them all and no extra line.
    QStringList lines = failure.files.mid(0, kShown);
    if (failure.files.size() > kShown)
        lines << QStringLiteral("... and %1 more (see the log)").arg(failure.files.size() - kShown);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Conversion Failed"),
                    QStringLiteral("These files were not converted:"), QMessageBox::Ok, this);
    box.setInformativeText(lines.join(QLatin1Char('\n')));
    modal::exec(box);
}

void MainWindow::_show_success_box(const QString& result)
{
    // `result` is either the path of the one document or the output folder. Whatever is not an
    // existing file is treated as a folder.
    const bool is_file = QFileInfo(result).isFile();
    const QString folder = is_file ? QFileInfo(result).absolutePath() : result;

    QMessageBox box(this);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Conversion Successful"));
    box.setText(QStringLiteral("Conversion completed successfully!"));
    box.setInformativeText(is_file ? QStringLiteral("Your file is ready:\n%1").arg(result)
                                   : QStringLiteral("Your files are ready in:\n%1").arg(folder));
    QPushButton* open_location = box.addButton(QStringLiteral("Open Location"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Ok);
    // Escape and the title bar's close button count as OK, so neither opens the file manager.
    box.setEscapeButton(QMessageBox::Ok);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A path with blanks would break across lines. The text measured here is the same one the
    // informative text ends with.
    give_line_room(box, is_file ? result : folder);
    modal::exec(box);
    if (box.clickedButton() != open_location)
        return;
    run_guarded([&] {
        // Looked up again because the box may have stood open for a long time. If the file has
        // gone, its folder is opened, and if that has gone too, nothing happens.
        if (is_file && QFileInfo::exists(result))
            open_file_location(result);
        else if (QFileInfo(folder).isDir())
            open_file_location(folder);
    });
}

// The caller is on the update check's thread and holds a lock, so this must not block or touch a
// widget: it emits and returns.
void MainWindow::notify_update(const QVariantMap& update_info)
{
    Q_EMIT _update_available(update_info);
}

namespace {

// A record's text field, with `fallback` for a missing or null value.
QString record_text(const QVariantMap& record, const char* key, const QString& fallback)
{
    const QVariant value = record.value(QLatin1String(key));
    return value.isValid() && !value.isNull() ? value.toString() : fallback;
}

} // namespace

void MainWindow::_show_update_notification(const QVariantMap& update_info)
{
    const QString version = record_text(update_info, "version", QStringLiteral("?"));
    const QString notes = record_text(update_info, "release_notes", QString());
    const QVariant critical = update_info.value(QStringLiteral("is_critical"));
    // Only a real boolean counts. QVariant would turn text such as "no" into true, and the box
    // would then call an ordinary update critical.
    const bool is_critical = critical.typeId() == QMetaType::Bool && critical.toBool();
    // The address comes from the network: only a web address is handed to the desktop.
    const QString address = record_text(update_info, "download_url", QString());

    QString text = QStringLiteral("A new version (v%1) is available.\n\n").arg(version);
    if (!notes.isEmpty())
        text += notes + QStringLiteral("\n\n");
    text += QStringLiteral("Would you like to download it now?");

    QMessageBox box(QMessageBox::Information,
                    is_critical ? QStringLiteral("Critical Update Available!") : QStringLiteral("Update Available"),
                    text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    if (modal::exec(box) == QMessageBox::Yes && is_web_address(address))
        QDesktopServices::openUrl(QUrl(address));
}

// A queued report carries the path of the moment it was sent, so it is compared with the watch as
// it is on arrival. Both paths are normalised, so that two spellings of one path still match.
bool MainWindow::_is_watched_now(const QString& file_path) const
{
    return watcher.is_watching && watcher.watched_file &&
           normalize_watch_path(*watcher.watched_file) == normalize_watch_path(file_path);
}

void MainWindow::_on_watched_save(const QString& file_path)
{
    // A report that crossed over just as the watch stopped (or moved to another file) is dropped.
    if (!_is_watched_now(file_path))
        return;
    // A running job is never replaced: the save is converted once it ends.
    if (job_running_) {
        // One flag stands for any number of saves: three saves during a job lead to one more
        // conversion, which reads the file as it is by then.
        conversion_pending_ = true;
        return;
    }
    // The job takes its files from the list and not from `file_path`. _on_files_changed keeps the
    // two in step by moving or stopping the watch when the list changes.
    _launch_conversion(true);
}

void MainWindow::_on_watched_file_gone(const QString& file_path, const QString& reason)
{
    if (!_is_watched_now(file_path))
        return;
    watch_checkbox->setChecked(false); // stops the watch
    const QString gone = QStringLiteral("%1 is gone (%2); watch mode stopped");
    // Written after the box is unchecked, because that puts "Watch mode disabled" on the status
    // line and this message has to replace it. The status shows the bare file name, the log the
    // full path.
    progress_widget->set_error(gone.arg(watch_status_prefix(QFileInfo(file_path).fileName()), reason));
    if (Logger::exists())
        Logger::instance().get_logger().warning(QStringLiteral("Watch mode: ") + gone.arg(file_path, reason));
}

void MainWindow::_open_settings()
{
    SettingsDialog dialog(config, this);
    const bool saved = modal::exec(dialog) == QDialog::Accepted;
    // Saved settings, and a reset (written at once even when the dialog is then cancelled),
    // set the log's level now.
    apply_configured_log_level(config);
    // A cancelled dialog leaves the look of the window and the settings file alone from here on.
    if (!saved)
        return;
    // Reads theme, colour and font size from `config` again, so the accepted settings show at once
    // and before the file is written.
    _apply_theme();
    save_settings_or_report(this, [this] { config.save_config(); });
}

void MainWindow::_open_about()
{
    AboutDialog dialog(this, config.get_string(QStringLiteral("appearance.theme"), QStringLiteral("dark")));
    modal::exec(dialog);
}

// Runs on each change of the check box, by a click or by code. The other methods therefore stop a
// watch by unchecking the box, which keeps the box and the watcher in agreement.
void MainWindow::_toggle_watch_mode(int state)
{
    if (state != Qt::Checked) {
        watcher.stop_watching();
        // A save still waiting is dropped with the watch; otherwise the end of the running job
        // would start one more conversion.
        conversion_pending_ = false;
        progress_widget->set_status(QStringLiteral("Watch mode disabled"));
        return;
    }
    const QStringList files = file_list->get_files();
    if (files.size() == 1) {
        _start_watch_mode(files.first());
        return;
    }
    modal::warning(this, QStringLiteral("Watch Mode"), QStringLiteral("Watch mode requires exactly one file selected."));
    // Calls this method again with the unchecked state, so the status ends as "Watch mode
    // disabled".
    watch_checkbox->setChecked(false);
}

// Called when the box is ticked and again by _on_files_changed when the list changes under a
// ticked box, so the watcher may already be following another file.
void MainWindow::_start_watch_mode(const QString& file_path)
{
    const double delay = config.get_double(QStringLiteral("advanced.watch_delay"), 1.0);
    try {
        // Both callbacks may run outside the window's thread, so they emit a signal and leave the
        // widgets to the queued slots. The last handler is left empty.
        watcher.start_watching(
            file_path, [this](const QString& path) { _on_file_changed(path); }, delay,
            {[this](const QString& path, const QString& reason) { Q_EMIT _watched_file_gone(path, reason); }, {}});
    } catch (const std::exception& e) {
        // A folder that vanished or cannot be read: say so and switch the mode off again.
        const QString reason = QString::fromUtf8(e.what());
        modal::warning(this, QStringLiteral("Watch Mode"),
                       QStringLiteral("Cannot watch %1:\n%2").arg(QFileInfo(file_path).fileName(), reason));
        // Unchecking stops the watcher and writes its own status through _toggle_watch_mode. The
        // error is set after it, so that the reason is what stays in sight.
        watch_checkbox->setChecked(false);
        progress_widget->set_error(QStringLiteral("Cannot watch %1: %2").arg(file_path, reason));
        log_watch_problem(QStringLiteral("Cannot watch %1: %2").arg(file_path, reason));
        return;
    }
    progress_widget->set_status(QStringLiteral("Watching: %1").arg(QFileInfo(file_path).fileName()));
}

void MainWindow::_on_file_changed(const QString& file_path)
{
    Q_EMIT _watched_file_changed(file_path);
}

void MainWindow::_browse_files()
{
    const QString start = config.get_string(QStringLiteral("paths.last_input_dir"), QString());
    const QStringList chosen = modal::get_open_file_names(
        this, QStringLiteral("Select Markdown Files"), start,
        markdown_files_filter());
    // Cancelling gives an empty list: neither the start folder nor the file list changes.
    if (chosen.isEmpty())
        return;
    // Changed in memory here; the settings file is written when the window closes or settings are
    // saved. The first chosen file gives the folder.
    config.set(QStringLiteral("paths.last_input_dir"), QFileInfo(chosen.first()).absolutePath());
    file_list->add_files(chosen);
}

void MainWindow::_browse_output()
{
    const QString start = config.get_string(QStringLiteral("paths.last_output_dir"), QString());
    const QString folder = modal::get_existing_directory(this, QStringLiteral("Select Output Folder"), start);
    if (folder.isEmpty())
        return;
    output_path_edit->setText(folder);
    // setText does not emit editingFinished, so a folder chosen here has to be stored explicitly.
    config.set(QStringLiteral("paths.last_output_dir"), folder);
}

void MainWindow::_remember_output_folder()
{
    const QString folder = output_path_edit->text();
    if (!folder.isEmpty())
        config.set(QStringLiteral("paths.last_output_dir"), folder);
}

void MainWindow::_toggle_merge_mode(bool checked)
{
    merge_filename_edit->setVisible(checked);
}

void MainWindow::_on_files_changed(const QStringList& files)
{
    convert_btn->setEnabled(!files.isEmpty() && !job_running_);
    // An empty list starts afresh: no outcome of earlier files stays on show.
    if (files.isEmpty() && !job_running_)
        progress_widget->reset();
    else
        progress_widget->set_progress(0);

    if (!watch_checkbox->isChecked())
        return;
    // A watch needs exactly one file. With one file left or newly listed the watch is started on
    // it; with none or several the box is unchecked, which stops the watch.
    if (files.size() == 1)
        _start_watch_mode(files.first());
    else
        watch_checkbox->setChecked(false);
}

// Runs at construction and after settings are saved. The steps build on each other: font, style
// sheet, fixed sizes, logo, and the fit to the screen last, because it measures what the others
// produced.
void MainWindow::_apply_theme()
{
    const QString theme = config.get_string(QStringLiteral("appearance.theme"), QStringLiteral("dark"));
    // A hand-typed colour that is no colour would void the whole sheet; the default stands in.
    const QString primary =
        usable_primary_color(config.get_string(QStringLiteral("branding.primary_color"), DEFAULT_PRIMARY_COLOR));
    const QString icons = get_resource_path(QStringLiteral("resources/icons"));
    // is_dark_theme decides for the sheet here and for the picture in _show_header_logo, so the
    // logo always suits its background.
    const bool dark = is_dark_theme(theme);
    const int font_size = interface_font_size(config);
    // The font first: setting the sheet re-polishes every widget of the window, and a widget
    // under a style sheet takes its font size only then, not from a later application font change.
    QFont font = QApplication::font();
    font.setPointSize(font_size);
    QApplication::setFont(font);
    setStyleSheet(dark ? get_dark_stylesheet(primary, DEFAULT_DARK_BG_COLOR, icons, font_size)
                       : get_light_stylesheet(primary, icons, font_size));
    _apply_sizes(interface_scale(font_size));
    _show_header_logo();
    _fit_to_screen();
}

void MainWindow::_apply_sizes(double scale)
{
    // The sizes the window is drawn for at the default font, grown with a larger one so its text
    // keeps room.
    const auto fix = [scale](QWidget* widget, int width, int height) {
        // A width or height of 0 leaves that direction to the layout: fix(header_, 0, 70) sets the
        // height and nothing else.
        if (width > 0)
            widget->setFixedWidth(scaled(width, scale));
        if (height > 0)
            widget->setFixedHeight(scaled(height, scale));
    };
    // At scale 1.5 the header is 105 pixels high and the footer 54.
    fix(header_, 0, 70);
    fix(footer_, 0, 36);
    for (QPushButton* button : {browse_btn, remove_btn, clear_btn})
        fix(button, 0, 34);
    for (QWidget* field : std::initializer_list<QWidget*>{toc_depth_spin, dpi_spin, syntax_combo}) {
        fix(field, 0, 32);
        // A minimum and not a fixed width, so the fields can still fill the stretching grid
        // column.
        field->setMinimumWidth(scaled(80, scale));
    }
    fix(output_browse_btn, 100, 0);
    merge_filename_edit->setMinimumWidth(scaled(200, scale));
    fix(convert_btn, 140, 42);
    fix(settings_btn, 120, 42);
    fix(about_btn, 100, 42);
    // Only stored here: _fit_to_screen combines it with the room the content needs. At scale 1.5
    // it is 1275 by 1020.
    base_minimum_ = QSize(scaled(850, scale), scaled(680, scale));
}

void MainWindow::_show_header_logo()
{
    const bool dark = is_dark_theme(config.get_string(QStringLiteral("appearance.theme"), QStringLiteral("dark")));
    const QString logo = get_resource_path(dark ? QStringLiteral("resources/icons/logo.png")
                                                : QStringLiteral("resources/icons/logob.png"));
    const QPixmap pixmap(logo);
    // A picture that is missing or cannot be read is replaced by the name as text.
    if (pixmap.isNull()) {
        header_logo_label->setPixmap(QPixmap());
        header_logo_label->setText(QStringLiteral("Velmor Code"));
        return;
    }
    // Made at the screen's own resolution: a 45-pixel picture stretched by the scale factor is blurred.
    const qreal ratio = devicePixelRatioF();
    // At scale 1 on a screen with ratio 2 the picture is made 90 pixels high. Setting the ratio on
    // it below makes it count as 45 in the layout, with each of its pixels on one screen pixel.
    QPixmap shown = pixmap.scaledToHeight(qRound(scaled(45, interface_scale(interface_font_size(config))) * ratio),
                                          Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    header_logo_label->setPixmap(shown);
}

// The height at which nothing scrolls is the sum of the four parts: 70 for the header, 500 of
// content, 120 for the actions and 36 for the footer make 726. Header and footer heights come from
// _apply_sizes, which has to run first.
QSize MainWindow::_size_without_scrolling()
{
    // Size hints depend on the style sheet's fonts and paddings, so these must be applied before
    // anything is measured.
    ensurePolished();
    const QSize content = scroll_area->widget()->minimumSizeHint();
    return {content.width(), header_->height() + content.height() + action_area->minimumSizeHint().height() +
                                 footer_->height()};
}

void MainWindow::_fit_to_screen()
{
    // Never narrower than the groups, never lower than the font needs, never beyond the screen;
    // grown (as far as the screen allows) until nothing has to scroll.
    const QSize needed = _size_without_scrolling();
    // The height passed is 0, so the content can raise the minimum width but not the height: a
    // need of 900 by 760 over a base of 850 by 680 gives 900 by 680, and the groups scroll in a
    // low window.
    setMinimumSize(base_minimum_.expandedTo(QSize(needed.width(), 0)));
    // A window not yet shown asks for 1050 by 860, a visible one for its present size, so a window
    // the user enlarged is not shrunk. A need of 900 by 900 raises the first to 1050 by 900.
    fit_window(this, (isVisible() ? size() : QSize(1050, 860)).expandedTo(needed));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Now the screen and the frame are known.
    if (!event->spontaneous()) {
        // Skipped for show events from the window system, such as a restore after minimising. The
        // logo is made again because the pixel ratio known at construction may not be that of the
        // screen the window opens on.
        _show_header_logo();
        fit_window(this, size());
    }
}

// With a job running the close is only noted and refused; _on_conversion_finished calls close()
// again, and that second pass goes through the steps below.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (job_running_) {
        // Never leave a half-written document: close once the running job has ended.
        close_requested_ = true;
        progress_widget->set_status(QStringLiteral("Finishing conversion..."));
        // Keeps the user from starting or changing anything through the window's controls while
        // the job finishes.
        centralWidget()->setEnabled(false);
        event->ignore();
        return;
    }
    // Stopped first, so that no new report comes in while the window closes. Reports already
    // queued are dropped by _is_watched_now.
    watcher.stop_watching();
    // Previews stop following their files and remove their temporary documents.
    for (PreviewWindow* preview : findChildren<PreviewWindow*>())
        preview->close();
    // A settings file that cannot be written is reported; the window still closes.
    save_settings_or_report(this, [this] { config.save_config(); });
    QMainWindow::closeEvent(event);
}
