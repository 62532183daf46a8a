#include "ui/preview/pdf_text_search.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QThread>

#include <utility>

namespace {

// Pages handed over at a time: often enough for the count to grow visibly, rarely enough that the
// hand-over costs nothing worth noting.
constexpr int kPagesPerDelivery = 16;

} // namespace

PdfTextSearch::PdfTextSearch(QObject* parent) : QObject(parent) {}

PdfTextSearch::~PdfTextSearch()
{
    stop_reading();
}

bool PdfTextSearch::counting() const
{
    return !folded_query_.isEmpty() && !reading_done_;
}

void PdfTextSearch::set_file(const QString& pdf_path)
{
    stop_reading();
    file_ = pdf_path;
    pages_.clear();
    hits_.clear();
    page_count_ = 0;
    reading_done_ = false;
    if (!folded_query_.isEmpty())
        start_reading();
    Q_EMIT hits_changed();
}

void PdfTextSearch::set_query(const QString& query)
{
    query_ = query;
    folded_query_ = searchable_query(query);
    hits_.clear();
    if (!folded_query_.isEmpty() && !reading_done_ && !worker_)
        start_reading();
    search_pages_from(0);
    Q_EMIT hits_changed();
}

void PdfTextSearch::search_pages_from(int first_page)
{
    for (int page = first_page; page < pages_.size(); ++page)
        for (const TextSpan& span : find_all(pages_.at(page), folded_query_))
            hits_.append({page, span});
}

void PdfTextSearch::start_reading()
{
    if (file_.isEmpty()) {
        reading_done_ = true;
        return;
    }
    const quint64 generation = ++generation_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    const QString file = file_;
    // The destructor waits for the thread, so `this` outlives it; what it posts after a newer
    // file or query took over is told apart by its generation.
    worker_ = QThread::create([this, stop, generation, file] {
        const auto deliver = [this, generation](int count, QList<SearchableText> pages, bool done) {
            QMetaObject::invokeMethod(
                this, [this, generation, count, pages = std::move(pages), done] { add_pages(generation, count, pages, done); },
                Qt::QueuedConnection);
        };
        // A document of its own: nothing of the one on screen is touched from this thread.
        QPdfDocument document;
        const int count = document.load(file) == QPdfDocument::Error::None ? document.pageCount() : 0;
        QList<SearchableText> batch;
        for (int page = 0; page < count && !*stop; ++page) {
            batch.append(searchable_text(document.getAllText(page).text()));
            if (batch.size() == kPagesPerDelivery || page + 1 == count)
                deliver(count, std::exchange(batch, {}), page + 1 == count);
        }
        if (count == 0)
            deliver(0, {}, true);
    });
    connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &QThread::finished, this, [this, generation] {
        if (generation == generation_)
            worker_ = nullptr;
    });
    worker_->start();
}

void PdfTextSearch::stop_reading()
{
    if (!worker_)
        return;
    *stop_ = true;
    ++generation_;
    worker_->wait();
    // Its finished signal may not have been handled yet: the thread object goes with deleteLater.
    worker_ = nullptr;
}

void PdfTextSearch::add_pages(quint64 generation, int page_count, QList<SearchableText> pages, bool done)
{
    if (generation != generation_)
        return;
    page_count_ = page_count;
    const int first = int(pages_.size());
    pages_.append(std::move(pages));
    search_pages_from(first);
    reading_done_ = done;
    Q_EMIT hits_changed();
}
