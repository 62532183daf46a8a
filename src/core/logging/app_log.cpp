/*
 * Carries log records from named channels to shared outputs. LogChannel::log filters by level,
 * copies the list of targets under the process lock, releases it, and lets each LogOutput apply
 * its own threshold, format the record and write it under a second, global lock. The two locks are
 * not held together, so slow output does not hold up configuration. Logger wires this up on first
 * use with a rotating file and stdout, and installs the terminate handler. Channels also work
 * before that, but reach only outputs added to them or configured by hand.
 */
#include "core/logging/app_log.h"

#include "core/app/app_info.h"
#include "core/logging/printable.h"
#include "core/utils/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace {

// One lock for all outputs, not one each, so records do not mix even when two outputs share a
// stream such as stdout.
std::mutex& write_mutex()
{
    static std::mutex m;
    return m;
}

struct ProcessLog {
    std::mutex mutex; // guards the fields below; never held while writing
    std::vector<std::shared_ptr<LogOutput>> outputs;
    // Applies to channels without a level of their own until something configures the process;
    // Logger lowers it to Info.
    LogLevel level = LogLevel::Warning;
    QHash<QString, LogChannel*> channels;
};

ProcessLog& process_log()
{
    static ProcessLog* log = new ProcessLog; // outlives every static that might still log at exit
    return *log;
}

// Set only after the Logger is fully built, so that a crash report can ask for it without creating
// it.
std::atomic<bool> g_logger_ready{false};

[[noreturn]] void on_terminate()
{
    // std::terminate can also run with no exception in flight, for instance when a joinable thread
    // is destroyed; there is then nothing to report. A terminate handler must not return, hence
    // the abort in either case.
    if (std::current_exception())
        report_uncaught_exception();
    std::abort();
}

} // namespace

QString log_level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return QStringLiteral("DEBUG");
    case LogLevel::Info: return QStringLiteral("INFO");
    case LogLevel::Warning: return QStringLiteral("WARNING");
    case LogLevel::Error: return QStringLiteral("ERROR");
    case LogLevel::Critical: return QStringLiteral("CRITICAL");
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return QStringLiteral("INFO");
}

std::optional<LogLevel> parse_log_level(const QString& name)
{
    // Case and surrounding spaces do not matter: " warn " gives Warning. An unknown name gives
    // nullopt, leaving the fallback to the caller.
    const QString upper = name.trimmed().toUpper();
    if (upper == QLatin1String("DEBUG")) return LogLevel::Debug;
    if (upper == QLatin1String("INFO")) return LogLevel::Info;
    if (upper == QLatin1String("WARNING") || upper == QLatin1String("WARN")) return LogLevel::Warning;
    if (upper == QLatin1String("ERROR")) return LogLevel::Error;
    if (upper == QLatin1String("CRITICAL") || upper == QLatin1String("FATAL")) return LogLevel::Critical;
    return std::nullopt;
}

QString format_log_record(const LogRecord& record, bool with_milliseconds)
{
    QString stamp = record.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Padded to three digits, so 7 ms appears as ",007".
    if (with_milliseconds)
        stamp += QStringLiteral(",%1").arg(record.time.time().msec(), 3, 10, QLatin1Char('0'));
    QString line = stamp + QStringLiteral(" - ") + record.channel + QStringLiteral(" - ") +
                   log_level_name(record.level) + QStringLiteral(" - ") + printable(record.message);
    if (record.error)
        line += QLatin1Char('\n') + format_exception_info(*record.error);
    return line;
}

// ---- LogOutput ----

LogOutput::LogOutput(std::FILE* stream, bool owned, LogLevel threshold, bool with_milliseconds)
    : stream_(stream), owned_(owned), threshold_(threshold), with_milliseconds_(with_milliseconds)
{
}

LogOutput::~LogOutput()
{
    // stdout and stderr are not owned and stay open. The stream may be null after a rotation that
    // could not reopen the file.
    if (owned_ && stream_)
        std::fclose(stream_);
}

std::shared_ptr<LogOutput> LogOutput::to_stdout(LogLevel threshold, bool with_milliseconds)
{
    return std::shared_ptr<LogOutput>(new LogOutput(stdout, false, threshold, with_milliseconds));
}

std::shared_ptr<LogOutput> LogOutput::to_stderr(LogLevel threshold, bool with_milliseconds)
{
    return std::shared_ptr<LogOutput>(new LogOutput(stderr, false, threshold, with_milliseconds));
}

std::shared_ptr<LogOutput> LogOutput::to_file(const QString& path, LogLevel threshold, bool with_milliseconds,
                                              LogRotation rotation)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "ab");
    if (!file)
        throw std::runtime_error(QStringLiteral("Cannot open the log file '%1'").arg(path).toStdString());
    std::shared_ptr<LogOutput> output(new LogOutput(file, true, threshold, with_milliseconds));
    output->path_ = path;
    output->rotation_ = rotation;
    // The file is opened for appending, so what earlier runs left in it counts towards the
    // rotation limit.
    output->size_ = QFileInfo(path).size();
    return output;
}

// Call with write_mutex held and the stream open. With keep = 3, ".3" is deleted, ".2" becomes
// ".3", ".1" becomes ".2" and the current file becomes ".1". The count goes downwards because
// QFile::rename does not overwrite an existing file. With keep = 0 the current file is deleted.
void LogOutput::rotate()
{
    std::fclose(stream_);
    const auto numbered = [this](int n) { return path_ + QStringLiteral(".%1").arg(n); };
    QFile::remove(numbered(rotation_.keep));
    for (int n = rotation_.keep - 1; n >= 1; --n)
        QFile::rename(numbered(n), numbered(n + 1));
    if (rotation_.keep > 0)
        QFile::rename(path_, numbered(1));
    else
        QFile::remove(path_);
    // Should the file not open again, records are dropped rather than stopping the program.
    stream_ = std::fopen(QFile::encodeName(path_).constData(), "ab");
    // Measured, not assumed to be zero: if the file could not be moved away, appending continues
    // after its old content.
    size_ = stream_ ? QFileInfo(path_).size() : 0;
}

