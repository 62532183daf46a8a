// What a picture file may hold before anything decodes it: limits on the data it unpacks to, not
// only on its size on disk, and no file read behind the program's back.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace image {

// A picture the program does not decode. what() is "Cannot read image '<path>': <reason>".
class PictureRefused : public std::runtime_error {
public:
    PictureRefused(const QString& path, const QString& reason);
    // The reason alone: "it unpacks to more than 32 MB".
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// A picture file larger than this is not read.
inline constexpr qint64 MAX_PICTURE_FILE_BYTES = qint64(256) * 1024 * 1024;
// An SVG's text, once a compressed one (.svgz) is unpacked, and the pictures it shows, together.
inline constexpr qint64 MAX_SVG_BYTES = qint64(32) * 1024 * 1024;

// The bytes of the picture file `path` as the picture module may decode them, or PictureRefused:
// - a compressed SVG is unpacked, within MAX_SVG_BYTES;
// - a PNG whose compressed pixel data is more than its pixels can need (a decompression bomb:
//   a few megabytes that unpack to gigabytes) is refused;
// - an SVG's pictures that are files of their own are taken in as data, when each is a regular
//   picture file (no SVG) in the SVG's own folder or below it; any other such picture refuses
//   the SVG, so the image library never opens a file itself. Pictures inside it as data pass
//   the PNG check too.
QByteArray decodable_picture(const QByteArray& bytes, const QString& path);

} // namespace image
