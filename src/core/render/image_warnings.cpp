/*
 * Builds the one-line warnings for remote, missing and unplaceable pictures, each naming the
 * picture's source and telling what the reader gets in its place.
 */
#include "core/render/image_warnings.h"

QString remote_image_warning(const QString& source)
{
    return QStringLiteral("Remote image not fetched: %1; its description links to it").arg(source);
}

QString missing_image_warning(const QString& source)
{
    return QStringLiteral("Image not found: %1; its description is shown instead").arg(source);
}

QString unembedded_image_warning(const QString& source, const QString& problem)
{
    return QStringLiteral("Image not embedded: %1 (%2); its description is shown instead").arg(source, problem);
}
