// Takes the README's screenshots from the program's real windows and dialogs, with a private
// settings folder, real Markdown files and a real conversion:
//
//   velmor_screenshots SCREENSHOT_DIR DOCUMENT_DIR
//
// Every picture is a grab of one window (no desktop around it). The documents of the conversion
// are left in DOCUMENT_DIR. Run it on a real X server (xcb), e.g. under xvfb-run.
#include "core/config/config_manager.h"
#include "ui/about_dialog.h"
#include "ui/application.h"
#include "ui/interface_font.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/oobe_dialog.h"
#include "ui/preview/preview_window.h"
#include "ui/settings_dialog.h"
#include "ui/widgets/file_list.h"
#include "utils/helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolTip>

#include <cstdio>
#include <cstdlib>

namespace {

QString g_shots;

[[noreturn]] void die(const QString& why)
{
    std::fprintf(stderr, "velmor_screenshots: %s\n", qPrintable(why));
    std::exit(1);
}

// Lets layouts, style sheets and the X server catch up before a grab.
void settle(int ms = 400)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

void shoot(QWidget& widget, const QString& name)
{
    widget.raise();
    widget.activateWindow();
    settle();
    const QString path = QDir(g_shots).filePath(name + QStringLiteral(".png"));
    if (!widget.grab().save(path))
        die(QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
}

// Answers the next modal dialog by showing it, taking its picture and closing it with `answer`.
void shoot_next_dialog(const QString& name, int answer, bool* done = nullptr)
{
    modal::push_dialog_handler([name, answer, done](QDialog& dialog) {
        dialog.show();
        shoot(dialog, name);
        dialog.hide();
        if (done)
            *done = true;
        return answer;
    });
}

// A combo box with its pop-up open: the pop-up is a window of its own, so the picture is taken from
// the screen around both.
void shoot_open_combo(QComboBox& combo, const QString& name)
{
    combo.window()->raise();
    combo.window()->activateWindow();
    settle();
    combo.showPopup();
    settle();
    const QWidget* popup = combo.view()->window();
    const QRect area = QRect(combo.mapToGlobal(QPoint(0, 0)), combo.size())
                           .united(popup->geometry())
                           .adjusted(-24, -24, 24, 24);
    const QPixmap shot = combo.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    combo.hidePopup();
    const QString path = QDir(g_shots).filePath(name + QStringLiteral(".png"));
    if (!shot.save(path))
        die(QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
}

// A picture of the screen round `area` (global coordinates), for pop-ups that are windows of their own.
void shoot_screen_area(QWidget& near, QRect area, const QString& name)
{
    settle();
    area = area.adjusted(-24, -24, 24, 24).intersected(near.screen()->geometry());
    const QPixmap shot = near.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(g_shots).filePath(name + QStringLiteral(".png"));
    if (!shot.save(path))
        die(QStringLiteral("cannot write ") + path);
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
}

// The file list's context menu, open over its first row, and a tooltip beside it.
void shoot_list_menu_and_tooltip(MainWindow& window, const QString& menu_name, const QString& tip_name)
{
    DragDropFileList* list = window.file_list;
    window.raise();
    window.activateWindow();
    settle();
    list->setCurrentRow(0);
    const QPoint at = list->viewport()->mapToGlobal(list->visualItemRect(list->item(0)).center());
    QMenu menu(list);
    menu.addActions(list->actions());
    menu.popup(at);
    settle();
    shoot_screen_area(window, menu.geometry().united(QRect(at, QSize(1, 1))), menu_name);
    menu.hide();
    window.activateWindow();
    settle();
    QToolTip::showText(at, list->item(0)->toolTip(), list->viewport());
    settle(800);
    const QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            tip = w;
    if (!tip)
        die(QStringLiteral("the tooltip did not show"));
    shoot_screen_area(window, tip->geometry().united(QRect(at, QSize(1, 1))), tip_name);
    QToolTip::hideText();
}

// The file dialog of "Browse Files" with its path completer open, in the window's theme.
void shoot_file_dialog_completer(MainWindow& window, const QString& folder, const QString& name)
{
    QFileDialog dialog(&window, QStringLiteral("Select Markdown Files"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->popup())
            completer->popup()->setStyleSheet(window.styleSheet());
    dialog.show();
    settle();
    auto* name_edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name_edit)
        return;
    name_edit->setFocus();
    // Typed, as a person types, so the completer offers what the folder holds.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, QStringLiteral("m"));
    QApplication::sendEvent(name_edit, &press);
    settle(800);
    QRect area = dialog.frameGeometry();
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->popup() && completer->popup()->isVisible())
            area = area.united(completer->popup()->geometry());
    shoot_screen_area(dialog, area, name);
    dialog.reject();
}

void write_text(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        die(QStringLiteral("cannot write ") + path);
}

QStringList write_sample_files(const QString& dir)
{
    const QString plan = dir + QStringLiteral("/project-plan.md");
    write_text(plan,
               "# Project Plan\n\n"
               "The **documentation portal** moves to the new build pipeline this quarter.\n\n"
               "## Goals\n\n"
               "- One source of truth for every *user guide*\n"
               "- Branded `DOCX` and `PDF` exports for customers\n"
               "- Reviews before every release\n\n"
               "## Milestones\n\n"
               "| Milestone | Owner | Due |\n"
               "|---|---|---|\n"
               "| Content audit | Dana | March |\n"
               "| Pipeline switch | Lee | April |\n"
               "| Customer preview | Sam | May |\n\n"
               "## Build step\n\n"
               "```bash\n"
               "velmor-md-convert docs/*.md --merge handbook --format both -o out\n"
               "```\n\n"
               "> Keep every page short enough to read in five minutes.\n\n"
               "### Risks\n\n"
               "1. Old links in the archive\n"
               "2. Screenshots that need a refresh\n");
    const QString notes = dir + QStringLiteral("/meeting-notes.md");
    write_text(notes,
               "# Meeting Notes\n\n"
               "## Attendees\n\n- Dana\n- Lee\n- Sam\n\n"
               "## Decisions\n\n"
               "1. The handbook ships as **one merged PDF**.\n"
               "2. Each chapter keeps its own `DOCX` for editing.\n\n"
               "## Next steps\n\nLee sends the draft by *Friday*.\n");
    const QString checklist = dir + QStringLiteral("/release-checklist.md");
    write_text(checklist,
               "# Release Checklist\n\n"
               "## Before\n\n- Update the version\n- Run every test\n\n"
               "## After\n\n- Publish the notes\n- Tell the support team\n");
    return {plan, notes, checklist};
}

MainWindow* open_main_window(ConfigManager& config, const QStringList& files, const QString& output_dir)
{
    // At the size it opens with, as a user first sees it.
    auto* window = new MainWindow(config);
    window->show();
    window->output_path_edit->setText(output_dir);
    window->file_list->add_files(files);
    return window;
}

// The live preview of `file`, opened as a double-click opens it, with its outline and one search
// hit marked.
void shoot_preview(MainWindow& window, const QString& file, const QString& search, const QString& name)
{
    window._open_preview(file);
    PreviewWindow* preview = nullptr;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        for (PreviewWindow* p : window.findChildren<PreviewWindow*>())
            if (p->file_path() == file && p->document())
                preview = p;
        if (preview)
            break;
        settle(100);
    }
    if (!preview)
        die(QStringLiteral("the preview of %1 did not appear within a minute").arg(file));
    preview->resize(1100, 900);
    preview->show_search();
    preview->search_edit->setText(search);
    timer.restart();
    while (preview->current_search_hit() < 0 && timer.elapsed() < 10000)
        settle(100);
    settle(800); // the pages are drawn on a thread of their own
    shoot(*preview, name);
    preview->close();
    settle(200);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        die(QStringLiteral("no temporary folder"));
    // A private settings folder: nothing of a real user's settings is read or written.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("VELMOR_SUPABASE_URL", "");
    qputenv("VELMOR_SENTRY_DSN", "");

    VelmorApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor MD Converter"));
    QApplication::setOrganizationName(QStringLiteral("Velmor Code Ltd"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3)
        die(QStringLiteral("usage: velmor_screenshots SCREENSHOT_DIR DOCUMENT_DIR"));
    g_shots = args.at(1);
    const QString documents = args.at(2);
    QDir().mkpath(g_shots);
    QDir().mkpath(documents);
    const QString samples = home.filePath(QStringLiteral("documents"));
    QDir().mkpath(samples);
    const QStringList files = write_sample_files(samples);

    ConfigManager config;
    config.set(QStringLiteral("privacy.oobe_completed"), true);
    config.set(QStringLiteral("privacy.telemetry_enabled"), false);
    config.set(QStringLiteral("branding.logo_path"), get_resource_path(QStringLiteral("resources/logo.png")));
    config.save_config();

    QFont font(interface_font_family());
    font.setPointSize(interface_font_size(config));
    QApplication::setFont(font);
    const QString icon = get_resource_path(QStringLiteral("resources/icons/favicon.ico"));
    if (QFileInfo::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));

    // Dark theme (the default): empty, with three files, after a conversion.
    MainWindow* dark = open_main_window(config, {}, documents);
    shoot(*dark, QStringLiteral("main-dark-empty"));
    dark->file_list->add_files(files);
    shoot(*dark, QStringLiteral("main-dark-files"));

    bool converted = false;
    dark->both_radio->setChecked(true);
    shoot_next_dialog(QStringLiteral("conversion-done"), QMessageBox::Ok, &converted);
    dark->convert_btn->click();
    QElapsedTimer timer;
    timer.start();
    while (!converted && timer.elapsed() < 60000)
        settle(100);
    if (!converted)
        die(QStringLiteral("the conversion did not finish within a minute"));
    shoot(*dark, QStringLiteral("main-dark-converted"));
    shoot_preview(*dark, files.first(), QStringLiteral("pipeline"), QStringLiteral("preview-dark"));
    shoot_open_combo(*dark->syntax_combo, QStringLiteral("combo-popup-dark"));
    shoot_list_menu_and_tooltip(*dark, QStringLiteral("list-menu-dark"), QStringLiteral("tooltip-dark"));
    shoot_file_dialog_completer(*dark, samples, QStringLiteral("file-dialog-dark"));

    // Watch mode with three files listed: the warning, with our own icon.
    shoot_next_dialog(QStringLiteral("watch-warning"), QMessageBox::Ok);
    dark->watch_checkbox->click();
    // A file whose folder holds a long path that is gone: the reason, shortened inside the path,
    // in the error look, the bar without its accent; the keyboard focus on "Syntax Style".
    {
        const QString gone = documents + QStringLiteral("/archive/2024/quarterly reviews/drafts/no-longer-here.md");
        dark->file_list->clear_all();
        dark->file_list->add_file(gone);
        dark->pdf_radio->setChecked(true);
        dark->convert_btn->click();
        QElapsedTimer wait;
        wait.start();
        while (!dark->convert_btn->isEnabled() && wait.elapsed() < 60000)
            settle(100);
        dark->syntax_combo->setFocus(Qt::TabFocusReason);
        shoot(*dark, QStringLiteral("main-dark-failed"));
        dark->file_list->clear_all();
        dark->file_list->add_files(files);
    }

    {
        SettingsDialog settings(config, dark);
        settings.show();
        auto* tabs = settings.findChild<QTabWidget*>();
        if (!tabs)
            die(QStringLiteral("the settings dialog has no tabs"));
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            shoot(settings, QStringLiteral("settings-") + tabs->tabText(i).toLower());
        }
    }
    {
        // Start-up shows it without a parent.
        OOBEDialog welcome;
        welcome.show();
        shoot(welcome, QStringLiteral("welcome"));
    }

