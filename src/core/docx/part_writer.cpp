/*
 * Turns paragraphs, runs, tables and relationships into WordprocessingML by appending text
 * straight to a byte buffer, with no XML tree in between. Control runs downwards: a table writes
 * its rows, a row its cells' paragraphs, a paragraph its properties, bookmarks and runs, and a run
 * is split by script before its text and pictures are written. Links and pictures met on the way
 * add entries to `rels`, so relationships_xml() gives the full list only once the part's content
 * is written. The counters for relationship, bookmark and drawing ids live in the PartWriter and
 * only go up. The optional `spill` callback runs between runs and rows, which lets the buffer be
 * handed on before the part is finished.
 */
#include "core/docx/part_writer.h"

#include "core/docx/xml_text.h"

#include <algorithm>

namespace docx {

const char* const XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// Starts with a space so that it can follow the name of a root element directly. The writers below
// use each of these prefixes without declaring it, so the root has to carry them.
const char* const PART_NAMESPACES =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"";

namespace {

const char* const REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Six upper-case digits without "#", high half of each byte first: r=255, g=128, b=0 gives FF8000.
void append_hex_color(QByteArray& out, Rgb color)
{
    static const char digits[] = "0123456789ABCDEF";
    for (quint8 v : {color.r, color.g, color.b}) {
        out += digits[v >> 4];
        out += digits[v & 0xF];
    }
}

// "Off" is written out as w:val="0" because leaving the element out would mean "inherit", and a
// run could then not undo its style's bold. Callers skip the call when the setting is unset.
void append_on_off(QByteArray& out, const char* element, bool on)
{
    out += "<w:";
    out += element;
    out += on ? "/>" : " w:val=\"0\"/>";
}

void append_font_attr(QByteArray& out, const char* name, QStringView family)
{
    out += ' ';
    out += name;
    out += "=\"";
    append_xml_escaped(out, family);
    out += '"';
}

// w:rFonts: the run's own font, and the font of its script's kind (the hint makes Word use that
// kind for the punctuation and digits among the letters too).
void append_fonts(QByteArray& out, const QString& own, const ScriptFont* script)
{
    using Kind = ScriptFont::Kind;
    // Kind::Other stands both for "no script font" and for a script font of no special kind, which
    // is why the tests below check `script` as well.
    const Kind kind = script ? script->kind : Kind::Other;
    const QString family = script ? QString::fromLatin1(script->family) : QString();
    out += "<w:rFonts";
    if (script && kind != Kind::Other)
        out += kind == Kind::ComplexScript ? " w:hint=\"cs\"" : " w:hint=\"eastAsia\"";
    // Only one slot gives way to the script's font. With own font A and script font B, an East
    // Asian kind gives ascii, hAnsi and cs A and eastAsia B; a complex kind gives ascii and hAnsi
    // A and cs B; any other kind gives ascii and hAnsi B and cs A. An empty name leaves its
    // attributes out, so they inherit.
    const QString& latin = script && kind == Kind::Other ? family : own;
    if (!latin.isEmpty()) {
        append_font_attr(out, "w:ascii", latin);
        append_font_attr(out, "w:hAnsi", latin);
    }
    if (script && kind == Kind::EastAsian)
        append_font_attr(out, "w:eastAsia", family);
    const QString& complex = script && kind == Kind::ComplexScript ? family : own;
    if (!complex.isEmpty())
        append_font_attr(out, "w:cs", complex);
    out += "/>";
}

const char* alignment_value(Alignment alignment)
{
    switch (alignment) {
    case Alignment::Left: return "left";
    case Alignment::Center: return "center";
    case Alignment::Right: return "right";
    // WordprocessingML calls text justified on both edges "both".
    case Alignment::Justify: return "both";
    }
    // Reached only by a value outside the enum.
    return "left";
}

} // namespace

// The leading space lets calls follow an element's name or each other directly. `name` goes out
// unescaped, so it has to be a literal that is valid in XML.
void append_attr(QByteArray& out, const char* name, qint64 value)
{
    out += ' ';
    out += name;
    out += "=\"";
    append_number(out, value);
    out += '"';
}

// `element` comes without its "w:" prefix; only `value` is escaped.
void append_val_element(QByteArray& out, const char* element, const QString& value)
{
    out += "<w:";
    out += element;
    out += " w:val=\"";
    append_xml_escaped(out, value);
    out += "\"/>";
}

// The schema defines the children of w:rPr as a sequence, so the order of the blocks below is part
// of the format: a new property has to go in at its schema position, not at the end.
void append_rpr(QByteArray& out, const RunFormat& f, bool right_to_left, const ScriptPiece* script)
{
    const ScriptFont* script_font = script ? script->font : nullptr;
    // Nothing to say means no element at all, which keeps plain runs short. Direction and script
    // font count too, since neither is part of the RunFormat.
    if (f.is_empty() && !right_to_left && !script_font)
        return;
    out += "<w:rPr>";
    if (!f.style_id.isEmpty())
        append_val_element(out, "rStyle", f.style_id);
    if (script_font) {
        append_fonts(out, f.font_name, script_font);
    } else if (!f.font_name.isEmpty()) {
        out += "<w:rFonts w:ascii=\"";
        append_xml_escaped(out, f.font_name);
        out += "\" w:hAnsi=\"";
        append_xml_escaped(out, f.font_name);
        out += "\" w:cs=\"";
        append_xml_escaped(out, f.font_name);
        out += "\"/>";
    }
    // Each with its complex-script twin, so right-to-left text (Arabic, Hebrew) gets them too.
    if (f.bold) {
        append_on_off(out, "b", *f.bold);
        append_on_off(out, "bCs", *f.bold);
    }
    if (f.italic) {
        append_on_off(out, "i", *f.italic);
        append_on_off(out, "iCs", *f.italic);
    }
    if (f.strike)
        append_on_off(out, "strike", *f.strike);
    if (f.color) {
        out += "<w:color w:val=\"";
        append_hex_color(out, *f.color);
        out += "\"/>";
    }
    // Both sizes are in half points, so 10.5 pt is written as 21.
    if (f.size) {
        out += "<w:sz";
        append_attr(out, "w:val", f.size->half_points());
        out += "/><w:szCs";
        append_attr(out, "w:val", f.size->half_points());
        out += "/>";
    }
    if (f.highlight)
        out += "<w:highlight w:val=\"yellow\"/>";
    // As with bold, an underline that is set to false is written as "none" to override the style,
    // while an unset one is left out.
    if (f.underline)
        out += *f.underline ? "<w:u w:val=\"single\"/>" : "<w:u w:val=\"none\"/>";
    // One element holds both settings, so superscript wins when both are set.
    if (f.superscript)
        out += "<w:vertAlign w:val=\"superscript\"/>";
    else if (f.subscript)
        out += "<w:vertAlign w:val=\"subscript\"/>";
    if (right_to_left)
        out += "<w:rtl/>";
    // The language goes in the attribute for the script's kind. Without a script font it is not
    // written, even when the piece names one.
    if (script_font && !script->language.isEmpty()) {
        using Kind = ScriptFont::Kind;
        out += script_font->kind == Kind::ComplexScript ? "<w:lang w:bidi=\""
            : script_font->kind == Kind::EastAsian       ? "<w:lang w:eastAsia=\""
                                                         : "<w:lang w:val=\"";
        append_xml_escaped(out, script->language);
        out += "\"/>";
    }
    out += "</w:rPr>";
}

// Writes only the children of w:pPr; the caller writes the element itself, because the style has
// to come before them and section properties after them. The order here is the schema's sequence
// as well. Whatever is added here also needs a test in has_ppr_contents().
void append_ppr_contents(QByteArray& out, const ParagraphFormat& f, bool right_to_left)
{
    if (f.keep_next)
        out += "<w:keepNext/>";
    if (f.keep_lines)
        out += "<w:keepLines/>";
    // Tests whether the number is set, not its value, so 0 is written too and can cancel the
    // style's numbering. `num_level` has no effect without it.
    if (f.num_id) {
        out += "<w:numPr><w:ilvl";
        append_attr(out, "w:val", f.num_level);
        out += "/><w:numId";
        append_attr(out, "w:val", *f.num_id);
        out += "/></w:numPr>";
    }
    // A frame on all four sides, or a bar on the left; both make one border whose left side is
    // the bar.
    if (f.border || f.left_border) {
        out += "<w:pBdr>";
        // The schema's order of sides. With only `left_border` set, the other three rounds write
        // nothing; with both set, the bar replaces the frame's left line.
        for (const char* side : {"top", "left", "bottom", "right"}) {
            const bool left = side[0] == 'l';
            if (left && f.left_border) {
                // Indexed by the value of BorderStyle, so the names have to stay in the enum's
                // order and a new style needs an entry here.
                static const char* const styles[] = {"single", "double", "triple"};
                const Border& b = *f.left_border;
                out += "<w:left w:val=\"";
                out += styles[static_cast<int>(b.style)];
                out += '"';
                append_attr(out, "w:sz", b.eighths_of_point);
                append_attr(out, "w:space", b.space_points);
                out += " w:color=\"";
                append_hex_color(out, b.color);
                out += "\"/>";
            } else if (f.border) {
                out += "<w:";
                out += side;
                out += " w:val=\"single\" w:sz=\"4\" w:space=\"4\" w:color=\"";
                append_hex_color(out, *f.border);
                out += "\"/>";
            }
        }
        out += "</w:pBdr>";
    }
    if (f.shading) {
        out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"";
        append_hex_color(out, *f.shading);
        out += "\"/>";
    }
    if (right_to_left)
        out += "<w:bidi/>";
    // All three values share one element, and each attribute appears only when set, so the others
    // still inherit. A line value of 360 under the "auto" rule means one and a half lines.
    if (f.space_before || f.space_after || f.line_240ths) {
        out += "<w:spacing";
        if (f.space_before)
            append_attr(out, "w:before", f.space_before->twips());
        if (f.space_after)
            append_attr(out, "w:after", f.space_after->twips());
        if (f.line_240ths) {
            append_attr(out, "w:line", *f.line_240ths);
            out += " w:lineRule=\"auto\"";
        }
        out += "/>";
    }
    if (f.left_indent || f.hanging_indent) {
        out += "<w:ind";
        if (f.left_indent)
            append_attr(out, "w:left", f.left_indent->twips());
        if (f.hanging_indent)
            append_attr(out, "w:hanging", f.hanging_indent->twips());
        out += "/>";
    }
    if (f.contextual_spacing)
        out += "<w:contextualSpacing/>";
    if (f.alignment) {
        out += "<w:jc w:val=\"";
        out += alignment_value(*f.alignment);
        out += "\"/>";
    }
    if (f.outline_level) {
        out += "<w:outlineLvl";
        append_attr(out, "w:val", *f.outline_level);
        out += "/>";
    }
}

// Has to name every member that append_ppr_contents() writes: one left out here would be lost from
// a paragraph where it is the only setting. `num_level` is missing because it is written only with
// `num_id`, and the text direction because paragraph() adds it itself.
bool has_ppr_contents(const ParagraphFormat& f)
{
    return f.keep_next || f.keep_lines || f.num_id || f.border || f.left_border || f.shading || f.space_before
        || f.space_after || f.line_240ths
        || f.left_indent || f.hanging_indent || f.contextual_spacing || f.alignment || f.outline_level;
}

namespace {

enum class Direction { None, LeftToRight, RightToLeft };

// The code point at `i`, a surrogate pair as one; `i` is left on its last code unit.
char32_t code_point_at(QStringView text, qsizetype& i)
{
    const char16_t c = text[i].unicode();
    // A surrogate without its partner is returned as it is. For a pair at 0 and 1, `i` becomes 1
    // and the caller's own ++i moves on to 2.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        ++i;
        return QChar::surrogateToUcs4(c, text[i].unicode());
    }
    return c;
}

// Rules P2 and P3 of the bidirectional algorithm over one piece of text; `isolates` carries the
// depth of open isolates from piece to piece.
Direction first_strong_direction(QStringView text, int& isolates)
{
    // Letters count only at depth 0. For an FSI, "abc", a PDI and a Hebrew letter, the depth goes
    // to 1, the Latin letters are passed over, the depth returns to 0 and the result is
    // RightToLeft.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = code_point_at(text, i);
        switch (QChar::direction(c)) {
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            // A closing mark without an opening one must not push the depth below 0, or the next
            // isolate would seem closed while it is open.
            isolates = std::max(0, isolates - 1);
            break;
        case QChar::DirL:
            if (isolates == 0)
                return Direction::LeftToRight;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            if (isolates == 0)
                return Direction::RightToLeft;
            break;
        default:
            break;
        }
    }
    return Direction::None;
}

