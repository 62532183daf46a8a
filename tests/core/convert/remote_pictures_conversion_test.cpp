// Pictures from a web server and data: addresses in GitHub-flavoured documents: embedded in both
// formats, each address fetched once for the converter's documents, and none fetched when
// fetching is off.
#include "core/convert/converter.h"
#include "support/docx_probe.h"
#include "support/pdf_probe.h"
#include "support/picture_server.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

using docx_probe::Package;
using testing_support::PictureServer;

namespace {

// Converts small Markdown files with pictures from a test server or a data: address, then reads
// the DOCX and PDF back to see which pictures got in. SetUp writes doc.md with three server
// addresses and one data address, and converter() builds a converter whose messages collect in
// lines. Each test sends its work through one converter, so the server's request counts show
// whether a picture was fetched again for a second format or a second file. Folder, server and
// messages belong to the fixture, so each test starts afresh.
class RemotePicturesConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on without its
        // folder.
        ASSERT_TRUE(dir.isValid());
        const QByteArray data_png = testing_support::png_bytes(5, 5, QColor(30, 160, 60)).toBase64();
        testing_support::write_file(
            dir.filePath("doc.md"),
            "# Pictures\n\n![photo](" + server.url("/pic.png").toUtf8() + ")\n\n![build](" +
                server.url("/badge").toUtf8() + ")\n\n![inline](data:image/png;base64," + data_png +
                ")\n\n![gone](" + server.url("/missing").toUtf8() + ")\n");
    }

    std::unique_ptr<MarkdownConverter> converter(bool fetch)
    {
        ConversionOptions options;
        options.set_markdown(MarkdownMode::Gfm);
        options.fetch_remote_pictures = fetch;
        // The callback appends to the fixture's list through this, so the converter must not
        // outlive the fixture; the tests hold it in a local variable.
        return std::make_unique<MarkdownConverter>(options, [this](const QString& line) { lines << line; });
    }

    static int media_parts(const QString& docx)
    {
        const Package package(docx);
        int count = 0;
        // The bool adds 1 for a part under word/media/ and 0 for another, so a picture that became
        // a link is not counted.
        for (const auto& [name, bytes] : package.parts())
            count += name.startsWith("word/media/");
        return count;
    }

    static std::multiset<std::pair<int, int>> pdf_pictures(const QString& pdf)
    {
        // A multiset keeps equal sizes apart, so a merged book can show two 8 by 6 pictures where
        // a set would show one.
        std::multiset<std::pair<int, int>> sizes;
        for (const auto& row : pdf_probe::images(pdf))
            if (row.type == "image")
                sizes.insert({row.width, row.height});
        return sizes;
    }

    QTemporaryDir dir;
    PictureServer server;
    QStringList lines;
};

} // namespace

TEST_F(RemotePicturesConversion, served_and_data_pictures_are_embedded_in_both_formats_each_fetched_once)
{
    auto convert = converter(true);
    ASSERT_TRUE(convert->convert_to_docx(dir.filePath("doc.md"), dir.filePath("doc.docx"), false, 3, false));
    ASSERT_TRUE(convert->convert_to_pdf(dir.filePath("doc.md"), dir.filePath("doc.pdf"), false, 3, false));

    EXPECT_EQ(media_parts(dir.filePath("doc.docx")), 3);
    const auto sizes = pdf_pictures(dir.filePath("doc.pdf"));
    EXPECT_EQ(sizes.size(), 3u);
    EXPECT_EQ(sizes.count({8, 6}), 1u);
    EXPECT_EQ(sizes.count({5, 5}), 1u);
    // Two conversions ran, so a count of 1 means the second used what the first had fetched. That
    // includes the missing picture: its failure is remembered, not tried again.
    EXPECT_EQ(server.requests("/pic.png"), 1);
    EXPECT_EQ(server.requests("/badge"), 1);
    EXPECT_EQ(server.requests("/missing"), 1);
    EXPECT_EQ(lines.join('\n').toStdString(),
              ("doc.md: Remote image not fetched: " + server.url("/missing") +
               " (HTTP 404 Not Found); its description links to it")
                  .toStdString());
}

TEST_F(RemotePicturesConversion, off_fetches_nothing_and_links_the_descriptions)
{
    auto convert = converter(false);
    ASSERT_TRUE(convert->convert_to_docx(dir.filePath("doc.md"), dir.filePath("doc.docx"), false, 3, false));
    ASSERT_TRUE(convert->convert_to_pdf(dir.filePath("doc.md"), dir.filePath("doc.pdf"), false, 3, false));

    EXPECT_EQ(server.all_requests(), 0);
    // The one left is the inline picture, whose bytes are in the document itself.
    EXPECT_EQ(media_parts(dir.filePath("doc.docx")), 1);
    EXPECT_EQ(pdf_pictures(dir.filePath("doc.pdf")).size(), 1u);
    // One message for each of the three web addresses, although two formats were written.
    EXPECT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.join('\n').contains(server.url("/pic.png") + " (fetching pictures from the web is off)"));
}

TEST_F(RemotePicturesConversion, a_data_address_that_does_not_decode_shows_only_its_start)
{
    // The @ signs are outside the base64 alphabet, so decoding fails. The prefix has 22
    // characters, so the 40 that may be shown are the prefix and 18 of the 4000 letters.
    const QByteArray source = "data:image/png;base64," + QByteArray(4000, 'A') + "@@@@";
    testing_support::write_file(dir.filePath("bad.md"), "Before ![](" + source + ") after\n");
    auto convert = converter(true);
    ASSERT_TRUE(convert->convert_to_docx(dir.filePath("bad.md"), dir.filePath("bad.docx"), false, 3, false));

    const QString body = QString::fromUtf8(Package(dir.filePath("bad.docx")).bytes("word/document.xml"));
    EXPECT_TRUE(body.contains(QString::fromLatin1(source.left(40)) + QStringLiteral("\u2026")));
    EXPECT_FALSE(body.contains(QString::fromLatin1(source.left(100))));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("bad.md: Image not embedded: " + QString::fromLatin1(source.left(40)) + "\u2026 (")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("does not decode")) << lines[0].toStdString();
}

TEST_F(RemotePicturesConversion, a_merged_book_fetches_a_picture_its_files_share_once)
{
    for (const char* name : {"one.md", "two.md"})
        testing_support::write_file(dir.filePath(name), "# " + QByteArray(name) + "\n\n![photo](" +
                                                            server.url("/pic.png").toUtf8() + ")\n");
    auto convert = converter(true);
    const BatchResult result =
        convert->batch_convert({dir.filePath("one.md"), dir.filePath("two.md")}, dir.filePath("out"), true, "pdf");
    ASSERT_TRUE(result.value("merged"));

    EXPECT_EQ(server.requests("/pic.png"), 1);
    // Both files still show the picture, although it was requested once.
    EXPECT_EQ(pdf_pictures(dir.filePath("out/merged.pdf")).count({8, 6}), 2u);
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}
