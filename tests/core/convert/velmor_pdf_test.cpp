// The page template: logo header, grey footer line, bare cover page.
#include "core/convert/velmor_pdf.h"

#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using pdf::Align;
using pdf::Font;

namespace {

// Builds PDFs from the page template, saves them and reads them back to check where the logo and
// footer land, what they look like and which pages go without them. Most tests add pages, draw a
// cell or two and call save(), which also checks the file's structure; ending a page, by adding
// the next or by finishing the document, is what runs its footer. A subclass records the writer's
// state as each hook returns, since that state is no longer visible once the body's style is back.
// The last group checks the footer's wording alone, through velmor_footer_line and a table of
// cases.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// What a hook left behind when it returned.
struct HookRecord {
    int page = 0;
    double x = 0;
    double y = 0;
    Font font = Font::Helvetica;
    double size = 0;
    pdf::Rgb text;
};

// Exposes the state at the end of each hook. Each override runs the template's own hook first and
// records afterwards, so the record holds what the hook left behind and not what it was given.
class ObservedVelmorPDF : public VelmorPDF {
public:
    using VelmorPDF::VelmorPDF;
    std::vector<HookRecord> headers;
    std::vector<HookRecord> footers;

protected:
    void header() override
    {
        VelmorPDF::header();
        headers.push_back(record());
    }
    void footer() override
    {
        VelmorPDF::footer();
        footers.push_back(record());
    }

private:
    HookRecord record() const
    {
        // The values fill HookRecord by position, so their order must match its fields.
        return {page_count(), get_x(), get_y(), font(), font_size(), text_color()};
    }
};

class VelmorPdfTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString make_logo()
    {
        QImage logo(60, 20, QImage::Format_ARGB32);
        // The colour is partly transparent, with alpha 102 of 255 or 0.4, so the logo also takes
        // the path for pictures with transparency.
        logo.fill(QColor(57, 167, 81, 102));
        const QString path = dir.filePath(QStringLiteral("logo.png"));
        // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(logo.save(path));
        return path;
    }

    QString save(VelmorPDF& doc)
    {
        // The name is fixed, so a second save in the same test replaces the first file; read what
        // is needed before saving again.
        const QString file = dir.filePath(QStringLiteral("out.pdf"));
        doc.save(file);
        QString report;
        EXPECT_TRUE(pdf_probe::structure_ok(file, &report)) << report.toStdString();
        return file;
    }

    static std::set<int> pages_with_images(const QString& file)
    {
        std::set<int> pages;
        for (const auto& row : pdf_probe::images(file))
            pages.insert(row.page);
        return pages;
    }
};

TEST_F(VelmorPdfTest, cover_page_is_bare_and_every_later_page_has_logo_and_footer)
{
    ObservedVelmorPDF doc(make_logo(), QStringLiteral("Footer words"));
    doc.set_auto_page_break(true, 25);
    // The flag must be set before add_page, because the header and its effect on the starting
    // height are decided while the page is being added.
    doc.is_cover_page = true;
    doc.add_page();
    EXPECT_DOUBLE_EQ(doc.get_y(), 10);
    doc.cell(0, 10, QStringLiteral("Cover"));
    doc.add_page();
    // Adding the second page ends the cover and clears the flag, so the caller does not have to
    // reset it.
    EXPECT_FALSE(doc.is_cover_page);
    EXPECT_DOUBLE_EQ(doc.get_y(), 22);
    doc.cell(0, 10, QStringLiteral("Body one"));
    doc.add_page();
    doc.cell(0, 10, QStringLiteral("Body two"));
    const QString file = save(doc);

    EXPECT_EQ(pdf_probe::page_count(file), 3);
    EXPECT_EQ(pages_with_images(file), (std::set<int>{2, 3}));
    const QStringList texts = pdf_probe::page_texts(file);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_FALSE(texts[0].contains(QLatin1String("Footer words")));
    EXPECT_TRUE(texts[1].contains(QLatin1String("Footer words")));
    EXPECT_TRUE(texts[2].contains(QLatin1String("Footer words")));

    const QStringList contents = pdf_probe::page_contents(file);
    // The list counts from 0, so 1 and 2 are the second and third pages, the two after the cover.
    for (int page : {1, 2}) {
        const auto placed = pdf_probe::image_placements(contents[page]);
        ASSERT_EQ(placed.size(), 1u) << "page " << page + 1;
        EXPECT_NEAR(placed[0].x, 10, 0.05);
        EXPECT_NEAR(placed[0].y, 8, 0.05);
        EXPECT_NEAR(placed[0].h, 10, 0.05);
        EXPECT_NEAR(placed[0].w, 30, 0.05); // 60 x 20 pixels keep their proportions
    }
}