// Whether the first strong character of the paragraph (text inside directional isolates left
// out) is right-to-left: Hebrew, Arabic and the like.
bool reads_right_to_left(const Paragraph& paragraph)
{
    // Kept outside the loop because an isolate may open in one run and close in a later one.
    int isolates = 0;
    for (const Run& run : paragraph.runs()) {
        const Direction direction = first_strong_direction(run.text(), isolates);
        if (direction != Direction::None)
            return direction == Direction::RightToLeft;
    }
    // No strong character at all, as in an empty paragraph or one of digits, counts as
    // left-to-right.
    return false;
}

// Looks for a letter anywhere, also inside isolates, unlike first_strong_direction(). Digits do
// not count, not even Arabic-Indic ones, whose direction class is a different one.
bool has_right_to_left_letter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = code_point_at(text, i);
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return true;
    }
    return false;
}

} // namespace

QByteArray relationships_xml(const std::vector<Relationship>& rels)
{
    QByteArray out = XML_DECLARATION;
    out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const Relationship& rel : rels) {
        out += "<Relationship Id=\"";
        append_xml_escaped(out, rel.id);
        out += "\" Type=\"";
        // A type may be a full URI or a short name: "image" gets REL_BASE in front, while one that
        // starts with "http" is written unchanged.
        if (!rel.type.startsWith(QLatin1String("http")))
            out += REL_BASE;
        append_xml_escaped(out, rel.type);
        out += "\" Target=\"";
        append_xml_escaped(out, rel.target);
        out += rel.external ? "\" TargetMode=\"External\"/>" : "\"/>";
    }
    out += "</Relationships>";
    return out;
}


