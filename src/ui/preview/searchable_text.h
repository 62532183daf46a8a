// Text of a PDF page as the preview's search reads it: letter case folded and every run of blanks
// and line breaks read as one blank, so a phrase that wraps onto the next line is found as the
// reader sees it; each character keeps the place of the page character it came from.
#pragma once

#include <QList>
#include <QString>

struct SearchableText {
    QString folded;
    // For each character of `folded`, its index in the page's text; one more entry, the text's
    // length, ends the list.
    QList<int> source;
};

// A found text on a page: its first character and how many follow, as indices into the page's text.
struct TextSpan {
    int start = 0;
    int length = 0;
};

SearchableText searchable_text(const QString& page_text);

// The user's search text as searchable_text reads page text; empty when it holds no letter or sign.
QString searchable_query(const QString& query);

// Every place `folded_query` (from searchable_query) occurs in `text`, in order, none overlapping.
QList<TextSpan> find_all(const SearchableText& text, const QString& folded_query);
