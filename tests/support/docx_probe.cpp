/*
 * Reads a DOCX into its named parts, turns their XML into trees of Node values and derives short
 * texts from these that a test can compare. Constructing a Package parses its .xml and .rels parts
 * once as a check and drops the trees; xml(), body() and relationship_target() parse again when
 * called. describe_body() walks the children of w:body and builds its lines with text_of() and,
 * for paragraphs, run_format(). Malformed XML or an absent part is recorded as a failure of the
 * running test and gives an empty value, so the caller goes on.
 */
#include "support/docx_probe.h"

#include "core/docx/package.h"
#include "support/test_support.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

// Stands in the global namespace because QString does, which is where GoogleTest's
// argument-dependent lookup searches.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace docx_probe {

// Looks at direct children, not deeper. The pointer leads into `children`, so it ends with this
// node or with a change to that vector.
const Node* Node::child(const QString& child_name) const
{
    for (const Node& c : children) {
        if (c.name == child_name)
            return &c;
    }
    return nullptr;
}

std::vector<const Node*> Node::children_named(const QString& child_name) const
{
    std::vector<const Node*> found;
    for (const Node& c : children) {
        if (c.name == child_name)
            found.push_back(&c);
    }
    return found;
}

namespace {

// Adds a match before going into it, which gives document order, and also searches inside matches,
// so nested elements of the same name are found. The starting node itself is not tested.
void collect(const Node& node, const QString& name, std::vector<const Node*>& found)
{
    for (const Node& c : node.children) {
        if (c.name == name)
            found.push_back(&c);
        collect(c, name, found);
    }
}

} // namespace

std::vector<const Node*> Node::descendants(const QString& descendant_name) const
{
    std::vector<const Node*> found;
    collect(*this, descendant_name, found);
    return found;
}

Node parse_xml(const QByteArray& xml, const QString& what)
{
    QXmlStreamReader reader(xml);
    Node root;
    // The path of open elements, innermost last. `root` is a nameless holder at the bottom that
    // receives the document's real root as its child.
    std::vector<Node*> stack{&root};
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            Node node;
            node.name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                node.attributes.insert(a.qualifiedName().toString(), a.value().toString());
            stack.back()->children.push_back(std::move(node));
            // The pointers on the stack stay valid although the vectors grow: children are added
            // to the innermost open element alone, and the pointer to a child is popped at its end
            // tag, before a sibling can make the vector reallocate.
            stack.push_back(&stack.back()->children.back());
        } else if (reader.isEndElement()) {
            stack.pop_back();
        } else if (reader.isCharacters()) {
            // Pieces are joined without their position: "a<b/>c" leaves "ac" as the element's
            // text.
            stack.back()->text += reader.text();
        }
    }
    if (reader.hasError()) {
        ADD_FAILURE() << "not well-formed XML in " << what.toStdString() << ": "
                      << reader.errorString().toStdString() << " at line " << reader.lineNumber();
        return Node();
    }
    if (root.children.size() != 1) {
        ADD_FAILURE() << "no single root element in " << what.toStdString();
        return Node();
    }
    // Moves the tree out of the holder; returning the member plainly would copy it whole.
    return std::move(root.children.front());
}

Package::Package(const QString& docx_path) : Package(testing_support::read_file(docx_path)) {}

