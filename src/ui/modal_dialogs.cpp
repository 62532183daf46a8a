/*
 * Puts modal dialogs behind free functions that tests can answer without a person. A call looks
 * first in the queue for its kind of dialog, then at the unattended switch, and shows the real Qt
 * dialog last. Three queues hold the answers: one for exec(), which the message box helpers also
 * use, one for file dialogs and one for colours. Answers are used in the order they were pushed,
 * so a test pushes them before the code that opens the dialogs and can call clear_answers() at the
 * end to learn how many went unused.
 */
#include "ui/modal_dialogs.h"

#include "core/utils/helpers.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

#include <cstdio>
#include <deque>

namespace modal {
namespace {

// One queue per callable type: the static inside the template is a separate object for
// DialogHandler, FileAnswer and ColorAnswer, because their signatures differ. Two answer kinds
// with the same signature would end up sharing a queue.
template <typename Fn>
std::deque<Fn>& queue()
{
    static std::deque<Fn> q;
    return q;
}

using DialogHandler = std::function<int(QDialog&)>;
using FileAnswer = std::function<QStringList(const FileDialogRequest&)>;
using ColorAnswer = std::function<QColor(const QColor&, const QString&)>;

// Test runs set VELMOR_TEST_UNATTENDED: a dialog nobody queued an answer for is then cancelled at
// once (and named on standard error) instead of waiting forever for a person.
bool unattended(const QString& what)
{
    // Presence alone counts, so a variable set to an empty value also cancels dialogs.
    if (!qEnvironmentVariableIsSet("VELMOR_TEST_UNATTENDED"))
        return false;
    std::fprintf(stderr, "unanswered dialog cancelled: %s\n", qPrintable(what));
    return true;
}

// Moves the oldest answer into `out`, or returns false and leaves `out` as it was.
template <typename Fn>
bool take(Fn& out)
{
    auto& q = queue<Fn>();
    if (q.empty())
        return false;
    out = std::move(q.front());
    // The entry is gone before the caller runs it, so an answer that opens another dialog gets the
    // next entry and not itself again.
    q.pop_front();
    return true;
}

// The file dialog for `request`, set up as Qt's static functions set theirs up.
void set_up(QFileDialog& dialog, const FileDialogRequest& request)
{
    switch (request.kind) {
    case FileDialogKind::OpenFile:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogKind::OpenFiles:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogKind::ExistingDirectory:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    // The file mode stays at Qt's default, AnyFile, so a name that does not exist yet can be
    // chosen.
    case FileDialogKind::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
}

QStringList ask_files(const FileDialogRequest& request)
{
    FileAnswer answer;
    if (take(answer))
        return answer(request);
    if (unattended(request.caption))
        return {};
    QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
    set_up(dialog, request);
    // The path completer's pop-up is a window of its own, out of reach of the parent's theme:
    // it gets the theme's sheet itself (Qt's own dialog; a platform dialog has none).
    if (request.parent) {
        for (QCompleter* completer : dialog.findChildren<QCompleter*>())
            if (completer->popup())
                completer->popup()->setStyleSheet(request.parent->window()->styleSheet());
    }
    // This is the dialog's own exec(), not modal::exec(): file dialogs do not use up handlers
    // queued for other dialogs.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// Goes through modal::exec(), so a queued handler answers by returning a button value such as
// QMessageBox::Yes. An unattended cancel returns QDialog::Rejected, which is 0 and therefore reads
// as QMessageBox::NoButton, a value outside the offered `buttons`.
QMessageBox::StandardButton run_box(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(default_button);
    const int result = exec(box);
    return static_cast<QMessageBox::StandardButton>(result);
}

} // namespace

// Also returns a null pixmap when the image cannot be loaded, which use_own_icon() takes as a sign
// to keep the style's picture.
QPixmap box_icon(QMessageBox::Icon kind, int size, qreal device_pixel_ratio)
{
    const char* name = nullptr;
    switch (kind) {
    case QMessageBox::Information:
        name = "resources/icons/box-information.svg";
        break;
    case QMessageBox::Warning:
        name = "resources/icons/box-warning.svg";
        break;
    case QMessageBox::Question:
        name = "resources/icons/box-question.svg";
        break;
    case QMessageBox::Critical:
        name = "resources/icons/box-critical.svg";
        break;
    case QMessageBox::NoIcon:
        return {};
    }
    QSvgRenderer renderer(get_resource_path(QLatin1String(name)));
    if (!renderer.isValid())
        return {};
    // The pixmap is made in device pixels: size 32 at ratio 1.5 gives 48 x 48, which the ratio set
    // at the end shows as 32 x 32. Setting the ratio after painting keeps the renderer filling the
    // whole 48 x 48.
    QPixmap pixmap(QSize(size, size) * device_pixel_ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(device_pixel_ratio);
    return pixmap;
}

void use_own_icon(QMessageBox& box)
{
    // Only the picture changes: the box keeps its kind (icon()) for the platform's sounds and
    // screen readers.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    // The label is found by the object name Qt gives it internally; if that name is not there, the
    // box keeps its usual picture.
    if (!label || box.icon() == QMessageBox::NoIcon)
        return;
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    const QPixmap icon = box_icon(box.icon(), size, box.devicePixelRatioF());
    if (!icon.isNull())
        label->setPixmap(icon);
}

// The icon is replaced before a handler is looked for, so a handler sees the box as a user would.
int exec(QDialog& dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(&dialog))
        use_own_icon(*box);
    DialogHandler handler;
    if (take(handler))
        return handler(dialog);
    if (unattended(dialog.windowTitle()))
        return QDialog::Rejected;
    return dialog.exec();
}

void push_dialog_handler(std::function<int(QDialog&)> handler)
{
    queue<DialogHandler>().push_back(std::move(handler));
}

void push_file_dialog_answer(std::function<QStringList(const FileDialogRequest&)> answer)
{
    queue<FileAnswer>().push_back(std::move(answer));
}

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& directory,
                           const QString& filter)
{
    const QStringList chosen = ask_files({FileDialogKind::OpenFile, parent, caption, directory, filter});
    return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter)
{
    return ask_files({FileDialogKind::OpenFiles, parent, caption, directory, filter});
}

QString get_existing_directory(QWidget* parent, const QString& caption, const QString& directory)
{
    const QStringList chosen = ask_files({FileDialogKind::ExistingDirectory, parent, caption, directory, {}});
    return chosen.isEmpty() ? QString() : chosen.first();
}

// `path` travels in the request's `directory` field, which is where a queued answer finds the
// proposed file.
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    const QStringList chosen = ask_files({FileDialogKind::SaveFile, parent, caption, path, filter});
    return chosen.isEmpty() ? QString() : chosen.first();
}

void push_color_answer(std::function<QColor(const QColor&, const QString&)> answer)
{
    queue<ColorAnswer>().push_back(std::move(answer));
}

// A queued answer receives the initial colour and title but not the parent. Cancelling gives an
// invalid colour on the unattended path as well as from Qt's dialog.
QColor get_color(const QColor& initial, QWidget* parent, const QString& title)
{
    ColorAnswer answer;
    if (take(answer))
        return answer(initial, title);
    if (unattended(title))
        return QColor();
    return QColorDialog::getColor(initial, parent, title);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button)
{
    return run_box(QMessageBox::Question, parent, title, text, buttons, default_button);
}

// The result is dropped, yet the box still takes one queued dialog handler, so a test must count
// warnings and information boxes too.
void warning(QWidget* parent, const QString& title, const QString& text)
{
    run_box(QMessageBox::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void information(QWidget* parent, const QString& title, const QString& text)
{
    run_box(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

int clear_answers()
{
    // Counted before the queues are emptied: two dialog handlers and one file answer left over
    // give 3.
    const int left = static_cast<int>(queue<DialogHandler>().size() + queue<FileAnswer>().size() +
                                      queue<ColorAnswer>().size());
    queue<DialogHandler>().clear();
    queue<FileAnswer>().clear();
    queue<ColorAnswer>().clear();
    return left;
}

} // namespace modal
