#include "core/web/data_uri.h"

#include "core/web/fetch_limits.h"

namespace web {

bool is_data_uri(const QString& source)
{
    return source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

DataUri decode_data_uri(const QString& source, qint64 max_bytes)
{
    DataUri result;
    const qsizetype comma = source.indexOf(QLatin1Char(','));
    if (!is_data_uri(source) || comma < 0) {
        result.problem = QStringLiteral("a data: address without a comma before its content");
        return result;
    }
    const QString header = source.mid(5, comma - 5);
    const bool base64 = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
    const QByteArray payload = source.mid(comma + 1).toLatin1();
    // Neither encoding makes its content smaller than a third of the text it takes.
    if (payload.size() / 3 > max_bytes) {
        result.problem = QStringLiteral("larger than %1").arg(bytes_text(max_bytes));
        return result;
    }
    if (base64) {
        // Line breaks and spaces may stand in a long payload; percent-escapes of '+', '/', '='
        // come from links that were escaped once.
        QByteArray cleaned = QByteArray::fromPercentEncoding(payload);
        cleaned.replace(' ', QByteArray()).replace('\n', QByteArray()).replace('\r', QByteArray());
        const auto decoded = QByteArray::fromBase64Encoding(cleaned, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            result.problem = QStringLiteral("its base64 content does not decode");
            return result;
        }
        result.bytes = *decoded;
    } else {
        result.bytes = QByteArray::fromPercentEncoding(payload);
    }
    if (result.bytes.size() > max_bytes) {
        result.bytes.clear();
        result.problem = QStringLiteral("larger than %1").arg(bytes_text(max_bytes));
    } else if (result.bytes.isEmpty()) {
        result.problem = QStringLiteral("an empty data: address");
    }
    return result;
}

} // namespace web