Package::Package(const QByteArray& docx_bytes) : parts_(docx::read_package(docx_bytes))
{
    // Parsed for the check alone, with the part's name for the failure message. Parts with other
    // endings, such as pictures, are not looked into.
    for (const auto& [name, data] : parts_) {
        if (name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels")))
            parse_xml(data, name);
    }
}

// Fails the test when the part is absent, so ask has() first where absence is allowed. Through
// xml() the empty bytes then add a second failure, as they are not well-formed XML.
QByteArray Package::bytes(const QString& part) const
{
    const auto it = parts_.find(part);
    if (it == parts_.end()) {
        ADD_FAILURE() << "no part " << part.toStdString();
        return QByteArray();
    }
    return it->second;
}

Node Package::xml(const QString& part) const
{
    return parse_xml(bytes(part), part);
}

std::vector<Node> Package::body() const
{
    // Has to be a named variable: `body` points into it until its children are copied for the
    // return.
    const Node document = xml(QStringLiteral("word/document.xml"));
    const Node* body = document.child(QStringLiteral("w:body"));
    return body ? body->children : std::vector<Node>();
}

QString Package::relationship_target(const QString& part, const QString& id) const
{
    // For "word/document.xml" the folder is "word/" and the relationships are read from
    // "word/_rels/document.xml.rels". An empty part name has no slash, lastIndexOf() gives -1, and
    // the result is the package's own "_rels/.rels".
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    const QString dir = part.left(slash + 1);
    const QString rels = dir + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
    const Node relationships = xml(rels);
    for (const Node& rel : relationships.children) {
        // Expects a target relative to the part's folder: "media/a.png" becomes
        // "word/media/a.png". An unknown id gives a null string without failing the test.
        if (rel.attr(QStringLiteral("Id")) == id)
            return dir + rel.attr(QStringLiteral("Target"));
    }
    return QString();
}

// Descends through elements it has no rule for, such as links and runs. Paragraphs are joined
// without a separator, and a w:br that has a type, such as a page break, adds nothing.
QString text_of(const Node& node)
{
    QString out;
    for (const Node& c : node.children) {
        if (c.name == QLatin1String("w:t"))
            out += c.text;
        else if (c.name == QLatin1String("w:br") && c.attr(QStringLiteral("w:type")).isEmpty())
            out += QLatin1Char('\n');
        else if (c.name == QLatin1String("w:tab"))
            out += QLatin1Char('\t');
        else
            out += text_of(c);
    }
    return out;
}

QString run_format(const Node& run)
{
    const Node* rpr = run.child(QStringLiteral("w:rPr"));
    if (!rpr)
        return QString();
    QStringList parts;
    // An on/off property is on when its element is present without a value, so <w:b/> is bold, and
    // off when the value is 0, false or off.
    auto on = [&](const char* name) {
        const Node* n = rpr->child(QString::fromLatin1(name));
        const QString value = n ? n->attr(QStringLiteral("w:val")) : QString();
        return n && value != QLatin1String("0") && value != QLatin1String("false") && value != QLatin1String("off");
    };
    if (on("w:b"))
        parts << QStringLiteral("b");
    if (on("w:i"))
        parts << QStringLiteral("i");
    if (const Node* u = rpr->child(QStringLiteral("w:u")))
        parts << QStringLiteral("u=") + u->attr(QStringLiteral("w:val"));
    if (const Node* f = rpr->child(QStringLiteral("w:rFonts")))
        parts << QStringLiteral("font=") + f->attr(QStringLiteral("w:ascii"));
    // The value is copied as it stands, in half-points: "sz=20" is 10 pt.
    if (const Node* sz = rpr->child(QStringLiteral("w:sz")))
        parts << QStringLiteral("sz=") + sz->attr(QStringLiteral("w:val"));
    if (const Node* color = rpr->child(QStringLiteral("w:color")))
        parts << QStringLiteral("color=") + color->attr(QStringLiteral("w:val"));
    return parts.join(QLatin1Char(' '));
}

namespace {

QString describe_paragraph(const Node& p)
{
    QString style;
    if (const Node* ppr = p.child(QStringLiteral("w:pPr"))) {
        if (const Node* ps = ppr->child(QStringLiteral("w:pStyle")))
            style = ps->attr(QStringLiteral("w:val"));
    }
    QStringList runs;
    // Takes runs directly under the paragraph; those inside another element, such as a link, are
    // not listed.
    for (const Node* r : p.children_named(QStringLiteral("w:r"))) {
        const QString format = run_format(*r);
        runs << (format.isEmpty() ? text_of(*r) : text_of(*r) + QStringLiteral("{") + format + QStringLiteral("}"));
    }
    // The arg() with two strings fills both places in one pass, so a "%1" or "%2" in the
    // document's own text stays as it is. A bold run "Hi" in style Title gives "P[Title] Hi{b}".
    return QStringLiteral("P[%1] %2").arg(style, runs.join(QLatin1Char('|')));
}

} // namespace

// Body elements other than w:p and w:tbl, such as the section properties, add no line, so an index
// into the result need not be an index into body().
QStringList describe_body(const Package& package)
{
    QStringList lines;
    for (const Node& block : package.body()) {
        if (block.name == QLatin1String("w:p")) {
            lines << describe_paragraph(block);
        } else if (block.name == QLatin1String("w:tbl")) {
            QString style;
            if (const Node* pr = block.child(QStringLiteral("w:tblPr"))) {
                if (const Node* s = pr->child(QStringLiteral("w:tblStyle")))
                    style = s->attr(QStringLiteral("w:val"));
            }
            QStringList rows;
            for (const Node* tr : block.children_named(QStringLiteral("w:tr"))) {
                QStringList cells;
                for (const Node* tc : tr->children_named(QStringLiteral("w:tc")))
                    cells << text_of(*tc);
                rows << cells.join(QLatin1Char(';'));
            }
            lines << QStringLiteral("TABLE[%1] %2").arg(style, rows.join(QStringLiteral(" / ")));
        }
    }
    return lines;
}

} // namespace docx_probe
