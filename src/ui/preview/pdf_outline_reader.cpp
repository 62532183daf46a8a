#include "ui/preview/pdf_outline_reader.h"

#include <QList>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPointF>
#include <QStandardItemModel>
#include <QThread>

struct PdfOutlineReader::Entry {
    QString title;
    int level = 0;
    int page = 0;
    QPointF location;
    QList<std::shared_ptr<Entry>> children;
};

namespace {

using Role = QPdfBookmarkModel::Role;

// Templates over the entry type, which is private to the class.
template <typename Entry>
void copy_children_of(const QPdfBookmarkModel& from, const QModelIndex& parent, Entry& to, const std::atomic<bool>& stop)
{
    for (int row = 0; row < from.rowCount(parent) && !stop; ++row) {
        const QModelIndex index = from.index(row, 0, parent);
        auto entry = std::make_shared<Entry>();
        entry->title = index.data(int(Role::Title)).toString();
        entry->level = index.data(int(Role::Level)).toInt();
        entry->page = index.data(int(Role::Page)).toInt();
        entry->location = index.data(int(Role::Location)).toPointF();
        copy_children_of(from, index, *entry, stop);
        to.children.append(entry);
    }
}

template <typename Entry>
void add_items(QStandardItem* parent, const Entry& entry)
{
    for (const auto& child : entry.children) {
        auto* item = new QStandardItem(child->title);
        item->setEditable(false);
        item->setData(child->title, int(Role::Title));
        item->setData(child->level, int(Role::Level));
        item->setData(child->page, int(Role::Page));
        item->setData(child->location, int(Role::Location));
        add_items(item, *child);
        parent->appendRow(item);
    }
}

} // namespace

PdfOutlineReader::PdfOutlineReader(QObject* parent) : QObject(parent), model_(new QStandardItemModel(this)) {}

PdfOutlineReader::~PdfOutlineReader()
{
    if (stop_)
        *stop_ = true;
    for (QThread* worker : std::as_const(workers_))
        worker->wait();
}

void PdfOutlineReader::read(const QString& pdf_path)
{
    // A read of an earlier version is left to end on its own (it cannot be cut short while Qt
    // reads the bookmarks); what it finds is dropped.
    if (stop_)
        *stop_ = true;
    const quint64 generation = ++generation_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    // The destructor waits for every thread, so `this` outlives them.
    QThread* worker = QThread::create([this, stop, generation, pdf_path] {
        // A document of its own: nothing of the one on screen is touched from this thread.
        QPdfDocument document;
        auto root = std::make_shared<Entry>();
        if (document.load(pdf_path) == QPdfDocument::Error::None) {
            QPdfBookmarkModel bookmarks;
            bookmarks.setDocument(&document);
            copy_children_of(bookmarks, QModelIndex(), *root, *stop);
        }
        if (!*stop)
            QMetaObject::invokeMethod(this, [this, generation, root] { show(generation, root); }, Qt::QueuedConnection);
    });
    workers_.append(worker);
    connect(worker, &QThread::finished, this, [this, worker] {
        workers_.removeOne(worker);
        worker->deleteLater();
    });
    worker->start();
}

void PdfOutlineReader::show(quint64 generation, const std::shared_ptr<Entry>& root)
{
    if (generation != generation_)
        return;
    model_->clear();
    add_items(model_->invisibleRootItem(), *root);
    Q_EMIT read_done();
}
