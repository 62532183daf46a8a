// The ordered list of Markdown files to convert: drop from the desktop, reorder by dragging,
// remove with Delete or the buttons.
#pragma once

#include <QListWidget>
#include <QStringList>

class QAction;

class DragDropFileList : public QListWidget {
    Q_OBJECT
public:
    explicit DragDropFileList(QWidget* parent = nullptr);

    // Appends a path not listed yet (exact text comparison); no suffix test here.
    void add_file(const QString& path);
    // Adds every path with a Markdown suffix, in order; others are dropped silently.
    void add_files(const QStringList& paths);
    void remove_selected();
    void clear_all();
    QStringList get_files() const;

    static bool _is_markdown_file(const QString& path);
    // What the list shows for `paths`: each file's name, and for names that repeat (letter case
    // aside) as many of the file's last folders as tell them apart ("doc.md — a", "doc.md — b").
    static QStringList display_names(const QStringList& paths);
    const QString& placeholder_text() const { return _placeholder_text; }

    // The file "Preview" acts on: the current item when it is selected, else the only listed
    // file; empty when there is neither.
    QString file_to_preview() const;
    // "Preview" in the list's context menu, with its window-wide shortcut (Ctrl+P).
    QAction* preview_action() const { return preview_action_; }

Q_SIGNALS:
    void files_changed(const QStringList& files);
    // A double-click on an item, or "Preview": the user wants to see that file's document.
    void preview_requested(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _on_rows_moved();
    void _paint_placeholder();
    void _update_preview_action();
    void _refresh_item_texts();

    QStringList _files;
    const QString _placeholder_text;
    QAction* preview_action_ = nullptr;
};
