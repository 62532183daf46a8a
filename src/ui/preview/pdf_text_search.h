// Finds text in a PDF file for the preview: a worker thread reads every page's text once (into a
// form that folds case and line breaks), and each search then runs over all of it, so the count is
// the whole document's. While pages are still being read, the hits so far are known and
// counting() says more may come.
#pragma once

#include "ui/preview/searchable_text.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

struct SearchHit {
    int page = 0;
    TextSpan span;  // indices into the page's text as QPdfDocument::getAllText gives it
};

class PdfTextSearch : public QObject {
    Q_OBJECT
public:
    explicit PdfTextSearch(QObject* parent = nullptr);
    // Stops reading and waits for the worker.
    ~PdfTextSearch() override;

    // The file whose text is searched from now on; it is read when a search first needs it.
    void set_file(const QString& pdf_path);
    // What to find; an empty or blank text finds nothing.
    void set_query(const QString& query);
    const QString& query() const { return query_; }

    const QList<SearchHit>& hits() const { return hits_; }
    // Whether pages are still being read, so that more hits may come.
    bool counting() const;
    int pages_read() const { return int(pages_.size()); }
    // The file's page count once reading has begun; 0 before.
    int page_count() const { return page_count_; }

Q_SIGNALS:
    // The hits (or their number so far, or whether counting goes on) changed.
    void hits_changed();

private:
    void start_reading();
    void stop_reading();
    // From the worker, on this object's thread: pages read since the last call.
    void add_pages(quint64 generation, int page_count, QList<SearchableText> pages, bool done);
    void search_pages_from(int first_page);

    QString file_;
    QString query_;
    QString folded_query_;
    QList<SearchableText> pages_;
    QList<SearchHit> hits_;
    int page_count_ = 0;
    bool reading_done_ = false;
    // Tells the results of an earlier file's worker apart from the current one's.
    quint64 generation_ = 0;
    QThread* worker_ = nullptr;
    std::shared_ptr<std::atomic<bool>> stop_;
};
