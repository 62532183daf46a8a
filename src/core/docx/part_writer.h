// Writing WordprocessingML: paragraphs, runs, tables and pictures of one part, with the
// relationships they use. Element order follows the schema's sequences exactly (Word rejects
// other orders). Internal to the DOCX writer.
#pragma once

#include "core/docx/media.h"
#include "core/docx/paragraph.h"
#include "core/docx/script_fonts.h"
#include "core/docx/table.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace docx {

struct Relationship {
    QString id;
    QString type;  // the last component of a standard relationship type, or a full type
    QString target;
    bool external = false;  // target is a URL outside the package
};

QByteArray relationships_xml(const std::vector<Relationship>& rels);

void append_attr(QByteArray& out, const char* name, qint64 value);
void append_val_element(QByteArray& out, const char* element, const QString& value);
// With `right_to_left`, the run is marked w:rtl so that Word lays out its Hebrew or Arabic; with
// `script`, its text is of that script and the run names the script's font and language.
void append_rpr(QByteArray& out, const RunFormat& format, bool right_to_left = false,
                const ScriptPiece* script = nullptr);
// The children of w:pPr from keepNext to outlineLvl; with `right_to_left`, w:bidi.
void append_ppr_contents(QByteArray& out, const ParagraphFormat& format, bool right_to_left = false);
bool has_ppr_contents(const ParagraphFormat& format);

// Namespace declarations of document, header and footer parts.
extern const char* const PART_NAMESPACES;
extern const char* const XML_DECLARATION;

class PartWriter {
public:
    // Pictures refer to `media`; drawing ids come from `next_drawing_id` and bookmark ids from
    // `next_bookmark_id`, each shared by all parts that may hold them.
    PartWriter(const std::vector<Media>& media, int& next_drawing_id, int* next_bookmark_id = nullptr)
        : media_(media), next_drawing_id_(next_drawing_id),
          next_bookmark_id_(next_bookmark_id ? *next_bookmark_id : own_bookmark_id_) {}

    QByteArray out;
    std::vector<Relationship> rels;
    // Called between runs and between table rows to take what `out` holds away when it has grown
    // large inside one block; never while a section's properties are placed. None by default.
    std::function<void()> spill;

    QString add_relationship(const QString& type, const QString& target, bool external = false);

    // With `sect_pr_offset`, the paragraph ends a section: it gets a w:pPr and the offset in
    // `out` where that section's w:sectPr belongs.
    void paragraph(const Paragraph& p, qsizetype* sect_pr_offset = nullptr);
    // A whole table, or the end of one whose first rows went out through table_rows.
    void table(const Table& t);
    // The rows a table holds, after its start when they are its first.
    void table_rows(const Table& t);

private:
    void table_start(const Table& t);
    void spill_if_large();
    void table_row(const TableRow& row, const std::vector<qint64>& widths, bool header);
    void runs(const std::vector<Run>& runs, bool right_to_left);
    // `right_to_left`: the paragraph's direction.
    void run(const Run& r, bool right_to_left);
    // What a run holds before its text: a page break, a note's reference or mark, a picture.
    void run_marks(const Run& r);
    QString hyperlink_relationship(const QString& url);
    void run_text(QStringView text);
    void text_element(QStringView segment);
    QString image_relationship(int media);
    void drawing(const InlinePicture& picture);

    const std::vector<Media>& media_;
    int& next_drawing_id_;
    int own_bookmark_id_ = 0;
    int& next_bookmark_id_;
    int next_rel_id_ = 1;
    QHash<int, QString> image_rels_;
    QHash<QString, QString> hyperlink_rels_;
    std::vector<ScriptPiece> pieces_;
    bool placing_section_ = false;  // `out` holds an offset someone keeps: no spilling
};

} // namespace docx
