/*
 * Runs at most one conversion at a time on a worker thread and reports back on the builder's own
 * thread. build() starts a run or, while one is going, parks the options in pending_. The thread's
 * finished signal leads to finish(), which frees the thread, starts a parked request and then
 * emits the result of the run that ended.
 */
#include "ui/preview/preview_builder.h"

#include "core/convert/conversion_job.h"
#include "core/convert/converter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>

PreviewBuilder::PreviewBuilder(QString markdown_file, QObject* parent)
    : QObject(parent), markdown_file_(std::move(markdown_file)),
      dir_(QDir(QDir::tempPath()).filePath(QStringLiteral("velmor-preview-XXXXXX")))
{
}

PreviewBuilder::~PreviewBuilder()
{
    pending_.reset();
    if (thread_) {
        thread_->wait();
        // finish() can no longer be delivered to an object being destroyed, so the thread is
        // deleted here.
        delete thread_;
    }
}

QString PreviewBuilder::folder() const
{
    return dir_.isValid() ? dir_.path() : QString();
}

void PreviewBuilder::build(const ConversionOptions& options)
{
    if (busy()) {
        pending_ = options;
        return;
    }
    start(options);
}

void PreviewBuilder::start(const ConversionOptions& options)
{
    // Reported before build() returns, with busy() still false.
    if (!dir_.isValid()) {
        Q_EMIT failed(QStringLiteral("No private temporary folder for the preview: %1").arg(dir_.errorString()));
        return;
    }
    ConversionRequest request;
    request.files = {markdown_file_};
    request.output_dir = dir_.path();
    request.output_format = QStringLiteral("pdf");
    request.include_toc = options.include_toc;
    request.toc_depth = options.toc_depth;
    request.include_cover = options.include_cover;
    request.output_file = QDir(dir_.path()).filePath(QStringLiteral("preview-%1.pdf").arg(++generation_));

    // The outcome is written on the worker thread and read here only after it has ended.
    auto outcome = std::make_shared<ConversionOutcome>();
    thread_ = QThread::create([outcome, options, request] {
        MarkdownConverter converter(options);
        *outcome = ConversionJob(converter, request, {}).run();
    });
    connect(thread_, &QThread::finished, this, [this, outcome] { finish(outcome->success, outcome->result); });
    thread_->start();
}

void PreviewBuilder::finish(bool success, const QString& result)
{
    // Deleted later, since this runs in answer to the thread's own signal.
    thread_->deleteLater();
    thread_ = nullptr;
    // A save that came meanwhile starts first, so busy() tells the receivers that more is coming.
    if (pending_) {
        const ConversionOptions next = *pending_;
        pending_.reset();
        start(next);
    }
    if (success)
        Q_EMIT built(result);
    else
        Q_EMIT failed(result);
}

void PreviewBuilder::discard(const QString& pdf_path)
{
    // An empty path (no earlier preview) and files outside the private folder are left alone.
    if (!pdf_path.isEmpty() && dir_.isValid() && QFileInfo(pdf_path).absolutePath() == QDir(dir_.path()).absolutePath())
        QFile::remove(pdf_path);
}
