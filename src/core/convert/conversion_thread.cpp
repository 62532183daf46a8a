/*
 * Holds the settings of a conversion from construction until start() enters run() on the new
 * thread, which packs them into a request, lets a ConversionJob do the work and turns its
 * callbacks into signals.
 */
#include "core/convert/conversion_thread.h"

#include "core/convert/converter.h"

ConversionThread::ConversionThread(std::shared_ptr<MarkdownConverter> converter_, QStringList files_,
                                   QString output_dir_, QString output_format_, bool merge_, bool include_toc_,
                                   int toc_depth_, bool include_cover_, std::optional<QString> merge_filename_,
                                   QObject* parent)
    : QThread(parent),
      converter(std::move(converter_)),
      files(std::move(files_)),
      output_dir(std::move(output_dir_)),
      output_format(std::move(output_format_)),
      merge(merge_),
      include_toc(include_toc_),
      toc_depth(toc_depth_),
      include_cover(include_cover_),
      merge_filename(std::move(merge_filename_))
{
}

void ConversionThread::run()
{
    ConversionRequest request;
    // The members are const, so the request gets copies and other threads can go on reading them
    // during the job.
    request.files = files;
    request.output_dir = output_dir;
    request.output_format = output_format;
    request.merge = merge;
    request.include_toc = include_toc;
    request.toc_depth = toc_depth;
    request.include_cover = include_cover;
    request.merge_filename = merge_filename;
    // The job works on the converter itself, which this object's shared_ptr keeps alive meanwhile.
    ConversionJob job(*converter, std::move(request),
                      {[this](int value) { Q_EMIT progress(value); },
                       [this](const QString& text) { Q_EMIT status(text); }, {}});
    // Stored before the signal goes out, so that a handler calling outcome() finds it complete.
    outcome_ = job.run();
    Q_EMIT finished_signal(outcome_.success, outcome_.result);
}
