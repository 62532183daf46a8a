// Pictures written into the Markdown itself as "data:" addresses.
#pragma once

#include <QByteArray>
#include <QString>

namespace web {

struct DataUri {
    QByteArray bytes;
    QString problem;  // why there are no bytes; empty when decoded
};

bool is_data_uri(const QString& source);

// The bytes of a "data:[type][;base64],payload" address, base64 or percent-encoded; a payload
// that decodes to more than `max_bytes` is refused.
DataUri decode_data_uri(const QString& source, qint64 max_bytes);

} // namespace web
