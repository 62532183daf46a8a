/*
 * Keeps file paths in two places that must agree: _files, and the items, each holding its full
 * path under Qt::UserRole while its text is only a label. Adding and removing change both; after a
 * drag the items lead and _files is rebuilt from them. add_files and drops from outside let only
 * Markdown files through to add_file, which turns duplicates away. These changes end in
 * files_changed, which also decides anew whether "Preview" is enabled.
 */
#include "ui/widgets/file_list.h"

#include "core/utils/helpers.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <QApplication>

namespace {

const QColor kPlaceholderGrey(128, 128, 128);

// The key under which names count as equal: composed and decomposed forms of an accented letter
// become the same text, and so do letter cases.
QString folded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// The last `count` folders of `path`'s folder, joined by "/".
QString last_folders(const QString& path, int count)
{
    QStringList folders = QDir::fromNativeSeparators(QFileInfo(path).path()).split(QLatin1Char('/'));
    // With fewer folders than asked for, mid() starts at 0 and the whole folder path comes back.
    return folders.mid(qMax(0, folders.size() - count)).join(QLatin1Char('/'));
}

} // namespace

QStringList DragDropFileList::display_names(const QStringList& paths)
{
    // Positions in `paths`, grouped by folded name, so a suffix lands on the right entry and the
    // result keeps the input's order.
    QHash<QString, QList<qsizetype>> with_name;
    QStringList names;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        names << QFileInfo(paths[i]).fileName();
        with_name[folded(names.last())].append(i);
    }
    for (const QList<qsizetype>& group : std::as_const(with_name)) {
        if (group.size() < 2)
            continue;
        // As few trailing folders as tell the files apart: "doc.md — a" and "doc.md — b".
        const int depth = int(QDir::fromNativeSeparators(paths[group.first()]).count(QLatin1Char('/'))) + 1;
        // "/a/x/doc.md" and "/b/x/doc.md" both give "x" at count 1, then "a/x" and "b/x" at count
        // 2, where the loop stops.
        for (int count = 1; count <= depth; ++count) {
            QSet<QString> seen;
            for (qsizetype i : group)
                seen.insert(last_folders(paths[i], count));
            // At the last count the suffix is added even when folders still coincide, as for a
            // path passed twice.
            if (seen.size() == group.size() || count == depth) {
                for (qsizetype i : group)
                    names[i] += QStringLiteral(" \u2014 ") + last_folders(paths[i], count);
                break;
            }
        }
    }
    return names;
}

void DragDropFileList::_refresh_item_texts()
{
    // Relabels all rows, since one file added or removed can make another's name repeat or stand
    // alone again.
    const QStringList names = display_names(get_files());
    for (int i = 0; i < count(); ++i)
        item(i)->setText(names.at(i));
}

DragDropFileList::DragDropFileList(QWidget* parent)
    : QListWidget(parent),
      _placeholder_text(QStringLiteral("Drag & drop Markdown files here\nor use the Browse button below"))
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(model(), &QAbstractItemModel::rowsMoved, this, &DragDropFileList::_on_rows_moved);

    preview_action_ = new QAction(QStringLiteral("Preview"), this);
    preview_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    preview_action_->setShortcutContext(Qt::WindowShortcut);
    addAction(preview_action_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(preview_action_, &QAction::triggered, this, [this] {
        const QString path = file_to_preview();
        if (!path.isEmpty())
            Q_EMIT preview_requested(path);
    });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Q_EMIT preview_requested(item->data(Qt::UserRole).toString()); });
    connect(this, &QListWidget::itemSelectionChanged, this, &DragDropFileList::_update_preview_action);
    // A second file added with nothing selected leaves "Preview" without a target, yet the
    // selection never changed; hence this second trigger.
    connect(this, &DragDropFileList::files_changed, this, &DragDropFileList::_update_preview_action);
    _update_preview_action();
}

QString DragDropFileList::file_to_preview() const
{
    const QListWidgetItem* current = currentItem();
    // Ctrl+click can deselect an item that stays current, so being current is not enough.
    if (current && current->isSelected())
        return current->data(Qt::UserRole).toString();
    return count() == 1 ? item(0)->data(Qt::UserRole).toString() : QString();
}

