/*
 * Start-up runs in one fixed sequence: error reporting and the log first, then the application
 * object, the settings, the font and icon, the first-run gate and the main window. Update checking
 * starts only once the window is shown. Its answer reaches the window through a mutex-guarded
 * pointer that is set while the window exists. The event loop's exit code is the result.
 */
#include "ui/app_startup.h"

#include "core/app/app_info.h"
#include "core/config/config_manager.h"
#include "core/config/deployment_settings.h"
#include "core/logging/error_reporting.h"
#include "core/logging/app_log.h"
#include "core/logging/log_level_setting.h"
#include "core/online/supabase_client.h"
#include "ui/application.h"
#include "ui/first_run.h"
#include "ui/interface_font.h"
#include "ui/main_window.h"
#include "core/utils/helpers.h"

#include <QFileInfo>
#include <QFont>
#include <QIcon>

#include <mutex>

namespace {

void set_application_font(const ConfigManager& config)
{
    QFont font(interface_font_family());
    font.setPointSize(interface_font_size(config));
    QApplication::setFont(font);
}

void set_application_icon()
{
    const QString icon = get_resource_path(QStringLiteral("resources/icons/favicon.ico"));
    if (QFileInfo::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));
}

// The window that update notices go to, while it exists.
std::mutex g_window_mutex;
MainWindow* g_window = nullptr;

// Registers the window for update notices for the length of a scope. run_application declares it
// after the window, so it is destroyed first and the pointer is cleared before the window starts
// to go.
class NoticeTarget {
public:
    explicit NoticeTarget(MainWindow& window)
    {
        std::lock_guard<std::mutex> lock(g_window_mutex);
        g_window = &window;
    }
    ~NoticeTarget()
    {
        std::lock_guard<std::mutex> lock(g_window_mutex);
        g_window = nullptr;
    }
};

void start_background_reporting(const ConfigManager& config)
{
    // Only a plain boolean true is consent: 0, null, '' or 'false' in a hand-edited file, or a
    // privacy section replaced by a plain value, never send anything.
    const bool telemetry = config.get_bool(QStringLiteral("privacy.telemetry_enabled"), false);
    check_for_updates_async(_on_update_check);
    if (telemetry)
        send_telemetry(QStringLiteral("app_open"));
}

} // namespace

void _on_update_check(const std::optional<QVariantMap>& update_info)
{
    if (!update_info)
        return;
    const QVariant version = update_info->value(QStringLiteral("version"));
    Logger::instance().get_logger().info(
        QStringLiteral("Update available: v%1").arg(version.isNull() ? QString() : version.toString()));
    // Held through the call, so the window cannot be destroyed between the test and the use: the
    // NoticeTarget destructor waits for this lock. notify_update just emits a queued signal, so
    // the wait is short.
    std::lock_guard<std::mutex> lock(g_window_mutex);
    if (g_window)
        g_window->notify_update(*update_info);
}

int run_application(int& argc, char** argv, const StartupHooks& hooks)
{
    ErrorReporting::init(default_error_reporting_settings());

    LogChannel& log = Logger::instance().get_logger();
    log.info(QStringLiteral("Starting %1 v%2").arg(APP_NAME, QLatin1String(APP_VERSION)));

    // Qt takes the rounding policy only before the application object exists.
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    VelmorApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORGANIZATION_NAME);
    QApplication::setOrganizationDomain(DeploymentSettings::current().organization_domain);

    ConfigManager config;
    apply_configured_log_level(config);
    log.debug(QStringLiteral("Settings read from %1").arg(config.config_file()));
    set_application_font(config);
    set_application_icon();
    // Comes before start_background_reporting, so that the usage-data answer given here is already
    // in `config` when it is read there.
    run_first_run_gate(config);

    MainWindow window(config);
    const NoticeTarget notices(window);
    window.show();
    log.info(QStringLiteral("Application window displayed"));
    start_background_reporting(config);
    if (hooks.window_shown)
        hooks.window_shown(window);

    const int exit_code = app.exec();
    log.info(QStringLiteral("Application closed"));
    return exit_code;
}
