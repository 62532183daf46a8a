// The page template of every PDF the converter writes: a small logo at the top of each page, a
// grey footer line at the bottom, and a bare cover page.
#pragma once

#include "core/pdf/document.h"

#include <QString>

class VelmorPDF : public pdf::Document {
public:
    explicit VelmorPDF(const QString& logo_path = QString(), const QString& footer_text = QString());

    QString logo_path;
    QString footer_text;
    // Set before the cover page begins; the cover's own footer() call clears it.
    bool is_cover_page = false;

protected:
    void header() override;
    void footer() override;
};

// The footer line drawn for `footer_text`: a typed "\n" becomes " | ", the decorative emoji go,
// and the ends are trimmed. Real line feeds stay.
QString velmor_footer_line(const QString& footer_text);
