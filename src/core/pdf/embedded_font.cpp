/*
 * Edits libharu's font objects in place, so that the file carries only the glyphs drawn and a map
 * from their codes back to Unicode. An embedded face starts in embedded_font, which makes the font
 * cheaply, and ends in trim_embedded_font, which puts in the real widths, program and maps once
 * the drawn characters are known. A core font instead gets a map from win_ansi_to_unicode, which
 * embed_core_font attaches along with a subset program. Lists of drawn characters must be in
 * ascending order of code, because their last element is taken as the highest code. New objects
 * come from the font's own memory manager and belong to the libharu document.
 */
#include "core/pdf/embedded_font.h"

#include "core/pdf/truetype_subset.h"
#include "core/pdf/win_ansi.h"

// libharu's own object model: these headers come with libhpdf-dev and the functions are exported,
// but they are not part of its documented interface, so everything that uses them stays here.
#include <hpdf_conf.h>
#include <hpdf_font.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace pdf {

namespace {

// Appends one UTF-16 unit as four hex digits, high byte first, so 0xE9 becomes 00E9. The fifth
// char of the buffer is for the terminating null.
void append_hex(std::string& out, char16_t value)
{
    char digits[5];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
    out += digits;
}

// Builds a ToUnicode CMap with one bfchar line per two-byte code, whose destination is the
// character's text in UTF-16 and may be several units long. Characters without text get no line,
// and when none has text the map has no bfchar block at all.
std::string to_unicode_cmap(const std::vector<DrawnCharacter>& drawn)
{
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<const DrawnCharacter*> mapped;
    for (const DrawnCharacter& c : drawn) {
        if (!c.text.empty())
            mapped.push_back(&c);
    }
    // At most 100 entries per block.
    for (std::size_t first = 0; first < mapped.size(); first += 100) {
        // 250 mapped characters make blocks of 100, 100 and 50.
        const std::size_t count = std::min<std::size_t>(100, mapped.size() - first);
        out += std::to_string(count) + " beginbfchar\n";
        for (std::size_t i = first; i < first + count; ++i) {
            out += '<';
            append_hex(out, mapped[i]->code);
            out += "> <";
            // A destination holds at most 512 bytes; a surrogate pair stays whole.
            std::u16string_view text = mapped[i]->text;
            // 256 units of two bytes are the 512. If the unit at index 255 is a high surrogate,
            // its other half would be cut off, so the text then ends after 255 units.
            if (text.size() > 256)
                text = text.substr(0, text[255] >= 0xD800 && text[255] <= 0xDBFF ? 255 : 256);
            for (const char16_t unit : text)
                append_hex(out, unit);
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// Replaces a stream object's data.
void set_stream_data(HPDF_Dict stream_object, const void* data, std::size_t size)
{
    // The new stream is filled before the old one is freed, so when memory runs out the object
    // keeps its former data.
    HPDF_Stream fresh = HPDF_MemStream_New(stream_object->mmgr, HPDF_STREAM_BUF_SIZ);
    if (!fresh)
        return;
    if (size > 0 && HPDF_Stream_Write(fresh, static_cast<const HPDF_BYTE*>(data), static_cast<HPDF_UINT>(size)) != HPDF_OK) {
        HPDF_Stream_Free(fresh);
        return;
    }
    HPDF_Stream_Free(stream_object->stream);
    stream_object->stream = fresh;
}

// [first [w w ...] first [w ...] ...] over runs of consecutive codes.
HPDF_Array width_array(HPDF_MMgr mmgr, const std::vector<DrawnCharacter>& drawn)
{
    HPDF_Array widths = HPDF_Array_New(mmgr);
    if (!widths)
        return nullptr;
    HPDF_Array run = nullptr;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // Codes 65, 66 and 70 with widths 600, 610 and 500 give [65 [600 610] 70 [500]]. On the
        // first pass there is no run yet, which keeps drawn[i - 1] from being read at i = 0.
        if (!run || drawn[i].code != drawn[i - 1].code + 1) {
            run = HPDF_Array_New(mmgr);
            if (!run)
                return widths;
            HPDF_Array_AddNumber(widths, drawn[i].code);
            // The run joins the outer array while it is still empty; the widths that follow reach
            // it through the pointer kept here.
            HPDF_Array_Add(widths, run);
        }
        HPDF_Array_AddNumber(run, drawn[i].width);
    }
    return widths;
}

// The font descriptor libharu would make, with `program` as its font file. libharu makes none of
// its own once the font definition has one.
bool set_font_program(HPDF_Font font, const QByteArray& program)
{
    auto* attr = static_cast<HPDF_FontAttr>(font->attr);
    HPDF_FontDef def = attr->fontdef;
    auto* def_attr = static_cast<HPDF_TTFontDefAttr>(def->attr);
    HPDF_Dict descriptor = HPDF_Dict_New(font->mmgr);
    if (!descriptor || HPDF_Xref_Add(attr->xref, descriptor) != HPDF_OK)
        return false;
    HPDF_Dict file = HPDF_DictStream_New(font->mmgr, attr->xref);
    if (!file)
        return false;
    set_stream_data(file, program.constData(), static_cast<std::size_t>(program.size()));
    // The program takes over the filter set on the font object, so it is written compressed or
    // plain as the font's setting says.
    file->filter = font->filter;
    HPDF_STATUS status = HPDF_Dict_AddNumber(file, "Length1", static_cast<HPDF_INT32>(program.size()));
    // HPDF_OK is zero and errors are positive codes, so the sum stays zero only if each step
    // succeeded and one test at the end is enough.
    status += HPDF_Dict_Add(descriptor, "FontFile2", file);
    status += HPDF_Dict_AddName(descriptor, "Type", "FontDescriptor");
    status += HPDF_Dict_AddNumber(descriptor, "Ascent", def->ascent);
    status += HPDF_Dict_AddNumber(descriptor, "Descent", def->descent);
    status += HPDF_Dict_AddNumber(descriptor, "Flags", static_cast<HPDF_INT32>(def->flags));
    status += HPDF_Dict_Add(descriptor, "FontBBox", HPDF_Box_Array_New(font->mmgr, def->font_bbox));
    status += HPDF_Dict_AddName(descriptor, "FontName", def_attr->base_font);
    status += HPDF_Dict_AddNumber(descriptor, "ItalicAngle", def->italic_angle);
    status += HPDF_Dict_AddNumber(descriptor, "StemV", def->stemv);
    status += HPDF_Dict_AddNumber(descriptor, "XHeight", def->x_height);
    if (status != HPDF_OK)
        return false;
    // Set only when the dictionary is complete. After a failure the definition still has no
    // descriptor, which leaves libharu to make its own.
    def->descriptor = descriptor;
    return true;
}

// The six capitals that tag a subset's name, the same for the same glyphs of the same face.
std::string subset_tag(const std::vector<unsigned char>& drawn, std::string_view name)
{
    std::uint32_t hash = 2166136261u; // FNV-1a
    const auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 16777619u; };
    // Only the name and the codes enter the hash, with no clock or counter, so the same input
    // gives the same tag on each run.
    for (const char c : name)
        mix(static_cast<unsigned char>(c));
    for (const unsigned char code : drawn)
        mix(code);
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        // Takes the hash's base-26 digits, lowest first: a remainder of 2 gives C.
        tag += static_cast<char>('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

} // namespace

// Makes a ToUnicode stream for one-byte WinAnsi codes, or returns null when the stream object
// cannot be made. Codes 20 to 7E and A0 to FF equal their Unicode values, so two ranges cover
// them; those from 80 to 9F need entries of their own, such as 80 to 20AC. The core font supplies
// only the memory manager, the cross-reference table and the filter, so the map does not depend on
// the face.
HPDF_Dict win_ansi_to_unicode(HPDF_Font core_font)
{
    auto* attr = static_cast<HPDF_FontAttr>(core_font->attr);
    HPDF_Dict stream = HPDF_DictStream_New(core_font->mmgr, attr->xref);
    if (!stream)
        return nullptr;
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
        "2 beginbfrange\n<20> <7E> <0020>\n<A0> <FF> <00A0>\nendbfrange\n";
    // Gathered apart because the block must begin with the number of its entries, known only after
    // the loop. At most 32 entries can arise, so one block is within the limit of 100.
    std::string extras;
    int count = 0;
    for (int byte = 0x80; byte < 0xA0; ++byte) {
        const char16_t c = win_ansi_character(static_cast<unsigned char>(byte));
        if (!c)
            continue;
        char entry[16];
        std::snprintf(entry, sizeof entry, "<%02X> <", byte);
        extras += entry;
        append_hex(extras, c);
        extras += ">\n";
        ++count;
    }
    out += std::to_string(count) + " beginbfchar\n" + extras + "endbfchar\n";
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    set_stream_data(stream, out.data(), out.size());
    stream->filter = core_font->filter;
    return stream;
}

// Turns a core font that the file would only name into a TrueType font that carries its subset
// program. The font is left as it was when it is not a Type 1 font or has no widths, or when the
// program or the Unicode map is missing. The codes in `drawn` are WinAnsi bytes, and their first
// and last bound the width table.
void embed_core_font(HPDF_Font font, const CharacterSubset& subset, const std::vector<unsigned char>& drawn,
                     const char* name, bool fixed_pitch, HPDF_Dict to_unicode)
{
    auto* attr = static_cast<HPDF_FontAttr>(font->attr);
    if (!attr || attr->type != HPDF_FONT_TYPE1 || !attr->widths || subset.program.isEmpty() || !to_unicode)
        return;
    HPDF_MMgr mmgr = font->mmgr;
    HPDF_Dict descriptor = HPDF_Dict_New(mmgr);
    if (!descriptor || HPDF_Xref_Add(attr->xref, descriptor) != HPDF_OK)
        return;
    HPDF_Dict file = HPDF_DictStream_New(mmgr, attr->xref);
    HPDF_Array widths = HPDF_Array_New(mmgr);
    HPDF_Box box;
    box.left = static_cast<HPDF_REAL>(subset.metrics.bbox[0]);
    box.bottom = static_cast<HPDF_REAL>(subset.metrics.bbox[1]);
    box.right = static_cast<HPDF_REAL>(subset.metrics.bbox[2]);
    box.top = static_cast<HPDF_REAL>(subset.metrics.bbox[3]);
    HPDF_Array bbox = HPDF_Box_Array_New(mmgr, box);
    if (!file || !widths || !bbox)
        return;
    set_stream_data(file, subset.program.constData(), static_cast<std::size_t>(subset.program.size()));
    file->filter = font->filter;

    // PDF marks a subset by six capitals and a plus sign before the face's name. The descriptor's
    // FontName and the font's BaseFont must be the same, so both use this string.
    const std::string tagged = subset_tag(drawn, name) + '+' + name;
    // Non-symbolic, so readers find each code's glyph through its WinAnsi name and the (3,1) map.
    HPDF_INT32 flags = 32;
    // A fixed-pitch italic face ends up with 32 + 1 + 64 = 97.
    if (fixed_pitch)
        flags |= 1;
    if (subset.metrics.italic_angle != 0)
        flags |= 64;
    HPDF_STATUS status = HPDF_Dict_AddNumber(file, "Length1", static_cast<HPDF_INT32>(subset.program.size()));
    status += HPDF_Dict_AddName(descriptor, "Type", "FontDescriptor");
    status += HPDF_Dict_AddName(descriptor, "FontName", tagged.c_str());
    status += HPDF_Dict_AddNumber(descriptor, "Flags", flags);
    status += HPDF_Dict_Add(descriptor, "FontBBox", bbox);
    status += HPDF_Dict_AddNumber(descriptor, "ItalicAngle", subset.metrics.italic_angle);
    status += HPDF_Dict_AddNumber(descriptor, "Ascent", subset.metrics.ascent);
    status += HPDF_Dict_AddNumber(descriptor, "Descent", subset.metrics.descent);
    status += HPDF_Dict_AddNumber(descriptor, "CapHeight", subset.metrics.cap_height);
    status += HPDF_Dict_AddNumber(descriptor, "StemV", subset.metrics.stem_v);
    status += HPDF_Dict_Add(descriptor, "FontFile2", file);

    // Readers index Widths by code minus FirstChar, so codes that were not drawn need entries too:
    // 65, 66 and 70 drawn give six widths, for 65 to 70. With nothing drawn the table holds code
    // 32 alone. The counter is wider than a byte, so a last code of 255 still ends the loop.
    const unsigned first = drawn.empty() ? 32 : drawn.front();
    const unsigned last = drawn.empty() ? 32 : drawn.back();
    for (unsigned code = first; code <= last; ++code)
        status += HPDF_Array_AddNumber(widths, attr->widths[code]);
    // Adding under a key that is already there replaces its value, so the font changes in place
    // and pages go on referring to the same object. This comes last, so that the early returns
    // above leave the font's dictionary untouched.
    status += HPDF_Dict_AddName(font, "Subtype", "TrueType");
    status += HPDF_Dict_AddName(font, "BaseFont", tagged.c_str());
    status += HPDF_Dict_AddNumber(font, "FirstChar", static_cast<HPDF_INT32>(first));
    status += HPDF_Dict_AddNumber(font, "LastChar", static_cast<HPDF_INT32>(last));
    status += HPDF_Dict_Add(font, "Widths", widths);
    status += HPDF_Dict_Add(font, "FontDescriptor", descriptor);
    status += HPDF_Dict_Add(font, "ToUnicode", to_unicode);
    (void)status; // a failed addition is in the document's error state, which the caller checks
}

// Makes the UTF-8 font for a loaded definition while sparing libharu the glyph lookups for its
// tables. The widths and glyph map built that way are empty of use, so the font relies on
// trim_embedded_font to replace them before the file is written. A cmap that does not have the
// expected last segment takes the plain, slower call.
HPDF_Font embedded_font(HPDF_Doc doc, HPDF_FontDef def, const char* name)
{
    // While libharu builds its tables, the cmap is narrowed to its last segment, the one that
    // every format 4 cmap ends with (0xFFFF, no glyph), so every lookup fails at once.
    auto* attr = static_cast<HPDF_TTFontDefAttr>(def->attr);
    HPDF_TTF_CmapRange& cmap = attr->cmap;
    const std::size_t segments = cmap.seg_count_x2 / 2u;
    const std::size_t last = segments - 1;
    // With no segments `last` has wrapped round, so the test for zero must stand before the arrays
    // are indexed.
    if (cmap.format != 4 || segments == 0 || cmap.end_count[last] != 0xFFFF || cmap.start_count[last] != 0xFFFF
        || cmap.id_range_offset[last] != 0)
        return HPDF_GetFont(doc, name, "UTF-8");
    // Copies the count and the pointers, not the arrays. With 40 segments each pointer then moves
    // on by 39 entries, and a doubled count of 2 leaves one segment in view.
    const HPDF_TTF_CmapRange whole = cmap;
    cmap.seg_count_x2 = 2;
    cmap.end_count += last;
    cmap.start_count += last;
    cmap.id_delta += last;
    cmap.id_range_offset += last;
    HPDF_Font font = HPDF_GetFont(doc, name, "UTF-8");
    // Put back whether or not a font was made: later lookups need the whole table, and the arrays
    // can only be freed through their original pointers.
    cmap = whole;
    return font;
}

// Replaces the tables of a font from embedded_font with ones for the drawn characters alone. It
// must run after the last text in the font is drawn, since characters missing from `drawn` get no
// glyph in the map. Once the definition has a descriptor, a further call does nothing.
void trim_embedded_font(HPDF_Font font, const std::vector<DrawnCharacter>& drawn, const QByteArray& file, int face)
{
    auto* attr = static_cast<HPDF_FontAttr>(font->attr);
    if (!attr || attr->type != HPDF_FONT_TYPE0_TT || !attr->descendant_font || attr->fontdef->descriptor)
        return;
    HPDF_Dict descendant = attr->descendant_font;

    if (HPDF_Array widths = width_array(font->mmgr, drawn))
        HPDF_Dict_Add(descendant, "W", widths);

    std::vector<std::uint16_t> glyphs;
    glyphs.reserve(drawn.size());
    for (const DrawnCharacter& c : drawn)
        glyphs.push_back(c.glyph);
    const TrueTypeSubset subset = subset_truetype(file, face, glyphs);
    // The map below must number glyphs as the program in the file does. The subset's new ids,
    // parallel to `drawn`, therefore apply only once that program is in place; otherwise the
    // face's own ids stay.
    if (!subset.program.isEmpty() && set_font_program(font, subset.program))
        glyphs = subset.glyph_ids;

    // The codes are the characters themselves (Unicode, two bytes), so the map is indexed by them.
    if (attr->map_stream) {
        // Two bytes per code, high byte first, up to the highest code drawn: a last code of 0x05D0
        // gives 1489 entries in 2978 bytes. Code 0x41 with glyph 0x0123 puts 01 at byte 130 and 23
        // at byte 131. Codes not drawn keep glyph 0, and with nothing drawn a single zero entry
        // remains.
        const std::size_t entries = drawn.empty() ? 1 : static_cast<std::size_t>(drawn.back().code) + 1;
        std::string map(entries * 2, '\0');
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            map[drawn[i].code * 2u] = static_cast<char>(glyphs[i] >> 8);
            map[drawn[i].code * 2u + 1] = static_cast<char>(glyphs[i] & 0xFF);
        }
        set_stream_data(attr->map_stream, map.data(), map.size());
    }

    // libharu points ToUnicode at its encoding CMap, whose cidrange operators a ToUnicode map
    // must not hold.
    auto* to_unicode = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(font, "ToUnicode", HPDF_OCLASS_DICT));
    if (to_unicode && to_unicode->stream) {
        // These entries describe the encoding CMap whose data is replaced here. The stream object
        // itself stays, so the font's reference to it remains valid.
        for (const char* key : {"Type", "CMapName", "CIDSystemInfo", "WMode"})
            HPDF_Dict_RemoveElement(to_unicode, key);
        const std::string cmap = to_unicode_cmap(drawn);
        set_stream_data(to_unicode, cmap.data(), cmap.size());
    }
}

} // namespace pdf
