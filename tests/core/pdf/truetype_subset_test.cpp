// Cutting a TrueType font down to the glyphs a document draws, read back by FreeType (QRawFont).
#include "core/pdf/face_set.h"
#include "core/pdf/font_files.h"
#include "core/pdf/truetype_subset.h"
#include "core/pdf/win_ansi.h"

#include "support/test_support.h"

#include <QPainterPath>
#include <QRawFont>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Cuts installed fonts down to a few characters and loads the result with QRawFont next to the
// full font, comparing outlines and advances glyph by glyph. One test selects by glyph id and
// follows the new ids that the subset returns, one feeds in bytes that are no usable font, and one
// selects by character and looks the glyphs up through the subset's own character map. The last
// also ties the embedded faces to the width tables that the layout uses. The fonts come from the
// system, so the tests fail with the names of the needed packages when these are absent.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(TrueTypeSubset, every_glyph_asked_for_keeps_its_outline_with_the_parts_it_is_built_from)
{
    const pdf::FontFiles& files = pdf::FontFiles::installed();
    ASSERT_TRUE(files.sans.available() && files.mono.available() && files.cjk.available())
        << "fonts-dejavu-core and fonts-wqy-zenhei are needed";
    struct Case {
        const char* name;
        pdf::FontFile file;
        QString text;
    };
    const Case cases[] = {
        // Accented capitals and Arabic presentation forms are built from other glyphs, some of
        // which are built from others again.
        {"DejaVu Latin and Arabic forms", files.sans, u("A\u01FA\u00e9\u0150\uFED7\uFE92\uFEFB")},
        {"DejaVu Mono box drawing", files.mono, u("\u250c\u2500\u2510")},
        {"WenQuanYi Hangul and ideographs in a collection", files.cjk, u("\ud55c\uad6d\uc5b4\u4e2d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = testing_support::read_file(c.file.path);
        const QRawFont original(file, 100);
        ASSERT_TRUE(original.isValid());
        // Every character in the cases is one UTF-16 unit and is expected to give one glyph, so
        // index i means the same character in the text, in glyphs and in the subset's ids.
        const QList<quint32> old_ids = original.glyphIndexesForString(c.text);
        std::vector<std::uint16_t> glyphs;
        for (quint32 id : old_ids) {
            // Glyph 0 stands for a missing character. Letting it through would compare two
            // placeholder shapes and pass without testing anything.
            ASSERT_NE(id, 0u) << "the font has every character of the case";
            glyphs.push_back(static_cast<std::uint16_t>(id));
        }

        const pdf::TrueTypeSubset subset = pdf::subset_truetype(file, c.file.index, glyphs);
        ASSERT_FALSE(subset.program.isEmpty());
        // Subsetting may renumber glyphs: glyph_ids[i] is the new id of glyphs[i], so the two
        // lists must be equally long.
        ASSERT_EQ(subset.glyph_ids.size(), glyphs.size());
        // Under a twentieth of the file: a font of 700,000 bytes may leave at most 34,999.
        EXPECT_LT(subset.program.size(), file.size() / 20) << "only a few glyphs are kept";

        const QRawFont cut(subset.program, 100);
        ASSERT_TRUE(cut.isValid());
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            SCOPED_TRACE(QString(c.text.at(static_cast<qsizetype>(i))).toStdString());
            // Boxes are compared instead of full paths. An accent or base letter lost from a
            // composite glyph would shrink or shift the box, and a glyph losing all its parts
            // would leave it empty. Both fonts are loaded at size 100, so the numbers compare
            // directly.
            const QRectF before = original.pathForGlyph(glyphs[i]).boundingRect();
            const QRectF after = cut.pathForGlyph(subset.glyph_ids[i]).boundingRect();
            EXPECT_FALSE(after.isEmpty());
            EXPECT_NEAR(after.left(), before.left(), 0.01);
            EXPECT_NEAR(after.top(), before.top(), 0.01);
            EXPECT_NEAR(after.width(), before.width(), 0.01);
            EXPECT_NEAR(after.height(), before.height(), 0.01);
            const QList<QPointF> advance_before = original.advancesForGlyphIndexes({glyphs[i]});
            const QList<QPointF> advance_after = cut.advancesForGlyphIndexes({subset.glyph_ids[i]});
            EXPECT_NEAR(advance_after.at(0).x(), advance_before.at(0).x(), 0.01);
        }
    }
}

TEST(TrueTypeSubset, what_is_not_a_truetype_font_gives_no_program)
{
    const QByteArray font = testing_support::read_file(pdf::FontFiles::installed().sans.path);
    const std::vector<std::uint16_t> glyphs = {36};
    // In turn: nothing, plain text, a real font broken off after 2000 bytes, and a collection
    // header that announces 5 faces but ends before their offsets. The length of 12 is given
    // because the literal contains NUL bytes.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a font at all"), font.left(2000),
                                    QByteArray("ttcf\0\1\0\0\0\0\0\5", 12)}) {
        const pdf::TrueTypeSubset subset = pdf::subset_truetype(bytes, 0, glyphs);
        EXPECT_TRUE(subset.program.isEmpty());
    }
    // The file itself is sound here; only the face index is out of range.
    EXPECT_TRUE(pdf::subset_truetype(font, 1, glyphs).program.isEmpty()) << "a plain font has no face 1";
}

