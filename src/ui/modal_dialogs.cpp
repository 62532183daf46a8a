#include "ui/modal_dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>

#include <cstdio>
#include <deque>

namespace modal {
namespace {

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
    if (!qEnvironmentVariableIsSet("VELMOR_TEST_UNATTENDED"))
        return false;
    std::fprintf(stderr, "unanswered dialog cancelled: %s\n", qPrintable(what));
    return true;
}

template <typename Fn>
bool take(Fn& out)
{
    auto& q = queue<Fn>();
    if (q.empty())
        return false;
    out = std::move(q.front());
    q.pop_front();
    return true;
}

QStringList ask_files(const FileDialogRequest& request)
{
    FileAnswer answer;
    if (take(answer))
        return answer(request);
    if (unattended(request.caption))
        return {};
    switch (request.kind) {
    case FileDialogKind::OpenFile: {
        const QString path = QFileDialog::getOpenFileName(request.parent, request.caption, request.directory,
                                                          request.filter);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    case FileDialogKind::OpenFiles:
        return QFileDialog::getOpenFileNames(request.parent, request.caption, request.directory, request.filter);
    case FileDialogKind::ExistingDirectory: {
        const QString dir = QFileDialog::getExistingDirectory(request.parent, request.caption, request.directory);
        return dir.isEmpty() ? QStringList() : QStringList{dir};
    }
    case FileDialogKind::SaveFile: {
        const QString path = QFileDialog::getSaveFileName(request.parent, request.caption, request.directory,
                                                          request.filter);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    }
    return {};
}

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

int exec(QDialog& dialog)
{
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

QString get_save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    const QStringList chosen = ask_files({FileDialogKind::SaveFile, parent, caption, path, filter});
    return chosen.isEmpty() ? QString() : chosen.first();
}

void push_color_answer(std::function<QColor(const QColor&, const QString&)> answer)
{
    queue<ColorAnswer>().push_back(std::move(answer));
}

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
    const int left = static_cast<int>(queue<DialogHandler>().size() + queue<FileAnswer>().size() +
                                      queue<ColorAnswer>().size());
    queue<DialogHandler>().clear();
    queue<FileAnswer>().clear();
    queue<ColorAnswer>().clear();
    return left;
}

} // namespace modal
