// Reading GitHub-flavoured Markdown with cmark-gfm (tables, strike-through, autolinks, task
// lists, footnotes) into our own document model, in one pass over its syntax tree.
#pragma once

#include "core/markdown/document.h"

#include <QByteArray>
#include <QString>


namespace markdown {

// The document of `utf8` (valid UTF-8; any line ends; a leading byte-order mark is skipped).
// Relative image paths are resolved against `folder` (the Markdown file's); whether each local
// image exists is looked up once, here. Every input is a document.
Document read_gfm(const QByteArray& utf8, const QString& folder);
Document read_gfm(const QString& text, const QString& folder);

} // namespace markdown
