#include "ui/app_startup.h"

#include "core/app_info.h"
#include "core/config_manager.h"
#include "core/deployment_settings.h"
#include "core/error_reporting.h"
#include "core/logger.h"
#include "ui/application.h"
#include "ui/first_run.h"
#include "ui/interface_font.h"
#include "ui/main_window.h"
#include "utils/helpers.h"

#include <QFileInfo>
#include <QFont>
#include <QIcon>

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

} // namespace

int run_application(int& argc, char** argv, const StartupHooks& hooks)
{
    ErrorReporting::init(default_error_reporting_settings());

    LogChannel& log = Logger::instance().get_logger();
    log.info(QStringLiteral("Starting %1 v%2").arg(APP_NAME, QLatin1String(APP_VERSION)));

    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    VelmorApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setOrganizationName(ORGANIZATION_NAME);
    QApplication::setOrganizationDomain(DeploymentSettings::current().organization_domain);

    ConfigManager config;
    set_application_font(config);
    set_application_icon();
    run_first_run_gate(config);

    MainWindow window(config);
    window.show();
    log.info(QStringLiteral("Application window displayed"));
    if (hooks.window_shown)
        hooks.window_shown(window);

    const int exit_code = app.exec();
    log.info(QStringLiteral("Application closed"));
    return exit_code;
}
