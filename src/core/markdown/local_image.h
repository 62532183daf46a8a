// The checks a local image passes before a writer reads its pixels: a picture the image library
// reads, of a size that cannot exhaust memory (a small file can declare a huge picture).
#pragma once

#include <QSize>
#include <QString>

#include "core/markdown/document.h"

#include <QDir>

namespace markdown {

// The picture a source names, as a Markdown file in `folder` names it: Remote for http and https,
// Local with its absolute path when the file is there (the path as written, else percent-decoded;
// file: URLs too), else Missing.
Image resolve_image(const QString& source, const QString& title, const QDir& folder);

// Pictures above this many pixels are not read (about 400 MB once decoded).
inline constexpr qint64 MAX_IMAGE_PIXELS = 100'000'000;
// Nor image files above this size.
inline constexpr qint64 MAX_IMAGE_FILE_BYTES = 256LL * 1024 * 1024;

// Why the image at `path` cannot be placed, as a short reason ("above 100 megapixels (20000 x
// 20000 pixels)", "not a picture the program can read", "a named pipe (FIFO), not a picture
// file", a refusal of the picture checks), or empty when it can; then `pixels` receives its size
// when the format states it in its header (else it stays as it was), and `vector` whether it is a
// vector picture (SVG). Reads and checks the file without decoding its pixels.
QString local_image_problem(const QString& path, QSize* pixels = nullptr, bool* vector = nullptr);

} // namespace markdown
