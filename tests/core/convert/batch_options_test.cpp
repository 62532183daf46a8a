// The user's cover and table-of-contents options reach every document of a batch job, separate
// and merged, DOCX and PDF.
#include "core/convert/conversion_job.h"
#include "core/convert/converter.h"
#include "support/docx_probe.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The choices as they are put into the ConversionRequest.
struct Options {
    bool cover;
    bool toc;
    int toc_depth;
};

// `options` goes into the job; `cover` and `toc` say what the documents must then show. The name
// becomes part of the test's name, where GoogleTest accepts only letters, digits and underscores.
struct OptionsCase {
    const char* name;
    Options options;
    bool cover;
    QStringList toc;  // entries of one file's table of contents ({n} stands for the file's number)
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const OptionsCase& c, std::ostream* os)
{
    *os << c.name;
}

// What a document shows: whether it has a cover with `title`, and its table of contents.
struct Seen {
    bool cover = false;
    QStringList toc;
    bool operator==(const Seen& o) const { return cover == o.cover && toc == o.toc; }
};

void PrintTo(const Seen& s, std::ostream* os)
{
    *os << "{cover " << s.cover << ", toc [" << s.toc.join(", ").toStdString() << "]}";
}

// The headings of both input files, used to pick contents entries out of the text of a PDF page.
const QStringList kHeadings = {"Intro one", "Detail one", "Intro two", "Detail two"};

Seen seen_in_docx(const QString& file, const QString& title)
{
    const docx_probe::Package package(file);
    Seen seen;
    // A cover has a section of its own, so a document with one has two sections. The title in
    // cover formatting must then be present, and without a cover absent.
    seen.cover = package.bytes("word/document.xml").count("<w:sectPr>") == 2;
    const QStringList body = docx_probe::describe_body(package);
    EXPECT_EQ(body.contains("P[] " + title + "{b sz=72 color=39A751}"), seen.cover) << file.toStdString();
    const qsizetype start = body.indexOf("P[] Table of Contents{b sz=32 color=39A751}");
    if (start >= 0) {
        static const QRegularExpression entry(QStringLiteral(R"(^P\[\] (.+)\{b sz=\d+.*\}$)"));
        // Entries start two places after the heading and end at the first item of another form.
        // "P[] Intro one{b sz=24 color=39A751}" yields "Intro one", while "P[Heading1] Intro one"
        // does not match and ends the loop.
        for (qsizetype i = start + 2; i < body.size(); ++i) {
            const auto m = entry.match(body[i]);
            if (!m.hasMatch())
                break;
            seen.toc << m.captured(1);
        }
    }
    return seen;
}

Seen seen_in_pdf(const QString& file, const QString& title)
{
    const QStringList pages = pdf_probe::page_texts(file);
    Seen seen;
    EXPECT_FALSE(pages.isEmpty()) << file.toStdString();
    // The expectation above does not stop the function, and a fatal assertion cannot be used in
    // one that returns a value, so pages.first() needs this guard.
    if (pages.isEmpty())
        return seen;
    // Without a cover the first page already shows an "Intro" heading, from the contents or the
    // text, so the title alone does not prove a cover.
    seen.cover = pages.first().contains(title) && !pages.first().contains("Intro");
    for (const QString& page : pages) {
        if (!page.contains("Table of Contents"))
            continue;
        for (const QString& line : page.split('\n')) {
            if (kHeadings.contains(line.trimmed()))
                seen.toc << line.trimmed();
        }
        // Later pages repeat the headings in the body text and would add them a second time.
        break;
    }
    return seen;
}

class BatchOptions : public ::testing::TestWithParam<OptionsCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        testing_support::write_file(dir.filePath("in/one.md"), "# Intro one\n## Detail one\ntext\n");
        testing_support::write_file(dir.filePath("in/two.md"), "# Intro two\n## Detail two\ntext\n");
    }

    ConversionOutcome run(const QString& format, bool merge)
    {
        const Options& o = GetParam().options;
        ConversionRequest request;
        request.files = {dir.filePath("in/one.md"), dir.filePath("in/two.md")};
        // Each combination of format and merging gets its own folder, so no run finds documents of
        // another.
        request.output_dir = dir.filePath("out-" + format + (merge ? "-merged" : ""));
        request.output_format = format;
        request.merge = merge;
        request.include_toc = o.toc;
        request.toc_depth = o.toc_depth;
        request.include_cover = o.cover;
        return ConversionJob(converter, request, {}).run();
    }

    // Repeats the case's entries for each file in turn: "Intro {n}" and "Detail {n}" with one and
    // two give Intro one, Detail one, Intro two, Detail two.
    Seen expected(const QStringList& numbers) const
    {
        Seen seen{GetParam().cover, {}};
        for (const QString& n : numbers)
            for (const QString& entry : GetParam().toc)
                seen.toc << QString(entry).replace("{n}", n);
        return seen;
    }

    QTemporaryDir dir;
    MarkdownConverter converter;
};

TEST_P(BatchOptions, reach_separate_documents_in_both_formats)
{
    const ConversionOutcome outcome = run("both", false);
    ASSERT_TRUE(outcome.success) << outcome.result.toStdString();
    const QString out = outcome.result;
    EXPECT_EQ(seen_in_docx(out + "/one.docx", "One"), expected({"one"}));
    EXPECT_EQ(seen_in_docx(out + "/two.docx", "Two"), expected({"two"}));
    EXPECT_EQ(seen_in_pdf(out + "/one.pdf", "One"), expected({"one"}));
    EXPECT_EQ(seen_in_pdf(out + "/two.pdf", "Two"), expected({"two"}));
}

TEST_P(BatchOptions, reach_merged_documents_in_both_formats)
{
    const ConversionOutcome outcome = run("both", true);
    ASSERT_TRUE(outcome.success) << outcome.result.toStdString();
    // The DOCX title is matched whole, with its leading space, while the PDF check only looks for
    // the words within the page text.
    EXPECT_EQ(seen_in_docx(outcome.result + "/merged.docx", " Merged Temp"), expected({"one", "two"}));
    EXPECT_EQ(seen_in_pdf(outcome.result + "/merged.pdf", "Merged Temp"), expected({"one", "two"}));
}

TEST_P(BatchOptions, reach_single_format_batches)
{
    for (const QString& format : {QStringLiteral("docx"), QStringLiteral("pdf")}) {
        const ConversionOutcome outcome = run(format, false);
        ASSERT_TRUE(outcome.success) << outcome.result.toStdString();
        const QString file = outcome.result + "/two." + format;
        EXPECT_EQ(format == "docx" ? seen_in_docx(file, "Two") : seen_in_pdf(file, "Two"), expected({"two"}))
            << format.toStdString();
    }
}

// Depth 1 drops the "##" headings, which leaves "Intro {n}" alone. With the contents switched off,
// the depth has no effect and the list stays empty.
INSTANTIATE_TEST_SUITE_P(
    Choices, BatchOptions,
    ::testing::Values(OptionsCase{"defaults", {true, true, 3}, true, {"Intro {n}", "Detail {n}"}},
                      OptionsCase{"no_cover_depth_1", {false, true, 1}, false, {"Intro {n}"}},
                      OptionsCase{"no_toc", {true, false, 3}, true, {}},
                      OptionsCase{"neither", {false, false, 2}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
