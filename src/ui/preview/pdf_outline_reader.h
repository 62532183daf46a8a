// The outline (bookmarks) of a PDF file for the preview's side panel, read on a worker thread: Qt's
// bookmark model finds each entry's page one by one, which on a document of hundreds of headings
// takes the better part of a second, too long to hold the window (and its first page) up for.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QStandardItemModel;
class QThread;

class PdfOutlineReader : public QObject {
    Q_OBJECT
public:
    explicit PdfOutlineReader(QObject* parent = nullptr);
    // Waits for a running read.
    ~PdfOutlineReader() override;

    // The entries read last, with the roles of QPdfBookmarkModel (title, level, page, location); it
    // keeps the previous file's entries until the next file's are read, then is reset.
    QStandardItemModel* model() const { return model_; }

    // Reads `pdf_path`'s outline; a read still running for an earlier file is dropped.
    void read(const QString& pdf_path);

Q_SIGNALS:
    // The model holds the outline of the file last asked for.
    void read_done();

private:
    struct Entry;
    void show(quint64 generation, const std::shared_ptr<Entry>& root);

    QStandardItemModel* model_;
    QList<QThread*> workers_;
    std::shared_ptr<std::atomic<bool>> stop_;
    quint64 generation_ = 0;
};
