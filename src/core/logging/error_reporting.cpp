/*
 * Keeps one process-wide state that the first init call fills and the two getters read. Whether
 * reporting is on depends only on the form of the DSN. Before init, is_enabled gives false and
 * settings gives the default values.
 */
#include "core/logging/error_reporting.h"

#include "core/app/app_info.h"
#include "core/config/deployment_settings.h"

#include <QRegularExpression>
#include <QUrl>

#include <mutex>

namespace {

struct State {
    std::once_flag once;
    ErrorReportingSettings settings;
    bool enabled = false;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

ErrorReportingSettings default_error_reporting_settings()
{
    ErrorReportingSettings s;
    s.dsn = DeploymentSettings::current().sentry_dsn;
    s.release = QStringLiteral("velmor-md-converter@") + QLatin1String(APP_VERSION);
    return s;
}

bool parse_sentry_dsn(const QString& dsn, SentryDsn* parsed)
{
    static const QRegularExpression key(QStringLiteral("^[0-9a-fA-F]{32}$"));
    static const QRegularExpression project(QStringLiteral("^/[0-9]+$"));
    const QUrl url(dsn, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !key.match(url.userName()).hasMatch() || !project.match(url.path()).hasMatch())
        return false;
    // A null `parsed` asks for the check alone. mid(1) drops the slash, so the path "/42" gives
    // the project "42".
    if (parsed)
        *parsed = {url.userName(), url.host(), url.path().mid(1)};
    return true;
}

bool ErrorReporting::init(const ErrorReportingSettings& settings)
{
    State& s = state();
    // The first settings stay even when their DSN is malformed; a later call with a good one still
    // returns false.
    std::call_once(s.once, [&] {
        s.settings = settings;
        s.enabled = parse_sentry_dsn(settings.dsn, nullptr);
    });
    return s.enabled;
}

bool ErrorReporting::is_enabled()
{
    return state().enabled;
}

const ErrorReportingSettings& ErrorReporting::settings()
{
    return state().settings;
}