    {
        AboutDialog about(dark, QStringLiteral("dark"));
        about.show();
        shoot(about, QStringLiteral("about-dark"));
    }

    bool asked = false;
    shoot_next_dialog(QStringLiteral("update-available"), QMessageBox::No, &asked);
    emit dark->_update_available(QVariantMap{
        {QStringLiteral("version"), QStringLiteral("1.1.0")},
        {QStringLiteral("download_url"), QStringLiteral("https://velmorcode.com/md-converter")},
        {QStringLiteral("release_notes"), QStringLiteral("Faster PDF export and a new cover layout.")},
        {QStringLiteral("is_critical"), false}});
    timer.restart();
    while (!asked && timer.elapsed() < 10000)
        settle(100);
    if (!asked)
        die(QStringLiteral("the update notice did not appear"));
    dark->hide();

    // Light theme with a blue accent: a new window picks the changed settings up.
    config.set(QStringLiteral("appearance.theme"), QStringLiteral("light"));
    config.set(QStringLiteral("branding.primary_color"), QStringLiteral("#1e90ff"));
    MainWindow* light = open_main_window(config, files, documents);
    shoot(*light, QStringLiteral("main-light-blue"));
    shoot_preview(*light, files.first(), QStringLiteral("pipeline"), QStringLiteral("preview-light"));
    {
        // Its colours come from the window's theme, as when the window opens it.
        AboutDialog about(light, QStringLiteral("light"));
        about.show();
        shoot(about, QStringLiteral("about-light"));
    }
    light->hide();

    delete light;
    delete dark;
    return 0;
}
