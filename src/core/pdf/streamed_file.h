// A libharu document written into its file while it is being made, so that a long document never
// has all its pages in memory at once.
#pragma once

#include "core/io/file_writer.h"
#include "core/pdf/content_compressor.h"

#include <QString>

#include <hpdf.h>

#include <deque>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

namespace pdf {

// The file's header goes out with the first page; the content of each page as soon as nothing draws on it any
// more, after which libharu's copy is freed; every other object, the cross-reference table and the
// trailer at the end. Each object is written by libharu itself, so its bytes are those
// HPDF_SaveToStream writes; only the objects' order in the file differs. Nothing reaches `path`
// before finish() succeeds (the file is an AtomicFile).
class StreamedFile {
public:
    // Throws FileWriteError when the temporary file cannot be made.
    StreamedFile(HPDF_Doc doc, const QString& path);
    ~StreamedFile();
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    const QString& path() const { return path_; }
    // Whether any page went out yet.
    bool started() const { return started_; }
    // Writes a finished page and its content and frees them (the page object stays as an empty
    // shell that the page tree and bookmarks refer to); a compressed content is compressed on
    // another thread first, so the page goes out a little later. A page still inside a text or
    // path object, or with saved graphics states, is left for the end. `compressed`: the page's
    // content compressed already (EarlyContents), used when it is compressed apart. Throws
    // FileWriteError.
    void write_page(HPDF_Page page, std::optional<QByteArray> compressed = std::nullopt);
    // Whether the page's content, were the page written now, would be compressed on its own:
    // drawing is closed, and its content is libharu's compressed stream whose only key is its length.
    static bool compressed_apart(HPDF_Page page);
    // The page's content as drawn so far, uncompressed: copied, or as the pieces of libharu's
    // memory that hold it (drawing more on the page adds to them and leaves what is there).
    static QByteArray content_of(HPDF_Page page);
    static std::vector<std::string_view> content_pieces(HPDF_Page page);
    // Writes what is left and puts the file in place. Throws FileWriteError, or
    // std::runtime_error when libharu fails.
    void finish();
    // For a document none of whose pages went out: its whole file, as HPDF_SaveToStream made it,
    // put in place. Throws FileWriteError.
    void finish_with(const QByteArray& whole);

private:
    static HPDF_STATUS write_bytes(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size);
    void write_object(HPDF_UINT id);
    // The header, before the first page.
    void start();
    // Writes a page whose content is final (compressed already or never to be) and frees it.
    void write_finished(HPDF_Page page);
    // Puts compressed contents back into their pages and writes those pages, the oldest first;
    // with `all`, waits for every one.
    void write_compressed(bool all);
    // After a libharu call that wrote: the write's own error first, then libharu's.
    void check(HPDF_STATUS status);

    HPDF_Doc doc_;
    QString path_;
    AtomicFile file_;
    HPDF_Stream out_ = nullptr;
    HPDF_PDFVer version_;
    bool started_ = false;  // the header is written
    std::exception_ptr write_failure_;
    ContentCompressor compressor_;
    // Pages waiting to go out with their compressed content, in order: the content is here, or
    // compressor_ holds it.
    struct Compressing {
        HPDF_Page page = nullptr;
        std::optional<QByteArray> content;
    };
    std::deque<Compressing> compressing_;
};

} // namespace pdf
