// Start-up and shutdown of the whole program. Each test runs in a process of its own (ctest), with
// a private settings folder, because the log and the application object exist once per process.
#include "core/config/config_manager.h"
#include "core/logging/app_log.h"
#include "support/loopback_server.h"
#include "support/test_support.h"
#include "support/write_faults.h"
#include "ui/app_startup.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/oobe_dialog.h"
#include "core/utils/process_setup.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include <unistd.h>

using testing_support::read_file;
using testing_support::write_file;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QString app_dir() const { return home.filePath("config/VelmorMDConverter"); }
    QString log_file() const { return app_dir() + "/logs/app.log"; }
    QString config_file() const { return app_dir() + "/user_config.yaml"; }

    void write_config(const QByteArray& yaml) { write_file(config_file(), yaml); }

    // Runs the program; `drive` runs once the window is shown, then the window is closed. The
    // console goes to a file unless `keep_console`.
    int run(const std::function<void(MainWindow&)>& drive = {}, bool keep_console = false)
    {
        int argc = 1;
        char name[] = "velmor-md-converter";
        char* argv[] = {name, nullptr};
        StartupHooks hooks;
        hooks.window_shown = [&drive](MainWindow& window) {
            QTimer::singleShot(0, &window, [&window, &drive] {
                if (drive)
                    drive(window);
                window.close();
            });
        };
        if (keep_console)
            return run_application(argc, argv, hooks);
        testing_support::StreamCapture quiet;
        return run_application(argc, argv, hooks);
    }

    QStringList log_messages() const
    {
        QStringList messages;
        static const QRegularExpression line(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - VelmorMDConverter - (INFO|ERROR) - (.*)$)");
        for (const QString& text : QString::fromUtf8(read_file(log_file())).split('\n')) {
            const auto m = line.match(text);
            if (m.hasMatch())
                messages << m.captured(1) + " " + m.captured(2);
        }
        return messages;
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(StartupTest, runs_in_order_writes_the_settings_and_exits_zero)
{
    write_config("privacy:\n  oobe_completed: true\n");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log_messages(), QStringList({"INFO Starting Velmor MD Converter v1.0.0",
                                           "INFO Application window displayed", "INFO Application closed"}));
    const ConfigManager written(config_file());
    EXPECT_TRUE(written.get_bool("privacy.oobe_completed", false));
    EXPECT_EQ(written.get("branding.primary_color").toString(), "#39a751");
}

// advanced.log_level sets the log's threshold once the settings are read; what is logged before
// (the first line) is at the default INFO.
TEST_F(StartupTest, the_log_level_setting_sets_the_threshold_at_start)
{
    const struct {
        const char* value;
        const char* levels;  // the levels the log holds, in order of first appearance
    } cases[] = {
        {"DEBUG", "INFO DEBUG"},   {"debug", "INFO DEBUG"}, {"INFO", "INFO"}, {"WARNING", "INFO"},
        {"ERROR", "INFO"},         {"verbose", "INFO"},     {"''", "INFO"},   {"[1, 2]", "INFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const qint64 before = QFileInfo::exists(log_file()) ? QFileInfo(log_file()).size() : 0;
        set_process_log_level(LogLevel::Info);  // as a new process starts
        write_config(QByteArray("advanced:\n  log_level: ") + c.value + "\nprivacy:\n  oobe_completed: true\n");
        ASSERT_EQ(run(), 0);
        QStringList levels;
        int info_lines = 0;
        const QString log = QString::fromUtf8(read_file(log_file()).mid(before));
        for (const QString& line : log.split('\n', Qt::SkipEmptyParts)) {
            const QString level = line.section(QStringLiteral(" - "), 2, 2);
            info_lines += level == QLatin1String("INFO");
            if (!levels.contains(level))
                levels << level;
        }
        EXPECT_EQ(levels.join(' ').toStdString(), c.levels);
        const bool quiet = QByteArray(c.value) == "WARNING" || QByteArray(c.value) == "ERROR";
        EXPECT_EQ(info_lines, quiet ? 1 : 3) << "only the line before the settings are read";
        if (QByteArray(c.value).toUpper() == "DEBUG") {
            EXPECT_TRUE(log.contains(" - DEBUG - Settings read from " + config_file()));
        }
    }
    set_process_log_level(LogLevel::Info);
}

TEST_F(StartupTest, a_second_run_appends_to_the_log)
{
    write_config("privacy:\n  oobe_completed: true\n");
    run();
    run();
    const QStringList messages = log_messages();
    ASSERT_EQ(messages.size(), 6);
    EXPECT_EQ(messages[0], "INFO Starting Velmor MD Converter v1.0.0");
    EXPECT_EQ(messages[3], "INFO Starting Velmor MD Converter v1.0.0");
}

TEST_F(StartupTest, a_log_of_five_megabytes_is_turned_over_and_three_earlier_ones_kept)
{
    write_config("privacy:\n  oobe_completed: true\n");
    const QByteArray full = QByteArray(5 * 1024 * 1024 - 10, 'x') + "\n";
    write_file(log_file(), full);
    for (int n = 1; n <= 3; ++n)
        write_file(log_file() + QStringLiteral(".%1").arg(n), QByteArray::number(n));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read_file(log_file() + ".1"), full);
    EXPECT_EQ(read_file(log_file() + ".2"), "1");
    EXPECT_EQ(read_file(log_file() + ".3"), "2");
    EXPECT_FALSE(QFile::exists(log_file() + ".4"));
    EXPECT_EQ(log_messages(), QStringList({"INFO Starting Velmor MD Converter v1.0.0",
                                           "INFO Application window displayed", "INFO Application closed"}));
}

