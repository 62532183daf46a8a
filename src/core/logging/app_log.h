// The process-wide application log: channels, outputs and the one `Logger` of the program.
#pragma once

#include "core/logging/exception_info.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

enum class LogLevel : int { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

QString log_level_name(LogLevel level);
// Level names compared without regard to case; WARN and FATAL are accepted as aliases.
std::optional<LogLevel> parse_log_level(const QString& name);

struct LogRecord {
    QDateTime time;
    QString channel;
    LogLevel level = LogLevel::Info;
    QString message;
    std::optional<ExceptionInfo> error;
};

// "2026-01-31 09:05:07,042 - channel - INFO - message" (milliseconds optional), followed by the
// error's description on the next lines when the record carries one.
QString format_log_record(const LogRecord& record, bool with_milliseconds);

// When a log file is turned over: before a record would take it past `max_bytes`, the file
// becomes "<file>.1", an earlier "<file>.1" becomes "<file>.2" and so on; "<file>.<keep>" is the
// oldest kept. max_bytes 0: never.
struct LogRotation {
    qint64 max_bytes = 0;
    int keep = 0;
};

// One destination of records: standard output, standard error or a file opened for appending.
// Each record is written whole under one lock, so lines from several threads never interleave.
// A record that cannot be written (a console that went away, a full disk) is dropped.
class LogOutput {
public:
    static std::shared_ptr<LogOutput> to_stdout(LogLevel threshold, bool with_milliseconds);
    static std::shared_ptr<LogOutput> to_stderr(LogLevel threshold, bool with_milliseconds);
    // Throws std::runtime_error when the file cannot be opened.
    static std::shared_ptr<LogOutput> to_file(const QString& path, LogLevel threshold, bool with_milliseconds,
                                              LogRotation rotation = {});
    ~LogOutput();

    void write(const LogRecord& record);
    LogLevel threshold() const { return threshold_; }

private:
    LogOutput(std::FILE* stream, bool owned, LogLevel threshold, bool with_milliseconds);
    void rotate();

    std::FILE* stream_;
    bool owned_;
    LogLevel threshold_;
    bool with_milliseconds_;
    QString path_;
    LogRotation rotation_;
    qint64 size_ = 0;
};

// A named log channel. Records at or above its level go to its own outputs and then to the
// process-wide outputs.
class LogChannel {
public:
    explicit LogChannel(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }

    void log(LogLevel level, const QString& message, const std::optional<ExceptionInfo>& error = std::nullopt);
    void debug(const QString& message) { log(LogLevel::Debug, message); }
    void info(const QString& message) { log(LogLevel::Info, message); }
    void warning(const QString& message) { log(LogLevel::Warning, message); }
    void error(const QString& message, const std::optional<ExceptionInfo>& error = std::nullopt)
    {
        log(LogLevel::Error, message, error);
    }

    void set_level(LogLevel level);
    bool has_outputs() const;
    void add_output(std::shared_ptr<LogOutput> output);

private:
    QString name_;
    std::optional<LogLevel> level_;
    std::vector<std::shared_ptr<LogOutput>> outputs_;
};

// The channel of that name, created on first use; channels live as long as the process.
LogChannel& log_channel(const QString& name);

// Sets the process-wide outputs and the level of channels that have none of their own.
void configure_process_log(std::vector<std::shared_ptr<LogOutput>> outputs, LogLevel level);

class Logger {
public:
    // The single instance, set up on the first call: log folder, app.log (turned over at 5 MB,
    // three earlier files kept), the channel "VelmorMDConverter" and the handler for unhandled
    // errors. Throws std::runtime_error when the
    // folder or the file cannot be opened (a later call tries again).
    static Logger& instance();
    // Whether instance() has succeeded in this process.
    static bool exists();

    LogChannel& get_logger() const { return *logger_; }
    const QString& get_log_dir() const { return log_dir_; }
    const QString& log_file() const { return log_file_; }

    // The "Uncaught exception" record for the error being handled (call inside a catch block).
    void log_uncaught_exception();

private:
    Logger();
    QString log_dir_;
    QString log_file_;
    LogChannel* logger_ = nullptr;
};

// Logs the current exception as "Uncaught exception" when the log exists, else prints it on
// standard error. Call inside a catch block.
void report_uncaught_exception();
