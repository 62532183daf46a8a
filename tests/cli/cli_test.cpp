// velmor-md-convert: its argument parsing and the program end to end.
#include "cli/cli_options.h"
#include "cli/console.h"
#include "core/docx/package.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Tests the command-line converter at three levels: the argument parser as a function, the
// progress bar's text as a function, and the built program as a separate process. The parser tests
// are tables of arguments with the options or the error they give. The program tests share a
// fixture with a temporary folder: they write inputs there, run the program, then compare exit
// status, both output streams and the files left behind. Exit status 0 stands for success, 1 for a
// failed conversion and 2 for arguments that are refused. One helper runs the program on a
// pseudo-terminal, because the progress bar is checked there.
extern char** environ;

using testing_support::ProcessResult;

namespace {

// The parsed options in one line, so that a table row shows every field.
QString describe(const CliOptions& o)
{
    // The action's numeric value is the index, so these names must stand in the order of the
    // enumerators.
    const char* actions[] = {"convert", "help", "version"};
    // The first arg() call fills %1 to %7, the number fills %8 and the last call fills %9 to %12;
    // a new field has to keep that order. Brackets tell a value that is set but empty from one
    // that is absent: "--footer=" gives footer=[], no option gives footer=-, and --merge without a
    // name gives merge=[] against merge=no.
    return QStringLiteral("%1 in=[%2] dir=%3 file=%4 format=%5 merge=%6 toc=%7 depth=%8 cover=%9 logo=%10 "
                          "footer=%11 quiet=%12")
        .arg(actions[static_cast<int>(o.action)], o.input_files.join(','), o.output_dir, o.output_file,
             o.output_format, o.merge ? "[" + o.merge_name + "]" : QStringLiteral("no"), o.include_toc ? "on" : "off")
        .arg(o.toc_depth)
        .arg(o.include_cover ? "on" : "off", o.logo_path.value_or("-"),
             o.footer_text ? "[" + *o.footer_text + "]" : QStringLiteral("-"), o.quiet ? "yes" : "no");
}

// Each row compares the whole line from describe(), so an option that changes a field it should
// leave alone fails the row too.
TEST(CliOptions, arguments_set_the_conversion_options)
{
    // For a document output the folder comes from its path and the format from its ending, in any
    // case: "x/out.PDF" gives dir=x, file=x/out.PDF and format=pdf. "out.d" has neither ending, so
    // it becomes dir=out.d with an empty file. After "--" an argument that starts with a dash is
    // an input.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"in.md", "-o", "out.docx"},
         "convert in=[in.md] dir=. file=out.docx format=docx merge=no toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"--no-toc", "--toc-depth", "2", "--no-cover", "--logo", "l.png", "--footer", "F", "in.md", "--output",
          "o.docx"},
         "convert in=[in.md] dir=. file=o.docx format=docx merge=no toc=off depth=2 cover=off logo=l.png footer=[F] "
         "quiet=no"},
        {{"in.md", "--output=o.docx", "--toc-depth=5", "--footer="},
         "convert in=[in.md] dir=. file=o.docx format=docx merge=no toc=on depth=5 cover=on logo=- footer=[] quiet=no"},
        {{"-o", "o.docx", "--", "-odd-name.md"},
         "convert in=[-odd-name.md] dir=. file=o.docx format=docx merge=no toc=on depth=3 cover=on logo=- footer=- "
         "quiet=no"},
        // An output ending .docx or .pdf is a document; anything else is a folder.
        {{"a.md", "-o", "x/out.PDF"},
         "convert in=[a.md] dir=x file=x/out.PDF format=pdf merge=no toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"a.md", "-o", "out.pdf", "--format=pdf"},
         "convert in=[a.md] dir=. file=out.pdf format=pdf merge=no toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"a.md", "b.md", "-o", "out"},
         "convert in=[a.md,b.md] dir=out file= format=docx merge=no toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"a.md", "-o", "out", "--format", "both", "-q"},
         "convert in=[a.md] dir=out file= format=both merge=no toc=on depth=3 cover=on logo=- footer=- quiet=yes"},
        {{"--quiet", "a.md", "-o", "out.d", "--format", "pdf"},
         "convert in=[a.md] dir=out.d file= format=pdf merge=no toc=on depth=3 cover=on logo=- footer=- quiet=yes"},
        // --merge takes a name after "=" or as the next argument unless that is an option or a
        // Markdown file.
        {{"--merge", "a.md", "b.md", "-o", "out"},
         "convert in=[a.md,b.md] dir=out file= format=docx merge=[] toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"--merge", "Report", "a.md", "b.md", "-o", "out"},
         "convert in=[a.md,b.md] dir=out file= format=docx merge=[Report] toc=on depth=3 cover=on logo=- footer=- "
         "quiet=no"},
        {{"--merge=My Book", "a.md", "-o", "out", "--format", "both"},
         "convert in=[a.md] dir=out file= format=both merge=[My Book] toc=on depth=3 cover=on logo=- footer=- "
         "quiet=no"},
        {{"a.md", "--merge", "-o", "out"},
         "convert in=[a.md] dir=out file= format=docx merge=[] toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"--merge", "notes.MARKDOWN", "-o", "out"},
         "convert in=[notes.MARKDOWN] dir=out file= format=docx merge=[] toc=on depth=3 cover=on logo=- footer=- "
         "quiet=no"},
        {{"--merge=", "a.md", "-o", "out"},
         "convert in=[a.md] dir=out file= format=docx merge=[] toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"--help"}, "help in=[] dir= file= format=docx merge=no toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"in.md", "-h"},
         "help in=[in.md] dir= file= format=docx merge=no toc=on depth=3 cover=on logo=- footer=- quiet=no"},
        {{"--version"},
         "version in=[] dir= file= format=docx merge=no toc=on depth=3 cover=on logo=- footer=- quiet=no"},
    };
    for (const auto& [args, expected] : cases) {
        const CliParseResult result = parse_cli_arguments(args);
        EXPECT_TRUE(result.ok()) << args.join(' ').toStdString() << ": " << result.error.toStdString();
        EXPECT_EQ(describe(result.options).toStdString(), expected.toStdString()) << args.join(' ').toStdString();
    }
}

