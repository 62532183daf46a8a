// The package around a Document's body: section properties, styles, headers and footers,
// content types and relationships.
#include "core/docx/document.h"

#include "core/docx/default_template.h"
#include "core/docx/part_writer.h"
#include "core/docx/reference_document.h"
#include "core/docx/xml_text.h"

#include <stdexcept>

namespace docx {

namespace {

// The main namespace that the "w" prefix stands for, in whole parts written here and in single
// elements added to a reference's part.
const char* const W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const CT_WML = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// An empty relationship id means the header or footer is linked to the previous section: the
// reference is then left out, and Word shows the earlier section's one. The children follow the
// schema's sequence (references, type, page size, margins, columns, grid), which has to be kept
// when adding one. The r prefix is not declared here, so the part around this element must declare
// it.
QByteArray section_properties(const Section& section, const QString& header_rel, const QString& footer_rel)
{
    const PageSetup& page = section.page();
    QByteArray out = "<w:sectPr>";
    if (!header_rel.isEmpty()) {
        out += "<w:headerReference w:type=\"default\" r:id=\"";
        append_xml_escaped(out, header_rel);
        out += "\"/>";
    }
    if (!footer_rel.isEmpty()) {
        out += "<w:footerReference w:type=\"default\" r:id=\"";
        append_xml_escaped(out, footer_rel);
        out += "\"/>";
    }
    out += section.start() == SectionStart::Continuous ? "<w:type w:val=\"continuous\"/>"
                                                       : "<w:type w:val=\"nextPage\"/>";
    out += "<w:pgSz";
    // Lengths are held in EMU and rounded to twips at 635 each: a page 8.5 inches wide is 7772400
    // EMU and is written as 12240.
    append_attr(out, "w:w", page.width.twips());
    append_attr(out, "w:h", page.height.twips());
    out += "/><w:pgMar";
    append_attr(out, "w:top", page.margin_top.twips());
    append_attr(out, "w:right", page.margin_right.twips());
    append_attr(out, "w:bottom", page.margin_bottom.twips());
    append_attr(out, "w:left", page.margin_left.twips());
    append_attr(out, "w:header", page.header_distance.twips());
    append_attr(out, "w:footer", page.footer_distance.twips());
    out += " w:gutter=\"0\"/><w:cols w:space=\"720\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>";
    return out;
}

// One style definition; with `declare_namespace`, its element declares the "w" prefix itself
// (for a reference's styles part whose main namespace goes by another prefix).
void append_style(QByteArray& out, const Style& s, bool declare_namespace = false)
{
    // The children below are in the schema's order, from name and basedOn through uiPriority and
    // qFormat to pPr, rPr and tblPr; Word can reject a styles part that breaks it. The namespace
    // declared on this element also covers everything nested in it, so the children need none of
    // their own.
    out += "<w:style";
    if (declare_namespace) {
        out += " xmlns:w=\"";
        out += W_NS;
        out += '"';
    }
    out += " w:type=\"";
    switch (s.type) {
    case StyleType::Paragraph: out += "paragraph"; break;
    case StyleType::Character: out += "character"; break;
    case StyleType::Table: out += "table"; break;
    case StyleType::Numbering: out += "numbering"; break;
    }
    out += '"';
    if (s.is_default)
        out += " w:default=\"1\"";
    out += " w:styleId=\"";
    append_xml_escaped(out, s.id);
    out += "\">";
    append_val_element(out, "name", s.name);
    if (!s.based_on.isEmpty())
        append_val_element(out, "basedOn", s.based_on);
    if (!s.next.isEmpty())
        append_val_element(out, "next", s.next);
    // Zero is a real priority and is written; only negative values mean unset.
    if (s.ui_priority >= 0) {
        out += "<w:uiPriority";
        append_attr(out, "w:val", s.ui_priority);
        out += "/>";
    }
    if (s.semi_hidden)
        out += "<w:semiHidden/><w:unhideWhenUsed/>";
    if (s.quick_format)
        out += "<w:qFormat/>";
    if (has_ppr_contents(s.paragraph)) {
        out += "<w:pPr>";
        append_ppr_contents(out, s.paragraph);
        out += "</w:pPr>";
    }
    append_rpr(out, s.font);
    // Already XML, so it goes in unescaped: whoever fills table_properties must supply well-formed
    // elements that use the "w" prefix.
    if (!s.table_properties.isEmpty()) {
        out += "<w:tblPr>";
        out += s.table_properties;
        out += "</w:tblPr>";
    }
    out += "</w:style>";
}

// Builds the whole style sheet for a document without a reference. The document defaults have to
// come before the first style.
QByteArray styles_xml(const std::vector<Style>& styles)
{
    QByteArray out = XML_DECLARATION;
    out += "<w:styles xmlns:w=\"";
    out += W_NS;
    out += "\">";
    out += default_doc_defaults_xml();
    for (const Style& s : styles)
        append_style(out, s);
    out += "</w:styles>";
    return out;
}

// Elements written by us into a reference's part: they declare the "w" prefix when the part
// calls the main namespace something else.
bool needs_declaration(const ExtensiblePart& part)
{
    // An empty prefix, where the part has the main namespace as its default, counts as different
    // too: a "w:" element would be unbound there without its own declaration.
    return part.prefix != "w";
}

QByteArray with_namespace(QByteArray element, bool declare)
{
    if (!declare)
        return element;
    // The first space ends the element's name, so the declaration becomes its first attribute:
    // <w:num w:numId="3"> turns into <w:num xmlns:w="..." w:numId="3">. The element must therefore
    // have at least one attribute.
    const qsizetype name_end = element.indexOf(' ');
    return element.insert(name_end, QByteArray(" xmlns:w=\"") + W_NS + '"');
}

// `root` is "hdr" or "ftr". Writing the paragraphs also collects in writer.rels what they refer
// to, so the caller can look there only after this returns. The text is moved out of the writer,
// which leaves writer.out without usable content.
QByteArray header_footer_xml(const char* root, const std::deque<Paragraph>& paragraphs, PartWriter& writer)
{
    writer.out = XML_DECLARATION;
    writer.out += "<w:";
    writer.out += root;
    writer.out += PART_NAMESPACES;
    writer.out += '>';
    // A header or footer must hold at least one block, so an empty one gets an empty paragraph.
    if (paragraphs.empty())
        writer.out += "<w:p/>";
    for (const Paragraph& p : paragraphs)
        writer.paragraph(p);
    writer.out += "</w:";
    writer.out += root;
    writer.out += '>';
    return std::move(writer.out);
}

// Gives each part of the package its type. Relationship parts and pictures get theirs from the
// extension defaults; the other parts are named one by one, and must be the same ones that parts()
// writes. Numbering and settings are listed unconditionally because parts() writes them every
// time.
QByteArray content_types_xml(const std::vector<QString>& headers, const std::vector<QString>& footers,
                             const std::vector<std::pair<QString, QString>>& others, bool has_footnotes)
{
    QByteArray out = XML_DECLARATION;
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Default Extension=\"png\" ContentType=\"image/png\"/>"
           "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
    auto override_part = [&out](const QString& name, const char* type) {
        out += "<Override PartName=\"/";
        append_xml_escaped(out, name);
        out += "\" ContentType=\"";
        out += type;
        out += "\"/>";
    };
    // Completes the common WordprocessingML prefix: "styles+xml" becomes
    // "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml".
    auto wml_part = [&](const QString& name, const char* kind) {
        QByteArray type = CT_WML;
        type += kind;
        override_part(name, type.constData());
    };
    wml_part(QStringLiteral("word/document.xml"), "document.main+xml");
    wml_part(QStringLiteral("word/styles.xml"), "styles+xml");
    wml_part(QStringLiteral("word/numbering.xml"), "numbering+xml");
    wml_part(QStringLiteral("word/settings.xml"), "settings+xml");
    if (has_footnotes)
        wml_part(QStringLiteral("word/footnotes.xml"), "footnotes+xml");
    for (const QString& h : headers)
        wml_part(h, "header+xml");
    for (const QString& f : footers)
        wml_part(f, "footer+xml");
    for (const auto& [name, type] : others)
        override_part(name, type.toUtf8().constData());
    override_part(QStringLiteral("docProps/core.xml"), "application/vnd.openxmlformats-package.core-properties+xml");
    override_part(QStringLiteral("docProps/app.xml"),
                  "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    out += "</Types>";
    return out;
}

QByteArray package_relationships_xml()
{
    // The core properties relationship is given by its full URI because it belongs to the package
    // standard, not to the officeDocument relationship types that the two short names come from.
    return relationships_xml({
        {QStringLiteral("rId1"), QStringLiteral("officeDocument"), QStringLiteral("word/document.xml")},
        {QStringLiteral("rId2"),
         QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
         QStringLiteral("docProps/core.xml")},
        {QStringLiteral("rId3"), QStringLiteral("extended-properties"), QStringLiteral("docProps/app.xml")},
    });
}

QByteArray core_properties_xml(const Document::Properties& properties)
{
    QByteArray out = XML_DECLARATION;
    out += "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
    // Empty values write no element, so a document without a title has no dc:title at all. An
    // empty keyword list joins to an empty string and is dropped the same way.
    auto element = [&out](const char* name, const QString& text) {
        if (text.isEmpty())
            return;
        out += '<';
        out += name;
        out += '>';
        append_xml_escaped(out, text);
        out += "</";
        out += name;
        out += '>';
    };
    element("dc:title", properties.title);
    element("dc:description", properties.description);
    element("cp:keywords", properties.keywords.join(QStringLiteral(", ")));
    element("dc:language", properties.language);
    // Several authors share one element, as "A; B". With none, the application's name stands in,
    // so this element is present in every document.
    const QString creator = properties.authors.join(QStringLiteral("; "));
    element("dc:creator", creator.isEmpty() ? QStringLiteral("Velmor MD Converter") : creator);
    out += "</cp:coreProperties>";
    return out;
}

QByteArray app_properties_xml()
{
    QByteArray out = XML_DECLARATION;
    out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
           "<Application>Velmor MD Converter</Application></Properties>";
    return out;
}

} // namespace

// With a reference, its part is kept byte for byte and only our own styles are added before the
// root's end tag. Styles marked from_reference are skipped because those bytes already define
// them, and writing them again would duplicate their ids. The insertion works on a copy, so
// append_at stays right for the next call.
QByteArray Document::styles_part() const
{
    if (!reference_)
        return styles_xml(styles_);
    const ExtensiblePart& part = reference_->styles;
    QByteArray ours;
    for (const Style& s : styles_) {
        if (!s.from_reference)
            append_style(ours, s, needs_declaration(part));
    }
    QByteArray out = part.bytes;
    return out.insert(part.append_at, ours);
}

// Has three outcomes: our default part, a new part when the reference has no numbering, or the
// reference's part with our elements added. In each of them the abstract definitions must come
// before the instances, as the schema requires.
QByteArray Document::numbering_part() const
{
    QByteArray definitions;
    for (const auto& [format, abstract_id] : list_definitions_)
        definitions += list_definition_xml(abstract_id, format);
    if (!reference_)
        return default_numbering_xml(definitions, added_numbering_);
    QByteArray instances;
    for (const NumberingInstance& instance : added_numbering_)
        instances += list_instance_xml(instance);
    if (!reference_->numbering) {
        QByteArray out = XML_DECLARATION;
        out += "<w:numbering xmlns:w=\"";
        out += W_NS;
        out += "\">";
        out += definitions + instances + "</w:numbering>";
        return out;
    }
    const ReferenceNumbering& numbering = *reference_->numbering;
    const bool declare = needs_declaration(numbering.part);
    // Takes a string of sibling elements and passes each one through with_namespace, since a
    // declaration on one element does not reach the next.
    auto declared = [declare](const QByteArray& elements) {
        QByteArray out;
        // Each element is one top-level element: split at their starts.
        for (qsizetype at = 0; at < elements.size();) {
            // The trailing space keeps longer names such as <w:numFmt and <w:abstractNumId from
            // matching, so nested elements do not cause a split.
            const char* starts[] = {"<w:abstractNum ", "<w:num "};
            qsizetype next = elements.size();
            for (const char* start : starts) {
                // Searching from at + 1 passes over the element that starts at `at`; otherwise
                // `next` would equal `at` and the loop would not advance. With two instances of 50
                // bytes the cuts fall at 0 and 50, and the second piece runs to the end.
                const qsizetype found = elements.indexOf(start, at + 1);
                if (found > 0 && found < next)
                    next = found;
            }
            out += with_namespace(elements.mid(at, next - at), declare);
            at = next;
        }
        return out;
    };
    QByteArray out = numbering.part.bytes;
    // The later place first, so the earlier one stays where it was.
    out.insert(numbering.part.append_at, declared(instances));
    // With offsets 500 and 900, inserting 200 bytes here first would have moved the other place to
    // 1100. When both offsets are equal, this second insertion lands in front of the instances,
    // which is the order needed.
    out.insert(numbering.abstract_insert_at, declared(definitions));
    return out;
}

// Needs footnotes_ to be set; parts() calls it only then. The two separator notes take the ids -1
// and 0, so the document's own notes must use others.
QByteArray Document::footnotes_xml() const
{
    QByteArray out = XML_DECLARATION;
    out += "<w:footnotes";
    out += PART_NAMESPACES;
    out += "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" "
           "w:lineRule=\"auto\"/></w:pPr><w:r><w:separator/></w:r></w:p></w:footnote>"
           "<w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:pPr><w:spacing w:after=\"0\" "
           "w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
    out += footnotes_->out;
    out += "</w:footnotes>";
    return out;
}

// Assembles the package in dependency order: headers and footers come first, because the section
// properties need their relationship ids and the content types need their names. Throws while a
// footnote is open, before anything is changed.
std::vector<PackageEntry> Document::parts()
{
    if (open_footnote_)
        throw std::runtime_error("a footnote is still open");
    close_block();

    // The relationships and drawing ids of the body so far stay as they are, so the document can
    // still grow and be written again.
    std::vector<Relationship> rels = body_->rels;
    // Continues the body's numbering: after three relationships the next is rId4. This relies on
    // the body having numbered its own from rId1 without gaps.
    int rel_id = static_cast<int>(rels.size()) + 1;
    int next_drawing_id = next_drawing_id_;
    // Targets are relative to word/, where the main document lies, so callers pass "header1.xml"
    // and not "word/header1.xml".
    auto add_rel = [&](const QString& type, const QString& target) {
        const QString id = QStringLiteral("rId%1").arg(rel_id++);
        rels.push_back({id, type, target});
        return id;
    };

    // Sections with a header or footer of their own get a part for it.
    std::vector<PackageEntry> hf_entries;
    std::vector<QString> header_names, footer_names;
    std::vector<QByteArray> sect_prs;
    // Headers and footers are counted separately, giving header1.xml, header2.xml and footer1.xml.
    // The package entry and the content type use the full name, the relationship the short one.
    auto add_hf_part = [&](const HeaderFooter& content, bool is_header) {
        std::vector<QString>& names = is_header ? header_names : footer_names;
        const QString name = QStringLiteral("%1%2.xml")
                                 .arg(is_header ? QLatin1String("header") : QLatin1String("footer"))
                                 .arg(names.size() + 1);
        names.push_back(QStringLiteral("word/") + name);
        PartWriter writer(media_, next_drawing_id);
        hf_entries.push_back({QStringLiteral("word/") + name,
                              {header_footer_xml(is_header ? "hdr" : "ftr", content.paragraphs(), writer)}});
        // Tested after the header's XML has been written, since that is what fills writer.rels.
        // These ids belong to this part's own .rels, so they may repeat ids of the main document.
        if (!writer.rels.empty())
            hf_entries.push_back({QStringLiteral("word/_rels/") + name + QStringLiteral(".rels"),
                                  {relationships_xml(writer.rels)}});
        return add_rel(is_header ? QStringLiteral("header") : QStringLiteral("footer"), name);
    };
    // Decides on the relationship, the content type, the settings and the part itself, which have
    // to agree: a relationship to an absent part would make the package invalid.
    const bool has_notes = footnotes_ != nullptr;
    if (has_notes)
        add_rel(QStringLiteral("footnotes"), QStringLiteral("footnotes.xml"));
    // Yields one entry per section, in section order, including those whose header and footer are
    // both linked.
    for (const Section& section : sections_) {
        QString header_rel, footer_rel;
        if (!section.header().is_linked_to_previous())
            header_rel = add_hf_part(section.header(), true);
        if (!section.footer().is_linked_to_previous())
            footer_rel = add_hf_part(section.footer(), false);
        sect_prs.push_back(section_properties(section, header_rel, footer_rel));
    }

    // A reference's theme and font table, with what they refer to.
    std::vector<PackageEntry> copied;
    std::vector<std::pair<QString, QString>> copied_types;
    if (reference_) {
        for (const auto& [type, part] : reference_->related) {
            copied.push_back({part.name, {part.bytes}});
            copied_types.emplace_back(part.name, part.content_type);
        }
        for (const CopiedPart& part : reference_->dependents) {
            copied.push_back({part.name, {part.bytes}});
            // Relationship parts are already covered by the default for the "rels" extension.
            if (!part.name.endsWith(QLatin1String(".rels")))
                copied_types.emplace_back(part.name, part.content_type);
        }
    }

    std::vector<PackageEntry> entries;
    entries.push_back({QStringLiteral("[Content_Types].xml"),
                       {content_types_xml(header_names, footer_names, copied_types, has_notes)}});
    entries.push_back({QStringLiteral("_rels/.rels"), {package_relationships_xml()}});
    entries.push_back({QStringLiteral("docProps/core.xml"), {core_properties_xml(properties_)}});
    entries.push_back({QStringLiteral("docProps/app.xml"), {app_properties_xml()}});
    PackageEntry document{QStringLiteral("word/document.xml"), {}};
    // document_part fills `deflated` and leaves the plain content empty, unlike the other entries,
    // which are given as XML or picture bytes.
    document.deflated = document_part(sect_prs);
    entries.push_back(std::move(document));
    entries.push_back({QStringLiteral("word/_rels/document.xml.rels"), {relationships_xml(rels)}});
    entries.push_back({QStringLiteral("word/styles.xml"), {styles_part()}});
    entries.push_back({QStringLiteral("word/numbering.xml"), {numbering_part()}});
    entries.push_back({QStringLiteral("word/settings.xml"), {default_settings_xml(has_notes)}});
    if (has_notes) {
        entries.push_back({QStringLiteral("word/footnotes.xml"), {footnotes_xml()}});
        if (!footnotes_->rels.empty())
            entries.push_back({QStringLiteral("word/_rels/footnotes.xml.rels"), {relationships_xml(footnotes_->rels)}});
    }
    for (PackageEntry& e : copied)
        entries.push_back(std::move(e));
    for (PackageEntry& e : hf_entries)
        entries.push_back(std::move(e));
    // Comes after the header and footer writers have had media_, so pictures they add are
    // included. List index 0 is image1, and relationships to pictures have to count the same way.
    for (std::size_t i = 0; i < media_.size(); ++i) {
        entries.push_back({QStringLiteral("word/media/image%1.%2").arg(i + 1).arg(media_[i].extension),
                           {media_[i].bytes}, false});
    }
    return entries;
}

} // namespace docx
