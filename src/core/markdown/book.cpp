#include "core/markdown/book.h"

#include "core/utils/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

namespace markdown {

namespace {

// Where a file is, for telling whether a link names one of the book's files.
QString file_key(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The places of one part: its heading ids as the book names them, and where links to the file go.
struct PartPlaces {
    QHash<QString, QString> renamed;  // the file's own heading id -> the book's
    QHash<QString, QString> lowered;  // the file's own heading id in lower case -> the first such id
    QString start;                    // where a link to the file leads: its first heading or its start
    bool headed = false;              // `start` is the first heading

    // The book's id of the heading a "#fragment" of this file names: the fragment itself when it
    // is one of the file's ids, else one that equals it ignoring case; empty when none does.
    QString resolve(const QString& fragment) const
    {
        if (const auto found = renamed.constFind(fragment); found != renamed.cend())
            return *found;
        const QString own = lowered.value(fragment.toLower());
        return own.isEmpty() ? QString() : renamed.value(own);
    }
};

// Unique names across the book: a name taken already gets "-1", "-2", ... (the first free one).
class BookNames {
public:
    QString add(const QString& name)
    {
        QString unique = name;
        for (int n = 1; taken_.contains(unique); ++n)
            unique = name + QLatin1Char('-') + QString::number(n);
        taken_.insert(unique);
        return unique;
    }

private:
    QSet<QString> taken_;
};

void name_headings(const std::vector<Block>& blocks, BookNames& names, PartPlaces& places)
{
    for (const Block& block : blocks) {
        if (block.kind != BlockKind::Heading || places.renamed.contains(block.anchor))
            continue;
        places.renamed.insert(block.anchor, names.add(block.anchor));
        const QString lower = block.anchor.toLower();
        if (!places.lowered.contains(lower))
            places.lowered.insert(lower, block.anchor);
    }
}

// The part a link's target names, with the fragment after "#" (percent-decoded); -1 when the
// target is no relative path to a Markdown file of the book.
int linked_part(const QString& url, const QString& linking_file, const QHash<QString, int>& parts,
                QString* fragment)
{
    if (url.isEmpty() || url.startsWith(QLatin1Char('#')) || url.startsWith(QLatin1Char('/')))
        return -1;
    const QUrl parsed(url);
    if (!parsed.scheme().isEmpty() && parsed.scheme().size() > 1)
        return -1;  // a web address, mailto:, ...; a one-letter scheme is a Windows drive
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    const QString path = QUrl::fromPercentEncoding(url.left(hash < 0 ? url.size() : hash).toUtf8());
    if (path.isEmpty() || !is_markdown_file(path) || QDir::isAbsolutePath(path))
        return -1;
    const QString target = QFileInfo(linking_file).absoluteDir().filePath(path);
    const auto found = parts.constFind(file_key(target));
    if (found == parts.cend())
        return -1;
    *fragment = hash < 0 ? QString() : QUrl::fromPercentEncoding(url.mid(hash + 1).toUtf8());
    return *found;
}

struct Offsets {
    int links = 0;
    int images = 0;
    int tables = 0;
    int footnotes = 0;
};

void shift_spans(Spans& spans, const Offsets& by)
{
    for (Span& span : spans) {
        if (span.link >= 0)
            span.link += by.links;
        if (span.kind == SpanKind::Image && span.index >= 0)
            span.index += by.images;
        if (span.kind == SpanKind::FootnoteRef && span.index >= 0) {
            span.index += by.footnotes;
            span.text = QString::number(span.index + 1);  // numbered through the book
        }
    }
}

void shift_blocks(std::vector<Block>& blocks, const Offsets& by, const PartPlaces& places)
{
    for (Block& block : blocks) {
        shift_spans(block.spans, by);
        if (block.table >= 0)
            block.table += by.tables;
        if (block.kind == BlockKind::Heading)
            block.anchor = places.renamed.value(block.anchor, block.anchor);
    }
}

} // namespace

Document make_book(std::vector<BookPart> parts)
{
    // Every part's heading ids first: a link may lead to a later file.
    BookNames names;
    std::vector<PartPlaces> places(parts.size());
    QHash<QString, int> part_of_file;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Document& document = parts[i].document;
        name_headings(document.blocks, names, places[i]);
        for (const Footnote& note : document.footnotes)
            name_headings(note.blocks, names, places[i]);
        for (const Block& block : document.blocks) {
            if (block.kind == BlockKind::Heading) {
                places[i].start = places[i].renamed.value(block.anchor);
                places[i].headed = true;
                break;
            }
        }
        // A file without a heading is led to at its start; ":" keeps the name apart from any heading id.
        if (!places[i].headed)
            places[i].start = names.add(QStringLiteral("file:%1").arg(i + 1));
        part_of_file.insert(file_key(parts[i].file), static_cast<int>(i));
    }

    Document book;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Document& document = parts[i].document;
        for (Link& link : document.links) {
            QString fragment;
            if (link.is_internal()) {
                if (!link.anchor.isEmpty()) {
                    link.anchor = places[i].renamed.value(link.anchor, link.anchor);
                    link.url = QLatin1Char('#') + link.anchor;
                }
            } else if (const int target = linked_part(link.url, parts[i].file, part_of_file, &fragment); target >= 0) {
                const PartPlaces& to = places[static_cast<std::size_t>(target)];
                const QString heading = fragment.isEmpty() ? QString() : to.resolve(fragment);
                link.anchor = heading.isEmpty() ? to.start : heading;
                link.url = QLatin1Char('#') + link.anchor;
            }
        }

        const Offsets by{static_cast<int>(book.links.size()), static_cast<int>(book.images.size()),
                         static_cast<int>(book.tables.size()), static_cast<int>(book.footnotes.size())};
        Block start;
        start.kind = BlockKind::PartStart;
        start.text = QFileInfo(parts[i].file).fileName();
        // Only a file without headings needs a place of its own; links to the others lead to
        // their first heading.
        if (!places[i].headed)
            start.anchor = places[i].start;
        book.blocks.push_back(std::move(start));

        shift_blocks(document.blocks, by, places[i]);
        for (Block& block : document.blocks)
            book.blocks.push_back(std::move(block));
        for (Table& table : document.tables) {
            for (std::vector<Spans>& row : table.rows)
                for (Spans& cell : row)
                    shift_spans(cell, by);
            book.tables.push_back(std::move(table));
        }
        for (Footnote& note : document.footnotes) {
            shift_blocks(note.blocks, by, places[i]);
            book.footnotes.push_back(std::move(note));
        }
        for (Link& link : document.links)
            book.links.push_back(std::move(link));
        for (Image& image : document.images)
            book.images.push_back(std::move(image));
    }
    return book;
}

} // namespace markdown