// The id is usable in the part's XML at once, but the entry itself reaches the package only
// through `rels`.
QString PartWriter::add_relationship(const QString& type, const QString& target, bool external)
{
    const QString id = QStringLiteral("rId%1").arg(next_rel_id_++);
    rels.push_back({id, type, target, external});
    return id;
}

// Links to the same address share one relationship. The lookup key is the address as given; only
// the stored target is escaped.
QString PartWriter::hyperlink_relationship(const QString& url)
{
    auto it = hyperlink_rels_.constFind(url);
    if (it != hyperlink_rels_.constEnd())
        return *it;
    const QString id = add_relationship(QStringLiteral("hyperlink"), uri_escaped(url), true);
    hyperlink_rels_.insert(url, id);
    return id;
}

// A non-null `sect_pr_offset` receives the position in `out` just before the closing tag of w:pPr,
// where section properties belong, and forces that element to be written even when it is otherwise
// empty.
void PartWriter::paragraph(const Paragraph& p, qsizetype* sect_pr_offset)
{
    const bool has_style = !p.style_id().isEmpty();
    const bool right_to_left = reads_right_to_left(p);
    const bool has_format = has_ppr_contents(p.format()) || right_to_left;
    // The short form is allowed only when nothing would be lost, so bookmarks, places and a
    // requested offset rule it out too.
    if (p.runs().empty() && !has_style && !has_format && !sect_pr_offset && p.bookmark().isEmpty() &&
        p.places().isEmpty()) {
        out += "<w:p/>";
        return;
    }
    out += "<w:p>";
    // Holds back spilling while this paragraph's runs are written: bytes taken out of `out` would
    // make the offset just handed out point to the wrong place.
    placing_section_ = sect_pr_offset != nullptr;
    if (has_style || has_format || sect_pr_offset) {
        out += "<w:pPr>";
        if (has_style)
            append_val_element(out, "pStyle", p.style_id());
        append_ppr_contents(out, p.format(), right_to_left);
        if (sect_pr_offset)
            *sect_pr_offset = out.size();
        out += "</w:pPr>";
    }
    // -1 means no bookmark. The id is kept because the end tag after the runs has to repeat it;
    // places draw from the same counter, so the ids never clash within this writer.
    int bookmark = -1;
    if (!p.bookmark().isEmpty()) {
        bookmark = next_bookmark_id_++;
        out += "<w:bookmarkStart";
        append_attr(out, "w:id", bookmark);
        out += " w:name=\"";
        append_xml_escaped(out, p.bookmark());
        out += "\"/>";
    }
    for (const QString& place : p.places()) {
        const int id = next_bookmark_id_++;
        out += "<w:bookmarkStart";
        append_attr(out, "w:id", id);
        out += " w:name=\"";
        append_xml_escaped(out, place);
        out += "\"/><w:bookmarkEnd";
        append_attr(out, "w:id", id);
        out += "/>";
    }
    // In a right-to-left paragraph, the runs with right-to-left letters are marked; a run of Latin
    // text or digits keeps its own direction.
    runs(p.runs(), right_to_left);
    if (bookmark >= 0) {
        out += "<w:bookmarkEnd";
        append_attr(out, "w:id", bookmark);
        out += "/>";
    }
    out += "</w:p>";
    // Spilling is possible again from here, so the caller has to use the offset before it writes
    // more content.
    placing_section_ = false;
}