void DragDropFileList::_update_preview_action()
{
    preview_action_->setEnabled(!file_to_preview().isEmpty());
}

bool DragDropFileList::_is_markdown_file(const QString& path)
{
    return is_markdown_file(path);
}

void DragDropFileList::add_file(const QString& path)
{
    if (_files.contains(path))
        return;
    _files.append(path);
    auto* item = new QListWidgetItem(QFileInfo(path).fileName());
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
    addItem(item);
    _refresh_item_texts();
    Q_EMIT files_changed(_files);
}

void DragDropFileList::add_files(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (_is_markdown_file(path))
            add_file(path);
    }
}

void DragDropFileList::remove_selected()
{
    // selectedItems() returns a separate list, so deleting items inside the loop does not disturb
    // it. takeItem() hands ownership to the caller, hence the delete.
    for (QListWidgetItem* item : selectedItems()) {
        _files.removeOne(item->data(Qt::UserRole).toString());
        delete takeItem(row(item));
    }
    _refresh_item_texts();
    Q_EMIT files_changed(_files);
}

void DragDropFileList::clear_all()
{
    _files.clear();
    clear();
    Q_EMIT files_changed(_files);
}

QStringList DragDropFileList::get_files() const
{
    QStringList files;
    files.reserve(count());
    for (int i = 0; i < count(); ++i)
        files.append(item(i)->data(Qt::UserRole).toString());
    return files;
}

void DragDropFileList::_on_rows_moved()
{
    // Labels travel with their items, so only the order has to be copied back.
    _files = get_files();
    Q_EMIT files_changed(_files);
}

void DragDropFileList::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (count() == 0)
        _paint_placeholder();
}

void DragDropFileList::_paint_placeholder()
{
    // A scroll area's paint event concerns its viewport, so the painter must open there, not on
    // the widget itself.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = viewport()->rect();
    const int w = area.width();
    const int h = area.height();
    const int icon_size = 56;
    const int top = h / 2 - icon_size / 2 - 24;
    // Cuts a centred square out of the viewport: at 300 x 200, top is 48, 122 pixels go from each
    // side and 96 from the bottom, leaving 56 x 56.
    const QRect icon = area.adjusted(w / 2 - icon_size / 2, top, -(w / 2 - icon_size / 2), -(h - top - icon_size));

    painter.setPen(Qt::NoPen);
    QColor fill = kPlaceholderGrey;
    fill.setAlpha(40);
    painter.setBrush(fill);
    painter.drawRoundedRect(icon, 10, 10);

    QFont font = QApplication::font();
    font.setPointSize(22);
    font.setBold(true);
    painter.setFont(font);
    QColor plus = kPlaceholderGrey;
    plus.setAlpha(150);
    painter.setPen(plus);
    painter.drawText(icon, Qt::AlignCenter, QStringLiteral("+"));

    font.setPointSize(10);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(kPlaceholderGrey);
    const QRect text_area(area.left() + 20, top + icon_size + 8, w - 40, area.bottom() - (top + icon_size + 8) + 1);
    painter.drawText(text_area, Qt::AlignHCenter | Qt::AlignTop, _placeholder_text);
}

void DragDropFileList::dragEnterEvent(QDragEnterEvent* event)
{
    // In InternalMove mode the base class refuses drags from elsewhere, so those carrying URLs are
    // accepted here; suffixes are tested only at the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QListWidget::dragEnterEvent(event);
}

void DragDropFileList::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QListWidget::dragMoveEvent(event);
}

void DragDropFileList::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        QListWidget::dropEvent(event);
        // Some Qt versions report an internal move as removal plus insertion, not as a move.
        if (_files != get_files())
            _on_rows_moved();
        return;
    }
    event->acceptProposedAction();
    for (const QUrl& url : event->mimeData()->urls()) {
        // Empty for a URL that does not name a local file.
        const QString path = url.toLocalFile();
        if (_is_markdown_file(path))
            add_file(path);
    }
}

void DragDropFileList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete)
        remove_selected();
    else
        QListWidget::keyPressEvent(event);
}
