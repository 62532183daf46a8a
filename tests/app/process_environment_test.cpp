// The desktop program started the way a desktop or a shell may start it: standard streams closed
// or going nowhere, no HOME, copied away from the tree it was built in. Each test runs the real
// program and stops it once its window is shown.
#include "support/loopback_server.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::read_file;
using testing_support::write_file;

namespace {

const QString kProgram = testing_support::build_path("velmor-md-converter");
const QString kShown = "Application window displayed";

// Polls until `condition` holds, the process ends, or 30 s pass.
bool wait_for(QProcess& process, const std::function<bool()>& condition)
{
    for (int i = 0; i < 600; ++i) {
        if (condition())
            return true;
        if (process.state() == QProcess::NotRunning)
            return condition();
        process.waitForFinished(50);
    }
    return condition();
}

QString file_text(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A settings folder of its own for one run of the program, with the welcome already done.
class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override { write_file(app_dir() + "/user_config.yaml", kSettings); }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString app_dir() const { return home.filePath("config/VelmorMDConverter"); }
    QString log_file() const { return app_dir() + "/logs/app.log"; }

    // Starts `program` with `arguments` in a clean environment plus `extra` entries.
    void start(const QString& program, const QStringList& arguments, const QStringList& extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"VELMOR_SUPABASE_URL", "VELMOR_SUPABASE_KEY", "XDG_RUNTIME_DIR"})
            env.remove(name);
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VELMOR_TEST_UNATTENDED", "1");
        for (const QString& entry : extra)
            env.insert(entry.section('=', 0, 0), entry.section('=', 1));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    bool log_contains(const QString& text, const QString& log)
    {
        return wait_for(process, [&] { return file_text(log).contains(text); });
    }
    bool log_contains(const QString& text) { return log_contains(text, log_file()); }

    static inline const QByteArray kSettings = "privacy:\n  oobe_completed: true\n  telemetry_enabled: false\n";
    QTemporaryDir home;
    QProcess process;
};

} // namespace

TEST_F(ProgramRun, closed_standard_streams_never_take_the_log_file)
{
    // Descriptor 1 closed: the log file became descriptor 1 and got every record twice; 2 closed:
    // Qt's warnings went into the log file.
    for (const char* closed : {"1>&-", "2>&-", "0<&- 1>&- 2>&-"}) {
        SCOPED_TRACE(closed);
        QFile::remove(log_file());
        start("sh", {"-c", QStringLiteral("exec %1; exec \"$0\"").arg(closed), kProgram});
        ASSERT_TRUE(log_contains(kShown)) << process.readAllStandardError().toStdString();
        process.kill();
        process.waitForFinished();

        const QStringList lines = file_text(log_file()).split('\n', Qt::SkipEmptyParts);
        static const QRegularExpression record(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - VelmorMDConverter - INFO - )");
        for (const QString& line : lines)
            EXPECT_TRUE(record.match(line).hasMatch()) << line.toStdString();
        EXPECT_EQ(lines.filter("Starting Velmor MD Converter v1.0.0").size(), 1);
        EXPECT_EQ(lines.filter(kShown).size(), 1);
    }
}

TEST_F(ProgramRun, a_console_that_went_away_does_not_end_the_program)
{
    // Standard output is a pipe that the test stops reading, like "velmor-md-converter | head".
    const QString fifo = home.filePath("stdout");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    testing_support::LoopbackServer server;
    server.reply(200, R"([{"version":"1.0.1","download_url":"https://example.com/get"}])");
    server.hold(); // the update line comes once the console has gone

    start("sh", {"-c", "exec \"$0\" > \"$1\"", kProgram, fifo},
          {"VELMOR_SUPABASE_URL=" + server.url(), "VELMOR_SUPABASE_KEY=k.e.y"});
    ASSERT_TRUE(log_contains(kShown)) << process.readAllStandardError().toStdString();
    ::close(reader);
    server.release();
    ASSERT_TRUE(log_contains("Update available: v1.0.1")) << process.readAllStandardError().toStdString();

    // Writing that line to the console was the next thing the program did; SIGPIPE ended it there.
    EXPECT_FALSE(process.waitForFinished(2000)) << "exit status " << process.exitStatus() << ", code "
                                                << process.exitCode();
    EXPECT_EQ(process.state(), QProcess::Running);
}

TEST_F(ProgramRun, without_home_the_password_databases_home_is_used)
{
    const passwd* user = ::getpwuid(::getuid());
    const QString user_home = user ? QFile::decodeName(user->pw_dir) : QString();
    if (user_home.isEmpty() || user_home == "/" || !QFileInfo(user_home).isDir())
        GTEST_SKIP() << "this user has no home folder of its own in the password database";
    // A private mount namespace lays a test folder over the real home, which stays untouched.
    if (testing_support::run_process("unshare", {"--mount", "--propagation", "private", "true"}).exit_code != 0)
        GTEST_SKIP() << "no private mount namespace here (unshare --mount needs root)";
    QTemporaryDir fake_home;
    write_file(fake_home.filePath(".config/VelmorMDConverter/user_config.yaml"), kSettings);

    start("unshare", {"--mount", "--propagation", "private", "sh", "-c",
                      "mount --bind \"$1\" \"$2\" && exec env -u HOME -u XDG_CONFIG_HOME \"$0\"", kProgram,
                      fake_home.path(), user_home});
    EXPECT_TRUE(log_contains(kShown, fake_home.filePath(".config/VelmorMDConverter/logs/app.log")))
        << process.readAllStandardError().toStdString();
}

TEST_F(ProgramRun, without_any_home_start_up_stops_with_a_clear_error)
{
    // "nobody" has a home folder in the password database that does not exist.
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || QFileInfo(QFile::decodeName(nobody->pw_dir)).exists())
        GTEST_SKIP() << "no user without a home folder here";
    if (testing_support::run_process("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"})
            .exit_code != 0)
        GTEST_SKIP() << "cannot run a program as another user here (setpriv needs root)";

    start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "-u", "HOME", "-u",
                      "XDG_CONFIG_HOME", kProgram});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_NE(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains("Cannot find the home folder: HOME is not set")) << err.toStdString();
}

TEST_F(ProgramRun, a_program_away_from_its_build_tree_never_reads_from_it)
{
    QTemporaryDir prefix;
    QDir().mkpath(prefix.filePath("bin"));
    const QString copy = prefix.filePath("bin/velmor-md-converter");
    ASSERT_TRUE(QFile::copy(kProgram, copy));
    const QString trace = home.filePath("files.txt");
    // setsid: strace and the program it runs form a process group of their own, ended together.
    start("setsid", {"strace", "-f", "-qq", "-e", "trace=file", "-o", trace, copy}, {"VELMOR_RESOURCE_ROOT="});
    const bool shown = log_contains(kShown);
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished();
    ASSERT_TRUE(shown) << process.readAllStandardError().toStdString();
    const QString paths = file_text(trace);
    ASSERT_TRUE(paths.contains(copy)) << "strace saw nothing";
    EXPECT_FALSE(paths.contains("\"" + testing_support::build_path("resources"))) << paths.toStdString();
}
