/*
 * Reads the deployment's addresses and keys from an ini file, where environment variables can
 * replace the backend and error reporting values. load() reads afresh at each call, while
 * current() keeps one result for the whole process.
 */
#include "core/deployment_settings.h"

#include "utils/helpers.h"

#include <QSettings>

namespace {

QString override_from_env(const char* name, const QString& value)
{
    // A variable that is set but empty still wins, which blanks the value from the file.
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name).trimmed() : value;
}

} // namespace

DeploymentSettings DeploymentSettings::load(const QString& ini_path)
{
    const QSettings ini(ini_path, QSettings::IniFormat);
    auto text = [&ini](const char* key) { return ini.value(QLatin1String(key)).toString().trimmed(); };
    DeploymentSettings s;
    s.supabase_url = override_from_env("VELMOR_SUPABASE_URL", text("backend/supabase_url"));
    s.supabase_key = override_from_env("VELMOR_SUPABASE_KEY", text("backend/supabase_key"));
    s.sentry_dsn = override_from_env("VELMOR_SENTRY_DSN", text("error_reporting/sentry_dsn"));
    s.organization_domain = text("maker/organization_domain");
    s.product_page = text("maker/product_page");
    s.privacy_policy_page = text("maker/privacy_policy_page");
    return s;
}

const DeploymentSettings& DeploymentSettings::current()
{
    // Loaded at the first call; later changes to the file or the environment are not seen.
    static const DeploymentSettings settings =
        load(get_resource_path(QStringLiteral("resources/deployment.ini")));
    return settings;
}
