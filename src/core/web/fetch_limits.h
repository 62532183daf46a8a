// How far the program goes to fetch the pictures of one document from the web.
#pragma once

#include <QtGlobal>

namespace web {

struct FetchLimits {
    int picture_ms = 10'000;                      // each picture, from its request to its last byte
    qint64 picture_bytes = 20LL * 1024 * 1024;    // each picture's body
    int document_ms = 60'000;                     // all the pictures of one document
    int document_pictures = 100;                  // different addresses fetched for one document
    int redirects = 5;                            // followed for one picture
    int at_once = 6;                              // requests in flight together
};

} // namespace web

#include <QString>

namespace web {

// "20 MB", or "500 bytes" for a limit below a megabyte.
inline QString bytes_text(qint64 bytes)
{
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 bytes").arg(bytes);
}

// "10 s", or "0.3 s".
inline QString seconds_text(int ms)
{
    return QStringLiteral("%1 s").arg(ms / 1000.0);
}

} // namespace web