TEST_F(VelmorPdfTest, without_cover_the_first_page_has_logo_and_footer)
{
    VelmorPDF doc(make_logo(), QStringLiteral("Footer words"));
    doc.add_page();
    EXPECT_DOUBLE_EQ(doc.get_y(), 22);
    doc.cell(0, 10, QStringLiteral("Body"));
    const QString file = save(doc);

    EXPECT_EQ(pages_with_images(file), (std::set<int>{1}));
    EXPECT_TRUE(pdf_probe::page_texts(file).at(0).contains(QLatin1String("Footer words")));
}

TEST_F(VelmorPdfTest, content_begins_at_22_mm_whatever_the_logo)
{
    testing_support::write_file(dir.filePath(QStringLiteral("broken.png")), "not a picture");
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    // No logo, a path to nothing, a file that is not a picture and a folder with a picture's name:
    // each must leave the header's space in place and draw no image.
    const QString logos[] = {QString(), dir.filePath(QStringLiteral("missing.png")),
                             dir.filePath(QStringLiteral("broken.png")),
                             dir.filePath(QStringLiteral("folder.png"))};
    for (const QString& logo : logos) {
        SCOPED_TRACE(logo.toStdString());
        VelmorPDF doc(logo, QStringLiteral("Footer"));
        doc.add_page();
        EXPECT_DOUBLE_EQ(doc.get_y(), 22);
        doc.cell(0, 10, QStringLiteral("Body"));
        doc.add_page();
        EXPECT_DOUBLE_EQ(doc.get_y(), 22);
        const QString file = save(doc);
        EXPECT_TRUE(pdf_probe::images(file).empty());
        EXPECT_TRUE(pdf_probe::page_texts(file).at(1).contains(QLatin1String("Footer")));
    }
}

TEST_F(VelmorPdfTest, footer_is_a_grey_italic_centred_line_at_277_mm_that_leaves_the_body_alone)
{
    ObservedVelmorPDF doc(QString(), QStringLiteral("Centred footer"));
    doc.set_auto_page_break(true, 25);
    doc.add_page();
    // Set after page one has begun and before it ends, so page one's footer runs with a large
    // green style in force and has to put it back.
    doc.set_font(Font::HelveticaBold, 18);
    doc.set_text_color(57, 167, 81);
    doc.add_page();
    EXPECT_EQ(doc.font(), Font::HelveticaBold);
    EXPECT_EQ(doc.font_size(), 18);
    EXPECT_EQ(doc.text_color(), (pdf::Rgb{57, 167, 81}));
    const QString file = save(doc);

    // Page one's footer ran when page two was added, and page two's when the document was saved.
    ASSERT_EQ(doc.footers.size(), 2u);
    for (const HookRecord& r : doc.footers) {
        EXPECT_DOUBLE_EQ(r.y, 277);
        EXPECT_DOUBLE_EQ(r.x, 200); // one 190 mm cell from the left margin
        EXPECT_EQ(r.font, Font::HelveticaOblique);
        EXPECT_EQ(r.size, 7);
        EXPECT_EQ(r.text, (pdf::Rgb{153, 153, 153}));
    }
    EXPECT_EQ(pdf_probe::page_count(file), 2) << "the footer below the break line adds no page";

    const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(file).at(0));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, QStringLiteral("Centred footer"));
    // Grey 153 of 255 is 0.6 in the PDF's 0 to 1 colour range.
    EXPECT_NEAR(runs[0].r, 0.6, 1e-3);
    EXPECT_EQ(runs[0].size, 7);
    // The last term turns 0.3 of the 7 point size into about 0.74 mm, which puts the baseline near
    // 279.74 mm.
    EXPECT_NEAR(runs[0].baseline, 277 + 2 + 0.3 * 7 / pdf_probe::points_per_mm, 0.05);
    // The start values lie beyond either edge, so the first word replaces both; with no words the
    // middle would be far off and the check would fail.
    double left = 1e9;
    double right = 0;
    for (const auto& w : pdf_probe::words(file)) {
        if (w.page == 1) {
            left = std::min(left, w.x_min);
            right = std::max(right, w.x_max);
        }
    }
    EXPECT_NEAR((left + right) / 2, 105, 0.1);
}

