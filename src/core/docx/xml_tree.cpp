/*
 * Reads an XML part into a tree of plain nodes, changes that tree in place and writes it out
 * again. Elements are told apart by namespace URI and local name, not by prefix; the writer takes
 * its prefixes from the declarations kept on the nodes. Parsing caps the nesting depth, which
 * bounds the recursion of the other functions on a parsed tree. Dropping ignorable markup,
 * renaming the main prefix and ordering children are separate passes that share nothing but the
 * tree.
 */
#include "core/docx/xml_tree.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <stdexcept>

namespace docx {

namespace {

const QString W_NS = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString MC_NS = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
const QString XML_NS = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// The children of each sequence, in the order ECMA-376 (transitional) gives them.
const QHash<QString, QStringList>& sequences()
{
    static const QStringList run = {
        "ins", "del", "moveFrom", "moveTo", "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps",
        "strike", "dstrike", "outline", "shadow", "emboss", "imprint", "noProof", "snapToGrid", "vanish",
        "webHidden", "color", "spacing", "w", "kern", "position", "sz", "szCs", "highlight", "u", "effect",
        "bdr", "shd", "fitText", "vertAlign", "rtl", "cs", "em", "lang", "eastAsianLayout", "specVanish",
        "oMath", "rPrChange"};
    // Keyed by the parent's local name; a child's index in its list is its sorting rank, so the
    // order of the entries matters. Table and cell borders and margins list "start" beside "left"
    // and "end" beside "right", as either spelling gets a rank.
    static const QHash<QString, QStringList> all = {
        {"styles", {"docDefaults", "latentStyles", "style"}},
        {"numbering", {"numPicBullet", "abstractNum", "num", "numIdMacAtCleanup"}},
        {"docDefaults", {"rPrDefault", "pPrDefault"}},
        {"style",
         {"name", "aliases", "basedOn", "next", "link", "autoRedefine", "hidden", "uiPriority", "semiHidden",
          "unhideWhenUsed", "qFormat", "locked", "personal", "personalCompose", "personalReply", "rsid", "pPr",
          "rPr", "tblPr", "trPr", "tcPr", "tblStylePr"}},
        {"abstractNum", {"nsid", "multiLevelType", "tmpl", "name", "styleLink", "numStyleLink", "lvl"}},
        {"lvl",
         {"start", "numFmt", "lvlRestart", "pStyle", "isLgl", "suff", "lvlText", "lvlPicBulletId", "legacy",
          "lvlJc", "pPr", "rPr"}},
        {"pPr",
         {"pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
          "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap",
          "overflowPunct", "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid",
          "spacing", "ind", "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection",
          "textAlignment", "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"}},
        {"rPr", run},
        {"trPr",
         {"cnfStyle", "divId", "gridBefore", "gridAfter", "wBefore", "wAfter", "cantSplit", "trHeight", "tblHeader",
          "tblCellSpacing", "jc", "hidden", "ins", "del", "trPrChange"}},
        {"tcPr",
         {"cnfStyle", "tcW", "gridSpan", "hMerge", "vMerge", "tcBorders", "shd", "noWrap", "tcMar", "textDirection",
          "tcFitText", "vAlign", "hideMark", "headers", "cellIns", "cellDel", "cellMerge", "tcPrChange"}},
        {"tblStylePr", {"pPr", "rPr", "tblPr", "trPr", "tcPr"}},
        {"tcBorders", {"top", "start", "left", "bottom", "end", "right", "insideH", "insideV", "tl2br", "tr2bl"}},
        {"tblBorders", {"top", "start", "left", "bottom", "end", "right", "insideH", "insideV"}},
        {"pBdr", {"top", "left", "bottom", "right", "between", "bar"}},
        {"tcMar", {"top", "start", "left", "bottom", "end", "right"}},
        {"tblCellMar", {"top", "start", "left", "bottom", "end", "right"}},
        {"font",
         {"altName", "panose1", "charset", "family", "notTrueType", "pitch", "sig", "embedRegular", "embedBold",
          "embedItalic", "embedBoldItalic"}},
        {"tblPr",
         {"tblStyle", "tblpPr", "tblOverlap", "bidiVisual", "tblStyleRowBandSize", "tblStyleColBandSize", "tblW",
          "jc", "tblCellSpacing", "tblInd", "tblBorders", "shd", "tblLayout", "tblCellMar", "tblLook", "tblCaption",
          "tblDescription", "tblPrChange"}},
    };
    return all;
}

void write_node(QXmlStreamWriter& writer, const XmlNode& node)
{
    if (node.is_text) {
        writer.writeCharacters(node.text);
        return;
    }
    // The writer needs a prefix before it writes a name in that namespace; without a declaration
    // it makes up one of its own, such as "n1".
    for (const QXmlStreamNamespaceDeclaration& d : node.declarations) {
        if (d.prefix().isEmpty())
            writer.writeDefaultNamespace(d.namespaceUri().toString());
        else
            writer.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
    }
    writer.writeStartElement(node.ns, node.name);
    // The xml prefix is bound by the XML standard itself, so xml:space and the like are written by
    // name, with no declaration.
    for (const QXmlStreamAttribute& a : node.attributes) {
        if (a.namespaceUri().isEmpty())
            writer.writeAttribute(a.name().toString(), a.value().toString());
        else if (a.namespaceUri() == XML_NS)
            writer.writeAttribute(QStringLiteral("xml:") + a.name().toString(), a.value().toString());
        else
            writer.writeAttribute(a.namespaceUri().toString(), a.name().toString(), a.value().toString());
    }
    for (const XmlNode& child : node.children)
        write_node(writer, child);
    writer.writeEndElement();
}

// Filters the attributes and declarations of one node, then rebuilds its child list, recursing
// into the elements that stay. The node passed in is not removed itself, so the root stays
// whatever its namespace.
void drop_ignorable(XmlNode& node, const QSet<QString>& ignorable)
{
    QXmlStreamAttributes kept;
    for (const QXmlStreamAttribute& a : node.attributes) {
        const QString ns = a.namespaceUri().toString();
        if (!ignorable.contains(ns) && !(ns == MC_NS && a.name() == QLatin1String("Ignorable")))
            kept.append(a);
    }
    node.attributes = kept;
    QXmlStreamNamespaceDeclarations declarations;
    for (const QXmlStreamNamespaceDeclaration& d : node.declarations) {
        const QString ns = d.namespaceUri().toString();
        if (!ignorable.contains(ns) && ns != MC_NS)
            declarations.append(d);
    }
    node.declarations = declarations;

    std::vector<XmlNode> children;
    for (XmlNode& child : node.children) {
        if (child.is_text) {
            children.push_back(std::move(child));
            continue;
        }
        if (ignorable.contains(child.ns))
            continue;
        // An mc child is not kept itself. An AlternateContent with a Choice and a Fallback of two
        // runs leaves those two runs in its place, in their order; with no Fallback it leaves
        // nothing.
        if (child.ns == MC_NS) {
            // mc:AlternateContent: the fallback is what a reader of the older schema uses.
            for (XmlNode& alternative : child.children) {
                if (!alternative.is_text && alternative.ns == MC_NS && alternative.name == QLatin1String("Fallback")) {
                    for (XmlNode& content : alternative.children) {
                        drop_ignorable(content, ignorable);
                        children.push_back(std::move(content));
                    }
                }
            }
            continue;
        }
        drop_ignorable(child, ignorable);
        children.push_back(std::move(child));
    }
    node.children = std::move(children);
}

// Gathers namespace URIs from the mc:Ignorable attributes of the whole tree. The set is shared by
// the entire walk, so a namespace listed on one element counts for the whole part, while the
// prefixes are resolved in the scope of the element that lists them.
void collect_ignorable(const XmlNode& node, QHash<QString, QString>& prefixes, QSet<QString>& ignorable)
{
    // Each element works on a copy: a prefix bound here is seen by its descendants but not by its
    // siblings, and an inner binding replaces an outer one.
    QHash<QString, QString> scope = prefixes;
    for (const QXmlStreamNamespaceDeclaration& d : node.declarations)
        scope.insert(d.prefix().toString(), d.namespaceUri().toString());
    const QString listed = node.attributes.value(MC_NS, QLatin1String("Ignorable")).toString();
    for (const QString& prefix : listed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A prefix with no binding in scope names no namespace and is passed over.
        if (scope.contains(prefix))
            ignorable.insert(scope.value(prefix));
    }
    for (const XmlNode& child : node.children) {
        if (!child.is_text)
            collect_ignorable(child, scope, ignorable);
    }
}

} // namespace

void check_xml_token(const QXmlStreamReader& reader, qsizetype depth, const QString& part)
{
    if (reader.tokenType() == QXmlStreamReader::DTD)
        throw std::runtime_error(
            QStringLiteral("its part %1 has a document type declaration (DTD), which Office documents never have")
                .arg(part)
                .toStdString());
    if (depth > MAX_XML_DEPTH)
        throw std::runtime_error(
            QStringLiteral("its part %1 nests elements more than %2 deep").arg(part).arg(MAX_XML_DEPTH).toStdString());
}

XmlNode parse_xml_tree(const QByteArray& xml, const QString& part)
{
    QXmlStreamReader reader(xml);
    XmlNode root;
    // The path from the root to the innermost open element, as pointers into the tree. They stay
    // valid because only the innermost element's child vector grows: when it reallocates, the
    // siblings it moves are already closed and off this stack.
    std::vector<XmlNode*> open;
    bool have_root = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // A start element is not on the stack yet, hence the one added: with 100 open, another
        // start counts as 101 and throws before a node is made for it.
        check_xml_token(reader, static_cast<qsizetype>(open.size()) + (token == QXmlStreamReader::StartElement), part);
        switch (token) {
        case QXmlStreamReader::StartElement: {
            XmlNode node;
            node.ns = reader.namespaceUri().toString();
            node.name = reader.name().toString();
            node.attributes = reader.attributes();
            node.declarations = reader.namespaceDeclarations();
            if (open.empty()) {
                root = std::move(node);
                have_root = true;
                open.push_back(&root);
            } else {
                open.back()->children.push_back(std::move(node));
                open.push_back(&open.back()->children.back());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader reports an end only for an element it has started, so the stack is not
            // empty here.
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // White space around the root has no parent and is left out. Comments and processing
            // instructions fall to the default case and do not reach the tree.
            if (!open.empty()) {
                XmlNode text;
                text.is_text = true;
                text.text = reader.text().toString();
                open.back()->children.push_back(std::move(text));
            }
            break;
        default:
            break;
        }
    }
    // atEnd also becomes true on an error, so a broken part leaves the loop just as a complete one
    // does and has to be caught here, before a partial tree is returned.
    if (reader.hasError() || !have_root)
        throw std::runtime_error(QStringLiteral("its part %1 is not well-formed XML (line %2: %3)")
                                     .arg(part)
                                     .arg(reader.lineNumber())
                                     .arg(reader.hasError() ? reader.errorString() : QStringLiteral("no element"))
                                     .toStdString());
    return root;
}

QByteArray write_xml_tree(const XmlNode& root)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    write_node(writer, root);
    writer.writeEndDocument();
    return out;
}

void drop_ignorable_markup(XmlNode& root)
{
    QHash<QString, QString> prefixes;
    QSet<QString> ignorable;
    // The whole tree is searched before anything is removed, because removal also takes away the
    // mc:Ignorable attributes and the declarations that give their prefixes a meaning.
    collect_ignorable(root, prefixes, ignorable);
    ignorable.remove(W_NS);  // the main namespace is never ignorable
    drop_ignorable(root, ignorable);
}

namespace {

bool binds_w_elsewhere(const XmlNode& node)
{
    for (const QXmlStreamNamespaceDeclaration& d : node.declarations) {
        if (d.prefix() == QLatin1String("w") && d.namespaceUri() != W_NS)
            return true;
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const XmlNode& c) { return !c.is_text && binds_w_elsewhere(c); });
}

// Changes declarations only. Elements and attributes hold the namespace URI, by which the writer
// looks up the prefix, so their names follow without being touched.
void rename_main_prefix(XmlNode& node)
{
    for (QXmlStreamNamespaceDeclaration& d : node.declarations) {
        if (d.namespaceUri() == W_NS)
            d = QXmlStreamNamespaceDeclaration(QStringLiteral("w"), W_NS);
    }
    for (XmlNode& child : node.children) {
        if (!child.is_text)
            rename_main_prefix(child);
    }
}

} // namespace

