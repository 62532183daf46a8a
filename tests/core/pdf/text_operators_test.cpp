// Text operators written directly give a page exactly the bytes and state libharu's own give.
#include "core/pdf/text_operators.h"

#include <gtest/gtest.h>

#include <hpdf.h>

#include <array>
#include <string>

using pdf::TextOperators;
using pdf::WidthTable;

namespace {

// Runs the same text operations through libharu's own calls and through TextOperators, on two
// pages of one document, and compares what reaches the pages. The first test takes accepted input:
// the content streams must match byte for byte, and the graphics state and mode that libharu
// reports must be as if its own calls had run. The second takes input that libharu rejects and
// expects the same error code, with nothing more written afterwards. In both, begin comes first
// and end last, as with libharu's BeginText and EndText.
struct TextRun {
    const char* name;
    const char* font;
    HPDF_REAL size;
    std::array<HPDF_REAL, 3> fill;
    HPDF_REAL word_space;
    HPDF_REAL x, y;
    std::string text;
};

std::string content_of(HPDF_Page page)
{
    // Goes through libharu's internal page attributes, as the bytes are wanted straight from the
    // page without saving the document.
    HPDF_Stream stream = static_cast<HPDF_PageAttr>(page->attr)->stream;
    std::string bytes(HPDF_Stream_Size(stream), '\0');
    HPDF_UINT size = static_cast<HPDF_UINT>(bytes.size());
    // Reading has to start at the beginning of the stream. The size goes in as the room in the
    // buffer, which was made exactly as long as the stream.
    HPDF_Stream_Seek(stream, 0, HPDF_SEEK_SET);
    HPDF_Stream_Read(stream, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
    return bytes;
}

// Measures each of the 256 codes as a one-byte text, so the table is indexed by the encoded byte
// and not by a Unicode value.
WidthTable widths_of(HPDF_Font font)
{
    WidthTable table{};
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<HPDF_BYTE>(code);
        table[code] = static_cast<std::uint16_t>(HPDF_Font_TextWidth(font, &byte, 1).width);
    }
    return table;
}

} // namespace

TEST(TextOperators, write_what_libharus_own_operators_write)
{
    // The NUL case passes its length of 12 so that the string keeps "after" behind the NUL.
    // libharu gets c_str() and sees only "before", so show must stop at the first NUL too. The
    // last two cases differ only in word space, 5 against 0, because that can decide whether a
    // text of zero-width characters has any width at all.
    const TextRun runs[] = {
        {"plain", "Helvetica", 11, {0, 0, 0}, 0, 28.3464565f, 813.543335f, "Hello, world"},
        {"bold, coloured, justified", "Helvetica-Bold", 18, {57 / 255.0f, 167 / 255.0f, 81 / 255.0f}, 2.83464575f,
         28.35f, 700.0001f, "A heading with spaces"},
        {"characters that are escaped", "Courier", 9.5f, {0.5f, 0.25f, 1}, 0, 42.5f, 12.25f,
         "(a) \\b% #c/ <d> [e] {f} \x80\xe9\xff\t"},
        {"widest word space libharu takes", "Helvetica-Oblique", 600, {1, 1, 1}, 300, 0, 841.889771f, "a b"},
        {"cut at a NUL", "Helvetica", 11, {0, 0, 0}, 0, 10, 10, std::string("before\0after", 12)},
        {"empty", "Helvetica", 11, {0, 0, 0}, 0, 10, 10, ""},
        {"only characters without width", "Helvetica", 11, {0, 0, 0}, 0, 10, 10, "\x01\x1f"},
        {"white space without width, word space on", "Helvetica", 11, {0, 0, 0}, 5, 10, 10, "\x01\t"},
        {"white space without width, no word space", "Helvetica", 11, {0, 0, 0}, 0, 10, 10, "\x01\t"},
    };
    for (const TextRun& run : runs) {
        SCOPED_TRACE(run.name);
        HPDF_Doc doc = HPDF_New(nullptr, nullptr);
        ASSERT_NE(doc, nullptr);
        HPDF_Font font = HPDF_GetFont(doc, run.font, "WinAnsiEncoding");
        HPDF_Page theirs = HPDF_AddPage(doc);
        HPDF_Page ours = HPDF_AddPage(doc);

        HPDF_Page_BeginText(theirs);
        HPDF_Page_SetFontAndSize(theirs, font, run.size);
        HPDF_Page_SetRGBFill(theirs, run.fill[0], run.fill[1], run.fill[2]);
        HPDF_Page_SetWordSpace(theirs, run.word_space);
        HPDF_Page_TextOut(theirs, run.x, run.y, run.text.c_str());
        // A second show without a move in between checks text that carries on from where the first
        // ended. TextOut above is a move and a show in one, which is why the other page needs move
        // and two shows.
        HPDF_Page_ShowText(theirs, run.text.c_str());
        HPDF_Page_EndText(theirs);

        TextOperators ops(ours);
        ops.begin();
        ops.font(font, run.size);
        ops.fill(run.fill[0], run.fill[1], run.fill[2]);
        ops.word_space(run.word_space);
        ops.move(run.x, run.y);
        ops.show(run.text, widths_of(font));
        ops.show(run.text, widths_of(font));
        ops.end();

        EXPECT_EQ(content_of(ours), content_of(theirs));
        // libharu keeps errors on the document, so this one check covers the calls on both pages.
        EXPECT_EQ(HPDF_GetError(doc), HPDF_OK);
        // libharu's own operators that follow see the state its operators would have left.
        EXPECT_EQ(HPDF_Page_GetCurrentFont(ours), font);
        EXPECT_EQ(HPDF_Page_GetCurrentFontSize(ours), run.size);
        EXPECT_EQ(HPDF_Page_GetWordSpace(ours), run.word_space);
        const HPDF_RGBColor fill = HPDF_Page_GetRGBFill(ours);
        EXPECT_EQ(fill.r, run.fill[0]);
        EXPECT_EQ(fill.g, run.fill[1]);
        EXPECT_EQ(fill.b, run.fill[2]);
        // The end of the text object has to leave text mode, or the BeginText below would be
        // refused.
        EXPECT_EQ(HPDF_Page_GetGMode(ours), HPDF_GMODE_PAGE_DESCRIPTION);
        // and their text on the same page is theirs as ever.
        HPDF_Page_BeginText(ours);
        HPDF_Page_TextOut(ours, 1, 2, "after");
        HPDF_Page_EndText(ours);
        EXPECT_EQ(HPDF_GetError(doc), HPDF_OK);
        HPDF_Free(doc);
    }
}

