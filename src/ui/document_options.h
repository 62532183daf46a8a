// Everything besides the Markdown text that shapes a document: the converter's settings and the
// page options. The main window builds one from what it shows, for "Convert Now" and the preview
// alike, so both make the same document.
#pragma once

#include <QVariantMap>

struct DocumentOptions {
    QVariantMap converter_config;
    bool include_toc = true;
    int toc_depth = 3;
    bool include_cover = true;
};