void use_w_prefix(XmlNode& root)
{
    // All or nothing: a single element that binds "w" to another namespace leaves the tree as it
    // was, since renaming could then give "w" two meanings on one element.
    if (!binds_w_elsewhere(root))
        rename_main_prefix(root);
}

void order_children_by_schema(XmlNode& root)
{
    // Descendants are handled before the early returns below, so sequences nested inside elements
    // that have no list of their own are ordered too.
    for (XmlNode& child : root.children) {
        if (!child.is_text)
            order_children_by_schema(child);
    }
    if (root.ns != W_NS)
        return;
    const auto sequence = sequences().constFind(root.name);
    if (sequence == sequences().cend())
        return;
    // In tblStylePr, which has five known children, the children tcPr, an unknown x, rPr and pPr
    // get ranks 4, 5, 1 and 0 and end up as pPr, rPr, tcPr, x. Text and elements of other
    // namespaces rank as unknown.
    auto rank = [&](const XmlNode& node) {
        if (node.is_text || node.ns != W_NS)
            return static_cast<int>(sequence->size());
        const qsizetype at = sequence->indexOf(node.name);
        return static_cast<int>(at < 0 ? sequence->size() : at);
    };
    // Text between the children of a sequence is white space only: it goes.
    root.children.erase(std::remove_if(root.children.begin(), root.children.end(),
                                       [](const XmlNode& n) { return n.is_text && n.text.trimmed().isEmpty(); }),
                        root.children.end());
    // The sort has to be stable: repeated children, such as the style elements of styles, share a
    // rank and must keep the order they had.
    std::stable_sort(root.children.begin(), root.children.end(),
                     [&](const XmlNode& a, const XmlNode& b) { return rank(a) < rank(b); });
}

} // namespace docx
