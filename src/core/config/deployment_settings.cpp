/*
 * Loads deployment settings in two layers: values from an INI file, then three of them overridden
 * from environment variables. load() goes through both layers at each call, while current() keeps
 * the file's values in a static and applies the environment to a fresh copy.
 */
#include "core/config/deployment_settings.h"

#include "core/utils/helpers.h"

#include <QSettings>

namespace {

// A variable that is set but empty still overrides, which clears the file's value.
QString override_from_env(const char* name, const QString& value)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name).trimmed() : value;
}

DeploymentSettings read_file_settings(const QString& ini_path)
{
    const QSettings ini(ini_path, QSettings::IniFormat);
    // The part before the slash is the INI section, so "maker/product_page" is product_page under
    // [maker].
    auto text = [&ini](const char* key) { return ini.value(QLatin1String(key)).toString().trimmed(); };
    DeploymentSettings s;
    s.supabase_url = text("backend/supabase_url");
    s.supabase_key = text("backend/supabase_key");
    s.sentry_dsn = text("error_reporting/sentry_dsn");
    s.organization_domain = text("maker/organization_domain");
    s.product_page = text("maker/product_page");
    s.privacy_policy_page = text("maker/privacy_policy_page");
    return s;
}

DeploymentSettings with_environment(DeploymentSettings s)
{
    s.supabase_url = override_from_env("VELMOR_SUPABASE_URL", s.supabase_url);
    s.supabase_key = override_from_env("VELMOR_SUPABASE_KEY", s.supabase_key);
    s.sentry_dsn = override_from_env("VELMOR_SENTRY_DSN", s.sentry_dsn);
    return s;
}

} // namespace

DeploymentSettings DeploymentSettings::load(const QString& ini_path)
{
    return with_environment(read_file_settings(ini_path));
}

DeploymentSettings DeploymentSettings::current()
{
    static const DeploymentSettings from_file =
        read_file_settings(get_resource_path(QStringLiteral("resources/deployment.ini")));
    return with_environment(from_file);
}
