// The converter's resolution (dpi): pictures are stored with at most that many pixels per inch of
// the size they are shown at, in DOCX and PDF alike.
#include "core/convert/converter.h"
#include "support/docx_probe.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <zlib.h>

using docx_probe::Node;
using docx_probe::Package;
using testing_support::StreamCapture;

namespace {

// Converts small documents to DOCX and PDF at several resolutions and reads the stored pictures
// back out of the results. The fixture gives each test a fresh folder with in.md in it; photo()
// adds a raster picture and converter() builds a converter for a logo and a dpi. DOCX pictures are
// found by docx_pictures and PDF ones by pdf_probe. The expected pixel size is the shown size in
// inches times the dpi, but for a photo no more than its own pixels.
class PictureResolution : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(dir.isValid());
        testing_support::write_file(dir.filePath("in.md"), "# Title\n\ntext\n");
    }

    // The suffix of name picks the file format: photo.jpg is saved as JPEG and fine.png as PNG.
    QString photo(const char* name, int width, int height)
    {
        // A new QImage has undefined pixels; the fill below covers all of them.
        QImage image(width, height, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, width, height);
        gradient.setColorAt(0, QColor(20, 60, 140));
        gradient.setColorAt(1, QColor(240, 200, 40));
        painter.fillRect(image.rect(), gradient);
        // Drawing has to be finished before the image is saved.
        painter.end();
        const QString path = dir.filePath(QString::fromLatin1(name));
        // ASSERT_TRUE is not possible here, since it needs a function that returns void.
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // The logo file must be written before this call, because a vector logo is read when the
    // converter is made.
    MarkdownConverter converter(const QString& logo, int dpi)
    {
        return MarkdownConverter({{"logo_path", logo}, {"dpi", dpi}});
    }

    // Removed with everything in it when the fixture of the test is destroyed.
    QTemporaryDir dir;
};

// Pixel sizes of the pictures a DOCX part shows, in the order it shows them.
std::vector<QSize> docx_pictures(const Package& package, const QString& part)
{
    std::vector<QSize> out;
    const Node xml = package.xml(part);
    // A blip only holds a relationship id, which is looked up for the part it stands in: the
    // document and a header each have their own ids.
    for (const Node* blip : xml.descendants("a:blip")) {
        // Bytes that cannot be decoded give a null image, which still adds an entry, of size 0 by
        // 0, so the count remains that of the pictures shown.
        const QImage shown = QImage::fromData(package.bytes(package.relationship_target(part, blip->attr("r:embed"))));
        out.push_back(shown.size());
    }
    return out;
}

TEST_F(PictureResolution, the_logo_is_stored_at_the_chosen_resolution_of_its_drawn_size)
{
    const QString logo = photo("photo.jpg", 1800, 600);
    struct Case {
        int dpi;
        QSize docx_cover;   // 1.5 in high
        QSize docx_header;  // 0.4 in high
        QSize pdf_cover;    // 30 mm high
        QSize pdf_header;   // 10 mm high
    };
    // The photo is three times as wide as high. At 150 dpi the 1.5 in cover is 225 pixels high and
    // 675 wide, and the 30 mm PDF cover needs 30 / 25.4 * 150 = 177.2, expected as 178. At 600 dpi
    // the DOCX cover would need 900 rows, so the 600 of the photo are the limit.
    const std::vector<Case> cases = {
        {72, {324, 108}, {87, 29}, {256, 86}, {86, 29}},
        {150, {675, 225}, {180, 60}, {532, 178}, {178, 60}},
        {300, {1350, 450}, {360, 120}, {1063, 355}, {355, 119}},
        {600, {1800, 600}, {720, 240}, {1800, 600}, {709, 237}},  // never more than the photo has
    };
    for (const Case& c : cases) {
        MarkdownConverter conv = converter(logo, c.dpi);
        StreamCapture out;
        ASSERT_TRUE(conv.convert_to_docx(dir.filePath("in.md"), dir.filePath("out.docx")));
        ASSERT_TRUE(conv.convert_to_pdf(dir.filePath("in.md"), dir.filePath("out.pdf")));
        out.text();

        const Package package(dir.filePath("out.docx"));
        const std::vector<QSize> cover = docx_pictures(package, "word/document.xml");
        // Stops here if the count is wrong, as the lines below index the first entry.
        ASSERT_EQ(cover.size(), 1u);
        EXPECT_NEAR(cover[0].width(), c.docx_cover.width(), 1) << c.dpi;
        EXPECT_NEAR(cover[0].height(), c.docx_cover.height(), 1) << c.dpi;
        const std::vector<QSize> header = docx_pictures(package, "word/header1.xml");
        ASSERT_EQ(header.size(), 1u);
        EXPECT_NEAR(header[0].width(), c.docx_header.width(), 1) << c.dpi;
        EXPECT_NEAR(header[0].height(), c.docx_header.height(), 1) << c.dpi;
        // The photo stays a JPEG; the semi-transparent header copy is a PNG.
        EXPECT_TRUE(package.bytes(package.relationship_target("word/document.xml",
                                                              package.xml("word/document.xml").descendants("a:blip")[0]->attr("r:embed")))
                        .startsWith("\xff\xd8\xff"));

        std::vector<QSize> pdf;
        for (const auto& row : pdf_probe::images(dir.filePath("out.pdf"))) {
            // Rows of other types and of further pages would spoil the count. The checks below
            // take the first entry as the cover on page 1 and the second as the header on page 2,
            // so they rely on rows in page order.
            if (row.type == "image" && (row.page == 1 || row.page == 2))
                pdf.push_back({row.width, row.height});
        }
        ASSERT_EQ(pdf.size(), 2u) << c.dpi;
        EXPECT_NEAR(pdf[0].width(), c.pdf_cover.width(), 1) << c.dpi;
        EXPECT_NEAR(pdf[0].height(), c.pdf_cover.height(), 1) << c.dpi;
        EXPECT_NEAR(pdf[1].width(), c.pdf_header.width(), 1) << c.dpi;
        EXPECT_NEAR(pdf[1].height(), c.pdf_header.height(), 1) << c.dpi;
    }
}

