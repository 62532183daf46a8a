// Cutting a TrueType font down to the glyphs a document draws, read back by FreeType (QRawFont).
#include "core/pdf/font_files.h"
#include "core/pdf/truetype_subset.h"

#include "support/test_support.h"

#include <QPainterPath>
#include <QRawFont>

#include <gtest/gtest.h>

namespace {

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
        const QList<quint32> old_ids = original.glyphIndexesForString(c.text);
        std::vector<std::uint16_t> glyphs;
        for (quint32 id : old_ids) {
            ASSERT_NE(id, 0u) << "the font has every character of the case";
            glyphs.push_back(static_cast<std::uint16_t>(id));
        }

        const pdf::TrueTypeSubset subset = pdf::subset_truetype(file, c.file.index, glyphs);
        ASSERT_FALSE(subset.program.isEmpty());
        ASSERT_EQ(subset.glyph_ids.size(), glyphs.size());
        EXPECT_LT(subset.program.size(), file.size() / 20) << "only a few glyphs are kept";

        const QRawFont cut(subset.program, 100);
        ASSERT_TRUE(cut.isValid());
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            SCOPED_TRACE(QString(c.text.at(static_cast<qsizetype>(i))).toStdString());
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
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a font at all"), font.left(2000),
                                    QByteArray("ttcf\0\1\0\0\0\0\0\5", 12)}) {
        const pdf::TrueTypeSubset subset = pdf::subset_truetype(bytes, 0, glyphs);
        EXPECT_TRUE(subset.program.isEmpty());
    }
    EXPECT_TRUE(pdf::subset_truetype(font, 1, glyphs).program.isEmpty()) << "a plain font has no face 1";
}

} // namespace