// Called after each run and each table row, with no size test here. At that point a paragraph,
// hyperlink or table may still be open, so `spill` must not expect complete elements in the
// buffer.
void PartWriter::spill_if_large()
{
    if (spill && !placing_section_)
        spill();
}

// Runs, with each stretch of runs that share a link inside one w:hyperlink.
void PartWriter::runs(const std::vector<Run>& runs, bool right_to_left)
{
    // Points at the link of the run that opened the current w:hyperlink, so link() has to return a
    // reference to the run's own member. Runs with links A, A, none, B give one element around the
    // first two, a plain run, and a second element around the last.
    const std::optional<Hyperlink>* open = nullptr;
    for (const Run& r : runs) {
        const std::optional<Hyperlink>& link = r.link();
        if (open && !(link && **open == *link)) {
            out += "</w:hyperlink>";
            open = nullptr;
        }
        if (link && !open) {
            // An internal target is a bookmark's name and needs no relationship; any other target
            // is reached through one.
            if (link->internal) {
                out += "<w:hyperlink w:anchor=\"";
                append_xml_escaped(out, link->target);
            } else {
                out += "<w:hyperlink r:id=\"";
                append_xml_escaped(out, hyperlink_relationship(link->target));
            }
            out += "\" w:history=\"1\">";
            open = &link;
        }
        run(r, right_to_left);
        spill_if_large();
    }
    if (open)
        out += "</w:hyperlink>";
}