TEST_F(StartupTest, application_names_and_font_come_from_the_settings)
{
    write_config("appearance:\n  font_size: 18\nprivacy:\n  oobe_completed: true\n");
    QString family, name, organisation;
    int size = 0;
    run([&](MainWindow&) {
        family = QApplication::font().family();
        size = QApplication::font().pointSize();
        name = QApplication::applicationName();
        organisation = QApplication::organizationName();
    });
    EXPECT_EQ(family, "League Spartan");
    EXPECT_EQ(size, 18);
    EXPECT_EQ(name, "Velmor MD Converter");
    EXPECT_EQ(organisation, "Velmor Code Ltd");
}

TEST_F(StartupTest, a_damaged_font_size_starts_at_twelve_points)
{
    for (const QByteArray& appearance : {QByteArray("appearance: plain"), QByteArray("appearance:\n  font_size: big"),
                                        QByteArray("appearance:\n  font_size: ~")}) {
        SCOPED_TRACE(appearance.toStdString());
        write_config(appearance + "\nprivacy:\n  oobe_completed: true\n");
        int size = 0;
        EXPECT_EQ(run([&](MainWindow&) { size = QApplication::font().pointSize(); }), 0);
        EXPECT_EQ(size, 12);
    }
}

TEST_F(StartupTest, an_error_in_a_handler_is_logged_and_the_loop_goes_on)
{
    write_config("privacy:\n  oobe_completed: true\n");
    bool still_running = false;
    const int code = run([&](MainWindow& window) {
        QTimer::singleShot(0, &window, [] { throw std::runtime_error("button handler broke"); });
        QTimer::singleShot(20, &window, [&still_running] { still_running = true; });
        QEventLoop wait;
        QTimer::singleShot(60, &wait, &QEventLoop::quit);
        wait.exec();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(still_running);
    const QString log = QString::fromUtf8(read_file(log_file()));
    EXPECT_TRUE(log.contains(" - VelmorMDConverter - ERROR - Uncaught exception\nTraceback"));
    EXPECT_TRUE(log.contains("\nstd::runtime_error: button handler broke\n"));
    EXPECT_TRUE(log.trimmed().endsWith("INFO - Application closed"));
}

TEST_F(StartupTest, unwritable_settings_are_reported_and_the_program_carries_on)
{
    QDir().mkpath(config_file()); // a folder where the file should be
    QStringList boxes;
    const auto record_box = [&boxes](QDialog& d) {
        auto& box = dynamic_cast<QMessageBox&>(d);
        boxes << box.windowTitle() + ": " + box.text();
        return int(QMessageBox::Ok);
    };
    modal::push_dialog_handler([](QDialog& d) { // the welcome: "Get Started", usage data off
        auto& welcome = dynamic_cast<OOBEDialog&>(d);
        welcome.telemetry_checkbox->setChecked(false);
        welcome.start_btn->click();
        return welcome.result();
    });
    modal::push_dialog_handler(record_box); // the answer could not be saved
    modal::push_dialog_handler(record_box); // nor the settings at close
    bool oobe_done_in_memory = false;
    EXPECT_EQ(run([&](MainWindow& window) {
                  oobe_done_in_memory = window.config.get_bool("privacy.oobe_completed", false);
              }),
              0);
    EXPECT_TRUE(oobe_done_in_memory);
    ASSERT_EQ(boxes.size(), 2);
    for (const QString& box : boxes) {
        EXPECT_TRUE(box.startsWith("Settings Not Saved: Your settings could not be saved:")) << box.toStdString();
        EXPECT_EQ(box.count("Is a directory"), 1) << box.toStdString();
    }
    const QString log = QString::fromUtf8(read_file(log_file()));
    EXPECT_EQ(log.count("ERROR - Settings could not be saved: Cannot write '" + config_file() + "': Is a directory"), 2);
    EXPECT_FALSE(log.contains("Uncaught exception"));
    EXPECT_TRUE(log.trimmed().endsWith("INFO - Application closed"));
}

TEST_F(StartupTest, a_folder_that_takes_no_new_files_still_keeps_the_welcome_answer)
{
    write_config("appearance:\n  theme: light\n");
    QDir().mkpath(app_dir() + "/logs");
    const testing_support::ImmutableFolder folder(app_dir());
    if (!folder.marked())
        GTEST_SKIP() << "chattr +i is not available on this file system";
    modal::push_dialog_handler([](QDialog& d) {
        auto& welcome = dynamic_cast<OOBEDialog&>(d);
        welcome.start_btn->click();
        return welcome.result();
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(modal::clear_answers(), 0);
    const ConfigManager saved(config_file());
    EXPECT_TRUE(saved.get_bool("privacy.oobe_completed", false));
    EXPECT_EQ(saved.get_string("appearance.theme", ""), "light");
    EXPECT_FALSE(QString::fromUtf8(read_file(log_file())).contains("ERROR"));
}

TEST_F(StartupTest, a_privacy_value_in_place_of_its_section_is_mended_by_the_welcome)
{
    write_config("privacy: off\n");
    modal::push_dialog_handler([](QDialog& d) {
        auto& welcome = dynamic_cast<OOBEDialog&>(d);
        welcome.telemetry_checkbox->setChecked(false);
        welcome.start_btn->click();
        return welcome.result();
    });
    EXPECT_EQ(run(), 0);
    const ConfigManager saved(config_file());
    EXPECT_TRUE(saved.get_bool("privacy.oobe_completed", false));
    EXPECT_EQ(saved.get("privacy.telemetry_enabled"), QVariant(false));
}

TEST_F(StartupTest, only_a_boolean_true_marks_the_welcome_as_done)
{
    for (const QByteArray& value : {QByteArray("1"), QByteArray("'true'"), QByteArray("~")}) {
        SCOPED_TRACE(value.toStdString());
        write_config("privacy:\n  oobe_completed: " + value + "\n");
        bool welcome_shown = false;
        modal::push_dialog_handler([&welcome_shown](QDialog& d) {
            welcome_shown = dynamic_cast<OOBEDialog*>(&d) != nullptr;
            return int(QDialog::Rejected);
        });
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(welcome_shown);
    }
}

TEST_F(StartupTest, a_console_that_went_away_neither_ends_the_run_nor_loses_the_settings)
{
    write_config("privacy:\n  oobe_completed: true\n");
    // Standard output becomes a pipe nobody reads from any more, as after "| head -c 10".
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    std::fflush(nullptr);
    const int saved_stdout = ::dup(1);
    ::dup2(ends[1], 1);
    ::close(ends[1]);
    prepare_process(); // what main() does first

    const int code = run([](MainWindow& window) { window.config.set("paths.last_output_dir", "/kept"); }, true);
    std::fflush(nullptr);
    ::dup2(saved_stdout, 1);
    ::close(saved_stdout);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ConfigManager(config_file()).get_string("paths.last_output_dir", ""), "/kept");
    EXPECT_TRUE(log_messages().contains("INFO Application closed"));
}

TEST(StartupProcess, a_log_folder_that_cannot_be_made_stops_start_up)
{
    QTemporaryDir home;
    write_file(home.filePath("blocker"), "a file where a folder must go");
    const auto result = testing_support::run_process(
        testing_support::build_path("velmor-md-converter"), {},
        {"XDG_CONFIG_HOME=" + home.filePath("blocker"), "QT_QPA_PLATFORM=offscreen"}, 20000);
    EXPECT_NE(result.exit_code, 0);
    EXPECT_NE(result.exit_code, -1) << "the program must end on its own";
    EXPECT_TRUE(result.err.contains("Cannot create folder")) << result.err.toStdString();
    EXPECT_FALSE(result.out.contains("Application window displayed"));
}

namespace {

const char* const kKey = "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2lnbmF0dXJl";

// The welcome dialog answered by "Get Started" with the box set to `telemetry`, or closed.
void answer_welcome(std::optional<bool> telemetry)
{
    modal::push_dialog_handler([telemetry](QDialog& d) {
        auto& welcome = dynamic_cast<OOBEDialog&>(d);
        if (!telemetry)
            return int(QDialog::Rejected);
        welcome.telemetry_checkbox->setChecked(*telemetry);
        welcome.start_btn->click();
        return welcome.result();
    });
}

class BackendStartupTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        qputenv("VELMOR_SUPABASE_URL", server.url());
        qputenv("VELMOR_SUPABASE_KEY", kKey);
    }
    QStringList requests() const
    {
        QStringList seen;
        for (const auto& r : server.received())
            seen << QString::fromStdString(r.method + " " + r.target);
        return seen;
    }

    testing_support::EnvGuard env{"VELMOR_SUPABASE_URL", "VELMOR_SUPABASE_KEY"};
    testing_support::LoopbackServer server;
};

const QString kVersionsRequest = "GET /rest/v1/versions?platform=eq.windows&order=released_at.desc&limit=1";

} // namespace

TEST_F(BackendStartupTest, first_run_accepted_stores_the_answer_before_the_window_and_posts_app_open)
{
    answer_welcome(true);
    bool written_before_window = false;
    EXPECT_EQ(run([&](MainWindow&) {
                  written_before_window = ConfigManager(config_file()).get_bool("privacy.oobe_completed", false);
              }),
              0);
    EXPECT_TRUE(written_before_window);
    const ConfigManager saved(config_file());
    EXPECT_TRUE(saved.get_bool("privacy.telemetry_enabled", false));
    EXPECT_EQ(log_messages().mid(0, 3), QStringList({"INFO Starting Velmor MD Converter v1.0.0",
                                                     "INFO OOBE completed. Telemetry: True",
                                                     "INFO Application window displayed"}));
    ASSERT_TRUE(server.wait_for(2));
    EXPECT_TRUE(requests().contains(kVersionsRequest));
    EXPECT_TRUE(requests().contains("POST /rest/v1/telemetry"));
}

TEST_F(BackendStartupTest, without_consent_the_update_check_runs_but_no_usage_event)
{
    answer_welcome(false);
    run();
    EXPECT_TRUE(log_messages().contains("INFO OOBE completed. Telemetry: False"));
    ASSERT_TRUE(server.wait_for(1));
    QThread::msleep(300);
    EXPECT_EQ(requests(), QStringList{kVersionsRequest});

    // And at the next start too, without the dialog.
    run();
    ASSERT_TRUE(server.wait_for(2));
    QThread::msleep(300);
    EXPECT_EQ(requests(), QStringList({kVersionsRequest, kVersionsRequest}));
}

TEST_F(BackendStartupTest, closing_the_welcome_stores_nothing_and_the_default_consent_applies)
{
    answer_welcome(std::nullopt);
    run();
    const ConfigManager saved(config_file());
    EXPECT_FALSE(saved.get_bool("privacy.oobe_completed", true));
    EXPECT_FALSE(log_messages().join('\n').contains("OOBE completed"));
    ASSERT_TRUE(server.wait_for(2));
    EXPECT_TRUE(requests().contains("POST /rest/v1/telemetry"));
}

TEST_F(BackendStartupTest, only_a_boolean_true_sends_the_usage_event)
{
    const struct {
        QByteArray privacy;
        bool sends;
    } cases[] = {
        {"privacy:\n  oobe_completed: true\n  telemetry_enabled: 0\n", false},
        {"privacy:\n  oobe_completed: true\n  telemetry_enabled: ~\n", false},
        {"privacy:\n  oobe_completed: true\n  telemetry_enabled: ''\n", false},
        {"privacy:\n  oobe_completed: true\n  telemetry_enabled: 'false'\n", false},
        {"privacy:\n  oobe_completed: true\n  telemetry_enabled: 'true'\n", false},
        {"privacy: off\n", false},
        {"privacy:\n  oobe_completed: true\n  telemetry_enabled: yes\n", true},
    };
    std::size_t expected_requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.privacy.toStdString());
        write_config(c.privacy);
        modal::push_dialog_handler([](QDialog&) { return int(QDialog::Rejected); }); // a welcome, if shown
        const std::size_t before = server.received().size();
        run();
        expected_requests += c.sends ? 2 : 1;
        ASSERT_TRUE(server.wait_for(expected_requests));
        QThread::msleep(300); // a usage event would have followed the update check by now
        modal::clear_answers();
        QStringList seen = requests().mid(qsizetype(before));
        EXPECT_EQ(seen.contains("POST /rest/v1/telemetry"), c.sends) << seen.join(", ").toStdString();
        EXPECT_EQ(server.received().size(), expected_requests);
    }
}

