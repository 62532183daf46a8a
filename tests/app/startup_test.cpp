// Start-up and shutdown of the whole program. Each test runs in a process of its own (ctest), with
// a private settings folder, because the log and the application object exist once per process.
#include "core/config_manager.h"
#include "support/test_support.h"
#include "ui/app_startup.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"

#include <QDialog>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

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

    // Runs the program; `drive` runs once the window is shown, then the window is closed.
    int run(const std::function<void(MainWindow&)>& drive = {})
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

TEST_F(StartupTest, unwritable_settings_at_close_are_logged_and_the_window_still_closes)
{
    QDir().mkpath(config_file()); // a folder where the file should be
    modal::push_dialog_handler([](QDialog&) { return int(QDialog::Rejected); }); // the welcome dialog
    EXPECT_EQ(run(), 0);
    const QString log = QString::fromUtf8(read_file(log_file()));
    EXPECT_TRUE(log.contains("ERROR - Uncaught exception"));
    EXPECT_TRUE(log.trimmed().endsWith("INFO - Application closed"));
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
