/*
 * Paints an SVG through a renderer that is the label's Qt child and is deleted with it. The size
 * hints reserve room for the icon, and paintEvent centres it in the contents.
 */
#include "ui/widgets/vector_icon_label.h"

#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>

VectorIconLabel::VectorIconLabel(const QString& svg_file, QSize icon_size, QWidget* parent)
    : QLabel(parent), renderer_(new QSvgRenderer(svg_file, this)), icon_size_(icon_size)
{
}

bool VectorIconLabel::has_image() const
{
    return renderer_->isValid();
}

QSize VectorIconLabel::sizeHint() const
{
    return icon_size_.expandedTo(QLabel::sizeHint());
}

QSize VectorIconLabel::minimumSizeHint() const
{
    return sizeHint();
}

void VectorIconLabel::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the icon lies on top of whatever QLabel draws.
    QLabel::paintEvent(event);
    if (!renderer_->isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn at the painter's own resolution: no picture made at one scale is stretched to another.
    renderer_->render(&painter, QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, icon_size_, contentsRect()));
}
