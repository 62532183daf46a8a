// Reading a written DOCX back for the tests: its parts, their XML as a small tree, and a compact
// description of the body's paragraphs and runs.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

#include <ostream>

// Readable QString values in test failure messages.
void PrintTo(const QString& text, std::ostream* os);

namespace docx_probe {

struct Node {
    QString name;  // qualified, e.g. "w:p"
    QMap<QString, QString> attributes;
    QString text;  // character data directly inside the element
    std::vector<Node> children;

    QString attr(const QString& key) const { return attributes.value(key); }
    // The first child of that name, or null.
    const Node* child(const QString& child_name) const;
    std::vector<const Node*> children_named(const QString& child_name) const;
    // Every element of that name below this one, in document order. The pointers point into this
    // node: keep it (not a temporary) while using them.
    std::vector<const Node*> descendants(const QString& descendant_name) const;
};

// Parses XML; fails the current test (and returns an empty node) when it is not well-formed.
Node parse_xml(const QByteArray& xml, const QString& what = QString());

class Package {
public:
    // Reads the file; every XML part must be well-formed.
    explicit Package(const QString& docx_path);
    explicit Package(const QByteArray& docx_bytes);

    bool has(const QString& part) const { return parts_.count(part) > 0; }
    QByteArray bytes(const QString& part) const;
    Node xml(const QString& part) const;
    const std::map<QString, QByteArray>& parts() const { return parts_; }

    // The children of w:body.
    std::vector<Node> body() const;
    // Target of a relationship of a part ("word/document.xml", "rId5") as a part name.
    QString relationship_target(const QString& part, const QString& id) const;

private:
    std::map<QString, QByteArray> parts_;
};

// The text of a paragraph or run: w:t, with w:br as LF and w:tab as tab.
QString text_of(const Node& node);

// Run properties as a compact text: "b i u=single font=Consolas sz=20 color=39A751", in that
// order, only what is set.
QString run_format(const Node& run);

// One line per body element: "P[style] run|run" where a run is its text, followed by
// "{format}" when it has properties; tables as "TABLE[style] a;b / c;d". Properties of the
// paragraph itself (indent, spacing) are not described.
QStringList describe_body(const Package& package);

} // namespace docx_probe
