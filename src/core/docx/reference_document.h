// A Word document or template (.docx, .dotx) whose styles a new document is built on: read once,
// within bounds, and kept as the parts the new document takes over.
#pragma once

#include "core/docx/section.h"
#include "core/docx/style.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace docx {

// Why a file cannot serve as a reference document, in words for the user ("it is not a zip
// package", "its part word/styles.xml unpacks to more than 16 MB").
class ReferenceDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A part the new document carries over, read and written again, under a name of ours.
struct CopiedPart {
    QString name;           // "word/theme/theme1.xml"
    QByteArray bytes;
    QString content_type;
};

// One part of the reference that our writer adds to: its bytes, the prefix its main namespace
// goes by, and where new elements go.
struct ExtensiblePart {
    QByteArray bytes;
    QByteArray prefix;        // "w" as a rule
    qsizetype append_at = 0;  // before the root's end tag
};

struct ReferenceNumbering {
    ExtensiblePart part;
    qsizetype abstract_insert_at = 0;  // after the last abstract definition, before the first instance
    std::map<int, int> abstract_of;    // instance id -> abstract definition id
    int max_abstract_id = -1;
    int max_num_id = 0;
};

struct ReferenceDocument {
    QString path;
    ExtensiblePart styles;
    // Id, name, type, base, default flag and own numbering instance of each style definition:
    // enough to find and use the styles; the definitions themselves stay in `styles.bytes`.
    std::vector<Style> style_list;
    std::optional<ReferenceNumbering> numbering;
    // Page size and margins of its last section, when they make a page with room for text.
    std::optional<PageSetup> page;
    // The theme and the font table, with what they refer to (embedded fonts, pictures), and the
    // relationship type by which the main document refers to each.
    std::vector<std::pair<QString, CopiedPart>> related;  // {relationship type, part}
    std::vector<CopiedPart> dependents;                   // parts those refer to, and their .rels
    // Parts left out because they cannot be used, ours taking their place, each with the reason
    // ("its theme is left out (its part word/theme/theme1.xml is not well-formed XML ...)").
    QStringList warnings;
};

// Files larger than this are refused before they are read; parts are unpacked up to these sizes.
inline constexpr qint64 MAX_REFERENCE_FILE_BYTES = qint64(32) * 1024 * 1024;
inline constexpr qint64 MAX_REFERENCE_PART_BYTES = qint64(16) * 1024 * 1024;
inline constexpr qint64 MAX_REFERENCE_UNPACKED_BYTES = qint64(64) * 1024 * 1024;

// Reads `path`. Every part taken over is parsed (no document type declaration, nesting within
// MAX_XML_DEPTH) and written again in the schema's order; styles based on each other in a ring
// are based on nothing at the first of them. Throws ReferenceDocumentError when it is missing,
// not a regular file, unreadable, too large, not a zip package, not a Word document, or its
// styles cannot be used; damaged numbering, theme or font table is left out (`warnings`).
ReferenceDocument read_reference_document(const QString& path);

} // namespace docx
