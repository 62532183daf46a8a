#include "core/convert/document_reading.h"

#include "core/markdown/source_text.h"

ReadDocument read_document(const QString& input_file, MarkdownMode mode, markdown::ClassicRules rules,
                           const markdown::SourceFolders& folders)
{
    ReadDocument read;
    switch (mode) {
    case MarkdownMode::Gfm: {
        const QByteArray utf8 = read_markdown_bytes(input_file);
        read.size = utf8.size();
        read.blocks = std::make_unique<markdown::WholeDocument>(markdown::read_gfm(utf8, folders));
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
