// Where a conversion chooses how to read its Markdown file: the reading mode picks the reader.
#pragma once

#include "core/convert/conversion_options.h"
#include "core/markdown/block_source.h"
#include "core/markdown/classic_reader.h"
#include "core/markdown/gfm_reader.h"

#include <QString>

#include <memory>

struct ReadDocument {
    std::unique_ptr<markdown::BlockSource> blocks;
    qsizetype size = 0;  // how long the text is, for reserving room
};

// Reads `input_file` (strict UTF-8; missing, unreadable or invalid files throw) with the mode's
// reader: GitHub-flavoured Markdown read whole, its relative pictures found in `folders`, or the
// line grammar under `rules`, read as its blocks are asked for.
ReadDocument read_document(const QString& input_file, MarkdownMode mode, markdown::ClassicRules rules,
                           const markdown::SourceFolders& folders);
