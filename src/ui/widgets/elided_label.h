// A one-line label that never widens its layout and keeps one height whatever it shows: text too
// long for its width is shortened with "…", inside the longest path when there is one, so the
// start and end of the message and of the path stay readable. text() and the tooltip keep it whole.
#pragma once

#include <QLabel>

class QFontMetrics;

// `text` fitted into `width` pixels of `metrics`: whole when it fits; else its longest path (a
// quoted text or a word holding "/" or "\") shortened in the middle when that leaves room for the
// path's ends; else the whole text shortened at its end.
QString elide_status_text(const QString& text, const QFontMetrics& metrics, int width);

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // One line in the taller of the label's regular and bold faces, and no width of its own.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the label draws now.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
