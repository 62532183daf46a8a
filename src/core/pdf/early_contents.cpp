/*
 * Queues finished pages' contents for compression on another thread and hands each result back in
 * page order, keeping one pending entry for each set of pieces given to the compressor.
 */
#include "core/pdf/early_contents.h"

#include "core/pdf/streamed_file.h"

#include <hpdf_pages.h>

namespace pdf {

namespace {

HPDF_UINT32 content_size(HPDF_Page page)
{
    return static_cast<HPDF_PageAttr>(page->attr)->stream->size;
}

} // namespace

void EarlyContents::add(int index, HPDF_Page page)
{
    // Set before the early return, so a page passed over still counts as added.
    next_index_ = index + 1;
    if (!StreamedFile::compressed_apart(page))
        return;
    pending_.push_back({index, content_size(page)});
    // libharu's memory stays as it is until the page is written, which takes the result first.
    compressor_.add_pieces(StreamedFile::content_pieces(page));
}

std::optional<QByteArray> EarlyContents::take(int index, HPDF_Page page)
{
    while (!pending_.empty() && pending_.front().index < index) {
        pending_.pop_front();
        compressor_.take();
    }
    if (pending_.empty() || pending_.front().index != index)
        return std::nullopt;
    const Entry entry = pending_.front();
    pending_.pop_front();
    // Taken before the size test, so that a stale result cannot be handed to the next page.
    QByteArray compressed = compressor_.take();
    if (content_size(page) != entry.size)
        return std::nullopt;
    return compressed;
}

} // namespace pdf
