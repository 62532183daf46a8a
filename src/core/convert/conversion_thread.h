// One conversion request on a thread of its own, reporting through queued signals.
#pragma once

#include "core/convert/conversion_job.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <optional>

class MarkdownConverter;

class ConversionThread : public QThread {
    Q_OBJECT
public:
    ConversionThread(std::shared_ptr<MarkdownConverter> converter, QStringList files, QString output_dir,
                     QString output_format, bool merge, bool include_toc, int toc_depth, bool include_cover = true,
                     std::optional<QString> merge_filename = std::nullopt, QObject* parent = nullptr);

    const std::shared_ptr<MarkdownConverter> converter;
    const QStringList files;
    const QString output_dir;
    const QString output_format;
    const bool merge;
    const bool include_toc;
    const int toc_depth;
    const bool include_cover;
    const std::optional<QString> merge_filename;

    // What the job made and why any document was not written. Complete once finished_signal has
    // been emitted: read it in that signal's handler or after the thread has ended.
    const ConversionOutcome& outcome() const { return outcome_; }

Q_SIGNALS:
    void progress(int value);
    void status(const QString& text);
    void finished_signal(bool success, const QString& result);

protected:
    void run() override;

private:
    // Written on the job's thread before finished_signal; read only after it.
    ConversionOutcome outcome_;
};
