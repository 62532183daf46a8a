// Heading ids as GitHub makes them, so "#name" links written for GitHub find their headings.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace markdown {

// GitHub's slug of a heading text: lower case; every character that is not a letter, a mark,
// a digit, "_", "-" or a space removed; each space turned into "-". "Hello, World!" gives
// "hello-world", "C++ & Qt" gives "c--qt".
QString github_slug(const QString& heading_text);

// Unique slugs for the headings of one document, in order: a slug seen before gets "-1", "-2",
// ... (the first free one), as GitHub numbers repeated headings.
class HeadingSlugs {
public:
    QString add(const QString& heading_text);

    // A place HTML names (<a id="...">, an id attribute): links to "#name" lead there. It takes
    // no number from the headings, as on GitHub.
    void add_place(const QString& name) { places_.insert(name); }

    bool contains(const QString& slug) const { return used_.contains(slug); }

    // The slug a "#fragment" names: the fragment itself when it is a heading's slug or a place,
    // else the heading slug that equals it ignoring case; empty when none does.
    QString resolve(const QString& fragment) const;

private:
    QHash<QString, int> used_;         // slug -> how many headings asked for it
    QHash<QString, QString> lowered_;  // lower-case slug -> the first slug of that spelling
    QSet<QString> places_;
};

} // namespace markdown
