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
        read.model = markdown::read_gfm(utf8, folders);
        break;
    }
    case MarkdownMode::Classic: {
        const QString text = read_markdown_file(input_file);
        read.size = text.size();
        read.model = markdown::read_classic(text, rules);
        break;
    }
    }
    return read;
}
