/*
 * Writes a libharu document object by object through a callback stream into file_, noting each
 * object's offset in libharu's own cross-reference entries. write_page() either writes a page at
 * once or queues it in compressing_ until its compressed content is there; write_compressed()
 * empties that queue from the front. finish() drains the queue, writes every object in use that
 * has no offset yet, then the table and trailer, and commits. A nonzero offset is the one mark of
 * a written object, so the steps can overlap without writing anything twice.
 */
#include "core/pdf/streamed_file.h"

#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <hpdf_pages.h>
#include <hpdf_streams.h>

#include <stdexcept>
#include <string>

namespace pdf {

namespace {

// The high byte of obj_id holds libharu's flags, such as the one for indirect objects; the object
// number is below it.
constexpr HPDF_UINT32 object_id_mask = 0x00FFFFFF;

// Works for pages, dictionaries and numbers alike, since each libharu object begins with this
// header.
HPDF_UINT object_id(void* object)
{
    return static_cast<HPDF_Obj_Header*>(object)->obj_id & object_id_mask;
}

// libharu's header line for a version, with the comment of high bytes that marks a binary file.
std::string header_for(HPDF_PDFVer version)
{
    // libharu numbers its versions from 0 for PDF 1.2, so a value of 4 gives 2 + 4 = 6,
    // "%PDF-1.6".
    return "%PDF-1." + std::to_string(2 + static_cast<int>(version)) + "\012%\267\276\255\252\012";
}

// Frees what a written dictionary holds, keeping the dictionary itself: other objects still point
// at it for its object number.
void release_elements(HPDF_Dict dict)
{
    for (HPDF_UINT i = 0; i < dict->list->count; ++i) {
        auto* element = static_cast<HPDF_DictElement>(HPDF_List_ItemAt(dict->list, i));
        HPDF_Obj_Free(dict->mmgr, element->value);  // objects of their own (fonts, images) stay
        HPDF_FreeMem(dict->mmgr, element);
    }
    // Without this, freeing the dictionary itself later would free the same elements again.
    HPDF_List_Clear(dict->list);
}

// libharu closes open objects and restores saved states when it writes a page; such a page's
// content is written with it at the end.
bool drawing_closed(HPDF_Page page)
{
    // The mode is page description only outside text and path objects, and a depth of 1 means no
    // saved state is open. The null tests must come before the stream's type is read.
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    return attr->gmode == HPDF_GMODE_PAGE_DESCRIPTION && HPDF_Page_GetGStateDepth(page) <= 1 && attr->contents
           && attr->stream && attr->stream->type == HPDF_STREAM_MEMORY;
}

// A content whose only key is its length, as libharu makes a compressed one: its page can go out
// with the content compressed apart.
bool length_only_flate(HPDF_Page page)
{
    // Reads contents unchecked, so drawing_closed() must have returned true for the page first.
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    return attr->contents->filter == HPDF_STREAM_FILTER_FLATE_DECODE && attr->contents->list->count == 1
           && HPDF_Dict_GetItem(attr->contents, "Length", HPDF_OCLASS_NUMBER);
}

} // namespace

StreamedFile::StreamedFile(HPDF_Doc doc, const QString& path)
    : doc_(doc), path_(path), file_(path), version_(doc->pdf_version)
{
    // The stream keeps `this` for write_bytes() and uses the document's memory manager, so the
    // document must outlive this object.
    out_ = HPDF_CallbackWriter_New(doc_->mmgr, &StreamedFile::write_bytes, this);
    if (!out_)
        throw std::runtime_error("Cannot write the PDF document: out of memory");
}

void StreamedFile::start()
{
    if (started_)
        return;
    // The version may have risen since construction; from here on it is fixed, and finish()
    // compares against it.
    version_ = doc_->pdf_version;
    check(HPDF_Stream_WriteStr(out_, header_for(version_).c_str()));
    started_ = true;
}

void StreamedFile::finish_with(const QByteArray& whole)
{
    // `whole` brings its own header and offsets, which would be wrong after bytes already written.
    if (started_)
        throw std::logic_error("Pages of the PDF document went out already");
    file_.write(whole);
    file_.commit();
}

StreamedFile::~StreamedFile()
{
    if (out_)
        HPDF_Stream_Free(out_);
}

HPDF_STATUS StreamedFile::write_bytes(HPDF_Stream stream, const HPDF_BYTE* bytes, HPDF_UINT size)
{
    auto* self = static_cast<StreamedFile*>(stream->attr);
    if (self->write_failure_)
        return HPDF_FILE_IO_ERROR;
    // An exception must not pass through libharu's C code, so it is kept here and check() rethrows
    // it. Once one is kept, further writes are refused.
    try {
        self->file_.write(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    } catch (...) {
        self->write_failure_ = std::current_exception();
        return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, 0);
    }
    return HPDF_OK;
}

void StreamedFile::check(HPDF_STATUS status)
{
    if (write_failure_)
        std::rethrow_exception(write_failure_);
    if (status != HPDF_OK)
        throw std::runtime_error("Cannot write the PDF document: PDF writer error 0x" + std::to_string(status));
}

void StreamedFile::write_object(HPDF_UINT id)
{
    HPDF_XrefEntry entry = HPDF_Xref_GetEntry(doc_->xref, id);
    // The header comes first, so no object starts at offset 0: an entry with an offset is written.
    if (!entry || entry->byte_offset != 0 || entry->entry_typ != HPDF_IN_USE_ENTRY)
        return;
    // Taken before the first byte of the object goes out, since the table must point at its "id
    // gen obj" line.
    entry->byte_offset = static_cast<HPDF_UINT32>(file_.size());
    const std::string start = std::to_string(id) + ' ' + std::to_string(entry->gen_no) + " obj\012";
    check(HPDF_Stream_WriteStr(out_, start.c_str()));
    check(HPDF_Obj_WriteValue(entry->obj, out_, nullptr));
    check(HPDF_Stream_WriteStr(out_, "\012endobj\012"));
}

bool StreamedFile::compressed_apart(HPDF_Page page)
{
    return drawing_closed(page) && length_only_flate(page);
}

// The views point into libharu's buffers and end with them: write_page() and write_finished() free
// that memory.
std::vector<std::string_view> StreamedFile::content_pieces(HPDF_Page page)
{
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    const HPDF_UINT buffers = HPDF_MemStream_GetBufCount(attr->stream);
    std::vector<std::string_view> pieces;
    pieces.reserve(buffers);
    for (HPDF_UINT i = 0; i < buffers; ++i) {
        HPDF_UINT length = 0;
        const HPDF_BYTE* buffer = HPDF_MemStream_GetBufPtr(attr->stream, i, &length);
        pieces.emplace_back(reinterpret_cast<const char*>(buffer), length);
    }
    return pieces;
}

QByteArray StreamedFile::content_of(HPDF_Page page)
{
    QByteArray content;
    content.reserve(static_cast<qsizetype>(static_cast<HPDF_PageAttr>(page->attr)->stream->size));
    for (std::string_view piece : content_pieces(page))
        content.append(piece.data(), static_cast<qsizetype>(piece.size()));
    return content;
}

void StreamedFile::write_page(HPDF_Page page, std::optional<QByteArray> compressed)
{
    start();
    if (!drawing_closed(page))
        return;
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    if (!length_only_flate(page)) {
        write_finished(page);
        return;
    }
    // Only pages without ready content go to the compressor, in the order they are queued below;
    // write_compressed() counts on that when it calls take().
    if (!compressed)
        compressor_.add(content_of(page));
    // The raw drawing is no longer needed: the compressor got a copy, or the compressed form came
    // with the call.
    HPDF_MemStream_FreeData(attr->stream);
    compressing_.push_back({page, std::move(compressed)});
    write_compressed(false);
}

void StreamedFile::write_compressed(bool all)
{
    // Only the front page may go. If page A waits for the compressor and page B behind it has its
    // content ready, B stays until A is out.
    while (!compressing_.empty() && (all || compressing_.front().content || compressor_.ready())) {
        Compressing next = std::move(compressing_.front());
        compressing_.pop_front();
        HPDF_Page page = next.page;
        const QByteArray compressed = next.content ? std::move(*next.content) : compressor_.take();
        auto* attr = static_cast<HPDF_PageAttr>(page->attr);
        auto length = static_cast<HPDF_Number>(HPDF_Dict_GetItem(attr->contents, "Length", HPDF_OCLASS_NUMBER));
        write_object(object_id(page));
        // The content object as libharu writes a compressed stream whose only key is its length.
        HPDF_XrefEntry entry = HPDF_Xref_GetEntry(doc_->xref, object_id(attr->contents));
        // The offset is set by hand because write_object() is bypassed here. It also makes
        // write_finished() skip both objects and just free what they hold.
        entry->byte_offset = static_cast<HPDF_UINT32>(file_.size());
        const std::string start = std::to_string(object_id(attr->contents)) + " 0 obj\012<<\012/Length "
                                  + std::to_string(object_id(length)) + " 0 R\012/Filter [ /FlateDecode ]\012>>\012stream\015\012";
        check(HPDF_Stream_WriteStr(out_, start.c_str()));
        check(HPDF_Stream_Write(out_, reinterpret_cast<const HPDF_BYTE*>(compressed.constData()),
                                static_cast<HPDF_UINT>(compressed.size())));
        check(HPDF_Stream_WriteStr(out_, "\012endstream\012endobj\012"));
        // The length is an object of its own, referred to above by number, so it can be set now
        // and written by finish().
        HPDF_Number_SetValue(length, static_cast<HPDF_INT32>(compressed.size()));
        write_finished(page);
    }
}

void StreamedFile::write_finished(HPDF_Page page)
{
    auto* attr = static_cast<HPDF_PageAttr>(page->attr);
    write_object(object_id(page));
    write_object(object_id(attr->contents));
    HPDF_MemStream_FreeData(attr->stream);
    // The page's resources went out with it, and its content's filter; nothing draws on it again.
    release_elements(page);
    release_elements(attr->contents);
    // These pointed into the resources just freed.
    attr->fonts = nullptr;
    attr->xobjects = nullptr;
    attr->ext_gstates = nullptr;
}

void StreamedFile::finish()
{
    // Needed when no page was written before, so that the header still comes first.
    start();
    write_compressed(true);
    if (doc_->pdf_version != version_)
        throw std::runtime_error("Cannot write the PDF document: its version changed after the header was written");
    if (HPDF_Dict_Add(doc_->trailer, "Root", doc_->catalog) != HPDF_OK
        || (doc_->info && HPDF_Dict_Add(doc_->trailer, "Info", doc_->info) != HPDF_OK))
        check(HPDF_Error_GetCode(&doc_->error));

    HPDF_Xref xref = doc_->xref;
    // Picks up what is left: pages skipped by write_page(), lengths, fonts and the like. Entry 0
    // is the head of the free list, not an object. The count is read on each pass, so objects
    // added during writing are included.
    for (HPDF_UINT id = 1; id < xref->entries->count; ++id)
        write_object(id);

    // startxref must give the place of the word "xref", so the size is taken before the table is
    // written.
    const HPDF_UINT32 table_at = static_cast<HPDF_UINT32>(file_.size());
    std::string table = "xref\0120 " + std::to_string(xref->entries->count) + "\012";
    char line[32];
    for (HPDF_UINT id = 0; id < xref->entries->count; ++id) {
        HPDF_XrefEntry entry = HPDF_Xref_GetEntry(xref, id);
        // Each entry must be exactly 20 bytes, as readers find them by multiplication: 10 + 1 + 5
        // + 1 + 1 + 2. Offset 1234 gives "0000001234 00000 n" and the line end.
        std::snprintf(line, sizeof line, "%010u %05u %c\015\012", static_cast<unsigned>(entry->byte_offset),
                      static_cast<unsigned>(entry->gen_no), entry->entry_typ);
        table += line;
    }
    check(HPDF_Stream_WriteStr(out_, table.c_str()));
    // Size is the highest object number plus one, which the count is, as entry 0 is included.
    check(HPDF_Dict_AddNumber(doc_->trailer, "Size", static_cast<HPDF_INT32>(xref->entries->count)));
    check(HPDF_Stream_WriteStr(out_, "trailer\012"));
    check(HPDF_Dict_Write(doc_->trailer, out_, nullptr));
    const std::string end = "\012startxref\012" + std::to_string(table_at) + "\012%%EOF\012";
    check(HPDF_Stream_WriteStr(out_, end.c_str()));
    // Comes last, because each failure above throws and so leaves the file uncommitted.
    file_.commit();
}

} // namespace pdf
