// Where a conversion chooses how to read its Markdown: the reading mode picks the reader, for one
// file or for the files of a merged book.
#pragma once

#include "core/convert/conversion_options.h"
#include "core/markdown/block_source.h"
#include "core/markdown/classic_reader.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace web {
class RemotePictures;
}

struct ReadDocument {
    std::unique_ptr<markdown::BlockSource> blocks;
    qsizetype size = 0;  // how long the text is, for reserving room
    QString title;       // the cover's and the document's title
    QString name;        // what warnings about the document as a whole call it
    markdown::Metadata meta;  // what the front matter says (title aside)
    QStringList problems;     // what the reading could not take, one warning each, naming the file
};

// Reads `input_file` (strict UTF-8; missing, unreadable or invalid files throw) with the mode's
// reader: GitHub-flavoured Markdown read whole, its relative pictures found beside the file and
// its pictures from the web and data: addresses had through `pictures` (when given), or the line
// grammar under `rules`, read as its blocks are asked for. The title comes from the file's name;
// in GitHub-flavoured mode from the front matter's title, else a first block that is a level-1
// heading, before the name.
ReadDocument read_document(const QString& input_file, MarkdownMode mode, markdown::ClassicRules rules,
                           web::RemotePictures* pictures = nullptr);

// The files of a merged document, named `book_name` (without extension), in order; a file that
// cannot be read throws. GitHub-flavoured: each file read on its own into one book (book.h),
// titled after the book's name, its pictures had as read_document has them. The line grammar: the
// files' texts joined, each followed by a rule, titled as its merge file " Merged Temp".
ReadDocument read_book(const QStringList& files, const QString& book_name, MarkdownMode mode,
                       markdown::ClassicRules rules, web::RemotePictures* pictures = nullptr);
