#include "ui/widgets/elided_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

namespace {

// Room a shortened path keeps at least, so both its ends still say something.
constexpr int kMinimumPathRoom = 12;

// The longest path in `text`: a quoted text with a separator in it, else a run of non-blanks with
// one. Empty when there is none.
QStringView longest_path(const QString& text)
{
    static const QRegularExpression quoted(QStringLiteral("'[^']*[/\\\\][^']*'|\"[^\"]*[/\\\\][^\"]*\""));
    static const QRegularExpression word(QStringLiteral("\\S*[/\\\\]\\S*"));
    QStringView best;
    for (const QRegularExpression* pattern : {&quoted, &word}) {
        auto matches = pattern->globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedLength() > best.size())
                best = QStringView(text).mid(match.capturedStart(), match.capturedLength());
        }
        if (!best.isEmpty())
            return best;
    }
    return best;
}

} // namespace

QString elide_status_text(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QStringView path = longest_path(text);
    if (!path.isEmpty()) {
        const qsizetype start = path.data() - text.data();
        const QString before = text.left(start);
        const QString after = text.mid(start + path.size());
        const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
        if (room >= metrics.averageCharWidth() * kMinimumPathRoom) {
            const QString shortened = metrics.elidedText(path.toString(), Qt::ElideMiddle, room);
            if (metrics.horizontalAdvance(before + shortened + after) <= width)
                return before + shortened + after;
        }
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::sizeHint() const
{
    // The success and error looks are bold, and the marks may come from another face: reserve
    // the tallest line up front, so a new message never moves what lies below.
    QFont bold = font();
    bold.setBold(true);
    const int line = qMax(QFontMetrics(font()).lineSpacing(), QFontMetrics(bold).lineSpacing());
    const QMargins margins = contentsMargins();
    return {0, line + 4 + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

QString ElidedLabel::shown_text() const
{
    return elide_status_text(text(), fontMetrics(), contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment() | Qt::AlignVCenter), palette(), isEnabled(),
                          shown_text(), foregroundRole());
}
