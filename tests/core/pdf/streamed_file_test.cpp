// A document streamed to its file page by page holds the same objects as one written whole, and
// a stream that breaks off leaves the file that was there.
#include "core/pdf/document.h"

#include "support/pdf_probe.h"
#include "support/test_support.h"
#include "support/write_faults.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

using pdf::Align;
using pdf::Document;
using pdf::Font;
using testing_support::FaultGuard;

namespace {

// Pages with a picture in every header, bookmarks, text in core and embedded faces, a table row
// and lines: each kind of object a page refers to.
class SampleDocument : public Document {
public:
    explicit SampleDocument(QString logo) : logo_(std::move(logo)) {}

    void draw(int pages)
    {
        for (int p = 0; p < pages; ++p) {
            add_page();
            add_outline_entry(QStringLiteral("Chapter %1").arg(p + 1), 0);
            add_outline_entry(QStringLiteral("Ελληνικά %1").arg(p + 1), 1);
            set_font(Font::Helvetica, 11);
            multi_cell(0, 6, QStringLiteral("Plain text on page %1, long enough to wrap over the width of the "
                                            "page at least once so that justified lines appear.").arg(p + 1));
            set_font(Font::Courier, 10);
            multi_cell(0, 5, QStringLiteral("Grüße, Привет, 你好 %1").arg(p));
            set_font(Font::HelveticaBold, 10);
            table_row({60, 60}, {QStringLiteral("left"), QStringLiteral("right")}, 5, 1.5, Align::Left, p % 2 == 0);
            line(20, get_y() + 2, 190, get_y() + 2);
        }
    }

    // Text added afterwards to finished pages, as a contents page is filled in at the end.
    void revisit(const std::vector<int>& pages)
    {
        for (int page : pages)
            draw_on_page(page, [&] {
                set_y(150);
                set_font(Font::Helvetica, 11);
                cell(0, 6, QStringLiteral("added to page %1 afterwards").arg(page));
            });
    }

protected:
    void header() override { image(logo_, 10, 8, 10); }
    void footer() override
    {
        set_y(-20);
        set_font(Font::HelveticaOblique, 7);
        cell(0, 4, QStringLiteral("page %1").arg(page_count()), false, Align::Center);
    }

private:
    QString logo_;
};

class StreamedPdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage logo(30, 10, QImage::Format_ARGB32);
        logo.fill(QColor(57, 167, 81, 128));
        ASSERT_TRUE(logo.save(logo_path()));
    }
    QString logo_path() const { return dir.filePath("logo.png"); }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The file with its objects numbered and laid out the same way whatever their order.
    QByteArray normalised(const QString& file)
    {
        const QString out = file + QStringLiteral(".qdf");
        pdf_probe::run_tool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--static-id"),
                                                      QStringLiteral("--object-streams=disable"), file, out});
        return testing_support::read_file(out);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(StreamedPdf, holds_the_objects_of_the_document_written_whole)
{
    // Compressed contents go out through the other thread, uncompressed ones directly; a
    // document of at most pages_held pages keeps the bytes libharu gives it whole. A longer one
    // saved without streaming (held whole while it was drawn) goes out as a streamed one, the
    // contents of its finished pages compressed early: a page drawn on again afterwards (one of
    // the first pages_held, compressed all at once, and one compressed as it was finished) must
    // not go out as it was then.
    const struct {
        bool compressed;
        int pages;
        std::vector<int> revisited;
    } cases[] = {{true, Document::pages_held + 9, {}},
                 {false, Document::pages_held + 9, {}},
                 {true, Document::pages_held, {}},
                 {true, Document::pages_held + 9, {2, Document::pages_held + 3}}};
    auto file_of = [&](const auto& c, const char* kind) {
        return dir.filePath(QStringLiteral("%1-%2%3-%4.pdf")
                                .arg(c.compressed ? "z" : "u")
                                .arg(c.pages)
                                .arg(c.revisited.empty() ? "" : "-revisited")
                                .arg(kind));
    };
    auto kinds = [](const auto& c) {
        return c.revisited.empty() ? QStringList{QStringLiteral("held"), QStringLiteral("streamed")}
                                   : QStringList{QStringLiteral("held")};
    };
    // Every file is made before any is read back: the readers run as child processes, which
    // ThreadSanitizer cannot follow while our compressing threads run.
    for (const auto& c : cases) {
        auto sample = [&] {
            auto doc = std::make_unique<SampleDocument>(logo_path());
            doc->set_compression(c.compressed);
            doc->set_title(QStringLiteral("Sample"));
            return doc;
        };
        {
            const auto doc = sample();
            doc->draw(c.pages);
            doc->revisit(c.revisited);
            testing_support::write_file(file_of(c, "whole"), doc->to_bytes());
        }
        {
            const auto doc = sample();
            doc->draw(c.pages);
            doc->revisit(c.revisited);
            doc->save(file_of(c, "held"));
        }
        if (!c.revisited.empty())
            continue;  // a streamed document cannot go back to pages that went out
        {
            const QString streamed = file_of(c, "streamed");
            const auto doc = sample();
            doc->stream_to(streamed);
            doc->draw(c.pages);
            EXPECT_FALSE(QFileInfo::exists(streamed)) << "nothing is in place before the end";
            EXPECT_THROW(doc->to_bytes(), std::logic_error);
            doc->save(streamed);
        }
    }
    for (const auto& c : cases) {
        const QString whole = file_of(c, "whole");
        const QByteArray whole_bytes = testing_support::read_file(whole);
        for (const QString& kind : kinds(c)) {
            const QString file = file_of(c, qPrintable(kind));
            SCOPED_TRACE(file.toStdString());
            QString report;
            EXPECT_TRUE(pdf_probe::structure_ok(file, &report)) << report.toStdString();
            const QByteArray bytes = testing_support::read_file(file);
            EXPECT_EQ(bytes.size(), whole_bytes.size());
            EXPECT_EQ(bytes == whole_bytes, c.pages <= Document::pages_held);
            EXPECT_EQ(normalised(file), normalised(whole));
            EXPECT_EQ(pdf_probe::page_texts(file), pdf_probe::page_texts(whole));
            EXPECT_EQ(pdf_probe::outline(file), pdf_probe::outline(whole));
        }
        for (int page : c.revisited)
            EXPECT_TRUE(pdf_probe::page_texts(file_of(c, "held"))
                            .value(page - 1)
                            .contains(QStringLiteral("added to page %1 afterwards").arg(page)));
    }
    EXPECT_EQ(entries().filter(".tmp").size(), 0);
}

