/*
 * Takes from a Word document or template what a new document can reuse: styles, list numbering,
 * page size and margins, theme and font table. The package is entered through _rels/.rels, which
 * leads to the main part, whose own relationships lead to the others. A file without a usable main
 * part or styles is refused as a whole, while numbering, page setup, theme and fonts may each be
 * missing. Styles and numbering are parsed, normalized and written again before they are searched,
 * so the insertion offsets kept with them count in the rewritten bytes and not in the file's.
 */
#include "core/docx/reference_document.h"

#include "core/docx/default_template.h"
#include "core/docx/package.h"
#include "core/docx/part_writer.h"
#include "core/docx/xml_tree.h"
#include "core/io/text_io.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

namespace docx {

namespace {

// Elements are recognized by these URIs and not by their prefix, since a document may bind any
// prefix to them.
const QString W_NS = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString REL_NS = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString CT_NS = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
const QString DML_NS = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");

// The reason is a clause about the file ("it is ...", "its part ..."). It travels as UTF-8, which
// is why handlers read what() back with fromUtf8. Being noreturn lets callers end on it without a
// return value.
[[noreturn]] void refuse(const QString& reason)
{
    throw ReferenceDocumentError(reason.toStdString());
}

// Runs `visit` on every start element of a part, with the local names of its open ancestors.
// Refuses the part when it is not well-formed XML.
void walk(const QByteArray& xml, const QString& part,
          const std::function<void(QXmlStreamReader&, const QStringList& ancestors)>& visit)
{
    QXmlStreamReader reader(xml);
    QStringList open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        try {
            // The depth passed counts the element now being opened, which is not in `open` yet:
            // the root's start tag gives 0 + 1 = 1. Other tokens pass the present depth.
            check_xml_token(reader, open.size() + (token == QXmlStreamReader::StartElement), part);
        } catch (const std::runtime_error& e) {
            refuse(QString::fromUtf8(e.what()));
        }
        switch (token) {
        case QXmlStreamReader::StartElement:
            // The visit comes before the push, so an element never finds itself among its
            // ancestors: the root gets an empty list, and a w:style in the styles part gets one
            // entry. The visitors' tests on ancestors.size() depend on this.
            visit(reader, open);
            open << reader.name().toString();
            break;
        case QXmlStreamReader::EndElement:
            open.removeLast();
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after a parse error, so only this test tells a broken part from a
    // finished one. By then the visitor has already seen the elements before the error; the throw
    // keeps callers from using what it gathered.
    if (reader.hasError())
        refuse(QStringLiteral("its part %1 is not well-formed XML (line %2: %3)")
                   .arg(part)
                   .arg(reader.lineNumber())
                   .arg(reader.errorString()));
}

// A missing attribute and an empty one both come back as an empty string.
QString w_attr(const QXmlStreamReader& reader, const char* name)
{
    return reader.attributes().value(W_NS, QLatin1String(name)).toString();
}

bool is_w(const QXmlStreamReader& reader, const char* name)
{
    return reader.namespaceUri() == W_NS && reader.name() == QLatin1String(name);
}

struct PackageRelationship {
    QString id;
    QString type;
    QString target;
    bool external = false;
};

std::vector<PackageRelationship> relationships(const QByteArray& xml, const QString& part)
{
    std::vector<PackageRelationship> out;
    walk(xml, part, [&](QXmlStreamReader& r, const QStringList&) {
        if (r.namespaceUri() != REL_NS || r.name() != QLatin1String("Relationship"))
            return;
        const QXmlStreamAttributes a = r.attributes();
        // A relationship without TargetMode is internal, as the package format has it.
        out.push_back({a.value(QLatin1String("Id")).toString(), a.value(QLatin1String("Type")).toString(),
                       a.value(QLatin1String("Target")).toString(),
                       a.value(QLatin1String("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive)
                           == 0});
    });
    return out;
}

bool has_type(const PackageRelationship& rel, const char* kind)
{
    // Only the last component of the type URI is compared, so differing URI bases are accepted.
    // The slash makes it match whole: "styles" fits ".../relationships/styles" but not a longer
    // last component that merely ends in it.
    return rel.type.endsWith(QLatin1Char('/') + QLatin1String(kind));
}

// The part a relationship of `source` points to, or empty when it leaves the package.
QString resolve_target(const QString& source, const QString& target)
{
    // An empty result means that there is no part to use, and callers treat it like a missing one.
    if (target.isEmpty())
        return {};
    // Targets are relative to the folder of the source part. From word/document.xml, "styles.xml"
    // becomes word/styles.xml and "../customXml/item1.xml" becomes customXml/item1.xml, while
    // "/word/styles.xml" counts from the package root and just loses its slash. An empty source
    // stands for the package itself.
    const QString folder = QFileInfo(source).path();
    const bool at_root = source.isEmpty() || folder == QLatin1String(".") || folder.isEmpty();
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1)
                   : at_root                           ? target
                                                       : folder + QLatin1Char('/') + target;
    path = QDir::cleanPath(path);
    if (path.startsWith(QLatin1String("./")))
        path = path.mid(2);
    // After cleaning, a leading "../" means that the target climbs out of the package:
    // "../../a.xml" from word/document.xml ends as "../a.xml".
    if (path.isEmpty() || path == QLatin1String(".") || path.startsWith(QLatin1String("../"))
        || path.startsWith(QLatin1Char('/')))
        return {};
    return path;
}

QString relationships_part(const QString& part)
{
    // word/document.xml gives word/_rels/document.xml.rels; a part at the root gives _rels/
    // without a folder before it.
    const QFileInfo info(part);
    const QString folder = info.path() == QLatin1String(".") ? QString() : info.path() + QLatin1Char('/');
    return folder + QStringLiteral("_rels/") + info.fileName() + QStringLiteral(".rels");
}

// Content types by part name. Keys are stored and looked up in lower case, so a part is found
// whatever the case of its name or extension.
class ContentTypes {
public:
    ContentTypes(const QByteArray& xml)
    {
        walk(xml, QStringLiteral("[Content_Types].xml"), [&](QXmlStreamReader& r, const QStringList&) {
            if (r.namespaceUri() != CT_NS)
                return;
            const QXmlStreamAttributes a = r.attributes();
            const QString type = a.value(QLatin1String("ContentType")).toString();
            // PartName starts with a slash, which mid(1) drops, because part names are used
            // without one here: "/word/styles.xml" is stored as "word/styles.xml".
            if (r.name() == QLatin1String("Default"))
                defaults_.insert(a.value(QLatin1String("Extension")).toString().toLower(), type);
            else if (r.name() == QLatin1String("Override"))
                overrides_.insert(a.value(QLatin1String("PartName")).toString().mid(1).toLower(), type);
        });
    }

    QString of(const QString& part) const
    {
        // An override for the exact part wins over the default of its extension. A part with
        // neither gets an empty type, which callers take as not usable.
        const auto found = overrides_.constFind(part.toLower());
        if (found != overrides_.cend())
            return *found;
        return defaults_.value(QFileInfo(part).suffix().toLower());
    }

private:
    QHash<QString, QString> defaults_;
    QHash<QString, QString> overrides_;
};

bool is_word_main_type(const QString& type)
{
    // Documents and templates, each without and with macros. The main part of a spreadsheet or
    // presentation is also reached through an officeDocument relationship, so the type is what
    // tells them apart.
    static const char* const types[] = {
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
        "application/vnd.ms-word.document.macroEnabled.main+xml",
        "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
    };
    return std::any_of(std::begin(types), std::end(types),
                       [&](const char* t) { return type.compare(QLatin1String(t), Qt::CaseInsensitive) == 0; });
}

// Where the start tag `<prefix:local` (followed by a blank, ">" or "/") first appears; -1 if not.
qsizetype find_start_tag(const QByteArray& xml, const QByteArray& prefix, const char* local, qsizetype from = 0)
{
    const QByteArray open = "<" + (prefix.isEmpty() ? QByteArray() : prefix + ":") + local;
    for (qsizetype at = xml.indexOf(open, from); at >= 0; at = xml.indexOf(open, at + 1)) {
        // The byte after the name must end it: a search for "<w:num" also hits "<w:numbering" and
        // "<w:numFmt", and these have to be passed over.
        const qsizetype next = at + open.size();
        if (next < xml.size() && (xml.at(next) == ' ' || xml.at(next) == '>' || xml.at(next) == '/'
                                  || xml.at(next) == '\t' || xml.at(next) == '\r' || xml.at(next) == '\n'))
            return at;
    }
    return -1;
}

// The part's bytes, the prefix of its root (in the main namespace) and its end tag's place.
ExtensiblePart extensible_part(const QByteArray& bytes, const QString& part, const char* root)
{
    ExtensiblePart out;
    out.bytes = bytes;
    bool root_seen = false;
    walk(bytes, part, [&](QXmlStreamReader& r, const QStringList& ancestors) {
        // Only the root is looked at, yet the walk runs through the whole part and so also refuses
        // one that breaks off or is malformed further down.
        if (!ancestors.isEmpty())
            return;
        if (!is_w(r, root))
            refuse(QStringLiteral("its part %1 is not WordprocessingML in the usual (transitional) form").arg(part));
        out.prefix = r.prefix().toUtf8();
        root_seen = true;
    });
    if (!root_seen)
        refuse(QStringLiteral("its part %1 is empty").arg(part));
    const QByteArray end = "</" + (out.prefix.isEmpty() ? QByteArray() : out.prefix + ":") + root;
    // New children go right before the root's end tag, which is the last one in the part. A root
    // written as an empty element has no end tag, gives -1 and is refused.
    out.append_at = bytes.lastIndexOf(end);
    if (out.append_at < 0)
        refuse(QStringLiteral("its part %1 is not well-formed XML").arg(part));
    return out;
}

// A part as a reader of the transitional schema sees it, children in the order Word insists on.
XmlNode normalized_tree(const QByteArray& bytes, const QString& part)
{
    // The steps work on the parsed tree, so a part has to be written out again before offsets are
    // taken from it.
    XmlNode root = parse_xml_tree(bytes, part);
    drop_ignorable_markup(root);
    use_w_prefix(root);
    order_children_by_schema(root);
    return root;
}

QByteArray normalized(const QByteArray& bytes, const QString& part)
{
    return write_xml_tree(normalized_tree(bytes, part));
}

bool is_w_node(const XmlNode& node, const char* name)
{
    return !node.is_text && node.ns == W_NS && node.name == QLatin1String(name);
}

QString w_value(const XmlNode& node, const char* name)
{
    return node.attributes.value(W_NS, QLatin1String(name)).toString();
}

// Styles based on each other in a ring: Word cannot tell what such a style looks like. Each ring
// is broken at the style of it that comes first (as a rule the one meant as the base).
void break_based_on_rings(XmlNode& styles)
{
    // These pointers stay valid because only the children of single styles are erased below;
    // styles.children itself must not grow or shrink while they are in use.
    std::vector<XmlNode*> list;
    QHash<QString, int> index_of;
    for (XmlNode& child : styles.children) {
        if (is_w_node(child, "style")) {
            // When two styles share an id, the later one replaces the earlier in the index, and a
            // basedOn naming that id leads to the later one.
            index_of.insert(w_value(child, "styleId"), static_cast<int>(list.size()));
            list.push_back(&child);
        }
    }
    // Gives -1, the end of a chain, for a style without basedOn and for one whose base is not
    // defined in this part.
    auto base_of = [&](int style) -> int {
        for (const XmlNode& child : list[style]->children) {
            if (is_w_node(child, "basedOn"))
                return index_of.value(w_value(child, "val"), -1);
        }
        return -1;
    };
    // State 1 marks only the chain being followed, so meeting it again proves a ring, while
    // meeting 2 means that the rest was already dealt with. Each style is entered once, however
    // the chains join.
    std::vector<int> state(list.size(), 0);  // 0 not seen, 1 on the current chain, 2 done
    for (int start = 0; start < static_cast<int>(list.size()); ++start) {
        std::vector<int> chain;
        int at = start;
        while (at >= 0 && state[at] == 0) {
            state[at] = 1;
            chain.push_back(at);
            at = base_of(at);
        }
        // The ring is the part of the chain from `at` onward; what came before only leads into it.
        // With 0 based on 2, 2 on 1 and 1 on 2, the chain is 0, 2, 1 and stops at 2. The ring is
        // 2, 1, its lowest index is 1, and so style 1 loses its basedOn while style 0 keeps its
        // own. A style based on itself is a ring of one.
        if (at >= 0 && state[at] == 1) {
            const int first = *std::min_element(std::find(chain.begin(), chain.end(), at), chain.end());
            auto& children = list[first]->children;
            children.erase(std::remove_if(children.begin(), children.end(),
                                          [](const XmlNode& c) { return is_w_node(c, "basedOn"); }),
                           children.end());
        }
        // Must follow the ring test and cover the whole chain. A style left at 1 would look like a
        // ring to a later chain that does not contain it, and the find above would then return
        // end().
        for (const int style : chain)
            state[style] = 2;
    }
}

// Empty text, fractions and numbers beyond the range of int give no value, so callers choose their
// own fallback.
std::optional<int> to_int(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::vector<Style> read_styles(const ExtensiblePart& part)
{
    std::vector<Style> styles;
    walk(part.bytes, QStringLiteral("word/styles.xml"), [&](QXmlStreamReader& r, const QStringList& ancestors) {
        if (ancestors.size() == 1 && is_w(r, "style")) {
            Style style;
            const QString type = w_attr(r, "type");
            // A missing or unknown type counts as a paragraph style.
            style.type = type == QLatin1String("character") ? StyleType::Character
                         : type == QLatin1String("table")   ? StyleType::Table
                         : type == QLatin1String("numbering") ? StyleType::Numbering
                                                              : StyleType::Paragraph;
            style.id = w_attr(r, "styleId");
            const QString is_default = w_attr(r, "default");
            style.is_default = is_default == QLatin1String("1") || is_default == QLatin1String("true")
                               || is_default == QLatin1String("on");
            styles.push_back(style);
            return;
        }
        // Past this point the element lies inside a w:style. Start tags come in document order, so
        // that style is the last one added, and its children can be written to styles.back().
        if (styles.empty() || ancestors.size() < 2 || ancestors.at(1) != QLatin1String("style"))
            return;
        Style& style = styles.back();
        // The sizes fix the exact place: two ancestors for a direct child of the style, four for
        // styles/style/pPr/numPr/numId. An unreadable numId becomes 0, the id that means no list
        // in WordprocessingML.
        if (ancestors.size() == 2 && is_w(r, "name"))
            style.name = w_attr(r, "val");
        else if (ancestors.size() == 2 && is_w(r, "basedOn"))
            style.based_on = w_attr(r, "val");
        else if (ancestors.size() == 4 && ancestors.at(2) == QLatin1String("pPr")
                 && ancestors.at(3) == QLatin1String("numPr") && is_w(r, "numId"))
            style.paragraph.num_id = to_int(w_attr(r, "val")).value_or(0);
    });
    // A style without a name is found by its id.
    for (Style& style : styles) {
        if (style.name.isEmpty())
            style.name = style.id;
    }
    return styles;
}

ReferenceNumbering read_numbering(const QByteArray& bytes)
{
    const QString part = QStringLiteral("word/numbering.xml");
    ReferenceNumbering numbering;
    numbering.part = extensible_part(bytes, part, "numbering");
    int current_num = -1;
    walk(bytes, part, [&](QXmlStreamReader& r, const QStringList& ancestors) {
        if (ancestors.size() == 1 && is_w(r, "abstractNum")) {
            // An unreadable id counts as -1, so it cannot raise the maximum above a valid one.
            numbering.max_abstract_id = std::max(numbering.max_abstract_id, to_int(w_attr(r, "abstractNumId")).value_or(-1));
        } else if (ancestors.size() == 1 && is_w(r, "num")) {
            // Set again for each w:num, to -1 when its id is unreadable, so that the abstractNumId
            // inside it is dropped and not recorded under the instance before it.
            current_num = to_int(w_attr(r, "numId")).value_or(-1);
            numbering.max_num_id = std::max(numbering.max_num_id, current_num);
        } else if (ancestors.size() == 2 && ancestors.at(1) == QLatin1String("num") && is_w(r, "abstractNumId")
                   && current_num >= 0) {
            if (const auto abstract = to_int(w_attr(r, "val")))
                numbering.abstract_of[current_num] = *abstract;
        }
    });
    // Definitions come before instances, and instances before the clean-up marker.
    const QByteArray& prefix = numbering.part.prefix;
    // From the end of the part, the place for new instances moves up to the marker if there is
    // one. This has to happen before the next step, which falls back on append_at.
    const qsizetype cleanup = find_start_tag(bytes, prefix, "numIdMacAtCleanup");
    if (cleanup >= 0)
        numbering.part.append_at = cleanup;
    const qsizetype first_num = find_start_tag(bytes, prefix, "num");
    // With no instance in the part, definitions and instances share one insertion point. Both
    // offsets count in the same bytes: text inserted at abstract_insert_at pushes append_at back
    // by its length.
    numbering.abstract_insert_at = first_num >= 0 ? first_num : numbering.part.append_at;
    return numbering;
}

// Page size and margins of the body's own (last) section properties.
std::optional<PageSetup> read_page(const QByteArray& bytes, const QString& part)
{
    // Starts from the default setup, so an attribute that is missing or unreadable leaves the
    // default value in place.
    PageSetup page = default_page_setup();
    bool found = false;
    walk(bytes, part, [&](QXmlStreamReader& r, const QStringList& ancestors) {
        // The ancestors must be exactly document, body, sectPr. A section that ends earlier in the
        // text has its sectPr inside a paragraph's pPr, two levels deeper, and is skipped.
        if (ancestors.size() != 3 || ancestors.at(1) != QLatin1String("body")
            || ancestors.at(2) != QLatin1String("sectPr"))
            return;
        auto set = [&](Length& length, const char* attribute) {
            if (const auto twips = to_int(w_attr(r, attribute))) {
                // A twip is 635 EMU, so an A4 width of 11906 twips becomes 7560310 EMU. The
                // product is taken in 64 bits because an int would overflow from about 3.4 million
                // twips.
                length = Length::emu(static_cast<qint64>(*twips) * 635);
                found = true;
            }
        };
        // A document without page headers often says 0 for their distance; ours keep the
        // template's, so the logo does not touch the paper's edge.
        auto set_distance = [&](Length& length, const char* attribute) {
            // Unlike `set`, this leaves `found` alone: a document that states nothing but header
            // and footer distances yields no page setup.
            if (const auto twips = to_int(w_attr(r, attribute)); twips && *twips > 0)
                length = Length::emu(static_cast<qint64>(*twips) * 635);
        };
        if (is_w(r, "pgSz")) {
            set(page.width, "w");
            set(page.height, "h");
        } else if (is_w(r, "pgMar")) {
            set(page.margin_top, "top");
            set(page.margin_right, "right");
            set(page.margin_bottom, "bottom");
            set(page.margin_left, "left");
            set_distance(page.header_distance, "header");
            set_distance(page.footer_distance, "footer");
        }
    });
    // A page with less than an inch of room for text, either way, is not taken.
    const qint64 inch = 914400;
    // Top and bottom margins may be negative in WordprocessingML, where the sign only fixes the
    // margin against a tall header or footer; the room they take is their absolute size.
    const qint64 free_height = page.height.emu() - std::abs(page.margin_top.emu()) - std::abs(page.margin_bottom.emu());
    // The setup is taken or dropped as a whole, since mixing the document's size with default
    // margins could give a page it never had.
    if (!found || page.text_width().emu() < inch || free_height < inch || page.margin_left.emu() < 0
        || page.margin_right.emu() < 0 || page.header_distance.emu() < 0 || page.footer_distance.emu() < 0)
        return std::nullopt;
    return page;
}

// Picks up the theme and the font table with the parts they refer to, under names of our own;
// a part with references that cannot be carried (outside the package, missing) stays behind.
class RelatedParts {
public:
    // Keeps references only, so the reader, the types and the document being filled must outlive
    // this object.
    RelatedParts(PackageReader& reader, const ContentTypes& types, ReferenceDocument& out)
        : reader_(reader), types_(types), out_(out)
    {
    }

    // Takes the part `source` (whose root must be `root_name` in `root_ns`) with what it refers
    // to; when any of it cannot be used, none of it is taken and `what` is named in a warning.
    void take(const QString& relationship_type, const QString& source, const QString& our_name, const QString& root_ns,
              const char* root_name, const QString& what)
    {
        // Stopping exceptions here is what makes these parts optional: the reading goes on, and
        // the reason ends up in the warnings.
        try {
            take_checked(relationship_type, source, our_name, root_ns, root_name);
        } catch (const std::exception& e) {
            out_.warnings << QStringLiteral("%1 is left out: %2").arg(what, QString::fromUtf8(e.what()));
        }
    }

private:
    void take_checked(const QString& relationship_type, const QString& source, const QString& our_name,
                      const QString& root_ns, const char* root_name)
    {
        const QString type = types_.of(source);
        // The plain returns in this function leave the part out silently; only an exception
        // produces a warning.
        if (type.isEmpty() || !reader_.has(source))
            return;
        XmlNode root = normalized_tree(reader_.read(source), source);
        if (root.ns != root_ns || root.name != QLatin1String(root_name))
            refuse(QStringLiteral("its part %1 is not what its name says").arg(source));
        CopiedPart part{our_name, write_xml_tree(root), type};
        // Collected here and handed over at the end, so that a return or an exception halfway
        // leaves nothing in the output.
        std::vector<CopiedPart> dependents;
        const QString rels_name = relationships_part(source);
        if (reader_.has(rels_name)) {
            std::vector<docx::Relationship> rewritten;
            for (const PackageRelationship& rel : relationships(reader_.read(rels_name), rels_name)) {
                // An external relationship gets an empty target, hence an empty type, and so fails
                // the same test as a missing part. One such reference is enough to leave the whole
                // part behind.
                const QString target = rel.external ? QString() : resolve_target(source, rel.target);
                const QString target_type = target.isEmpty() ? QString() : types_.of(target);
                if (target_type.isEmpty() || !reader_.has(target))
                    return;
                QString suffix = QFileInfo(target).suffix().toLower();
                // The suffix comes from the file and goes into a part name, so it is cut down to
                // lower-case letters and digits: "ODTTF" gives file1.odttf, and a suffix with
                // nothing left gives plain file1.
                suffix.remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
                // The counter belongs to the object and not to the call, so files of the theme and
                // of the font table cannot collide. A part that is dropped later only leaves a gap
                // in the numbers.
                const QString name = QStringLiteral("word/reference/file%1%2")
                                         .arg(++count_)
                                         .arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
                // XML it refers to is read and written again like the part; other data (an
                // embedded font) is carried as it is.
                QByteArray bytes = reader_.read(target);
                if (is_xml_type(target_type))
                    bytes = write_xml_tree(parse_xml_tree(bytes, target));
                dependents.push_back({name, bytes, target_type});
                // The id must stay, because the part's XML refers to it; only the target changes,
                // to the new name as seen from the part's new folder.
                rewritten.push_back({rel.id, rel.type, relative_to(our_name, name)});
            }
            dependents.push_back({relationships_part(our_name), relationships_xml(rewritten),
                                  QStringLiteral("application/vnd.openxmlformats-package.relationships+xml")});
        }
        // From here on nothing is refused, so the part and its dependents enter the output
        // together.
        out_.related.emplace_back(relationship_type, std::move(part));
        for (CopiedPart& d : dependents)
            out_.dependents.push_back(std::move(d));
    }

    static bool is_xml_type(const QString& type)
    {
        // Judged by the content type and not by the suffix, so image/svg+xml is also written anew.
        return type.endsWith(QLatin1String("+xml")) || type.endsWith(QLatin1String("/xml"));
    }

    static QString relative_to(const QString& from_part, const QString& to_part)
    {
        // The added slashes make both paths absolute, which keeps the process's working directory
        // out of the result: from word/theme/theme1.xml to word/reference/file1.png gives
        // ../reference/file1.png.
        return QDir(QFileInfo(QLatin1Char('/') + from_part).path()).relativeFilePath(QLatin1Char('/') + to_part);
    }

    PackageReader& reader_;
    const ContentTypes& types_;
    ReferenceDocument& out_;
    int count_ = 0;
};

QByteArray read_checked_file(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        refuse(QStringLiteral("the file does not exist"));
    if (!info.isFile())
        refuse(QStringLiteral("it is not a regular file"));
    // Checked before anything is read, so that an oversized file is turned away by its size alone.
    // The read gets the same limit because the file can change in between.
    if (info.size() > MAX_REFERENCE_FILE_BYTES)
        refuse(QStringLiteral("it is larger than %1 MB").arg(MAX_REFERENCE_FILE_BYTES / (1024 * 1024)));
    try {
        return read_file_bytes(path, MAX_REFERENCE_FILE_BYTES);
    } catch (const std::exception& e) {
        refuse(QString::fromUtf8(e.what()));
    }
}

} // namespace

ReferenceDocument read_reference_document(const QString& path)
{
    ReferenceDocument reference;
    reference.path = path;
    const QByteArray bytes = read_checked_file(path);
    try {
        PackageReader reader(bytes, MAX_REFERENCE_PART_BYTES, MAX_REFERENCE_UNPACKED_BYTES);
        if (!reader.has(QStringLiteral("[Content_Types].xml")) || !reader.has(QStringLiteral("_rels/.rels")))
            refuse(QStringLiteral("it is not a Word document (no package contents)"));
        const ContentTypes types(reader.read(QStringLiteral("[Content_Types].xml")));

        QString main;
        for (const PackageRelationship& rel : relationships(reader.read(QStringLiteral("_rels/.rels")), "_rels/.rels")) {
            // There is no break, so with several internal officeDocument relationships the last
            // one decides.
            if (has_type(rel, "officeDocument") && !rel.external)
                main = resolve_target(QString(), rel.target);
        }
        if (main.isEmpty() || !reader.has(main) || !is_word_main_type(types.of(main)))
            refuse(QStringLiteral("it is not a Word document or template"));

        const QString main_rels = relationships_part(main);
        std::vector<PackageRelationship> rels;
        // A main part without relationships is no error yet; it fails below, where the styles
        // cannot be found.
        if (reader.has(main_rels))
            rels = relationships(reader.read(main_rels), main_rels);
        // Takes the first internal relationship of the kind, even when its target resolves to
        // nothing; a later one is not tried.
        auto target_of = [&](const char* kind) {
            for (const PackageRelationship& rel : rels) {
                if (has_type(rel, kind) && !rel.external)
                    return resolve_target(main, rel.target);
            }
            return QString();
        };

        const QString styles = target_of("styles");
        if (styles.isEmpty() || !reader.has(styles))
            refuse(QStringLiteral("it holds no style definitions"));
        XmlNode styles_tree = normalized_tree(reader.read(styles), styles);
        // Rings are broken in the tree, before it is written. The offsets and the style list are
        // then both read from the written bytes, so they agree with each other and with what is
        // carried over.
        break_based_on_rings(styles_tree);
        reference.styles = extensible_part(write_xml_tree(styles_tree), styles, "styles");
        reference.style_list = read_styles(reference.styles);

        const QString numbering = target_of("numbering");
        if (!numbering.isEmpty() && reader.has(numbering)) {
            // A failure in here costs only the numbering; without this inner handler the outer one
            // would refuse the whole file.
            try {
                reference.numbering = read_numbering(normalized(reader.read(numbering), numbering));
            } catch (const std::exception& e) {
                reference.warnings << QStringLiteral("its list numbering is left out: %1").arg(QString::fromUtf8(e.what()));
            }
            // Pictures as bullets refer to parts of their own; such numbering stays behind.
            if (reader.has(relationships_part(numbering)))
                reference.numbering.reset();
        }
        // No usable page setup is fine and leaves the page empty, but a main part that is
        // malformed still refuses the file.
        reference.page = read_page(reader.read(main), main);

        // One object serves both parts, because it numbers the files they bring along.
        RelatedParts related(reader, types, reference);
        if (const QString theme = target_of("theme"); !theme.isEmpty())
            related.take(QStringLiteral("theme"), theme, QStringLiteral("word/theme/theme1.xml"), DML_NS, "theme",
                         QStringLiteral("its theme"));
        if (const QString fonts = target_of("fontTable"); !fonts.isEmpty())
            related.take(QStringLiteral("fontTable"), fonts, QStringLiteral("word/fontTable.xml"), W_NS, "fonts",
                         QStringLiteral("its font table"));
    } catch (const ReferenceDocumentError&) {
        // Must stand before the general handler: refusals pass through unchanged, and other
        // exceptions, such as those of the package reader, are turned into refusals, so callers
        // have one type to catch.
        throw;
    } catch (const std::exception& e) {
        refuse(QString::fromUtf8(e.what()));
    }
    return reference;
}

} // namespace docx