TEST_F(BackendStartupTest, a_newer_release_is_logged_and_offered_in_a_box)
{
    write_config("privacy:\n  oobe_completed: true\n  telemetry_enabled: false\n");
    server.reply(200, R"([{"version":"1.0.1","download_url":"https://example.com/get","release_notes":"Faster"}])");
    QString title, text;
    modal::push_dialog_handler([&](QDialog& d) {
        auto& box = dynamic_cast<QMessageBox&>(d);
        title = box.windowTitle();
        text = box.text();
        return int(QMessageBox::No);
    });
    run([&](MainWindow&) { testing_support::wait_until([&] { return !title.isEmpty(); }, 8000); });
    EXPECT_EQ(title, "Update Available");
    EXPECT_EQ(text, "A new version (v1.0.1) is available.\n\nFaster\n\nWould you like to download it now?");
    EXPECT_TRUE(log_messages().contains("INFO Update available: v1.0.1"));
}

TEST_F(BackendStartupTest, huge_release_notes_and_version_are_cut_in_the_box_and_the_log)
{
    write_config("privacy:\n  oobe_completed: true\n  telemetry_enabled: false\n");
    const std::string version = "1.0.1-" + std::string(200000, 'v');
    server.reply(200, R"([{"version":")" + version + R"(","download_url":"https://example.com/get","release_notes":")" +
                          std::string(700000, 'n') + R"("}])");
    QString text;
    modal::push_dialog_handler([&](QDialog& d) {
        text = dynamic_cast<QMessageBox&>(d).text();
        return int(QMessageBox::No);
    });
    run([&](MainWindow&) { testing_support::wait_until([&] { return !text.isEmpty(); }, 8000); });
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(text, "A new version (v1.0.1-" + QString(58, 'v') + ellipsis + ") is available.\n\n" +
                        QString(2000, 'n') + ellipsis + "\n\nWould you like to download it now?");
    EXPECT_TRUE(log_messages().contains("INFO Update available: v1.0.1-" + QString(58, 'v') + ellipsis));
    EXPECT_LT(QFileInfo(log_file()).size(), 2000);
}

TEST_F(StartupTest, closing_while_a_request_hangs_ends_at_once)
{
    testing_support::EnvGuard env{"VELMOR_SUPABASE_URL", "VELMOR_SUPABASE_KEY"};
    testing_support::SilentListener silent;
    qputenv("VELMOR_SUPABASE_URL", silent.url());
    qputenv("VELMOR_SUPABASE_KEY", kKey);
    write_config("privacy:\n  oobe_completed: true\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(), 0);
    EXPECT_LT(timer.elapsed(), 2000) << "the pending update check must not hold the exit";
}
