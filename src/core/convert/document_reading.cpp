#include "core/convert/document_reading.h"

#include "core/convert/document_title.h"
#include "core/markdown/book.h"
#include "core/markdown/gfm_reader.h"
#include "core/markdown/source_text.h"
#include "core/web/remote_pictures.h"

#include <QFileInfo>

namespace {

// What follows every file of a merged text: the files stay apart, each ending with a rule.
const QString MERGE_SEPARATOR = QStringLiteral("\n\n---\n\n");
// The merged text is titled as the file it was once written to.
const QString MERGE_FILE_NAME = QStringLiteral("_merged_temp.md");

markdown::Document read_gfm_file(const QString& input_file, qsizetype* size)
{
    const QByteArray utf8 = read_markdown_bytes(input_file);
    *size += utf8.size();
    return markdown::read_gfm(utf8, QFileInfo(input_file).absolutePath());
}

// The title a document gives itself: its front matter's, else that of a level-1 heading it
// begins with; empty when it gives none.
QString title_of(const markdown::Document& document)
{
    if (!document.meta.title.isEmpty())
        return document.meta.title;
    if (!document.blocks.empty() && document.blocks.front().kind == markdown::BlockKind::Heading
        && document.blocks.front().level == 1)
        return markdown::plain_text(document.blocks.front().spans).simplified();
    return {};
}

// The document with the pictures `pictures` can have, all of them had before it is written.
markdown::Document with_pictures(markdown::Document document, web::RemotePictures* pictures)
{
    if (pictures)
        pictures->resolve(document);
    return document;
}

} // namespace

ReadDocument read_document(const QString& input_file, MarkdownMode mode, markdown::ClassicRules rules,
                           web::RemotePictures* pictures)
{
    ReadDocument read;
    read.title = title_from_file_name(input_file);
    read.name = QFileInfo(input_file).fileName();
    switch (mode) {
    case MarkdownMode::Gfm: {
        markdown::Document document = read_gfm_file(input_file, &read.size);
        if (QString title = title_of(document); !title.isEmpty())
            read.title = std::move(title);
        read.meta = document.meta;
        for (const QString& problem : document.problems)
            read.problems << read.name + QStringLiteral(": ") + problem;
        read.blocks = std::make_unique<markdown::WholeDocument>(with_pictures(std::move(document), pictures));
        break;
    }
    case MarkdownMode::Classic: {
        QString text = read_markdown_file(input_file);
        read.size = text.size();
        read.blocks = std::make_unique<markdown::ClassicReader>(std::move(text), rules);
        break;
    }
    }
    return read;
}

ReadDocument read_book(const QStringList& files, const QString& book_name, MarkdownMode mode,
                       markdown::ClassicRules rules, web::RemotePictures* pictures)
{
    ReadDocument read;
    read.name = book_name;
    switch (mode) {
    case MarkdownMode::Gfm: {
        std::vector<markdown::BookPart> parts;
        for (const QString& file : files) {
            parts.push_back({file, read_gfm_file(file, &read.size)});
            for (const QString& problem : parts.back().document.problems)
                read.problems << QFileInfo(file).fileName() + QStringLiteral(": ") + problem;
        }
        read.blocks = std::make_unique<markdown::WholeDocument>(
            with_pictures(markdown::make_book(std::move(parts)), pictures));
        read.title = title_from_file_name(book_name);
        break;
    }
    case MarkdownMode::Classic: {
        QString text;
        for (const QString& file : files)
            text += read_markdown_file(file) + MERGE_SEPARATOR;
        read.size = text.size();
        read.blocks = std::make_unique<markdown::ClassicReader>(std::move(text), rules);
        read.title = title_from_file_name(MERGE_FILE_NAME);
        break;
    }
    }
    return read;
}