TEST_F(PictureResolution, an_svg_logo_is_drawn_sharper_at_a_higher_resolution)
{
    const QString svg = dir.filePath("logo.svg");
    testing_support::write_file(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"20\">"
                                     "<rect width=\"60\" height=\"20\" fill=\"#39a751\"/>"
                                     "<circle cx=\"30\" cy=\"10\" r=\"8\" fill=\"white\"/></svg>");
    for (const int dpi : {150, 300}) {
        MarkdownConverter conv = converter(svg, dpi);
        StreamCapture out;
        ASSERT_TRUE(conv.convert_to_docx(dir.filePath("in.md"), dir.filePath("svg.docx")));
        ASSERT_TRUE(conv.convert_to_pdf(dir.filePath("in.md"), dir.filePath("svg.pdf")));
        out.text();
        const Package package(dir.filePath("svg.docx"));
        // A drawing has no pixels of its own to cap the size, so the match is exact: 675 by 225 at
        // 150 dpi and 1350 by 450 at 300.
        EXPECT_EQ(docx_pictures(package, "word/document.xml").at(0), QSize(qRound(1.5 * dpi * 3), qRound(1.5 * dpi)));
        EXPECT_EQ(docx_pictures(package, "word/header1.xml").at(0).height(), qCeil(0.4 * dpi));
        const auto rows = pdf_probe::images(dir.filePath("svg.pdf"));
        ASSERT_FALSE(rows.empty());
        // The first row is taken as the cover, 30 mm high: about 177 pixels at 150 dpi and 354 at
        // 300.
        EXPECT_NEAR(rows.front().height, 30 / 25.4 * dpi, 1) << dpi;
    }
}

// A vector logo is drawn once, when the converter is made: every cover and header of every
// document takes that drawing, and the file is not read again (a complex one takes seconds to draw).
TEST_F(PictureResolution, an_svg_logo_is_drawn_once_for_every_document)
{
    const QString svg = dir.filePath("logo.svg");
    testing_support::write_file(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"20\">"
                                     "<rect width=\"60\" height=\"20\" fill=\"#39a751\"/></svg>");
    MarkdownConverter conv = converter(svg, 150);
    // From here on the file cannot be drawn, so a converter that read it again could not produce
    // the sizes checked below.
    testing_support::write_file(svg, "no longer a picture");
    StreamCapture out;
    // The second round shows that the first documents did not use the drawing up.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(conv.convert_to_docx(dir.filePath("in.md"), dir.filePath("svg.docx")));
        ASSERT_TRUE(conv.convert_to_pdf(dir.filePath("in.md"), dir.filePath("svg.pdf")));
    }
    const std::string lines = out.text();
    // A complaint about the logo would show up in the captured output.
    EXPECT_EQ(lines.find("logo"), std::string::npos) << lines;
    const Package package(dir.filePath("svg.docx"));
    EXPECT_EQ(docx_pictures(package, "word/document.xml").at(0), QSize(675, 225));
    EXPECT_EQ(docx_pictures(package, "word/header1.xml").at(0), QSize(180, 60));
    // On the cover and in the body page's header.
    const QString pdf = dir.filePath("svg.pdf");
    // The body is the last page, whatever comes between it and the cover.
    const int last = pdf_probe::page_count(pdf);
    std::set<int> pages;
    for (const pdf_probe::ImageRow& row : pdf_probe::images(pdf))
        pages.insert(row.page);
    EXPECT_TRUE(pages.count(1) && pages.count(last)) << last;
}

