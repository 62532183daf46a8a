// Pictures read for a size and a resolution, and the size a picture shows at by itself.
#include "core/image/picture.h"
#include "core/image/picture_codec.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QByteArray encoded(const QImage& image, const char* format, int dots_per_inch = 0)
{
    QImage copy = image;
    if (dots_per_inch > 0) {
        copy.setDotsPerMeterX(qRound(dots_per_inch / 0.0254));
        copy.setDotsPerMeterY(qRound(dots_per_inch / 0.0254));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(copy));
    return buffer.data();
}

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    return image;
}

const QByteArray SVG = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
                       "<rect width=\"40\" height=\"20\" fill=\"#39a751\"/></svg>";

TEST(Picture, pixels_for_a_size_round_up)
{
    EXPECT_EQ(image::pixels_for({1.5, 0.4}, 150), QSize(225, 60));
    EXPECT_EQ(image::pixels_for({30 / 25.4, 10 / 25.4}, 300), QSize(355, 119));
    EXPECT_EQ(image::pixels_for({0.001, 2}, 72), QSize(1, 144));
}

TEST(Picture, larger_pictures_are_scaled_down_smaller_ones_kept_and_vectors_drawn_at_the_size)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize target;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {"larger png", encoded(filled(1200, 400), "png"), {300, 100}, {300, 100}},
        {"larger, other proportions", encoded(filled(1200, 400), "png"), {300, 300}, {300, 100}},
        {"smaller jpeg", encoded(filled(200, 100), "jpeg"), {300, 300}, {200, 100}},
        {"svg drawn larger than its own size", SVG, {400, 200}, {400, 200}},
        {"svg drawn smaller", SVG, {20, 10}, {20, 10}},
    };
    image::PictureCodec& pictures = image::pictures();
    for (const Case& c : cases) {
        EXPECT_EQ(pictures.format(c.bytes).startsWith("svg"), QByteArray(c.name).startsWith("svg")) << c.name;
        const image::Samples picture = pictures.samples(c.bytes, c.name, c.target);
        EXPECT_EQ(picture.size, c.expected) << c.name;
        ASSERT_FALSE(picture.gray) << c.name;
        ASSERT_EQ(picture.colour.size(), 3LL * picture.size.width() * picture.size.height()) << c.name;
        // Colours survive (a JPEG's within its loss).
        const qsizetype middle = 3 * (static_cast<qsizetype>(picture.size.height() / 2) * picture.size.width()
                                      + picture.size.width() / 2);
        const auto channel = [&](int i) { return static_cast<int>(static_cast<uchar>(picture.colour[middle + i])); };
        const QColor expected = QByteArray(c.name).startsWith("svg") ? QColor(0x39, 0xa7, 0x51) : QColor(10, 120, 200);
        EXPECT_LE(std::abs(channel(0) - expected.red()) + std::abs(channel(1) - expected.green())
                      + std::abs(channel(2) - expected.blue()),
                  12)
            << c.name;
    }
    EXPECT_THROW(pictures.samples("no picture", "bad.png", {10, 10}), std::runtime_error);
}

TEST(Picture, a_picture_shows_at_its_own_resolution_or_the_given_one_within_the_width)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int dpi;
        double max_width;
        QSizeF inches;
    };
    const std::vector<Case> cases = {
        {"png stating 300 dpi", encoded(filled(600, 300), "png", 300), 150, 0, {2, 1}},
        {"jpeg stating 200 dpi", encoded(filled(400, 200), "jpeg", 200), 72, 0, {2, 1}},
        {"a picture stating nothing", encoded(filled(300, 150), "bmp"), 150, 0, {2, 1}},
        {"too wide for the text", encoded(filled(1500, 300), "bmp"), 150, 6, {6, 1.2}},
        {"svg", SVG, 40, 0, {1, 0.5}},
    };
    for (const Case& c : cases) {
        const QSizeF inches = image::natural_size(c.bytes, c.name, c.dpi, c.max_width);
        EXPECT_NEAR(inches.width(), c.inches.width(), 0.01) << c.name;
        EXPECT_NEAR(inches.height(), c.inches.height(), 0.01) << c.name;
    }
    EXPECT_FALSE(image::stated_dpi(encoded(filled(10, 10), "bmp")));
    EXPECT_NEAR(*image::stated_dpi(encoded(filled(10, 10), "png", 96)), 96, 0.1);
}

} // namespace
