// A label that shows a vector image, drawn anew at every paint so it stays sharp at any scale.
#pragma once

#include <QLabel>
#include <QSize>

class QSvgRenderer;

class VectorIconLabel : public QLabel {
    Q_OBJECT
public:
    // `svg_file`: the image; `icon_size`: the size it is drawn at, centred in the label. A file
    // that cannot be read leaves the label empty.
    VectorIconLabel(const QString& svg_file, QSize icon_size, QWidget* parent = nullptr);

    // Whether the image was read.
    bool has_image() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* renderer_;
    QSize icon_size_;
};
