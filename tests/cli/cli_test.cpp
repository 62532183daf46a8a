// velmor-md-convert: its argument parsing and the program end to end.
#include "cli/cli_options.h"
#include "core/docx/package.h"
#include "support/test_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::ProcessResult;

namespace {

TEST(CliOptions, arguments_set_the_conversion_options)
{
    const CliParseResult plain = parse_cli_arguments({"in.md", "-o", "out.docx"});
    ASSERT_TRUE(plain.ok()) << plain.error.toStdString();
    EXPECT_EQ(plain.options.action, CliOptions::Action::Convert);
    EXPECT_EQ(plain.options.input_file, "in.md");
    EXPECT_EQ(plain.options.output_file, "out.docx");
    EXPECT_TRUE(plain.options.include_toc);
    EXPECT_EQ(plain.options.toc_depth, 3);
    EXPECT_TRUE(plain.options.include_cover);
    EXPECT_FALSE(plain.options.logo_path.has_value());
    EXPECT_FALSE(plain.options.footer_text.has_value());

    const CliParseResult all = parse_cli_arguments(
        {"--no-toc", "--toc-depth", "2", "--no-cover", "--logo", "l.png", "--footer", "F", "in.md", "--output", "o.docx"});
    ASSERT_TRUE(all.ok()) << all.error.toStdString();
    EXPECT_FALSE(all.options.include_toc);
    EXPECT_EQ(all.options.toc_depth, 2);
    EXPECT_FALSE(all.options.include_cover);
    EXPECT_EQ(all.options.logo_path.value_or(""), "l.png");
    EXPECT_EQ(all.options.footer_text.value_or(""), "F");
    EXPECT_EQ(all.options.output_file, "o.docx");

    const CliParseResult equals = parse_cli_arguments({"in.md", "--output=o.docx", "--toc-depth=5", "--footer="});
    ASSERT_TRUE(equals.ok()) << equals.error.toStdString();
    EXPECT_EQ(equals.options.output_file, "o.docx");
    EXPECT_EQ(equals.options.toc_depth, 5);
    ASSERT_TRUE(equals.options.footer_text.has_value());
    EXPECT_TRUE(equals.options.footer_text->isEmpty());

    const CliParseResult dashed = parse_cli_arguments({"-o", "o.docx", "--", "-odd-name.md"});
    ASSERT_TRUE(dashed.ok()) << dashed.error.toStdString();
    EXPECT_EQ(dashed.options.input_file, "-odd-name.md");

    EXPECT_EQ(parse_cli_arguments({"--help"}).options.action, CliOptions::Action::Help);
    EXPECT_EQ(parse_cli_arguments({"in.md", "-h"}).options.action, CliOptions::Action::Help);
    EXPECT_EQ(parse_cli_arguments({"--version"}).options.action, CliOptions::Action::Version);
}

TEST(CliOptions, bad_arguments_are_refused_with_a_reason)
{
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{}, "no input file"},
        {{"a.md"}, "no output file"},
        {{"a.md", "b.md", "-o", "x.docx"}, "one input file expected"},
        {{"a.md", "-o"}, "needs a value"},
        {{"a.md", "-o", "x.docx", "--toc-depth", "three"}, "whole number"},
        {{"a.md", "-o", "x.docx", "--toc-depth"}, "needs a value"},
        {{"a.md", "-o", "x.docx", "--bogus"}, "unknown option '--bogus'"},
        {{"--no-toc=1", "a.md", "-o", "x.docx"}, "takes no value"},
    };
    for (const auto& [args, reason] : cases) {
        const CliParseResult result = parse_cli_arguments(args);
        EXPECT_FALSE(result.ok()) << args.join(' ').toStdString();
        EXPECT_TRUE(result.error.contains(reason)) << result.error.toStdString();
    }
}

class CliProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    static ProcessResult run(const QStringList& args)
    {
        return testing_support::run_process(testing_support::build_path("velmor-md-convert"), args);
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    std::map<QString, QByteArray> parts(const QString& docx) const
    {
        return docx::read_package(testing_support::read_file(docx));
    }
    QTemporaryDir dir;
};

TEST_F(CliProgram, help_and_version_print_on_standard_output)
{
    const ProcessResult help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: velmor-md-convert INPUT.md -o OUTPUT.docx")) << help.out.toStdString();
    const ProcessResult version = run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "velmor-md-convert 1.0.0\n");
}

TEST_F(CliProgram, bad_arguments_exit_with_2_and_a_message_on_standard_error)
{
    for (const QStringList& args : {QStringList{}, QStringList{"in.md"}, QStringList{"in.md", "-o", "x", "--what"}}) {
        const ProcessResult r = run(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("velmor-md-convert: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("--help"));
    }
}

TEST_F(CliProgram, a_conversion_writes_the_document_with_the_chosen_options)
{
    testing_support::write_file(file("in.md"), "# Heading\ntext\n");
    const ProcessResult r = run({file("in.md"), "-o", file("out.docx"), "--no-cover", "--footer", "CLI footer"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const auto docx = parts(file("out.docx"));
    const QByteArray document = docx.at("word/document.xml");
    EXPECT_EQ(document.count("<w:sectPr>"), 1) << "no cover section";
    EXPECT_TRUE(document.contains("Table of Contents"));
    EXPECT_TRUE(docx.at("word/footer1.xml").contains("CLI footer"));

    const ProcessResult plain = run({file("in.md"), "-o", file("plain.docx"), "--no-toc"});
    EXPECT_EQ(plain.exit_code, 0);
    const QByteArray plain_document = parts(file("plain.docx")).at("word/document.xml");
    EXPECT_FALSE(plain_document.contains("Table of Contents"));
    EXPECT_EQ(plain_document.count("<w:sectPr>"), 2) << "cover section and content section";
}

TEST_F(CliProgram, a_failed_conversion_exits_with_1_and_the_error_on_standard_error)
{
    const ProcessResult r = run({file("missing.md"), "-o", file("out.docx")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.startsWith("Conversion error: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("missing.md"));
    EXPECT_FALSE(QFile::exists(file("out.docx")));
}

TEST_F(CliProgram, logos_reach_the_cover_and_header_and_bad_ones_are_reported)
{
    testing_support::write_file(file("in.md"), "text\n");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(file("logo.png")));
    const ProcessResult good = run({file("in.md"), "-o", file("good.docx"), "--logo", file("logo.png")});
    EXPECT_EQ(good.exit_code, 0) << good.err.toStdString();
    EXPECT_TRUE(good.err.isEmpty()) << good.err.toStdString();
    const auto docx = parts(file("good.docx"));
    EXPECT_TRUE(docx.at("word/document.xml").contains("<w:drawing>"));
    EXPECT_TRUE(docx.at("word/header1.xml").contains("<w:drawing>"));

    testing_support::write_file(file("bad.png"), "not a picture");
    const ProcessResult bad = run({file("in.md"), "-o", file("bad.docx"), "--logo", file("bad.png")});
    EXPECT_EQ(bad.exit_code, 0);
    EXPECT_TRUE(bad.err.contains("Could not create transparent logo: ")) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains("Could not add logo: ")) << bad.err.toStdString();
    EXPECT_TRUE(parts(file("bad.docx")).at("word/header1.xml").contains("Velmor Code"));
}

} // namespace
