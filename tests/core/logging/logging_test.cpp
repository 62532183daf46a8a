/*
 * Checks log text from single formatted records up to the files and streams it ends in. The format
 * tests build records with a fixed time and compare whole lines, while the output tests send
 * records through a channel and read the files back. Those files live in temporary folders, and
 * the daily logger is led to one by changing HOME, which is process-wide and so is put back at the
 * end. Channels from `setup_logger` outlive the call and are found again by name.
 */
#include "core/logging/exception_info.h"
#include "core/logging/app_log.h"
#include "support/test_support.h"
#include "core/logging/daily_log.h"
#include "core/logging/printable.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using testing_support::read_file;

namespace {

// The time is fixed so that whole lines can be compared. Its 8 milliseconds show that the fraction
// is padded to three digits, as ",008".
LogRecord record_at(const QString& message, LogLevel level = LogLevel::Info)
{
    return {QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8)), "VelmorMDConverter", level, message, std::nullopt};
}

[[noreturn]] void fail_deep_inside()
{
    throw std::runtime_error("disk on fire");
}

} // namespace

TEST(LogFormat, lines_carry_time_channel_level_and_message)
{
    // The second argument decides whether milliseconds are written; the same record time ends in
    // "07,008" with it and "07" without.
    EXPECT_EQ(format_log_record(record_at("Starting"), true),
              "2026-03-04 05:06:07,008 - VelmorMDConverter - INFO - Starting");
    EXPECT_EQ(format_log_record(record_at("Oops", LogLevel::Error), false),
              "2026-03-04 05:06:07 - VelmorMDConverter - ERROR - Oops");
}

// A file name or a file's text in a message cannot steer the terminal or the log: control
// characters are shown as escapes, ordinary text of any script as it is.
TEST(LogFormat, control_characters_in_messages_are_shown_as_escapes)
{
    const struct {
        QString message;
        QString shown;
    } cases[] = {
        {QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\tok"),
         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\tok")},
        {QString("Converted a") + QChar(0x202E) + "fdp.md", "Converted a\\u202Efdp.md"},
        {"red \x1b[31m text \x07", "red \\x1B[31m text \\x07"},
        {"forged\n2026-01-01 - VelmorMDConverter - INFO - line", "forged\\x0A2026-01-01 - VelmorMDConverter - INFO - line"},
        {QString("c1 ") + QChar(0x9B) + "2J and " + QChar(0x2066) + "isolate" + QChar(0x2069),
         "c1 \\x9B2J and \\u2066isolate\\u2069"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.message), c.shown);
        EXPECT_EQ(format_log_record(record_at(c.message), false), "2026-03-04 05:06:07 - VelmorMDConverter - INFO - " + c.shown);
    }
}

TEST(LogFormat, an_attached_error_follows_with_trace_type_and_message)
{
    LogRecord record = record_at("Uncaught exception", LogLevel::Error);
    try {
        fail_deep_inside();
    } catch (...) {
        // Has to be called inside the handler, as the exception is current only there.
        record.error = describe_current_exception();
    }
    // Line breaks in a message are escaped, but the attached error adds real ones: the message,
    // the trace header, what is known of the stack, then type and text as the last line.
    const QStringList lines = format_log_record(record, true).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" - VelmorMDConverter - ERROR - Uncaught exception"));
    EXPECT_EQ(lines[1], "Traceback (most recent call first):");
    EXPECT_EQ(lines.last(), "std::runtime_error: disk on fire");
#ifdef __linux__
    EXPECT_GE(lines.size(), 4) << "a stack frame is expected between the header and the error";
    EXPECT_FALSE(lines[2].contains("no stack trace"));
#endif
}

