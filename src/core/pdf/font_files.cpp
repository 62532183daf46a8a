#include "core/pdf/font_files.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace pdf {

namespace {

FontFile locate(const char* relative_path, int index = 0)
{
    const QString relative = QStringLiteral("fonts/") + QLatin1String(relative_path);
    QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
    // Where the packages put them, also when XDG_DATA_DIRS leaves that folder out.
    if (found.isEmpty())
        found = QStringLiteral("/usr/share/") + relative;
    if (!QFileInfo(found).isFile())
        return {};
    return {found, index};
}

} // namespace

const FontFiles& FontFiles::installed()
{
    static const FontFiles files = [] {
        FontFiles f;
        f.sans = locate("truetype/dejavu/DejaVuSans.ttf");
        f.sans_bold = locate("truetype/dejavu/DejaVuSans-Bold.ttf");
        f.sans_oblique = locate("truetype/dejavu/DejaVuSans-Oblique.ttf");
        f.sans_bold_oblique = locate("truetype/dejavu/DejaVuSans-BoldOblique.ttf");
        f.mono = locate("truetype/dejavu/DejaVuSansMono.ttf");
        // Face 0 of the collection, "WenQuanYi Zen Hei": Chinese, Japanese kana and Korean
        // Hangul in one face.
        f.cjk = locate("truetype/wqy/wqy-zenhei.ttc", 0);
        return f;
    }();
    return files;
}

} // namespace pdf