void PartWriter::table(const Table& t)
{
    // A table without rows gets one blank row here, and table_rows() then adds nothing. Otherwise
    // table_rows() writes the start of the table itself.
    if (t.row_count() == 0) {
        table_start(t);
        // Word needs at least one row.
        table_row(TableRow(t.column_widths_twips().size()), t.column_widths_twips(), false);
    }
    table_rows(t);
    out += "</w:tbl>";
}

// Can be called several times for one table as its rows come in: the start is written only while
// no row counts as written. The table is const here, so the caller has to advance that count
// between calls.
void PartWriter::table_rows(const Table& t)
{
    if (t.written_rows() == 0 && !t.rows().empty())
        table_start(t);
    for (std::size_t r = 0; r < t.rows().size(); ++r) {
        // The header test uses the row's place in the whole table: with 100 rows written and one
        // header row, the first row held has index 100 and is no header.
        table_row(t.rows()[r], t.column_widths_twips(), t.written_rows() + static_cast<int>(r) < t.header_rows());
        spill_if_large();
    }
}

void PartWriter::table_start(const Table& t)
{
    const auto& widths = t.column_widths_twips();
    // The table's width is the sum of its columns, in twentieths of a point: 3000 and 6000 give
    // 9000. With the fixed layout below, Word keeps these widths instead of fitting them to the
    // content.
    qint64 total = 0;
    for (qint64 w : widths)
        total += w;
    out += "<w:tbl><w:tblPr>";
    if (!t.style_id().isEmpty())
        append_val_element(out, "tblStyle", t.style_id());
    out += "<w:tblW";
    append_attr(out, "w:w", total);
    out += " w:type=\"dxa\"/>";
    if (t.indent()) {
        out += "<w:tblInd";
        append_attr(out, "w:w", t.indent()->twips());
        out += " w:type=\"dxa\"/>";
    }
    // The w:val and the flags after it describe the same choices, so change them together.
    out += "<w:tblLayout w:type=\"fixed\"/>"
           "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" "
           "w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
    for (qint64 w : widths) {
        out += "<w:gridCol";
        append_attr(out, "w:w", w);
        out += "/>";
    }
    out += "</w:tblGrid>";
}

