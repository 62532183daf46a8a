// Where a conversion chooses how to read its Markdown file: the reading mode picks the reader.
#pragma once

#include "core/convert/conversion_options.h"
#include "core/markdown/classic_reader.h"
#include "core/markdown/document.h"
#include "core/markdown/gfm_reader.h"

#include <QString>

struct ReadDocument {
    markdown::Document model;
    qsizetype size = 0;  // how long the text is, for reserving room
};

// Reads `input_file` (strict UTF-8; missing, unreadable or invalid files throw) into the model
// with the mode's reader: GitHub-flavoured, its relative pictures found in `folders`, or the line
// grammar under `rules`.
ReadDocument read_document(const QString& input_file, MarkdownMode mode, markdown::ClassicRules rules,
                           const markdown::SourceFolders& folders);
