// Where the links of a merged book lead: reads the files given, in order, each on its own, makes
// the book of them as a merged conversion does, and counts, for the links between headings of one
// file and the links from one file of the book to another, how many reach the file they name, how
// many land in another file, and how many are left dead. Prints one line per kind.
//
// usage: build/bench/book_links_check FILE.md...
#include "core/markdown/book.h"
#include "core/markdown/gfm_reader.h"
#include "core/markdown/source_text.h"
#include "core/utils/helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <cstdio>
#include <exception>

namespace {

QString key(const QString& path)
{
    const QFileInfo info(path);
    return info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : info.canonicalFilePath();
}

// The file of the book a link as written names: its own file for "#fragment", the file a relative
// Markdown path resolves to; -2 for a relative Markdown path outside the book, else -1.
int named_part(const QString& url, int own, const QString& file, const QHash<QString, int>& parts)
{
    if (url.startsWith(QLatin1Char('#')))
        return own;
    if (!QUrl(url).scheme().isEmpty() || url.startsWith(QLatin1Char('/')))
        return -1;
    const QString path = QUrl::fromPercentEncoding(url.section(QLatin1Char('#'), 0, 0).toUtf8());
    if (path.isEmpty() || !is_markdown_file(path))
        return -1;
    return parts.value(key(QFileInfo(file).absoluteDir().filePath(path)), -2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: book_links_check FILE.md...\n");
        return 2;
    }
    try {
        std::vector<markdown::BookPart> parts;
        std::vector<std::vector<QString>> written;  // each file's links as written
        QHash<QString, int> part_of;
        for (const QString& file : files) {
            markdown::Document document = markdown::read_gfm(read_markdown_bytes(file), QFileInfo(file).absolutePath());
            std::vector<QString> urls;
            for (const markdown::Link& link : document.links)
                urls.push_back(link.url);
            written.push_back(std::move(urls));
            part_of.insert(key(file), static_cast<int>(parts.size()));
            parts.push_back({file, std::move(document)});
        }
        const markdown::Document book = markdown::make_book(std::move(parts));

        // Which file each place of the book is in.
        QHash<QString, int> part_of_place;
        int part = -1;
        for (const markdown::Block& block : book.blocks) {
            if (block.kind == markdown::BlockKind::PartStart) {
                ++part;
                if (!block.anchor.isEmpty())
                    part_of_place.insert(block.anchor, part);
            } else if (block.kind == markdown::BlockKind::Heading) {
                part_of_place.insert(block.anchor, part);
            }
        }

        struct Count {
            int total = 0, reached = 0, elsewhere = 0, dead = 0;
        } same, between;
        int outside = 0;
        std::size_t at = 0;
        for (int p = 0; p < static_cast<int>(written.size()); ++p) {
            for (const QString& url : written[static_cast<std::size_t>(p)]) {
                const markdown::Link& link = book.links.at(at++);
                const int named = named_part(url, p, files.at(p), part_of);
                if (named == -2)
                    ++outside;
                if (named < 0)
                    continue;
                Count& count = url.startsWith(QLatin1Char('#')) ? same : between;
                ++count.total;
                const auto landed = link.anchor.isEmpty() ? part_of_place.cend() : part_of_place.constFind(link.anchor);
                if (landed == part_of_place.cend())
                    ++count.dead;
                else if (*landed == named)
                    ++count.reached;
                else
                    ++count.elsewhere;
            }
        }
        std::printf("links within a file:   %5d, %5d reach it, %3d land in another file, %3d lead nowhere\n",
                    same.total, same.reached, same.elsewhere, same.dead);
        std::printf("links between files:   %5d, %5d reach it, %3d land in another file, %3d left dead\n",
                    between.total, between.reached, between.elsewhere, between.dead);
        std::printf("links to Markdown files outside the book (kept as file links): %d\n", outside);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "book_links_check: %s\n", e.what());
        return 1;
    }
    return 0;
}