TEST(LogOutputs, file_is_appended_and_lines_from_threads_stay_whole)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("app.log");
    testing_support::write_file(file, "earlier line\n");
    LogChannel channel("threads");
    channel.set_level(LogLevel::Info);
    channel.add_output(LogOutput::to_file(file, LogLevel::Info, true));

    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // `t` is copied because the loop changes it while threads start; the channel can be taken
        // by reference as all threads are joined before it goes away.
        threads.emplace_back([&channel, t] {
            for (int i = 0; i < 150; ++i)
                channel.info(QStringLiteral("thread %1 record %2 ").arg(t).arg(i) + QString(200, 'x'));
        });
    }
    for (auto& th : threads)
        th.join();
    // Below the channel's Info level, so it must not add to the 901 lines counted next.
    channel.debug("dropped below the threshold");

    const QStringList lines = QString::fromUtf8(read_file(file)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 6 * 150);
    EXPECT_EQ(lines.first(), "earlier line");
    // Anchored at both ends, so a line with parts of two records in it cannot match. A single
    // digit is enough for threads 0 to 5.
    static const QRegularExpression shape(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - threads - INFO - thread \d record \d+ x{200}$)");
    for (qsizetype i = 1; i < lines.size(); ++i)
        ASSERT_TRUE(shape.match(lines[i]).hasMatch()) << lines[i].toStdString();
}

TEST(LogOutputs, a_full_file_is_turned_over_and_only_the_newest_files_are_kept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("app.log");
    testing_support::write_file(file, QByteArray(900, 'e') + "\n"); // an earlier run, nearly full
    LogChannel channel("rotation");
    channel.set_level(LogLevel::Info);
    // At most 1000 bytes a file and three older files. A record line takes 51 bytes: the 901 bytes
    // already there have room for one (952), the next would make 1003. After that 19 fit in a
    // file, so records 001 to 057 fill three files, the last two go to `app.log`, and the earlier
    // run's file drops out with record 000.
    channel.add_output(LogOutput::to_file(file, LogLevel::Info, false, {1000, 3}));
    for (int i = 0; i < 60; ++i)
        channel.info(QStringLiteral("record %1").arg(i, 3, 10, QLatin1Char('0')));

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"app.log", "app.log.1", "app.log.2", "app.log.3"}));
    // Oldest to newest, the kept records follow one another without a gap up to the last one.
    QStringList records;
    // A higher number means an older file, so this order gives the records from first to last.
    for (const char* name : {"app.log.3", "app.log.2", "app.log.1", "app.log"}) {
        const QByteArray content = read_file(dir.filePath(name));
        EXPECT_LE(content.size(), 1000) << name;
        for (const QString& line : QString::fromUtf8(content).split('\n', Qt::SkipEmptyParts))
            records << line.section(" - rotation - INFO - ", 1);
    }
    ASSERT_FALSE(records.isEmpty());
    EXPECT_EQ(records.last(), "record 059");
    // Skips the seven characters of "record ", so "record 001" gives 1.
    const int first = records.first().mid(7).toInt();
    EXPECT_GT(first, 0) << "the earliest records are gone";
    for (qsizetype i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i], QStringLiteral("record %1").arg(first + i, 3, 10, QLatin1Char('0')));
}

TEST(LogOutputs, unknown_level_names_fall_back_and_aliases_are_accepted)
{
    // Case does not matter, and an unknown name gives an empty result, which leaves the choice of
    // a default to the caller.
    EXPECT_EQ(parse_log_level("debug"), LogLevel::Debug);
    EXPECT_EQ(parse_log_level("Warn"), LogLevel::Warning);
    EXPECT_EQ(parse_log_level("fatal"), LogLevel::Critical);
    EXPECT_FALSE(parse_log_level("verbose").has_value());
}

TEST(SetupLogger, a_second_call_returns_the_same_channel_without_new_outputs)
{
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));

    LogChannel& first = setup_logger("daily-test", "debug");
    // The level of the second call has no effect: the debug record sent through `second` below is
    // still written.
    LogChannel& second = setup_logger("daily-test", "ERROR");
    EXPECT_EQ(&first, &second);
    {
        // Captures descriptor 2, standard error. If the second call had added another output
        // there, the record would appear twice.
        testing_support::StreamCapture err(2);
        second.debug("one record");
        EXPECT_EQ(QString::fromStdString(err.text()).count("one record"), 1);
    }
    const QString file = QDir(home.path()).filePath(
        ".local/share/VelmorMDConverter/logs/converter_" + QDate::currentDate().toString("yyyyMMdd") + ".log");
    const QStringList lines = QString::fromUtf8(read_file(file)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    // This file's lines carry whole seconds only, unlike those of the threads test.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - daily-test - DEBUG - one record$)")
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    qputenv("HOME", old_home);
}
