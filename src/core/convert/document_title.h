// The title and the date a document's cover shows.
#pragma once

#include "core/markdown/document.h"

#include <QString>

// "release_2b-notes.md" -> "Release 2B Notes": the stem, "_" and "-" as spaces, title-cased.
QString title_from_file_name(const QString& path);

// The cover date: the full month name and the year ("%B %Y") in the process's locale.
QString current_month_and_year();

// What a cover shows: the title, a subtitle and the authors where the front matter gives them,
// and its date as written there, else the month and year.
struct CoverText {
    QString title;
    QString subtitle;
    QString byline;
    QString date;
};
CoverText cover_text(const QString& title, const markdown::Metadata& meta);