// Covers the three options in both value forms, "--dpi 300" and "--reference-doc=house.dotx", then
// their absence, then the values that are refused.
TEST(CliOptions, style_reference_document_and_resolution_are_taken_and_checked)
{
    const CliParseResult given =
        parse_cli_arguments({"a.md", "-o", "out", "--syntax-style", "monokai", "--reference-doc=house.dotx", "--dpi", "300"});
    ASSERT_TRUE(given.ok()) << given.error.toStdString();
    EXPECT_EQ(given.options.syntax_style.value_or("-"), "monokai");
    EXPECT_EQ(given.options.reference_doc.value_or("-"), "house.dotx");
    EXPECT_EQ(given.options.dpi.value_or(0), 300);
    const CliParseResult absent = parse_cli_arguments({"a.md", "-o", "out"});
    // Options that were not given stay empty instead of holding a default, which leaves room for
    // the settings file to supply the value.
    EXPECT_FALSE(absent.options.syntax_style || absent.options.reference_doc || absent.options.dpi);
    // Every style of both lists is a name the program draws.
    for (const QString style : {"default", "solarized", "pygments", "monochrome", "breezedark", "haddock"})
        EXPECT_TRUE(parse_cli_arguments({"a.md", "-o", "out", "--syntax-style", style}).ok()) << style.toStdString();

    // 71 and 601 lie one step outside the accepted range of 72 to 600. The messages are compared
    // in full, so adding a style to the list means changing the text here as well.
    const std::vector<std::pair<QStringList, QString>> refused = {
        {{"--syntax-style", "neon"}, "--syntax-style must be one of default, monokai, github, vs, atom-one-dark, "
                                     "dracula, nord, solarized, pygments, tango, espresso, zenburn, kate, "
                                     "monochrome, breezedark, haddock, not 'neon'"},
        {{"--dpi", "71"}, "--dpi needs a whole number from 72 to 600, not '71'"},
        {{"--dpi", "601"}, "--dpi needs a whole number from 72 to 600, not '601'"},
        {{"--dpi", "high"}, "--dpi needs a whole number from 72 to 600, not 'high'"},
        {{"--reference-doc"}, "option '--reference-doc' needs a value"},
    };
    for (const auto& [extra, reason] : refused) {
        const CliParseResult result = parse_cli_arguments(QStringList{"a.md", "-o", "out"} + extra);
        EXPECT_EQ(result.error.toStdString(), reason.toStdString());
    }
}

// The parser looks at the disk here: the ending alone would make this output a document, but a
// folder of that name already exists and wins.
TEST(CliOptions, an_existing_folder_named_like_a_document_is_a_folder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("looks.docx"));
    const CliParseResult result = parse_cli_arguments({"a.md", "-o", dir.filePath("looks.docx")});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.options.output_dir, dir.filePath("looks.docx"));
    EXPECT_TRUE(result.options.output_file.isEmpty());
}

TEST(CliOptions, bad_arguments_are_refused_with_a_reason)
{
    // The reason is only a part of the message, enough to show which check refused the arguments.
    // With nothing given, the missing input is reported, not the missing output. "--jobs -2" shows
    // that a value starting with a dash is still taken as the value and refused as a number, and
    // "--merge ." that the next argument is taken as the name and then refused.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{}, "no input file"},
        {{"a.md"}, "no output file"},
        {{"-o", "out"}, "no input file"},
        {{"a.md", "b.md", "-o", "x.docx"}, "one input file expected"},
        {{"a.md", "-o"}, "needs a value"},
        {{"a.md", "-o", "x.docx", "--toc-depth", "three"}, "whole number"},
        {{"a.md", "-o", "x.docx", "--toc-depth"}, "needs a value"},
        {{"a.md", "-o", "x.docx", "--bogus"}, "unknown option '--bogus'"},
        {{"--no-toc=1", "a.md", "-o", "x.docx"}, "takes no value"},
        {{"--quiet=yes", "a.md", "-o", "out"}, "takes no value"},
        {{"a.md", "-o", "out", "--format", "odt"}, "docx, pdf or both, not 'odt'"},
        {{"a.md", "-o", "out", "--format"}, "needs a value"},
        {{"a.md", "-o", "x.docx", "--format", "pdf"}, "does not match the output file 'x.docx'"},
        {{"a.md", "-o", "x.docx", "--format", "both"}, "does not match"},
        {{"a.md", "--merge", "-o", "x.docx"}, "--merge writes into a folder"},
        {{"a.md", "--merge=a/b", "-o", "out"}, "plain file name"},
        {{"a.md", "--merge=..", "-o", "out"}, "plain file name"},
        {{"--merge", ".", "a.md", "-o", "out"}, "plain file name"},
        {{"--merge", "x\\y", "a.md", "-o", "out"}, "plain file name"},
        {{"a.md", "-o", "out", "--jobs", "0"}, "--jobs needs a whole number of at least 1, not '0'"},
        {{"a.md", "-o", "out", "--jobs", "-2"}, "not '-2'"},
        {{"a.md", "-o", "out", "--jobs=many"}, "not 'many'"},
        {{"a.md", "-o", "out", "--jobs=1.5"}, "not '1.5'"},
        {{"a.md", "-o", "out", "--jobs="}, "--jobs needs a whole number"},
        {{"a.md", "-o", "out", "--jobs"}, "needs a value"},
    };
    for (const auto& [args, reason] : cases) {
        const CliParseResult result = parse_cli_arguments(args);
        EXPECT_FALSE(result.ok()) << args.join(' ').toStdString();
        EXPECT_TRUE(result.error.contains(reason)) << result.error.toStdString();
    }
}

// 0 is what the options hold when --jobs is absent. It cannot be confused with a user's choice,
// since "--jobs 0" is refused.
TEST(CliOptions, jobs_sets_how_many_documents_are_made_at_once)
{
    const std::vector<std::pair<QStringList, int>> cases = {
        {{"a.md", "b.md", "-o", "out"}, 0},
        {{"a.md", "b.md", "-o", "out", "--jobs", "3"}, 3},
        {{"--jobs=1", "a.md", "b.md", "-o", "out"}, 1},
    };
    for (const auto& [args, jobs] : cases) {
        const CliParseResult result = parse_cli_arguments(args);
        ASSERT_TRUE(result.ok()) << args.join(' ').toStdString() << ": " << result.error.toStdString();
        EXPECT_EQ(result.options.jobs, jobs) << args.join(' ').toStdString();
    }
}

