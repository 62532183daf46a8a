// The words of the bodies' warnings, the same in both formats: pictures a document names but that
// are not embedded, and characters no font here could draw.
#pragma once

#include "core/pdf/missing_characters.h"

#include <QString>

// A picture from the web that was not had, and why when it was tried; its description links to it.
QString remote_image_warning(const QString& source, const QString& problem = {});
// A picture's source as a body or a warning shows it: a data: address, which holds the whole
// picture, cut to its start.
QString shown_image_source(const QString& source);
// A picture written into a data: address that cannot be placed, and why.
QString data_image_warning(const QString& source, const QString& problem);
// A local picture whose file does not exist.
QString missing_image_warning(const QString& source);
// A local picture that cannot be placed, and why.
QString unembedded_image_warning(const QString& source, const QString& problem);

// A link whose web address is longer than the document can hold; its text stays.
QString long_link_warning(const QString& url);

// "3 characters could not be drawn: 😀 …": how many, and the first few different ones (a
// character that does not show as itself by its code point).
QString missing_characters_warning(const pdf::MissingCharacters& missing);
