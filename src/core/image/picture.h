// Pictures measured for showing at a given size and resolution.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace image {

// The pixels a picture needs to show `inches` wide and high at `dpi` pixels per inch: rounded
// up (a thousandth of a pixel over, as a resolution stated in dots per metre gives, does not
// count), at least one each way.
QSize pixels_for(QSizeF inches, int dpi);

// The size in pixels of the picture in `bytes` (a vector picture's own size); throws
// std::runtime_error naming `path` when they hold no picture.
QSize picture_size(const QByteArray& bytes, const QString& path);

// The resolution a picture file states for itself: a PNG's pHYs chunk (per metre) or a JPEG's
// JFIF density (per inch or per centimetre); none when it states none.
std::optional<double> stated_dpi(const QByteArray& bytes);

// The size in inches a picture shows at when nothing else sets it: its pixels over the
// resolution it states, else over `dpi`, scaled down to at most `max_width` inches wide (0: no
// bound). Throws std::runtime_error naming `path` when the bytes hold no picture.
QSizeF natural_size(const QByteArray& bytes, const QString& path, int dpi, double max_width = 0);

// The size a page asks a picture of `pixels` to show at, in CSS pixels (1/96 inch), from the
// width and height it names (0: not named): one alone keeps the picture's proportions. Empty
// when neither is named or the picture has no size.
QSizeF asked_size(QSize pixels, int width, int height);

} // namespace image
