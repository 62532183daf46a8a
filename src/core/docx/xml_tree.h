// WordprocessingML parts written by other programs, read into a small tree and written again as
// a reader that knows only the transitional schema sees them: markup of later versions that the
// part itself marks as ignorable is left out, and children of the elements whose order Word
// insists on are put into the schema's order (some writers do not keep it). Used for the parts
// a reference document lends us.
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamNamespaceDeclarations>

#include <vector>

namespace docx {

struct XmlNode {
    bool is_text = false;
    QString text;  // of a text node
    QString ns;    // namespace URI of an element
    QString name;  // local name
    QXmlStreamAttributes attributes;
    QXmlStreamNamespaceDeclarations declarations;
    std::vector<XmlNode> children;
};

// Deeper nesting than any WordprocessingML or DrawingML part has: a part nested deeper is refused,
// so no walk of a tree (nor its destruction) goes deeper than this.
inline constexpr int MAX_XML_DEPTH = 100;

// Throws std::runtime_error ("its part {part} is not well-formed XML (line N: ...)"), also for a
// part with a document type declaration (which Office parts never have: it would carry entities
// into our output) or elements nested deeper than MAX_XML_DEPTH.
XmlNode parse_xml_tree(const QByteArray& xml, const QString& part);

// The same refusals for a part read token by token, as `reader` meets each token: throws
// std::runtime_error when the token is a document type declaration or `depth` (the open
// elements, this one included) passes MAX_XML_DEPTH.
void check_xml_token(const QXmlStreamReader& reader, qsizetype depth, const QString& part);

// UTF-8 with an XML declaration; every namespace keeps the prefix the part gave it.
QByteArray write_xml_tree(const XmlNode& root);

// Markup compatibility: elements and attributes in the namespaces that mc:Ignorable lists are
// dropped with mc:Ignorable itself, and each mc:AlternateContent becomes its mc:Fallback's content.
void drop_ignorable_markup(XmlNode& root);

// The WordprocessingML namespace under the prefix "w", as every part we write has it (unless
// the part uses "w" for another namespace).
void use_w_prefix(XmlNode& root);

// Children of the WordprocessingML elements that are schema sequences (styles, numbering,
// style, docDefaults, abstractNum, lvl, pPr, rPr, tblPr, trPr, tcPr, tblStylePr, their borders and
// margins, fonts) in the schema's order; unknown children keep their order after the known ones.
void order_children_by_schema(XmlNode& root);

} // namespace docx