TEST_F(VelmorPdfTest, footer_made_only_of_removed_emoji_still_positions_and_styles_its_cell)
{
    // The text is not empty, though nothing is left of it once the emoji and spaces are gone. The
    // footer goes by the given text, so it still moves and sets its font, unlike the empty text in
    // the next test.
    ObservedVelmorPDF doc(QString(), u(" \U0001F680 \u2728 "));
    doc.add_page();
    // Called for its effect: finishing the document runs the last page's footer.
    doc.to_bytes();
    ASSERT_EQ(doc.footers.size(), 1u);
    EXPECT_DOUBLE_EQ(doc.footers[0].y, 277);
    EXPECT_DOUBLE_EQ(doc.footers[0].x, 200);
    EXPECT_EQ(doc.footers[0].font, Font::HelveticaOblique);
}

TEST_F(VelmorPdfTest, empty_footer_text_draws_nothing_and_moves_nothing)
{
    ObservedVelmorPDF doc{QString(), QString()};
    doc.add_page();
    doc.set_y(100);
    doc.cell(0, 10, QStringLiteral("Body"));
    const QString file = save(doc);
    ASSERT_EQ(doc.footers.size(), 1u);
    // The cell leaves the height at 100, and so does the footer, which returns before it positions
    // or styles anything.
    EXPECT_DOUBLE_EQ(doc.footers[0].y, 100);
    EXPECT_EQ(doc.footers[0].font, Font::Helvetica);
    EXPECT_EQ(pdf_probe::page_texts(file).at(0).trimmed(), QStringLiteral("Body"));
}

TEST_F(VelmorPdfTest, footer_text_reaches_the_page_with_its_separators)
{
    VelmorPDF doc(QString(), u("Think first.\\nVelmor Code Ltd \U0001F4CB\nSecond line \U0001F600"));
    doc.add_page();
    const QString file = save(doc);
    // simplified() turns each run of white space into one space, so the test does not depend on
    // how the probe breaks the text.
    const QString text = pdf_probe::page_texts(file).at(0).simplified();
    // A typed "\n" is a separator; a real line feed has no glyph and shows as a space; an emoji
    // that is not one of the removed ones is drawn.
    EXPECT_EQ(text, u("Think first. | Velmor Code Ltd Second line \U0001F600"));
}

struct FooterCase {
    const char* name;
    QString text;
    QString expected;
};

// GoogleTest finds this by argument type, so it must stay in FooterCase's namespace; without it a
// failure would print the raw bytes of the struct.
void PrintTo(const FooterCase& c, std::ostream* os)
{
    *os << c.name;
}

class VelmorFooterLine : public ::testing::TestWithParam<FooterCase> {};

TEST_P(VelmorFooterLine, is_built_from_the_footer_text)
{
    EXPECT_EQ(velmor_footer_line(GetParam().text).toStdString(), GetParam().expected.toStdString());
}

// Trimming comes last. In the final case both typed separators first become " | ", giving " | A |
// ", and only the outer spaces go, which leaves "| A |". Trimming before the emoji are removed
// would leave the spaces beside them.
INSTANTIATE_TEST_SUITE_P(
    cases, VelmorFooterLine,
    ::testing::Values(
        FooterCase{"typed_backslash_n_joins_phrases", u("One\\nTwo"), u("One | Two")},
        FooterCase{"real_line_feed_stays", u("One\nTwo"), u("One\nTwo")},
        FooterCase{"listed_emoji_removed",
                   u("\U0001F680a\U0001F4CAb\U0001F4A1c\U0001F3AFd\U0001F4C8e\u2728f\U0001F527g\U0001F4CB"),
                   u("abcdefg")},
        FooterCase{"other_emoji_kept_for_the_writer", u("x \U0001F600"), u("x \U0001F600")},
        FooterCase{"trimmed_after_removal", u(" \U0001F680 Velmor \u2728\n"), u("Velmor")},
        FooterCase{"only_listed_emoji_and_spaces", u(" \U0001F680 \u2728 "), u("")},
        FooterCase{"inner_line_feed_kept_outer_trimmed", u("\nA\nB\n"), u("A\nB")},
        FooterCase{"backslash_n_at_ends_trimmed", u("\\nA\\n"), u("| A |")}));

} // namespace
