// Reading GitHub-flavoured Markdown with cmark-gfm (tables, strike-through, autolinks, task
// lists, footnotes) into our own document model, in one pass over its syntax tree.
#pragma once

#include "core/markdown/document.h"

#include <QString>

namespace markdown {

// The document of `text`. Relative image paths are resolved against `base_folder` (the Markdown
// file's folder); whether each local image exists is looked up once, here. Never throws for
// any text: every input is a document.
Document read_gfm(const QString& text, const QString& base_folder);

} // namespace markdown