void PartWriter::table_row(const TableRow& row, const std::vector<qint64>& widths, bool header)
{
    out += header ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
    // Goes by columns, not cells, so the row needs a cell for each width; cells beyond the last
    // column are not written.
    for (std::size_t c = 0; c < widths.size(); ++c) {
        out += "<w:tc><w:tcPr><w:tcW";
        append_attr(out, "w:w", widths[c]);
        out += " w:type=\"dxa\"/></w:tcPr>";
        const TableCell& cell = row[c];
        if (cell.paragraphs().empty())
            out += "<w:p/>";  // a cell needs a paragraph
        for (const Paragraph& p : cell.paragraphs())
            paragraph(p);
        out += "</w:tc>";
    }
    out += "</w:tr>";
}

void PartWriter::run(const Run& r, bool right_to_left)
{
    // Text of scripts that need a font of their own goes in runs of its own.
    script_pieces(r.text(), pieces_);
    const QStringView text(r.text());
    // Writes all pieces but the last, which follows after the loop. Three pieces: p=1 writes the
    // first with the marks, p=2 the second, and the code below the third. `pieces_` is shared by
    // all calls, so nothing called from here may lead back into run().
    for (std::size_t p = 1; p < pieces_.size(); ++p) {
        const ScriptPiece& piece = pieces_[p - 1];
        const QStringView piece_text = text.mid(piece.start, piece.length);
        out += "<w:r>";
        append_rpr(out, r.format(), right_to_left && has_right_to_left_letter(piece_text), &piece);
        if (p == 1)
            run_marks(r);
        run_text(piece_text);
        out += "</w:r>";
    }
    // With no pieces the whole text is used, and a w:r is written even when that is empty, because
    // a run may hold only a picture or a break.
    const ScriptPiece* last = pieces_.empty() ? nullptr : &pieces_.back();
    const QStringView last_text = last ? text.mid(last->start, last->length) : text;
    out += "<w:r>";
    append_rpr(out, r.format(), right_to_left && has_right_to_left_letter(last_text), last);
    // True only when the loop did not run, so the marks appear exactly once, ahead of the text.
    if (pieces_.size() <= 1)
        run_marks(r);
    run_text(last_text);
    out += "</w:r>";
}

