// Fetching pictures over HTTP and HTTPS, within bounds, on a thread of its own with its own event
// loop: callers need none, and the window's stays free.
#pragma once

#include "core/web/fetch_limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace web {

struct Fetched {
    QByteArray bytes;
    QString content_type;
    QString problem;  // why there are no bytes ("HTTP 404", "no answer within 10 s"); empty when fetched
};

// Whether a redirect from `from` to `to` is followed: to the same scheme or from http to https,
// never to a weaker or another one.
bool redirect_allowed(const QUrl& from, const QUrl& to);

// Fetches every address in `urls` (http and https only), several at once, and returns what each
// gave, in the same order. Redirects are followed to http or https, never from https to http.
// Returns when every fetch has ended or the document's time is up.
std::vector<Fetched> fetch_pictures(const QStringList& urls, const FetchLimits& limits);

} // namespace web