TEST_F(StreamedPdf, a_stream_that_breaks_off_leaves_the_old_file_and_no_temporary_one)
{
    const QByteArray old = "the document that was there\n";
    const QString target = dir.filePath("out.pdf");
    const struct {
        const char* name;
        WriteStep fail_at;  // the step that fails, or CreateTemporary for none (the drawing throws)
        bool drawing_throws;
        bool streamed = true;  // else held whole until saved, then written the same way
    } cases[] = {
        {"disk full while pages go out", WriteStep::Write, false},
        {"sync fails at the end", WriteStep::Sync, false},
        {"drawing stops half way", WriteStep::CreateTemporary, true},
        {"disk full while a long document held whole goes out", WriteStep::Write, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::write_file(target, old);
        try {
            SampleDocument doc(logo_path());
            if (c.streamed)
                doc.stream_to(target);
            const FaultGuard fault([&](WriteStep step, const QString&) {
                return !c.drawing_throws && step == c.fail_at ? ENOSPC : 0;
            });
            // Enough pages that the gathered writes go out before the end.
            doc.draw(c.drawing_throws ? 5 : 400);
            if (c.drawing_throws)
                throw std::runtime_error("stopped");
            doc.save(target);
            ADD_FAILURE() << "the document was reported as written";
        } catch (const std::exception&) {
        }
        EXPECT_EQ(testing_support::read_file(target), old);
        EXPECT_EQ(entries(), QStringList({"logo.png", "out.pdf"}));
    }
}

TEST_F(StreamedPdf, a_folder_that_refuses_the_file_is_reported_when_saving)
{
    const QString target = dir.filePath("missing/out.pdf");
    SampleDocument doc(logo_path());
    doc.stream_to(target);
    doc.draw(2);
    try {
        doc.save(target);
        ADD_FAILURE() << "the document was reported as written";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.step(), WriteStep::CreateTemporary);
    }
}
