// Pictures from the web and data: addresses made local pictures before a document is written:
// what each kind of answer gives, the bounds, one request per address, none when fetching is off.
#include "core/web/remote_pictures.h"
#include "support/picture_server.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using markdown::Document;
using markdown::Image;
using markdown::ImageKind;
using testing_support::PictureServer;

namespace {

// Keeps the order of `sources`, so images[i] belongs to sources[i] and the tests can check results
// by index. Anything that does not start with "data:" counts as remote.
Document document_of(const QStringList& sources)
{
    Document document;
    for (const QString& source : sources) {
        Image image;
        image.source = source;
        image.kind = source.startsWith("data:") ? ImageKind::Data : ImageKind::Remote;
        document.images.push_back(image);
    }
    return document;
}

// Short enough that no case waits long, long enough for a busy machine to answer on loopback.
web::FetchLimits test_limits()
{
    web::FetchLimits limits;
    limits.picture_ms = 1500;
    limits.picture_bytes = 1000;
    // Well above the 1.5 s for one picture, so that in a table resolved as one document the slow
    // picture meets its own limit and not the document's. Limits not set here keep their defaults.
    limits.document_ms = 20'000;
    return limits;
}

} // namespace

TEST(RemotePictures, each_answer_gives_a_local_picture_or_says_why_not)
{
    PictureServer server;
    const QByteArray png = testing_support::png_bytes();
    const struct {
        QString source;
        QString problem;  // empty: a local picture of `size`
        QSize size;
    } cases[] = {
        {server.url("/pic.png"), {}, {8, 6}},
        {server.url("/badge"), {}, {90, 20}},
        {server.url("/hop"), {}, {8, 6}},
        {"data:image/png;base64," + QString::fromLatin1(png.toBase64()), {}, {8, 6}},
        {"data:image/svg+xml," + QString::fromLatin1(QByteArray(testing_support::badge_svg()).toPercentEncoding()), {}, {90, 20}},
        {server.url("/missing"), "HTTP 404", {}},
        {server.url("/page"), "not a picture (text/html", {}},
        {server.url("/loop/0"), "more than 5 redirects", {}},
        {server.url("/elsewhere"), "which is not followed", {}},
        {server.url("/big"), "larger than 1000 bytes", {}},
        {server.url("/slow"), "not fetched within 1.5 s", {}},
        {"data:image/png;base64,@@@@", "does not decode", {}},
    };
    QStringList sources;
    for (const auto& c : cases)
        sources << c.source;
    // All cases go into one document, so this also shows that a picture that fails leaves the
    // others in the document unharmed.
    Document document = document_of(sources);

    web::RemotePictures pictures(true, test_limits());
    pictures.resolve(document);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Image& image = document.images[i];
        SCOPED_TRACE(c.source.left(60).toStdString());
        // The address must survive both outcomes; the result is read from `kind`, `path` and
        // `problem`.
        EXPECT_EQ(image.source, c.source);
        if (c.problem.isEmpty()) {
            EXPECT_EQ(image.kind, ImageKind::Local) << image.problem.toStdString();
            EXPECT_TRUE(QFileInfo(image.path).isFile());
            // A file that QImage cannot load has the size 0 x 0, so this also proves that the
            // local picture decodes.
            EXPECT_EQ(QImage(image.path).size(), c.size);
        } else {
            EXPECT_NE(image.kind, ImageKind::Local);
            // The table holds a piece of the message, such as "not a picture (text/html" with its
            // bracket left open, so the rest of the wording may vary.
            EXPECT_TRUE(image.problem.contains(c.problem)) << image.problem.toStdString();
        }
    }
    // Five redirects lead from /loop/0 to /loop/5, so /loop/5 is the last address asked for and
    // the redirect it answers with is refused.
    EXPECT_EQ(server.requests("/loop/5"), 1);
    EXPECT_EQ(server.requests("/loop/6"), 0) << "no sixth redirect is followed";
}

// Both documents go through the same RemotePictures, which has to remember answers between calls
// of resolve(). The picture appears three times and the missing address twice, within one document
// and across the two.
TEST(RemotePictures, each_address_is_fetched_once_whatever_the_documents_that_show_it)
{
    PictureServer server;
    web::RemotePictures pictures(true, test_limits());
    Document first = document_of({server.url("/pic.png"), server.url("/pic.png"), server.url("/missing")});
    Document second = document_of({server.url("/missing"), server.url("/pic.png")});
    pictures.resolve(first);
    pictures.resolve(second);

    EXPECT_EQ(server.requests("/pic.png"), 1);
    EXPECT_EQ(server.requests("/missing"), 1);
    EXPECT_EQ(second.images[1].kind, ImageKind::Local);
    // The second document is given the same file as the first, not another copy of it.
    EXPECT_EQ(second.images[1].path, first.images[0].path);
    // A failure is remembered like a success: the second document repeats the problem without a
    // new request.
    EXPECT_EQ(second.images[0].problem, first.images[2].problem);
}

// The first argument, false, turns fetching off. Remote images keep their kind and get a problem
// that says so, while a data address carries its own bytes and needs no request.
TEST(RemotePictures, off_makes_no_request_and_still_decodes_data_addresses)
{
    PictureServer server;
    web::RemotePictures pictures(false, test_limits());
    Document document = document_of({server.url("/pic.png"), server.url("/badge"),
                                     "data:image/png;base64," + QString::fromLatin1(testing_support::png_bytes().toBase64())});
    pictures.resolve(document);

    EXPECT_EQ(server.all_requests(), 0);
    EXPECT_EQ(document.images[0].kind, ImageKind::Remote);
    EXPECT_EQ(document.images[0].problem, "fetching pictures from the web is off");
    EXPECT_EQ(document.images[2].kind, ImageKind::Local);
}

TEST(RemotePictures, a_document_fetches_up_to_its_count_of_pictures_and_within_its_time)
{
    PictureServer server;
    web::FetchLimits limits = test_limits();
    limits.document_pictures = 2;
    // The limit for one picture is far above the document's 1.5 s, so /slow is ended by the
    // document's time and reports that message instead of its own.
    limits.picture_ms = 60'000;
    limits.document_ms = 1500;
    web::RemotePictures pictures(true, limits);
    Document document = document_of({server.url("/pic.png"), server.url("/slow"), server.url("/badge")});
    pictures.resolve(document);

    EXPECT_EQ(document.images[0].kind, ImageKind::Local);
    EXPECT_EQ(document.images[1].problem, "the document's pictures took longer than 1.5 s");
    // The third picture is over the count of 2, so its problem names the count and its address is
    // never requested.
    EXPECT_EQ(document.images[2].problem, "more than 2 pictures from the web in one document");
    EXPECT_EQ(server.requests("/badge"), 0);
}
