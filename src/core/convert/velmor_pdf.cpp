/*
 * Draws what repeats on each page: header() places the logo and sets the cursor below its space,
 * footer() writes one centred grey line. On the cover both draw nothing.
 */
#include "core/convert/velmor_pdf.h"

#include <QFileInfo>

#include <exception>

VelmorPDF::VelmorPDF(const QString& logo_path, const QString& footer_text)
    : logo_path(logo_path), footer_text(footer_text)
{
}

void VelmorPDF::header()
{
    if (is_cover_page)
        return;
    if (!logo_path.isEmpty() && QFileInfo::exists(logo_path)) {
        try {
            image(logo_path, 10, 8, 10);
        } catch (const std::exception&) {
            // A logo that cannot be placed only costs the page its logo.
        }
    }
    set_y(22);
}

void VelmorPDF::footer()
{
    // The cover's header() has already read the flag; clearing it at the cover's end lets the next
    // page draw both.
    if (is_cover_page) {
        is_cover_page = false;
        return;
    }
    if (footer_text.isEmpty())
        return;
    set_y(-20);
    set_font(pdf::Font::HelveticaOblique, 7);
    set_text_color(153);
    cell(0, 4, velmor_footer_line(footer_text), false, pdf::Align::Center);
}

QString velmor_footer_line(const QString& footer_text)
{
    static const char32_t removed[] = {0x1F680, 0x1F4CA, 0x1F4A1, 0x1F3AF,
                                       0x1F4C8, 0x2728,  0x1F527, 0x1F4CB};
    QString line = footer_text;
    // Matches a backslash followed by the letter n, so a typed A\nB is drawn as A | B.
    line.replace(QLatin1String("\\n"), QLatin1String(" | "));
    for (char32_t code : removed)
        line.remove(QString::fromUcs4(&code, 1));
    return line.trimmed();
}
