// Every modal dialog of the program runs through here. In normal use these are the plain Qt
// calls; tests queue answers so no person is needed (the next dialog takes the next answer).
#pragma once

#include <QColor>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace modal {

// Runs `dialog` modally, or hands it to the next queued handler, whose return value stands for
// exec()'s. A handler may read the dialog and click its buttons. A message box shows our own icon.
int exec(QDialog& dialog);

// Our drawing for a message box of `kind`, `size` pixels square at that device pixel ratio; null
// for NoIcon.
QPixmap box_icon(QMessageBox::Icon kind, int size, qreal device_pixel_ratio);
// Gives `box` our drawing of its kind in place of the style's picture.
void use_own_icon(QMessageBox& box);
void push_dialog_handler(std::function<int(QDialog&)> handler);

enum class FileDialogKind { OpenFile, OpenFiles, ExistingDirectory, SaveFile };
struct FileDialogRequest {
    FileDialogKind kind;
    QWidget* parent;
    QString caption;
    QString directory;
    QString filter;
};
// A queued answer gives the chosen paths; an empty list means the user cancelled.
void push_file_dialog_answer(std::function<QStringList(const FileDialogRequest&)> answer);

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& directory,
                           const QString& filter);
QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter);
QString get_existing_directory(QWidget* parent, const QString& caption, const QString& directory);
// `path` is the proposed file; the dialog asks before an existing file is replaced.
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter);

// A queued answer gives the chosen colour; an invalid colour means the user cancelled.
void push_color_answer(std::function<QColor(const QColor& initial, const QString& title)> answer);
QColor get_color(const QColor& initial, QWidget* parent, const QString& title);

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button);
void warning(QWidget* parent, const QString& title, const QString& text);
void information(QWidget* parent, const QString& title, const QString& text);

// Drops every queued answer; returns how many were left unused.
int clear_answers();

} // namespace modal
