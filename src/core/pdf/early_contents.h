// Contents of a document held whole, compressed while the next pages are drawn.
#pragma once

#include "core/pdf/content_compressor.h"

#include <QByteArray>

#include <hpdf.h>

#include <deque>
#include <optional>

namespace pdf {

// A finished page's content is compressed on another thread as it stands; when the file is written
// the result is used only if nothing was drawn on the page since (a content only grows, so an
// unchanged size is an unchanged content), else the page is compressed again as usual.
class EarlyContents {
public:
    // Pages are added in their order (index from 0) and each once; a page whose content is not
    // compressed on its own when written (see StreamedFile::compressed_apart) is passed over.
    // The content is read where libharu keeps it, on the other thread: until the page's result
    // is taken, or this is gone, its memory must not be freed (drawing more only adds to it).
    void add(int index, HPDF_Page page);
    // The index after the last page added.
    int next_index() const { return next_index_; }
    // The compressed content of page `index` if it was added and has not changed since. Asked in
    // the order of the pages; results of pages passed by are dropped.
    std::optional<QByteArray> take(int index, HPDF_Page page);

private:
    struct Entry {
        int index = 0;
        HPDF_UINT32 size = 0;
    };
    ContentCompressor compressor_;
    std::deque<Entry> pending_;
    int next_index_ = 0;
};

} // namespace pdf