void PartWriter::run_marks(const Run& r)
{
    if (r.is_page_break())
        out += "<w:br w:type=\"page\"/>";
    if (r.footnote_reference() > 0) {
        out += "<w:footnoteReference";
        append_attr(out, "w:id", r.footnote_reference());
        out += "/>";
    }
    if (r.is_footnote_mark())
        out += "<w:footnoteRef/>";
    if (r.picture())
        drawing(*r.picture());
}

// LF and CR become line breaks (CRLF one break), tabs become tabs.
void PartWriter::run_text(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != '\n' && c != '\r' && c != '\t')
            continue;
        // Ends the stretch before the control character. For "a", tab, "b", CR, LF, "c" the output
        // is a, w:tab, b, w:br, c; skipping the LF also keeps it out of the next stretch.
        text_element(text.mid(start, i - start));
        if (c == '\t') {
            out += "<w:tab/>";
        } else {
            out += "<w:br/>";
            if (c == '\r' && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
        }
        start = i + 1;
    }
    text_element(text.mid(start));
}

void PartWriter::text_element(QStringView segment)
{
    if (segment.isEmpty())
        return;
    // Spaces at either end survive only with xml:space; look past characters that are dropped.
    auto dropped = [](char16_t u) { return u < 0x20 || u == 0xFFFE || u == 0xFFFF; };
    // For a control character followed by " x", `first` stops at the space, so the space is
    // preserved. When everything is dropped, `first` passes `last`, which the test below checks
    // before it indexes.
    qsizetype first = 0;
    qsizetype last = segment.size() - 1;
    while (first <= last && dropped(segment[first].unicode()))
        ++first;
    while (last >= first && dropped(segment[last].unicode()))
        --last;
    const bool preserve =
        first <= last && (segment[first] == QLatin1Char(' ') || segment[last] == QLatin1Char(' '));
    out += preserve ? "<w:t xml:space=\"preserve\">" : "<w:t>";
    append_xml_escaped(out, segment);
    out += "</w:t>";
}

QString PartWriter::image_relationship(int media)
{
    auto it = image_rels_.constFind(media);
    if (it != image_rels_.constEnd())
        return *it;
    // `media` counts from 0 and the file names from 1, so index 0 with extension png is
    // media/image1.png; the package has to store the file under that name. An index out of range
    // throws std::out_of_range.
    const Media& m = media_.at(static_cast<std::size_t>(media));
    const QString id =
        add_relationship(QStringLiteral("image"), QStringLiteral("media/image%1.%2").arg(media + 1).arg(m.extension));
    image_rels_.insert(media, id);
    return id;
}

void PartWriter::drawing(const InlinePicture& picture)
{
    const QString rel = image_relationship(picture.media);
    // Each use of a picture gets a new id, even when it shares its image relationship with an
    // earlier use.
    const int id = next_drawing_id_++;
    // The size in EMU, 914400 to the inch, is written twice, for the space in the line and for the
    // picture's shape, and both have to agree.
    const qint64 cx = picture.width.emu();
    const qint64 cy = picture.height.emu();
    out += "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent";
    append_attr(out, "cx", cx);
    append_attr(out, "cy", cy);
    out += "/><wp:docPr";
    append_attr(out, "id", id);
    out += " name=\"Picture ";
    append_number(out, id);
    // The quote of the attribute before is still open here: a description closes it and opens its
    // own, and the text that follows closes whichever is open.
    if (!picture.description.isEmpty()) {
        out += "\" descr=\"";
        append_xml_escaped(out, picture.description);
    }
    out += "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:nvPicPr><pic:cNvPr";
    append_attr(out, "id", id);
    out += " name=\"image";
    append_number(out, picture.media + 1);
    out += "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"";
    append_xml_escaped(out, rel);
    out += "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext";
    append_attr(out, "cx", cx);
    append_attr(out, "cy", cy);
    out += "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing>";
}

} // namespace docx