TEST(ProgressBarLine, shows_the_share_done_and_the_stage_within_the_width)
{
    struct Case {
        int percent;
        QString status;
        int width;
        QString line;
    };
    // The bar has 30 cells and the filled part is rounded down: 66% of 30 is 19.8, so 19 are
    // filled. At width 45 the brackets and cells take 32 columns and the percentage with its
    // spaces 6, which leaves 7 for the status, "Batch c". Width 0 gives no text at all.
    const std::vector<Case> cases = {
        {0, "", 80, "[------------------------------]   0% "},
        {30, "Converting a.md...", 80, "[#########---------------------]  30% Converting a.md..."},
        {100, "Converting to PDF...", 80, "[##############################] 100% Converting to PDF..."},
        {66, "Batch converting 3 files...", 45, "[###################-----------]  66% Batch c"},
        {50, "x", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressBar::render(c.percent, c.status, c.width).toStdString(), c.line.toStdString())
            << c.percent << " " << c.width;
}

// Gives each test a fresh temporary folder and the means to run the built program on files in it.
// Tests name their files through file(), run the program with run() and open a finished DOCX with
// parts().
class CliProgram : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder to write in.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Entries of env have the form NAME=value; tests use them to point XDG_CONFIG_HOME at a
    // settings folder of their own.
    static ProcessResult run(const QStringList& args, const QStringList& env = {})
    {
        return testing_support::run_process(testing_support::build_path("velmor-md-convert"), args, env);
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // Maps the name of a part within the package to its bytes. Tests reach for parts with at(),
    // which throws when the part is missing and so fails the test.
    std::map<QString, QByteArray> parts(const QString& docx) const
    {
        return docx::read_package(testing_support::read_file(docx));
    }
    // The folder and what is in it are removed when the fixture is destroyed at the end of the
    // test.
    QTemporaryDir dir;
};

// Help and version text belong on standard output and end with status 0, so that they can be piped
// like any other result.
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
    // No in.md is written for this test. Status 2 rather than 1 therefore also shows that the
    // arguments are judged before the input is opened.
    for (const QStringList& args : {QStringList{}, QStringList{"in.md"}, QStringList{"in.md", "-o", "x", "--what"},
                                    QStringList{"in.md", "-o", "x", "--jobs", "0"}}) {
        const ProcessResult r = run(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("velmor-md-convert: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("--help"));
    }
}

// Two runs on the same input leave out opposite parts, the cover and the table of contents, so
// each check for something absent has a counterpart where it is present.
TEST_F(CliProgram, a_conversion_writes_the_document_with_the_chosen_options)
{
    testing_support::write_file(file("in.md"), "# Heading\ntext\n");
    const ProcessResult r = run({file("in.md"), "-o", file("out.docx"), "--no-cover", "--footer", "CLI footer"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    // A single document is reported by its path; several are reported as a count and a folder.
    EXPECT_EQ(r.out, ("Wrote " + file("out.docx") + "\n").toUtf8());
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const auto docx = parts(file("out.docx"));
    const QByteArray document = docx.at("word/document.xml");
    // Sections are counted by their properties element: the content has one and the cover adds
    // another, so 1 here and 2 in the run below that keeps its cover.
    EXPECT_EQ(document.count("<w:sectPr>"), 1) << "no cover section";
    EXPECT_TRUE(document.contains("Table of Contents"));
    EXPECT_TRUE(docx.at("word/footer1.xml").contains("CLI footer"));

    const ProcessResult plain = run({file("in.md"), "-o", file("plain.docx"), "--no-toc"});
    EXPECT_EQ(plain.exit_code, 0);
    const QByteArray plain_document = parts(file("plain.docx")).at("word/document.xml");
    EXPECT_FALSE(plain_document.contains("Table of Contents"));
    EXPECT_EQ(plain_document.count("<w:sectPr>"), 2) << "cover section and content section";
}

// The input is missing, so the conversion itself fails: status 1, nothing on standard output, and
// no empty or partial document under the output name.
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
    // A small real picture, made here so that the test needs no data file.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(file("logo.png")));
    const ProcessResult good = run({file("in.md"), "-o", file("good.docx"), "--logo", file("logo.png")});
    EXPECT_EQ(good.exit_code, 0) << good.err.toStdString();
    EXPECT_TRUE(good.err.isEmpty()) << good.err.toStdString();
    const auto docx = parts(file("good.docx"));
    EXPECT_TRUE(docx.at("word/document.xml").contains("<w:drawing>"));
    EXPECT_TRUE(docx.at("word/header1.xml").contains("<w:drawing>"));

    // A logo that cannot be used is one line, whatever the formats and however bad the file.
    testing_support::write_file(file("bad.png"), "not a picture");
    // Opening a named pipe for reading normally waits until somebody writes to it, and nobody does
    // here. The run can finish only if the program does not wait on the logo. Mode 0600 lets the
    // owner read it, so missing permission is not what stops the program.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.png")).constData(), 0600), 0);
    for (const char* logo : {"bad.png", "pipe.png"}) {
        SCOPED_TRACE(logo);
        const ProcessResult bad =
            run({file("in.md"), "--format", "both", "-o", file("bad"), "--logo", file(logo), "--markdown", "gfm"});
        EXPECT_EQ(bad.exit_code, 0);
        // Two documents are made from the one logo, yet a single newline is expected: the problem
        // is reported once per run, not once per format.
        EXPECT_EQ(bad.err.count('\n'), 1) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.startsWith("velmor-md-convert: warning: Logo cannot be read: " + file(logo).toUtf8()))
            << bad.err.toStdString();
        // The header falls back to text when it has no picture to show.
        EXPECT_TRUE(parts(file("bad/in.docx")).at("word/header1.xml").contains("Velmor Code"));
    }
}

// The settings' default logo, "resources/logo.png", is the installed program's own picture, also
// for a run from another folder.
TEST_F(CliProgram, the_default_logo_is_found_where_the_program_is)
{
    testing_support::write_file(file("in.md"), "text\n");
    // The file sets a footer but no logo path, so the default path for the logo applies.
    testing_support::write_file(file("config/VelmorMDConverter/user_config.yaml"), "branding:\n  footer_text: x\n");
    // "env -C" changes to the temporary folder before it starts the program. The relative names
    // in.md and out.docx then resolve there, and so would "resources/logo.png" if it were looked
    // up from the working folder, where it does not exist.
    const ProcessResult r = testing_support::run_process(
        "env", {"-C", dir.path(), testing_support::build_path("velmor-md-convert"), "in.md", "-o", "out.docx"},
        {"XDG_CONFIG_HOME=" + file("config")});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Logo")) << r.err.toStdString();
    EXPECT_TRUE(parts(file("out.docx")).at("word/header1.xml").contains("<w:drawing>"));
}

// A logo is decoration: without it the run still succeeds in both formats. The two rows keep a
// file that is absent apart from one that is there but is no picture.
TEST_F(CliProgram, a_logo_that_cannot_be_used_is_named_in_a_warning_and_the_documents_are_made)
{
    testing_support::write_file(file("in.md"), "text\n");
    testing_support::write_file(file("bad.png"), "not a picture");
    const std::pair<QString, QString> cases[] = {
        {file("missing.png"), "warning: Logo not found: " + file("missing.png")},
        {file("bad.png"), "warning: Logo cannot be read: " + file("bad.png")},
    };
    for (const auto& [logo, warning] : cases) {
        SCOPED_TRACE(logo.toStdString());
        const ProcessResult r = run({file("in.md"), "--format", "both", "-o", file("out"), "--logo", logo});
        EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(warning)) << r.err.toStdString();
        EXPECT_TRUE(parts(file("out/in.docx")).at("word/header1.xml").contains("Velmor Code"));
        EXPECT_TRUE(QFileInfo::exists(file("out/in.pdf")));
    }
}

// ---- the whole job ----

// Names in a folder, folders marked with "/".
QStringList listing(const QString& folder)
{
    // Hidden entries are included so that a temporary file left behind shows up in a comparison.
    // Sorting by name makes the result comparable with a fixed list. A folder that does not exist
    // gives an empty list.
    QStringList names;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names << info.fileName() + (info.isDir() ? "/" : "");
    return names;
}

// Two inputs in two formats make the 4 documents of the summary.
TEST_F(CliProgram, many_files_in_both_formats_go_into_a_new_folder_with_a_summary)
{
    testing_support::write_file(file("in/a.md"), "# A\n");
    testing_support::write_file(file("in/b.md"), "# B\n");
    // Neither "out" nor "nested" exists yet, so the program has to create both levels.
    const QString out = file("out/nested");
    const ProcessResult r = run({file("in/a.md"), file("in/b.md"), "-o", out, "--format", "both"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, ("Wrote 4 documents to " + out + "\n").toUtf8());
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(listing(out), QStringList({"a.docx", "a.pdf", "b.docx", "b.pdf"}));
    // The input folder is listed as well, to show that no intermediate file was left beside the
    // sources.
    EXPECT_EQ(listing(file("in")), QStringList({"a.md", "b.md"}));
}

// One worker or several: the same documents, the same summary, the same messages (the engine's
// lines in the order the files finish) and the same exit status.
TEST_F(CliProgram, jobs_change_nothing_but_how_many_documents_are_made_at_once)
{
    QStringList inputs;
    // Six files, of which f3 holds the byte E9 on its own, which is not valid UTF-8. Both of its
    // formats fail, so 10 of the 12 documents are written and the status is 1 for either number of
    // jobs.
    for (int i = 0; i < 6; ++i) {
        inputs << file(QStringLiteral("in/f%1.md").arg(i));
        testing_support::write_file(inputs.last(), i == 3 ? QByteArray("caf\xe9\n")
                                                           : QByteArray("# File\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    }
    // Kept by the value given to --jobs, for the comparison after both runs.
    std::map<QString, ProcessResult> runs;
    for (const QString& jobs : {QStringLiteral("1"), QStringLiteral("3")}) {
        const ProcessResult r = run(inputs + QStringList{"-o", file("out" + jobs), "--format", "both", "--jobs", jobs});
        EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
        EXPECT_EQ(r.out, ("Wrote 10 of 12 documents to " + file("out" + jobs) + "\n").toUtf8());
        runs[jobs] = r;
    }
    // The two runs write to "out1" and "out3" and may finish files in a different order. Replacing
    // the folder by OUT and sorting the lines removes exactly these two differences, so what is
    // left has to be equal.
    auto sorted_lines = [this](const QByteArray& text, const QString& jobs) {
        QStringList lines = QString::fromUtf8(text).replace(file("out" + jobs), "OUT").split('\n');
        lines.sort();
        return lines;
    };
    EXPECT_EQ(sorted_lines(runs["1"].err, "1"), sorted_lines(runs["3"].err, "3"));
    const QStringList names = listing(file("out1"));
    EXPECT_EQ(names.size(), 10);
    EXPECT_EQ(listing(file("out3")), names);
    // The documents must match byte for byte, so nothing that differs from run to run, such as the
    // time of writing, may get into them. Comparing inside EXPECT_TRUE keeps the binary content
    // out of a failure message; the file name is printed instead.
    for (const QString& name : names)
        EXPECT_TRUE(testing_support::read_file(file("out1/" + name)) == testing_support::read_file(file("out3/" + name)))
            << name.toStdString();
}

// The PDF is the one file in the new folder: no DOCX is left over from making it, although the
// format was given just by the output's ending.
TEST_F(CliProgram, one_file_into_a_named_pdf)
{
    testing_support::write_file(file("in.md"), "# Heading\ntext\n");
    const ProcessResult r = run({file("in.md"), "-o", file("docs/Final.pdf"), "--quiet"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << "--quiet leaves out the summary";
    EXPECT_EQ(listing(file("docs")), QStringList({"Final.pdf"}));
    EXPECT_TRUE(testing_support::read_file(file("docs/Final.pdf")).startsWith("%PDF-"));
}

TEST_F(CliProgram, each_warning_names_its_file_once_whatever_the_formats)
{
    testing_support::write_file(file("a.md"), "# A\n\n![chart](a.png)\n");
    // b.png is used twice in the same file but is expected in one warning.
    testing_support::write_file(file("b.md"), "# B\n\n![chart](b.png) and ![again](b.png)\n");
    const struct {
        QStringList args;
        QStringList warnings;
    } cases[] = {
        {{file("a.md"), "-o", file("single"), "--format", "both"},
         {"a.md: Image not found: a.png; its description is shown instead"}},
        {{file("a.md"), file("b.md"), "--merge", "book", "-o", file("book"), "--format", "both"},
         {"a.md: Image not found: a.png; its description is shown instead",
          "b.md: Image not found: b.png; its description is shown instead"}},
    };
    // --quiet leaves out the summary but not the warnings. The lines are compared as a whole list,
    // so a repeat for the second format, a wrong order or an extra line fails the row.
    for (const auto& c : cases) {
        const ProcessResult r = run(c.args + QStringList{"--markdown", "gfm", "--quiet"});
        EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.err).split('\n', Qt::SkipEmptyParts), c.warnings) << r.err.toStdString();
    }
}

TEST_F(CliProgram, characters_no_font_has_are_named_in_one_warning_on_standard_error)
{
    // The Greek heading is there as a contrast: its letters are not in the warning, so being
    // outside Latin is not what gets a character named. U+0378 is an unassigned code point and
    // U+F0000 lies in a private use area.
    testing_support::write_file(file("in.md"), "# \xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1\n"
                                               "go \xcd\xb8 and \xf3\xb0\x80\x80 now\n"); // U+0378, U+F0000
    const ProcessResult r = run({file("in.md"), "-o", file("out.pdf"), "--no-cover", "--no-toc"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    // The whole of standard error is compared: one line, with the code points in the order in
    // which they occur.
    EXPECT_EQ(r.err, "in.md: 2 characters could not be drawn: U+0378 U+F0000\n");
    EXPECT_EQ(r.out, ("Wrote " + file("out.pdf") + "\n").toUtf8());
    EXPECT_TRUE(testing_support::read_file(file("out.pdf")).startsWith("%PDF-"));
}

// Runs --merge with a name and without one; the name becomes the base name of both formats.
TEST_F(CliProgram, merge_under_a_name_in_both_formats)
{
    testing_support::write_file(file("in/a.md"), "# A\n");
    testing_support::write_file(file("in/b.md"), "# B\n");
    // An earlier output under the same name is there to be replaced. The check for "%PDF-" below
    // would fail if this text were still in place.
    testing_support::write_file(file("out/Book.pdf"), "an earlier book");
    const ProcessResult r =
        run({"--merge", "Book", file("in/a.md"), file("in/b.md"), "-o", file("out"), "--format=both"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, ("Wrote 2 documents to " + file("out") + "\n").toUtf8());
    EXPECT_EQ(listing(file("out")), QStringList({"Book.docx", "Book.pdf"}));
    EXPECT_TRUE(testing_support::read_file(file("out/Book.pdf")).startsWith("%PDF-"));

    // The argument after --merge is an option, so no name is taken and the document is called
    // "merged".
    const ProcessResult plain = run({file("in/a.md"), "--merge", "-o", file("out")});
    EXPECT_EQ(plain.exit_code, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.out, ("Wrote " + file("out/merged.docx") + "\n").toUtf8());
}

// Separate documents and a merged one fail differently: apart, the good file is still written;
// merged, one missing input means no document at all.
TEST_F(CliProgram, failures_are_named_on_standard_error_and_exit_with_1)
{
    testing_support::write_file(file("in/good.md"), "# Good\n");
    // E9 alone is "é" in Latin-1 but not valid UTF-8, so this file exists and still cannot be read
    // as text.
    testing_support::write_file(file("in/bad.md"), "caf\xe9\n");
    const ProcessResult separate = run({file("in/good.md"), file("in/bad.md"), "-o", file("out")});
    EXPECT_EQ(separate.exit_code, 1);
    EXPECT_EQ(separate.out, ("Wrote 1 of 2 documents to " + file("out") + "\n").toUtf8());
    const QString err = QString::fromUtf8(separate.err);
    // Two messages are expected: the engine's own line comes first, and the program's line then
    // names the input with the output that was not made.
    EXPECT_TRUE(err.startsWith("Conversion error: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("velmor-md-convert: '" + file("in/bad.md") + "' was not converted into '" +
                             file("out/bad.docx") + "'"))
        << err.toStdString();
    EXPECT_EQ(listing(file("out")), QStringList({"good.docx"}));

    const ProcessResult merged = run({file("in/good.md"), file("in/missing.md"), "--merge", "-o", file("merged")});
    EXPECT_EQ(merged.exit_code, 1);
    EXPECT_TRUE(merged.out.isEmpty()) << merged.out.toStdString();
    EXPECT_TRUE(merged.err.startsWith("velmor-md-convert: ")) << merged.err.toStdString();
    EXPECT_TRUE(merged.err.contains("missing.md")) << merged.err.toStdString();
    // Holds both when the folder was not created and when it is empty, as listing() gives an empty
    // list for either.
    EXPECT_EQ(listing(file("merged")), QStringList());
}

// An input that an output would land on (the same path, or through a link) is refused before
// anything is written.
TEST_F(CliProgram, an_input_that_an_output_would_overwrite_is_refused_with_exit_2)
{
    // Known content that is not a real document; if a run replaced it, the comparison at the end
    // of the loop would show it.
    const QByteArray own = "the user's own document";
    testing_support::write_file(file("in/a.md"), "# A\n");
    testing_support::write_file(file("in/notes.docx"), own);
    testing_support::write_file(file("in/notes.pdf"), own);
    ASSERT_TRUE(QDir().mkpath(file("linked")));
    // The link linked/a.docx leads to in/a.md. Converting a.md into "linked" would write to that
    // name and, through the link, onto the input itself.
    ASSERT_TRUE(QFile::link(file("in/a.md"), file("linked/a.docx")));
    // The rows reach the same clash by different ways: a format that matches the input's ending,
    // an output given as a file, a merge name, a path written differently, and a link.
    // "in/../in/./" is the folder "in" again, so comparing the paths as text would not find that
    // clash.
    const struct {
        const char* name;
        QStringList args;
        // The input that the message has to name, which in the rows with several inputs is not the
        // first one.
        QString input;
    } cases[] = {
        {"docx into its own folder", {file("in/notes.docx"), "-o", file("in")}, file("in/notes.docx")},
        {"pdf into its own folder", {file("in/notes.pdf"), "--format", "pdf", "-o", file("in")}, file("in/notes.pdf")},
        {"pdf with both formats", {file("in/notes.pdf"), "--format", "both", "-o", file("in")}, file("in/notes.pdf")},
        {"named as the output file", {file("in/notes.docx"), "-o", file("in/notes.docx")}, file("in/notes.docx")},
        {"relative spelling", {file("in/notes.docx"), "-o", file("in/../in/./")}, file("in/notes.docx")},
        {"among other inputs", {file("in/a.md"), file("in/notes.docx"), "-o", file("in")}, file("in/notes.docx")},
        {"merged under its name", {"--merge", "notes", file("in/a.md"), file("in/notes.docx"), "-o", file("in")},
         file("in/notes.docx")},
        {"output is a link to the input", {file("in/a.md"), "-o", file("linked")}, file("in/a.md")},
    };
    // The files are written once for the whole table, since a refused run may not change them. The
    // listing and the three contents are checked after each row, so damage is reported under the
    // row that caused it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith("velmor-md-convert: The input '" + c.input.toUtf8() + "'")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("would be overwritten; nothing was converted")) << r.err.toStdString();
        EXPECT_EQ(listing(file("in")), QStringList({"a.md", "notes.docx", "notes.pdf"}));
        EXPECT_EQ(testing_support::read_file(file("in/notes.docx")), own);
        EXPECT_EQ(testing_support::read_file(file("in/notes.pdf")), own);
        EXPECT_EQ(testing_support::read_file(file("in/a.md")), "# A\n");
    }
}

// An input that cannot be reached says where and why, not just that there is no such file.
// A file name that holds terminal controls (a right-to-left override that turns the line
// around, an escape sequence) is shown with escapes in every line the program prints.
TEST_F(CliProgram, control_characters_in_file_names_are_shown_not_obeyed)
{
    // The real characters go into the file name: U+202E, the right-to-left override, and ESC,
    // which starts a terminal's colour sequence.
    const QString name = QString("a") + QChar(0x202E) + "b\x1b[31m";
    testing_support::write_file(file(name + ".md"), "text\n");
    const ProcessResult written = run({file(name + ".md"), "-o", dir.path()});
    EXPECT_EQ(written.exit_code, 0) << written.err.toStdString();
    // The escapes are for display. The file itself is found and converted under its real name.
    EXPECT_TRUE(written.out.contains("a\\u202Eb\\x1B[31m.docx")) << written.out.toStdString();
    const ProcessResult missing = run({file(name + "-missing.md"), "-o", dir.path()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.err.contains("a\\u202Eb\\x1B[31m-missing.md")) << missing.err.toStdString();
    // Checks all four outputs for the raw forms as well: the ESC byte, and E2 80 AE, which is
    // U+202E in UTF-8.
    for (const QByteArray& output : {written.out, written.err, missing.out, missing.err}) {
        EXPECT_FALSE(output.contains("\x1b")) << output.toStdString();
        EXPECT_FALSE(output.contains("\xE2\x80\xAE")) << output.toStdString();
    }
}

// Markdown saved as UTF-16 with its byte-order mark (as some Windows editors save it) is read as
// the same text, in both readings of Markdown.
TEST_F(CliProgram, utf16_markdown_with_its_mark_is_converted_like_utf8)
{
    // The literal is split after \x9C because a hex escape takes in as many hex digits as follow,
    // and the "be" of the next word would be read as two more.
    const QString text = QString::fromUtf8("# \xC3\x9C" "berschrift\n\nText mit \xE2\x80\x9CZitat\xE2\x80\x9D.\n");
    // These two bytes are the byte-order mark U+FEFF in little-endian and big-endian order; they
    // have to stand first in the file.
    QByteArray little("\xFF\xFE"), big("\xFE\xFF");
    // Writes each UTF-16 unit in both byte orders. For U+00DC, the first letter of the heading,
    // little gets DC 00 and big gets 00 DC. Appending single characters keeps the zero bytes,
    // which a C string would end at.
    for (const QChar c : text) {
        little += char(c.unicode() & 0xFF), little += char(c.unicode() >> 8);
        big += char(c.unicode() >> 8), big += char(c.unicode() & 0xFF);
    }
    for (const auto& [name, bytes] : {std::pair{"le", little}, std::pair{"be", big}}) {
        for (const char* mode : {"classic", "gfm"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            testing_support::write_file(file("in.md"), bytes);
            const ProcessResult r = run({file("in.md"), "-o", file("out.docx"), "--markdown", mode, "--no-cover"});
            EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
            const QByteArray body = parts(file("out.docx")).at("word/document.xml");
            // The closing tag in the pattern shows that the heading's text ends where it should,
            // with no stray characters after it. The failure message is cut to 2000 bytes to stay
            // readable.
            EXPECT_TRUE(body.contains("\xC3\x9C" "berschrift</w:t>")) << body.left(2000).toStdString();
            EXPECT_TRUE(body.contains("Text mit \xE2\x80\x9CZitat\xE2\x80\x9D.")) << body.left(2000).toStdString();
        }
    }
}

// Inputs that fail for different reasons have to give different messages, each with the full path
// that the user typed.
TEST_F(CliProgram, unreachable_inputs_name_the_path_and_the_reason)
{
    // QFile::link takes the target first and the new link second. The two calls make loop-a.md and
    // loop-b.md point at each other, so following either one does not end; the target need not
    // exist when a link is made.
    ASSERT_TRUE(QFile::link(file("loop-b.md"), file("loop-a.md")));
    ASSERT_TRUE(QFile::link(file("loop-a.md"), file("loop-b.md")));
    ASSERT_TRUE(QFile::link(file("nowhere.md"), file("dangling.md")));
    testing_support::write_file(file("plain.txt"), "a file");
    // An empty reason marks the plain case of a path that is not there, which gets the shorter "No
    // such file" message.
    const struct {
        QString input;
        QString reason;
    } cases[] = {
        {file("loop-a.md"), "its symbolic links form a loop"},
        {file("dangling.md"), "it is a symbolic link to '" + file("nowhere.md") + "', which does not exist"},
        {file("plain.txt/notes.md"), "a part of the path before 'notes.md' is a file, not a folder"},
        {file("missing/notes.md"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const ProcessResult r = run({c.input, "-o", file("out")});
        EXPECT_EQ(r.exit_code, 1);
        // "Cannot read" with a reason is expected where the path itself has something to explain,
        // such as a link or a file in a folder's place.
        const QString expected = c.reason.isEmpty() ? "No such file: '" + c.input + "'"
                                                    : "Cannot read '" + c.input + "': " + c.reason;
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(expected)) << r.err.toStdString();
    }
}

TEST_F(CliProgram, an_input_inside_a_folder_without_permission_names_that_folder)
{
    // The superuser can open the folder whatever its mode, so the failure this test needs would
    // not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    testing_support::write_file(file("locked/inner/notes.md"), "# A\n");
    // Read without execute permission lets the owner list the folder but not reach anything inside
    // it. The message must name "locked", where the way is barred, and not "inner" or the file.
    ASSERT_TRUE(QFile::setPermissions(file("locked"), QFileDevice::ReadOwner));
    const ProcessResult r = run({file("locked/inner/notes.md"), "-o", file("out")});
    // Permissions are given back before the checks, so that the temporary folder can be removed
    // whatever their outcome.
    QFile::setPermissions(file("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.contains("Cannot read '" + file("locked/inner/notes.md").toUtf8() +
                               "': no permission to open the folder '" + file("locked").toUtf8() + "'"))
        << r.err.toStdString();
}

TEST_F(CliProgram, an_output_folder_that_cannot_be_made_is_reported_and_nothing_is_written)
{
    testing_support::write_file(file("in.md"), "# A\n");
    // A regular file stands where the output path needs a folder, so creating the folder fails for
    // any user.
    testing_support::write_file(file("blocker"), "a file");
    // The output is given once as a folder and once as a document; in both forms the folder
    // "blocker/out" would have to be made first.
    for (const QString& output : {file("blocker/out"), file("blocker/out/x.docx")}) {
        const ProcessResult r = run({file("in.md"), "-o", output});
        EXPECT_EQ(r.exit_code, 1) << output.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("velmor-md-convert: Cannot create folder")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(file("blocker").toUtf8())) << r.err.toStdString();
    }
    // The listing covers the whole temporary folder, hidden files included, so a document written
    // elsewhere in it would be noticed too.
    EXPECT_EQ(listing(dir.path()), QStringList({"blocker", "in.md"}));
}

// Inputs clash when their names without the ending are equal, so notes.markdown counts along with
// the two notes.md. The first keeps the plain name and later ones get a number, in the order of
// the arguments.
TEST_F(CliProgram, inputs_sharing_a_name_each_get_their_own_documents_and_a_note)
{
    testing_support::write_file(file("x/notes.md"), "first\n");
    testing_support::write_file(file("y/notes.md"), "second\n");
    testing_support::write_file(file("z/notes.markdown"), "third\n");
    const ProcessResult r =
        run({file("x/notes.md"), file("y/notes.md"), file("z/notes.markdown"), "--format", "both", "-o", file("out")});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    // One note for each renamed input, not for each of its documents, and the status stays 0.
    // Comparing the whole of standard error also shows that the first input gets no note.
    EXPECT_EQ(r.err, ("velmor-md-convert: note: '" + file("y/notes.md") +
                      "' has the name of an earlier input; its documents are named \"notes (2)\"\n"
                      "velmor-md-convert: note: '" + file("z/notes.markdown") +
                      "' has the name of an earlier input; its documents are named \"notes (3)\"\n")
                         .toUtf8());
    EXPECT_EQ(r.out, ("Wrote 6 documents to " + file("out") + "\n").toUtf8());
    EXPECT_EQ(listing(file("out")), QStringList({"notes (2).docx", "notes (2).pdf", "notes (3).docx", "notes (3).pdf",
                                                 "notes.docx", "notes.pdf"}));
    // Distinct texts prove which input went into which document; the names alone would not show a
    // mix-up.
    EXPECT_TRUE(parts(file("out/notes.docx")).at("word/document.xml").contains("first"));
    EXPECT_TRUE(parts(file("out/notes (2).docx")).at("word/document.xml").contains("second"));
    EXPECT_TRUE(parts(file("out/notes (3).docx")).at("word/document.xml").contains("third"));

    // Merged, they make one document together: nothing to note.
    const ProcessResult merged = run({file("x/notes.md"), file("y/notes.md"), "--merge", "-o", file("out")});
    EXPECT_TRUE(merged.err.isEmpty()) << merged.err.toStdString();
}

// The desktop program's settings give the logo and footer; the file is read, never written.
TEST_F(CliProgram, logo_and_footer_default_to_the_users_settings)
{
    testing_support::write_file(file("in.md"), "text\n");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(file("logo.png")));
    const QString settings = file("config/VelmorMDConverter/user_config.yaml");
    // The path is absolute, so the logo is found whatever the working folder is.
    const QByteArray yaml = "branding:\n  footer_text: Footer from settings\n  logo_path: " +
                            file("logo.png").toUtf8() + "\n";
    testing_support::write_file(settings, yaml);
    const QStringList env = {"XDG_CONFIG_HOME=" + file("config")};

    // No options for footer or logo here, so both have to come from the settings file.
    ASSERT_EQ(run({file("in.md"), "-o", file("from-settings.docx")}, env).exit_code, 0);
    const auto docx = parts(file("from-settings.docx"));
    EXPECT_TRUE(docx.at("word/footer1.xml").contains("Footer from settings"));
    EXPECT_TRUE(docx.at("word/header1.xml").contains("<w:drawing>"));

    // Options win over the settings one by one. An empty --logo is a value too: it means no logo,
    // not "use the one from the settings".
    ASSERT_EQ(run({file("in.md"), "-o", file("own.docx"), "--footer", "Own footer", "--logo", ""}, env).exit_code,
              0);
    const auto own = parts(file("own.docx"));
    EXPECT_TRUE(own.at("word/footer1.xml").contains("Own footer"));
    EXPECT_FALSE(own.at("word/header1.xml").contains("<w:drawing>"));

    // Content and folder listing together show that the runs neither rewrote the settings nor put
    // another file beside them.
    EXPECT_EQ(testing_support::read_file(settings), yaml);
    EXPECT_EQ(listing(file("config/VelmorMDConverter")), QStringList({"user_config.yaml"}));

    // Without a settings file the converter's defaults apply and no settings folder appears.
    const QStringList empty_env = {"XDG_CONFIG_HOME=" + file("no-config")};
    ASSERT_EQ(run({file("in.md"), "-o", file("defaults.docx")}, empty_env).exit_code, 0);
    EXPECT_TRUE(parts(file("defaults.docx")).at("word/footer1.xml").contains("Velmor Code"));
    EXPECT_FALSE(QFileInfo::exists(file("no-config")));
}

// Syntax style, reference document and resolution: the options, else the settings file, else
// plain code on our template at 150 dpi. A reference that cannot serve is one warning.
TEST_F(CliProgram, style_reference_and_resolution_come_from_options_or_settings)
{
    // The Python block contains the keywords "def" and "return", which a syntax style colours and
    // plain code does not.
    testing_support::write_file(file("in.md"), "# Heading\n\n```python\ndef f():\n    return 1\n```\n");
    // Three times as wide as high, and large enough for the heights checked below: 225 and 108
    // pixels are scaled down, while 300 dpi asks for more than the 400 there are.
    QImage image(1200, 400, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    ASSERT_TRUE(image.save(file("logo.png")));
    auto coloured = [&](const QString& docx) {
        return parts(docx).at("word/document.xml").contains("<w:color w:val=\"F92672\"/>");  // monokai's keywords
    };
    // The package may hold the logo in more than one size, and the cover's copy is taken to be the
    // one wider than 600 pixels. At 150 dpi it is 675 by 225 and at 300 dpi 1200 by 400, so both
    // are found that way. At 72 dpi it is 324 by 108, no picture passes the limit, and image1.png
    // is measured instead.
    auto cover_height = [&](const QString& docx) {
        const auto package = parts(docx);
        for (const auto& [name, bytes] : package) {
            if (name.startsWith("word/media/") && QImage::fromData(bytes).width() > 600)
                return QImage::fromData(bytes).height();
        }
        return QImage::fromData(package.at("word/media/image1.png")).height();
    };

    // Without settings: plain code, our template, 150 dpi (1.5 in high: 225 pixels).
    const QStringList no_settings = {"XDG_CONFIG_HOME=" + file("none")};
    ASSERT_EQ(run({file("in.md"), "-o", file("plain.docx"), "--logo", file("logo.png")}, no_settings).exit_code, 0);
    EXPECT_FALSE(coloured(file("plain.docx")));
    EXPECT_EQ(cover_height(file("plain.docx")), 225);

    // The settings file's values.
    testing_support::write_file(file("config/VelmorMDConverter/user_config.yaml"),
                                "conversion:\n  syntax_style: monokai\n  dpi: 300\npaths:\n  reference_doc: " +
                                    testing_support::data_path("reference/house_style_libreoffice.docx").toUtf8() + "\n");
    const QStringList settings = {"XDG_CONFIG_HOME=" + file("config")};
    const ProcessResult from_settings = run({file("in.md"), "-o", file("settings.docx"), "--logo", file("logo.png")}, settings);
    ASSERT_EQ(from_settings.exit_code, 0) << from_settings.err.toStdString();
    // The reference document can be used, so there is nothing to warn about.
    EXPECT_TRUE(from_settings.err.isEmpty()) << from_settings.err.toStdString();
    EXPECT_TRUE(coloured(file("settings.docx")));
    EXPECT_EQ(cover_height(file("settings.docx")), 400);  // 450 wanted, the picture has 400
    // This colour in the styles part stands for the styles of the reference document having
    // reached the output.
    EXPECT_TRUE(parts(file("settings.docx")).at("word/styles.xml").contains("<w:color w:val=\"FF0000\"/>"));

    // Options win over the settings; a reference that cannot serve is named in one warning.
    const ProcessResult options = run({file("in.md"), "-o", file("options.docx"), "--logo", file("logo.png"),
                                       "--syntax-style", "default", "--dpi", "72", "--reference-doc", file("nope.docx")},
                                      settings);
    ASSERT_EQ(options.exit_code, 0) << options.err.toStdString();
    EXPECT_EQ(options.err.toStdString(), ("velmor-md-convert: warning: Reference document not used: " + file("nope.docx") +
                                          " (the file does not exist); DOCX documents are made on the default template\n")
                                             .toStdString());
    EXPECT_FALSE(coloured(file("options.docx")));
    // 1.5 inches at 72 dpi are 108 pixels.
    EXPECT_EQ(cover_height(file("options.docx")), 108);
}

// Runs the program with standard error on a terminal of 100 columns; returns what the terminal got.
struct TerminalRun {
    // Stays -1 when the program could not be started, and is set to -1 when it was ended by a
    // signal.
    int exit_code = -1;
    QByteArray out;
    // What the program wrote to standard error, control sequences included.
    QByteArray terminal;
};

// Opens a pseudo-terminal and a pipe, starts the program with standard error on the one and
// standard output on the other, reads both to their end and then collects the exit status. A step
// that fails is recorded as a test failure, and the result is returned as it stands.
TerminalRun run_on_terminal(const QStringList& args)
{
    TerminalRun result;
    int master = -1;
    int slave = -1;
    // The size is set when the terminal is opened, so the program finds 100 columns from its first
    // query. That leaves room for the bar and its status, which a narrower terminal would cut.
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 100;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "no terminal: " << std::strerror(errno);
        return result;
    }
    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        ADD_FAILURE() << "no pipe";
        return result;
    }
    const std::string program = testing_support::build_path("velmor-md-convert").toStdString();
    // These strings own the memory that argv points into. All of them are added before the first
    // pointer is taken, because a growing vector moves its elements and would leave earlier
    // pointers dangling. They must also outlive the call that starts the program.
    std::vector<std::string> strings = {program};
    for (const QString& a : args)
        strings.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child, in the order they were added: first descriptors 1 and 2 are
    // put in place, then the child's copies of the two ends that the parent reads from are closed.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = 0;
    // The result is the error number itself, 0 for success. Passing environ gives the child the
    // environment of the test.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its own copies of the writing ends. While it held them open, reading
    // would not see the end of the output after the program has exited.
    close(slave);
    close(out_pipe[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    // Read both until the program has closed them (a terminal reports EIO then).
    testing_support::read_until_closed({{out_pipe[0], &result.out}, {master, &result.terminal}},
                                       QDeadlineTimer(60000));
    int status = 0;
    // Waits after the reading, not before: a program that fills the pipe would block until
    // somebody reads, and would then not exit. The call also reaps the child.
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Follows the bar through a run in which the second of three files fails, then checks that --quiet
// leaves both the terminal and standard output empty.
TEST_F(CliProgram, progress_bar_on_a_terminal_keeps_clear_of_engine_lines_and_quiet_silences_it)
{
    testing_support::write_file(file("in/a.md"), "# A\n");
    // Not valid UTF-8, so that the engine has an error to print while the bar is on the screen.
    testing_support::write_file(file("in/b.md"), "caf\xe9\n");
    testing_support::write_file(file("in/c.md"), "# C\n");
    const QStringList inputs = {file("in/a.md"), file("in/b.md"), file("in/c.md")};

    const TerminalRun shown = run_on_terminal(inputs + QStringList{"-o", file("out"), "--format", "pdf"});
    EXPECT_EQ(shown.exit_code, 1);
    const QString terminal = QString::fromUtf8(shown.terminal);
    // Three documents give steps of a third, rounded down to 33 and 66. The failed file moves the
    // bar on as well, since 100% is reached. The leading carriage return draws each state over the
    // one before.
    for (const char* bar : {"\r[------------------------------]   0% Batch converting 3 files...",
                            "\r[#########---------------------]  33% Batch converting 3 files...",
                            "\r[###################-----------]  66% Batch converting 3 files...",
                            "\r[##############################] 100% Batch converting 3 files..."})
        EXPECT_TRUE(terminal.contains(bar)) << bar << "\n" << terminal.toStdString();
    // The engine's line starts on a cleared line, not after the bar.
    EXPECT_TRUE(terminal.contains("\r\x1b[KPDF conversion error: ")) << terminal.toStdString();
    EXPECT_TRUE(terminal.contains("velmor-md-convert: '" + file("in/b.md") + "' was not converted"));
    EXPECT_EQ(shown.out, ("Wrote 2 of 3 documents to " + file("out") + "\n").toUtf8());

    // A file that converts without complaint, so that nothing but the bar or the summary could
    // appear.
    const TerminalRun quiet = run_on_terminal({file("in/a.md"), "-o", file("quiet"), "--quiet"});
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_TRUE(quiet.terminal.isEmpty()) << quiet.terminal.toStdString();
    EXPECT_TRUE(quiet.out.isEmpty());
}

} // namespace

// Qt Gui and the thirty libraries behind it are loaded only for a document that has pictures:
// the picture module comes with the first picture.
TEST_F(CliProgram, loads_the_picture_libraries_only_for_a_document_with_pictures)
{
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file("red.png")));
    testing_support::write_file(file("plain.md"), "# Notes\n\nJust *words* and `code`.\n\n- one\n- two\n");
    testing_support::write_file(file("picture.md"), "# Notes\n\n![a red square](red.png)\n");
    // One run: the input, the two options, whether the picture libraries should be loaded, and a
    // logo where the row gives one.
    struct Case {
        const char* input;
        const char* markdown;
        const char* format;
        bool pictures;
        const char* logo = nullptr;
    };
    // The plain document runs through both modes and both formats, so that neither a mode nor a
    // format can pull in the libraries on its own. The picture rows prove that the check does
    // notice them when they are needed.
    const Case cases[] = {
        {"plain.md", "classic", "docx", false}, {"plain.md", "classic", "pdf", false},
        {"plain.md", "gfm", "docx", false},     {"plain.md", "gfm", "pdf", false},
        {"picture.md", "gfm", "docx", true},    {"picture.md", "gfm", "pdf", true},
        // A logo that is not there is reported without the picture libraries.
        {"plain.md", "classic", "pdf", false, "missing-logo.png"},
    };
    for (const Case& c : cases) {
        // Builds a separate output name for each row, such as "plain.md-classic.docx", or
        // "plain.md-classic-logo.pdf" for the row with a logo, so that no row reads another row's
        // document.
        const QString name = QStringLiteral("%1-%2%3.%4")
                                 .arg(QString::fromLatin1(c.input), c.markdown, c.logo ? "-logo" : "", c.format);
        SCOPED_TRACE(name.toStdString());
        QStringList args{file(c.input), "-o", file(name), "--markdown", c.markdown, "--format", c.format, "--quiet"};
        if (c.logo)
            args << "--logo" << file(c.logo);
        // With LD_DEBUG=files the dynamic loader of glibc writes a line for the files it loads to
        // standard error. Looking for a library's name there tells whether it was loaded, also
        // when that happens while the program is already running.
        const ProcessResult r = run(args, {"LD_DEBUG=files"});
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        // Both directions are checked: the name must be there for a document with pictures and
        // absent for one without.
        EXPECT_EQ(r.err.contains("libQt6Gui"), c.pictures);
        EXPECT_EQ(r.err.contains("libvelmor-pictures"), c.pictures);
        // Ties the loading to the result: the DOCX holds the picture as a media part and the PDF
        // as an image object, or neither has one.
        if (QByteArray(c.format) == "docx")
            EXPECT_EQ(parts(file(name)).count(QStringLiteral("word/media/image1.png")), c.pictures ? 1u : 0u);
        else
            EXPECT_EQ(testing_support::read_file(file(name)).contains("/Subtype /Image"), c.pictures);
    }
}