TEST(TextOperators, refuse_what_libharu_refuses_and_write_nothing_after)
{
    struct Refused {
        const char* name;
        // Plain function pointers suffice because the lambdas capture nothing. Only theirs returns
        // a status; a refusal by ours is read from the document's error.
        void (*ours)(TextOperators&, HPDF_Font);
        HPDF_STATUS (*theirs)(HPDF_Page, HPDF_Font);
    };
    const Refused cases[] = {
        {"font size 0", [](TextOperators& ops, HPDF_Font f) { ops.font(f, 0); },
         [](HPDF_Page p, HPDF_Font f) { return HPDF_Page_SetFontAndSize(p, f, 0); }},
        {"font size over 600", [](TextOperators& ops, HPDF_Font f) { ops.font(f, 601); },
         [](HPDF_Page p, HPDF_Font f) { return HPDF_Page_SetFontAndSize(p, f, 601); }},
        {"word space over 300", [](TextOperators& ops, HPDF_Font) { ops.word_space(300.5f); },
         [](HPDF_Page p, HPDF_Font) { return HPDF_Page_SetWordSpace(p, 300.5f); }},
        {"word space under -30", [](TextOperators& ops, HPDF_Font) { ops.word_space(-31); },
         [](HPDF_Page p, HPDF_Font) { return HPDF_Page_SetWordSpace(p, -31); }},
        {"colour channel over 1", [](TextOperators& ops, HPDF_Font) { ops.fill(0, 1.5f, 0); },
         [](HPDF_Page p, HPDF_Font) { return HPDF_Page_SetRGBFill(p, 0, 1.5f, 0); }},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.name);
        HPDF_Doc doc = HPDF_New(nullptr, nullptr);
        ASSERT_NE(doc, nullptr);
        HPDF_Font font = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding");
        HPDF_Page theirs = HPDF_AddPage(doc);
        HPDF_Page_BeginText(theirs);
        const HPDF_STATUS expected = refused.theirs(theirs, font);
        // Makes sure that libharu really refuses the case; otherwise two OKs would compare equal
        // and prove nothing.
        ASSERT_NE(expected, HPDF_OK);
        // Both pages share the document's error, so it is cleared first. Otherwise the expected
        // code would still be there even if ours reported nothing.
        HPDF_ResetError(doc);

        HPDF_Page ours = HPDF_AddPage(doc);
        TextOperators ops(ours);
        ops.begin();
        refused.ours(ops, font);
        EXPECT_EQ(HPDF_GetError(doc), expected);
        // Valid in itself, but it follows a refusal and so must leave no bytes.
        ops.move(1, 2);
        ops.end();
        // \012 is a line feed. Only the output of begin is there: no refused operator, no move,
        // and no ET from end.
        EXPECT_EQ(content_of(ours), "BT\012");
        HPDF_Free(doc);
    }
}