TEST_F(PictureResolution, files_get_smaller_with_the_resolution_and_the_page_looks_the_same)
{
    // Both covers need far fewer than 2000 rows even at 300 dpi, so every step down in resolution
    // really stores fewer pixels.
    const QString logo = photo("photo.jpg", 3000, 2000);
    qint64 previous_docx = 0;
    qint64 previous_pdf = 0;
    // The order must run from high to low, because each file is compared with the one of the round
    // before.
    for (const int dpi : {300, 150, 72}) {
        MarkdownConverter conv = converter(logo, dpi);
        StreamCapture out;
        const QString docx = dir.filePath(QStringLiteral("photo-%1.docx").arg(dpi));
        const QString pdf = dir.filePath(QStringLiteral("photo-%1.pdf").arg(dpi));
        ASSERT_TRUE(conv.convert_to_docx(dir.filePath("in.md"), docx));
        ASSERT_TRUE(conv.convert_to_pdf(dir.filePath("in.md"), pdf));
        out.text();
        const qint64 docx_size = QFileInfo(docx).size();
        const qint64 pdf_size = QFileInfo(pdf).size();
        // The first round has nothing to compare with.
        if (previous_docx > 0) {
            EXPECT_LT(docx_size, previous_docx) << dpi;
            EXPECT_LT(pdf_size, previous_pdf) << dpi;
        }
        previous_docx = docx_size;
        previous_pdf = pdf_size;
        // The same place and size on the page, whatever the resolution.
        const auto placed = pdf_probe::image_placements(pdf_probe::page_contents(pdf).at(0));
        ASSERT_EQ(placed.size(), 1u);
        // The cover is 30 mm high, and the photo's 3 to 2 shape makes it 30 * 3000 / 2000 = 45 mm
        // wide.
        EXPECT_NEAR(placed[0].h, 30, 0.05);
        EXPECT_NEAR(placed[0].w, 45, 0.05);
    }
}

// One check serves both formats: a picture is embedded in the DOCX exactly when it is in the PDF,
// and one refused gets the same warning in both.
TEST_F(PictureResolution, both_formats_embed_or_refuse_the_same_pictures)
{
    photo("fine.png", 40, 30);
    QByteArray whole;
    {
        QFile file(dir.filePath("fine.png"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        whole = file.readAll();
    }
    // The closing IEND chunk of a PNG takes 12 bytes, so cutting 20 also damages the end of the
    // chunk before it.
    testing_support::write_file(dir.filePath("cut-short.png"), whole.chopped(20));
    // A header that claims over 100 megapixels, refused before anything is decoded.
    QByteArray huge = whole;
    // PNG stores its numbers with the highest byte first, so the shifts run 24, 16, 8, 0.
    const auto put32 = [&huge](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            huge[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    // After the 8 byte signature and the length and type of the IHDR chunk, 4 bytes each, the
    // width stands at 16 and the height at 20. 10001 * 10001 is 100,020,001, just above the limit.
    put32(16, 10001);
    put32(20, 10001);
    // The checksum covers the 4 type bytes and 13 data bytes of IHDR, 17 from offset 12, and
    // stands right after them at 29. It must be computed after both sizes are written; with a
    // stale one the header would be corrupt and not merely too large.
    put32(29, static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(huge.constData() + 12), 17)));
    testing_support::write_file(dir.filePath("huge.png"), huge);
    // Far more pixels wide than any page shows.
    testing_support::write_file(dir.filePath("wide.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" "
                                                          "height=\"10\"><rect width=\"100000\" height=\"10\" "
                                                          "fill=\"#39a751\"/></svg>");
    testing_support::write_file(dir.filePath("pictures.md"), "# Pictures\n\n![fine](fine.png)\n\n![cut](cut-short.png)\n\n"
                                                             "![huge](huge.png)\n\n![wide](wide.svg)\n");
    QStringList warnings[2];
    for (int format = 0; format < 2; ++format) {
        MarkdownConverter conv({{"logo_path", QString()}, {"markdown", "gfm"}});
        StreamCapture out;
        const QString md = dir.filePath("pictures.md");
        ASSERT_TRUE(format == 0 ? conv.convert_to_docx(md, dir.filePath("pictures.docx"))
                                : conv.convert_to_pdf(md, dir.filePath("pictures.pdf")));
        // Only the lines about refused pictures are kept, since other output may differ between
        // the formats.
        for (const QString& line : QString::fromStdString(out.text()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("Image not embedded")))
                warnings[format] << line;
    }
    // The two embedded are fine.png and wide.svg: a drawing's large nominal width is no reason to
    // refuse it.
    EXPECT_EQ(docx_pictures(Package(dir.filePath("pictures.docx")), "word/document.xml").size(), 2u);
    EXPECT_EQ(pdf_probe::images(dir.filePath("pictures.pdf")).size(), 2u);
    // The whole lines must match, in the same order, not just their number.
    EXPECT_EQ(warnings[0], warnings[1]);
    // Must hold before the two entries are indexed; they follow the order of the pictures in the
    // Markdown.
    ASSERT_EQ(warnings[0].size(), 2);
    EXPECT_TRUE(warnings[0][0].contains(QLatin1String("cut-short.png (it is cut short after"))) << warnings[0][0].toStdString();
    EXPECT_TRUE(warnings[0][1].contains(QLatin1String("huge.png (above 100 megapixels"))) << warnings[0][1].toStdString();
}

} // namespace