void LogOutput::write(const LogRecord& record)
{
    if (static_cast<int>(record.level) < static_cast<int>(threshold_))
        return;
    // Formatted before taking the lock, so that other threads wait only for the write itself.
    const QByteArray bytes = (format_log_record(record, with_milliseconds_) + QLatin1Char('\n')).toUtf8();
    std::lock_guard<std::mutex> lock(write_mutex());
    // A max_bytes of 0 turns rotation off. With a limit of 5242880 and 5242800 bytes written, an
    // 80-byte record still fits and a 100-byte one rotates first. An empty file is not rotated, so
    // a record larger than the limit is written whole.
    if (stream_ && rotation_.max_bytes > 0 && size_ > 0 && size_ + bytes.size() > rotation_.max_bytes)
        rotate();
    if (!stream_)
        return;
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream_);
    // Flushed after each record, so that the last ones are not left in the buffer when the process
    // aborts.
    std::fflush(stream_);
    size_ += bytes.size();
}

// ---- LogChannel ----

void LogChannel::log(LogLevel level, const QString& message, const std::optional<ExceptionInfo>& error)
{
    std::vector<std::shared_ptr<LogOutput>> targets;
    {
        ProcessLog& process = process_log();
        std::lock_guard<std::mutex> lock(process.mutex);
        // The channel's own level wins in both directions: a channel set to Debug logs debug
        // records even while the process level is Warning.
        const LogLevel effective = level_.value_or(process.level);
        if (static_cast<int>(level) < static_cast<int>(effective))
            return;
        // The copied shared pointers keep the outputs alive if configure_process_log replaces them
        // during the write. An output present in both lists receives the record twice.
        targets = outputs_;
        targets.insert(targets.end(), process.outputs.begin(), process.outputs.end());
    }
    const LogRecord record{QDateTime::currentDateTime(), name_, level, message, error};
    for (const auto& output : targets)
        output->write(record);
}

void LogChannel::set_level(LogLevel level)
{
    std::lock_guard<std::mutex> lock(process_log().mutex);
    level_ = level;
}

// Looks only at the channel's own outputs; process outputs do not count.
bool LogChannel::has_outputs() const
{
    std::lock_guard<std::mutex> lock(process_log().mutex);
    return !outputs_.empty();
}

void LogChannel::add_output(std::shared_ptr<LogOutput> output)
{
    std::lock_guard<std::mutex> lock(process_log().mutex);
    outputs_.push_back(std::move(output));
}

LogChannel& log_channel(const QString& name)
{
    ProcessLog& process = process_log();
    std::lock_guard<std::mutex> lock(process.mutex);
    // operator[] inserts a null pointer for a new name, and the reference lets the line below fill
    // that same entry. Under the lock, two threads asking for one name get the same channel.
    LogChannel*& channel = process.channels[name];
    if (!channel)
        channel = new LogChannel(name); // never freed: channels are handed out by reference
    return *channel;
}

void configure_process_log(std::vector<std::shared_ptr<LogOutput>> outputs, LogLevel level)
{
    ProcessLog& process = process_log();
    std::lock_guard<std::mutex> lock(process.mutex);
    // Replaces the whole list; outputs added to single channels are not touched.
    process.outputs = std::move(outputs);
    process.level = level;
}

void set_process_log_level(LogLevel level)
{
    ProcessLog& process = process_log();
    std::lock_guard<std::mutex> lock(process.mutex);
    process.level = level;
}

LogLevel process_log_level()
{
    ProcessLog& process = process_log();
    std::lock_guard<std::mutex> lock(process.mutex);
    return process.level;
}

// ---- Logger ----

Logger::Logger()
{
    log_dir_ = QDir(app_data_path()).filePath(QStringLiteral("logs"));
    // Has to come before to_file, because fopen does not create missing folders.
    make_folder(log_dir_);
    // At 5 MB per file and three kept, the log takes about 20 MB in four files. If it cannot be
    // opened, to_file throws and no Logger comes into being.
    log_file_ = QDir(log_dir_).filePath(QStringLiteral("app.log"));
    // The outputs take every record; the process level decides which records there are.
    configure_process_log({LogOutput::to_file(log_file_, LogLevel::Debug, true, {5 * 1024 * 1024, 3}),
                           LogOutput::to_stdout(LogLevel::Debug, true)},
                          LogLevel::Info);
    logger_ = &log_channel(APP_DIR_NAME);
    std::set_terminate(on_terminate);
}

Logger& Logger::instance()
{
    // Built once, even with several threads calling. If the constructor throws, the flag stays
    // false and the next call tries again.
    static Logger logger;
    g_logger_ready = true;
    return logger;
}

bool Logger::exists()
{
    return g_logger_ready;
}

void Logger::log_uncaught_exception()
{
    logger_->error(QStringLiteral("Uncaught exception"), describe_current_exception());
}

void report_uncaught_exception()
{
    // Without a Logger the report goes to stderr; calling instance() here would create the folder
    // and log file in the middle of a crash.
    if (Logger::exists()) {
        Logger::instance().log_uncaught_exception();
        return;
    }
    const QByteArray text = format_exception_info(describe_current_exception()).toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
}
