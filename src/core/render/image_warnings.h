// The warning lines of pictures that a GitHub-flavoured document names but that are not embedded,
// the same in both formats.
#pragma once

#include <QString>

// A remote picture (never fetched); its description links to it.
QString remote_image_warning(const QString& source);
// A local picture whose file does not exist.
QString missing_image_warning(const QString& source);
// A local picture that cannot be placed, and why.
QString unembedded_image_warning(const QString& source, const QString& problem);
