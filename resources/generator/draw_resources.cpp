// Draws the program's pictures: the style-sheet icons, the product logo for dark and light
// backgrounds, the window icon and the default document logo.
//
//   velmor_draw_resources OUT_DIR FONT_FILE [ICON_THEME_DIR]
//
// With ICON_THEME_DIR, the application icon is also drawn for the desktop's menus at the sizes of
// the freedesktop icon theme: ICON_THEME_DIR/hicolor/NxN/apps/velmor-md-converter.png.
// Everything is drawn at a multiple of the size it is shown at, so Qt scales it down cleanly.
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <cstdio>

namespace {

const QColor kGreen(0x39, 0xa7, 0x51);
const QColor kIconGrey(0x9a, 0x9a, 0x9a);

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

bool save(const QImage& img, const QString& path)
{
    if (img.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

QPen round_pen(const QColor& c, qreal width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A chevron through three points, on a square canvas of `size` pixels.
QImage chevron(int size, bool up, const QColor& colour)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(round_pen(colour, size * 0.14));
    const qreal s = size;
    const qreal top = up ? 0.62 : 0.38, tip = up ? 0.34 : 0.66;
    QPainterPath path;
    path.moveTo(0.22 * s, top * s);
    path.lineTo(0.5 * s, tip * s);
    path.lineTo(0.78 * s, top * s);
    p.drawPath(path);
    return img;
}

QImage check_mark(int size)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(round_pen(Qt::white, size * 0.14));
    const qreal s = size;
    QPainterPath path;
    path.moveTo(0.18 * s, 0.52 * s);
    path.lineTo(0.41 * s, 0.74 * s);
    path.lineTo(0.82 * s, 0.28 * s);
    p.drawPath(path);
    return img;
}

// The mark: a green rounded square holding a white "V" with a folded page corner.
void draw_mark(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    const qreal radius = r.width() * 0.22;
    p.drawRoundedRect(r, radius, radius);

    const qreal w = r.width();
    QPainterPath corner;
    corner.moveTo(r.right() - w * 0.30, r.top());
    corner.lineTo(r.right(), r.top() + w * 0.30);
    corner.lineTo(r.right() - w * 0.30, r.top() + w * 0.30);
    corner.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawPath(corner);

    p.setPen(round_pen(Qt::white, w * 0.13));
    p.setBrush(Qt::NoBrush);
    QPainterPath v;
    v.moveTo(r.left() + w * 0.24, r.top() + w * 0.28);
    v.lineTo(r.left() + w * 0.50, r.top() + w * 0.74);
    v.lineTo(r.left() + w * 0.76, r.top() + w * 0.28);
    p.drawPath(v);
    p.restore();
}

// Mark and word mark side by side; `text` is the word mark's colour.
QImage logo(const QString& family, const QColor& text)
{
    const int h = 200;
    QImage img = blank(660, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw_mark(p, QRectF(8, 8, h - 16, h - 16));

    QFont name(family);
    name.setPixelSize(96);
    name.setWeight(QFont::DemiBold);
    p.setFont(name);
    p.setPen(text);
    p.drawText(QRectF(h + 14, 0, img.width() - h - 14, h * 0.66), Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("Velmor"));

    QFont tag(family);
    tag.setPixelSize(40);
    tag.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(tag);
    p.setPen(kGreen);
    p.drawText(QRectF(h + 18, h * 0.66, img.width() - h - 18, h * 0.30), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("MD CONVERTER"));
    p.end();

    // Trim the unused width on the right so the picture's proportions are the drawing's.
    int right = img.width() - 1;
    while (right > h) {
        bool empty = true;
        for (int y = 0; y < h && empty; ++y)
            empty = qAlpha(img.pixel(right, y)) == 0;
        if (!empty)
            break;
        --right;
    }
    return img.copy(0, 0, right + 9, h);
}

QImage window_icon(int size)
{
    QImage img = blank(size, size);
    QPainter p(&img);
    draw_mark(p, QRectF(size * 0.04, size * 0.04, size * 0.92, size * 0.92));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fprintf(stderr, "usage: velmor_draw_resources OUT_DIR FONT_FILE [ICON_THEME_DIR]\n");
        return 2;
    }
    const QString out = args.at(1);
    QString family = QStringLiteral("sans-serif");
    const int font_id = QFontDatabase::addApplicationFont(args.at(2));
    if (font_id >= 0 && !QFontDatabase::applicationFontFamilies(font_id).isEmpty())
        family = QFontDatabase::applicationFontFamilies(font_id).first();

    bool ok = true;
    ok &= save(chevron(28, false, kIconGrey), out + "/icons/chevron-down.png");
    ok &= save(chevron(24, true, kIconGrey), out + "/icons/arrow-up.png");
    ok &= save(chevron(24, false, kIconGrey), out + "/icons/arrow-down.png");
    ok &= save(check_mark(48), out + "/icons/check.png");
    const QImage light_text = logo(family, QColor(0xf2, 0xf2, 0xf2));
    const QImage dark_text = logo(family, QColor(0x18, 0x18, 0x1b));
    ok &= save(light_text, out + "/icons/logo.png");
    ok &= save(dark_text, out + "/icons/logob.png");
    ok &= save(dark_text, out + "/logo.png");
    ok &= save(window_icon(128), out + "/icons/favicon.ico");
    if (args.size() == 4) {
        for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
            const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(args.at(3)).arg(size);
            ok &= QDir().mkpath(dir);
            ok &= save(window_icon(size), dir + QStringLiteral("/velmor-md-converter.png"));
        }
    }
    return ok ? 0 : 1;
}