// The single-byte path lays text out with the core fonts' widths and draws it in the face embedded
// for each: a glyph whose own advance differed would stand off its place. Liberation has the
// widths of Helvetica and Courier (hmtx, in thousandths of the em) for every character that path
// can draw but six signs of Latin-1, where it has Arial's; the program the writer embeds says the
// layout's width for those too, and maps every character to the glyph the full font draws.
TEST(TrueTypeSubset, faces_embedded_for_the_core_fonts_have_the_layouts_widths_for_every_winansi_character)
{
    const pdf::FontFiles& files = pdf::FontFiles::installed();
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    pdf::HpdfError error;
    pdf::FaceSet faces(doc, error, files);
    std::vector<char16_t> characters;
    // 0x20 to 0xFF are 224 bytes. Without 0x7F and the five codes that Windows-1252 leaves
    // undefined, which win_ansi_character reports as 0, 218 remain.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte != 0x7F && pdf::win_ansi_character(static_cast<unsigned char>(byte)))
            characters.push_back(pdf::win_ansi_character(static_cast<unsigned char>(byte)));
    }
    ASSERT_EQ(characters.size(), 218u);
    struct Face {
        const char* core;
        std::map<char16_t, int> own; // where Liberation's advance is not the core width: its own
    };
    // soft hyphen, macron, plus-minus, micro, middle dot, division
    const std::map<char16_t, int> sans = {{0xAD, 333}, {0xAF, 552}, {0xB1, 549}, {0xB5, 576}, {0xB7, 333}, {0xF7, 549}};
    // Indexed by face id below, so the order must be that of the core faces in FaceSet. The empty
    // Courier maps say that Liberation's advances there match the core widths throughout.
    const Face expected[] = {{"Helvetica", sans}, {"Helvetica-Bold", sans}, {"Helvetica-Oblique", sans},
                             {"Helvetica-BoldOblique", sans}, {"Courier", {}}, {"Courier-Bold", {}},
                             {"Courier-Oblique", {}}, {"Courier-BoldOblique", {}}};
    for (pdf::FaceId face = 0; face < pdf::FaceSet::core_faces; ++face) {
        SCOPED_TRACE(expected[face].core);
        const pdf::FontFile& file = files.core[face];
        ASSERT_TRUE(file.available()) << "fonts-liberation2 is needed";
        const pdf::WidthTable& layout = faces.core_widths(face);
        // Runs parallel to characters: entry i is the advance wanted for character i. The layout
        // table is indexed by WinAnsi byte, hence the conversion.
        std::vector<int> layout_advances;
        for (const char16_t c : characters)
            layout_advances.push_back(layout[pdf::win_ansi_byte(c)]);
        const QByteArray full = testing_support::read_file(file.path);
        const QRawFont original(full, 1000);
        struct Subset {
            const char* name;
            bool hinting;
            std::vector<int> advances;
        };
        // An empty advance list keeps the font's own advances, and a filled one replaces them.
        // Running both shows that the six differing widths come from the font and that the
        // replacement puts them right.
        const Subset subsets[] = {{"Liberation's own advances, hinted", true, {}},
                                  {"as embedded", false, layout_advances}};
        for (const Subset& kind : subsets) {
            SCOPED_TRACE(kind.name);
            const pdf::CharacterSubset subset =
                pdf::subset_truetype_characters(full, characters, kind.hinting, kind.advances);
            ASSERT_FALSE(subset.program.isEmpty());
            // One flag for each character asked for, all of them set.
            ASSERT_EQ(subset.found, std::vector<bool>(characters.size(), true));
            // fpgm is the tag of the TrueType table with the font-wide hinting program, so it
            // should appear in the bytes exactly when hinting is kept.
            EXPECT_EQ(subset.program.contains("fpgm"), kind.hinting);
            const QRawFont cut(subset.program, 1000);
            ASSERT_TRUE(cut.isValid());
            const double units = cut.unitsPerEm();
            // At a pixel size equal to the units per em, one font unit is one pixel, so advances
            // can be read as whole font units.
            const QRawFont design(subset.program, units);
            for (const char16_t c : characters) {
                const QString text(QChar{c});
                SCOPED_TRACE(QStringLiteral("U+%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0')).toStdString());
                const QList<quint32> glyph = cut.glyphIndexesForString(text);
                ASSERT_EQ(glyph.size(), 1);
                ASSERT_NE(glyph[0], 0u) << "the subset's character map has it";
                // Design metrics keep hinting from rounding the advance.
                const QList<QPointF> advance =
                    design.advancesForGlyphIndexes(glyph, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics);
                const auto own = expected[face].own.find(c);
                // For the soft hyphen in Helvetica, the first kind expects Liberation's 333 and
                // the second the layout's width. Characters without an entry expect the layout's
                // width in both.
                const int width = kind.advances.empty() && own != expected[face].own.end() ? own->second
                                                                                            : layout[pdf::win_ansi_byte(c)];
                // Scales font units to thousandths of the em: with 2048 units, an advance of 1139
                // gives 556.15, rounded to 556.
                EXPECT_EQ(std::lround(advance[0].x() * 1000 / units), width);
                // Looked up by character in the full font, as its glyph ids need not be those of
                // the subset. The outline must stay the same even where the advance was replaced.
                const QRectF before = original.pathForGlyph(original.glyphIndexesForString(text)[0]).boundingRect();
                const QRectF after = cut.pathForGlyph(glyph[0]).boundingRect();
                EXPECT_NEAR(after.left(), before.left(), 0.01);
                EXPECT_NEAR(after.width(), before.width(), 0.01);
                EXPECT_NEAR(after.height(), before.height(), 0.01);
            }
        }
    }
    HPDF_Free(doc);
}

} // namespace
