// velmor-md-convert where the field is hostile: a full disk, inputs that never end, damaged
// settings, a console that went away, no home folder. The real program, real files.
#include "support/small_disk.h"
#include "support/test_support.h"
#include "support/yaml_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using testing_support::ProcessResult;
using testing_support::read_file;
using testing_support::write_file;

namespace {

const QString kProgram = testing_support::build_path("velmor-md-convert");

ProcessResult convert(const QStringList& args, const QStringList& env = {})
{
    return testing_support::run_process(kProgram, args, env, 120000);
}

QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs the program with standard output on a pipe whose reading end is already closed, as in
// "velmor-md-convert ... | head -c 0"; returns the wait status.
int run_with_a_closed_console(const QStringList& args)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return -1;
    ::close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    std::vector<QByteArray> storage{QFile::encodeName(kProgram)};
    for (const QString& arg : args)
        storage.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // SIGPIPE at its default, as from a shell, whatever this test process does with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    int status = -1;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

} // namespace

TEST(CliEnvironment, a_full_disk_keeps_every_earlier_document_and_says_why_once)
{
    testing_support::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    QTemporaryDir in;
    const QString a = in.filePath("a.md");
    const QString b = in.filePath("b.md");
    QFile::copy(testing_support::data_path("all_blocks.md"), a);
    QFile::copy(testing_support::data_path("all_blocks.md"), b);
    const struct {
        const char* name;
        QStringList args;
        const char* document;
    } cases[] = {
        {"DOCX", {a, "-o", disk.path("out/a.docx")}, "a.docx"},
        {"PDF", {a, "-o", disk.path("out/a.pdf")}, "a.pdf"},
        {"merged DOCX", {"--merge", a, b, "-o", disk.path("out")}, "merged.docx"},
        {"merged PDF", {"--merge", a, b, "-o", disk.path("out"), "--format", "pdf"}, "merged.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(disk.path("out")).removeRecursively();
        QFile::remove(disk.path("filler"));
        const QString earlier = disk.path("out/") + c.document;
        write_file(earlier, "an earlier document");
        disk.fill_leaving(0);

        const ProcessResult r = convert(c.args);
        EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
        EXPECT_EQ(r.err.count("No space left on device"), 1) << r.err.toStdString();
        EXPECT_EQ(read_file(earlier), "an earlier document");
        EXPECT_EQ(listing(disk.path("out")), QStringList{c.document});
    }
}

TEST(CliEnvironment, inputs_that_are_not_regular_files_or_too_large_are_refused_before_reading)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.md");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0); // no writer: a read waits forever
    const QString zero = dir.filePath("zero.md");
    ASSERT_TRUE(QFile::link("/dev/zero", zero)); // a read never ends
    const QString big = dir.filePath("big.md");
    {
        QFile file(big); // sparse: takes no room on the disk
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(257) * 1024 * 1024));
    }
    const struct {
        QString input;
        const char* message;
    } cases[] = {
        {fifo, "is not a regular file"},
        {zero, "is not a regular file"},
        {big, "is larger than 256 MB"},
    };
    // GitHub-flavoured mode looks through its inputs before converting: that look is refused too.
    for (const QString mode : {"classic", "gfm"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((mode + " " + c.input).toStdString());
            const ProcessResult r = convert({c.input, "-o", dir.filePath("out.docx"), "--markdown", mode});
            EXPECT_EQ(r.exit_code, 1) << "-1: ended by the test's time-out";
            EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(dir.filePath("out.docx")));
        }
    }
}

// Settings that would blow up (aliases that expand without bound, a file of 30 MB that every
// run would read) are one message naming the file; the conversion goes on with the defaults.
TEST(CliEnvironment, settings_that_would_blow_up_are_passed_over)
{
    QByteArray huge = "branding:\n  footer_text: from the settings\npaths:\n  list:\n";
    huge += QByteArray("    - " + QByteArray(90, 'a') + "\n").repeated(30 * 1024 * 1024 / 97);
    for (const QByteArray& settings : {testing_support::yaml_alias_bomb("branding"), huge}) {
        QTemporaryDir dir;
        const QString file = dir.filePath("config/VelmorMDConverter/user_config.yaml");
        write_file(file, settings);
        write_file(dir.filePath("in.md"), "# Title\ntext\n");
        const ProcessResult r = convert({dir.filePath("in.md"), "-o", dir.filePath("out.docx")},
                                        {"XDG_CONFIG_HOME=" + dir.filePath("config")});
        EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Error loading config: " + QFile::encodeName(file) + ": ")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(QFile::exists(dir.filePath("out.docx")));
    }
}

TEST(CliEnvironment, a_console_that_went_away_does_not_stop_the_conversion)
{
    QTemporaryDir dir;
    write_file(dir.filePath("in.md"), "# Title\ntext\n");
    const int status = run_with_a_closed_console({dir.filePath("in.md"), "-o", dir.filePath("out.docx")});
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(read_file(dir.filePath("out.docx")).startsWith("PK"));
}

TEST(CliEnvironment, without_a_home_folder_a_conversion_still_runs)
{
    if (testing_support::run_process("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "true"})
            .exit_code != 0)
        GTEST_SKIP() << "cannot run a program as another user here (setpriv needs root)";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::WriteOther | QFile::ExeOther |
                                          QFile::ReadOther);
    write_file(dir.filePath("in.md"), "# Title\ntext\n");
    const ProcessResult r = testing_support::run_process(
        "setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "env", "-u", "HOME", "-u",
                    "XDG_CONFIG_HOME", kProgram, dir.filePath("in.md"), "-o", dir.filePath("out.docx")});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out.docx")));
}
