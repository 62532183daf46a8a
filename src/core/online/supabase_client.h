// Client of the hosted backend (a Supabase project's REST interface): the update check, usage
// events and crash reports. Every failure is silent; with an empty backend address or key in the
// deployment settings nothing is ever sent.
//
// An update record (update_info) is a QVariantMap with the keys "version", "download_url",
// "release_notes" and "is_critical"; a JSON null in the backend's row stays a null QVariant
// (QVariant::fromValue(nullptr)). The version text is cut to 64 characters and the notes to 2000
// characters and 30 lines, each ending in "…" when cut: both go into a message box and the log.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

using UpdateCallback = std::function<void(std::optional<QVariantMap>)>;

// Sends one request to "<backend>/rest/v1/<endpoint>" (the endpoint may carry a query string and
// is used as given) and returns the parsed JSON answer of a 200 reply. Any other status, a
// failure, a time-out (5 s), an answer over 1 MB (logged as a WARNING) or an answer that is not
// JSON gives absent. A body is sent only when `data` is present and not empty. Plain http is
// refused for any host but a loopback one.
std::optional<QVariant> _supabase_request(const QString& endpoint,
                                          const QString& method = QStringLiteral("GET"),
                                          const std::optional<QVariantMap>& data = std::nullopt);

// -1, 0 or 1 as version `a` is lower than, equal to or higher than `b`. Leading "v"s and
// everything from the first "-" are ignored; only the positions both versions have are compared;
// a part that is not a whole number, or a value that is not text, makes them equal.
int _compare_versions(const QVariant& a, const QVariant& b);

// Asks for the newest Windows release; returns its update_info when it is newer than APP_VERSION.
std::optional<QVariantMap> check_for_updates();

// Runs check_for_updates on a detached background thread and calls `callback` there with its
// result. Returns at once.
void check_for_updates_async(UpdateCallback callback);

// Posts a usage event (metadata: an empty object when absent) from a detached background thread.
void send_telemetry(const QString& event, const std::optional<QVariantMap>& metadata = std::nullopt);

// Posts a crash report, the message cut to its first 2000 characters, from a detached background
// thread.
void send_crash_report(const QString& error_type, const QString& error_message);
