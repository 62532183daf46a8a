// The error-reporting client's settings, fixed once at start. An empty or malformed DSN leaves
// error reporting off; nothing else in the program calls into it.
#pragma once

#include <QString>

struct ErrorReportingSettings {
    QString dsn;
    QString release;
    QString environment = QStringLiteral("production");
    double traces_sample_rate = 0.1;
    bool send_default_pii = false;
};

// The settings the program starts the client with: the DSN from the deployment settings and the
// release "velmor-md-converter@<version>".
ErrorReportingSettings default_error_reporting_settings();

// Parts of a DSN "https://PUBLIC_KEY@HOST/PROJECT_ID".
struct SentryDsn {
    QString public_key;
    QString host;
    QString project_id;
};
// Returns false when `dsn` is not an https address with a 32-hex-digit key and a numeric project.
bool parse_sentry_dsn(const QString& dsn, SentryDsn* parsed);

class ErrorReporting {
public:
    // Initialises once per process; later calls change nothing. Returns whether reporting is on.
    static bool init(const ErrorReportingSettings& settings);
    static bool is_enabled();
    static const ErrorReportingSettings& settings();
};
