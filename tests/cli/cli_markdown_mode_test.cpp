// The command line's Markdown mode: --markdown classic|gfm, else the user's settings, else classic.
#include "cli/cli_options.h"
#include "core/docx/package.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::ProcessResult;

namespace {

// Checks how the Markdown mode of a run is chosen, first in the argument parser alone and then
// through the built program. The parser tests read the optional mode out of the parse result. The
// fixture below holds a temporary folder with a document whose output differs between the modes,
// writes a settings file when a row asks for one, runs the converter and looks inside the DOCX to
// tell which mode was used. Option, settings and default are then set against each other in one
// table.
TEST(CliOptions, markdown_takes_classic_or_gfm_in_any_case)
{
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{"a.md", "-o", "out"}, "-"},
        {{"a.md", "-o", "out", "--markdown", "gfm"}, "gfm"},
        {{"a.md", "-o", "out", "--markdown", "GFM"}, "gfm"},
        {{"a.md", "-o", "out", "--markdown=Classic"}, "classic"},
    };
    for (const auto& [args, mode] : cases) {
        const CliParseResult result = parse_cli_arguments(args);
        ASSERT_TRUE(result.ok()) << result.error.toStdString();
        // An option that was not given leaves the optional empty, shown here as "-", so the first
        // row can tell "not given" from an explicit "classic".
        const QString parsed = result.options.markdown ? markdown_mode_name(*result.options.markdown) : "-";
        EXPECT_EQ(parsed, mode) << args.join(' ').toStdString();
    }
    for (const QStringList& args : {QStringList{"a.md", "-o", "out", "--markdown", "GitHub"},
                                    QStringList{"a.md", "-o", "out", "--markdown"}}) {
        const CliParseResult result = parse_cli_arguments(args);
        EXPECT_FALSE(result.ok()) << args.join(' ').toStdString();
        EXPECT_TRUE(result.error.contains("--markdown")) << result.error.toStdString();
    }
}

class CliMarkdownMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A link is a hyperlink in GFM mode only; the SVG picture needs the GUI application.
        testing_support::write_file(file("in.md"), "# Title\n\nSee [the site](https://example.org).\n\n"
                                                   "![drawn](pic.svg)\n");
        testing_support::write_file(file("pic.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80\" "
                                                     "height=\"30\"><text x=\"2\" y=\"20\">Hi</text></svg>");
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // The path below "config" has to match what the program looks up under XDG_CONFIG_HOME, which
    // convert() points at that folder.
    void settings(const QByteArray& yaml)
    {
        testing_support::write_file(file("config/VelmorMDConverter/user_config.yaml"), yaml);
    }
    // Converts with the settings folder of this test; returns the run and whether the
    // document came out in GFM mode (a real hyperlink and the picture embedded).
    std::pair<ProcessResult, bool> convert(const QStringList& extra)
    {
        // Rows share one output name, so the document of the row before is removed and cannot be
        // mistaken for this run's result.
        QFile::remove(file("out.docx"));
        const ProcessResult r = testing_support::run_process(
            testing_support::build_path("velmor-md-convert"), QStringList{file("in.md"), "-o", file("out.docx")} + extra,
            {"XDG_CONFIG_HOME=" + file("config")});
        // After a failed run there may be no document to open; the caller sees the exit code and
        // must not rely on the flag.
        if (r.exit_code != 0)
            return {r, false};
        const auto parts = docx::read_package(testing_support::read_file(file("out.docx")));
        // Both signs are required: a link without the embedded picture, or the reverse, counts as
        // not GFM.
        const bool gfm = parts.at("word/document.xml").contains("<w:hyperlink") &&
            parts.count("word/media/image1.png") == 1;
        return {r, gfm};
    }
    QTemporaryDir dir;
};

TEST_F(CliMarkdownMode, the_option_wins_then_the_settings_file_then_classic)
{
    const struct {
        const char* settings;  // nullptr: no settings file
        QStringList option;
        bool gfm;
        const char* warning;
    } cases[] = {
        {nullptr, {}, false, ""},
        {nullptr, {"--markdown", "gfm"}, true, ""},
        {"conversion:\n  markdown: gfm\n", {}, true, ""},
        // Any case reads GitHub-flavoured Markdown, pictures drawn by the GUI application included.
        {"conversion:\n  markdown: GFM\n", {}, true, ""},
        {"conversion:\n  markdown: ' Gfm '\n", {}, true, ""},
        {nullptr, {"--markdown", "GFM"}, true, ""},
        {"conversion:\n  markdown: fancy\n", {"--markdown", "gfm"}, true, ""},
        {"conversion:\n  markdown: gfm\n", {"--markdown", "classic"}, false, ""},
        {"conversion:\n  markdown: classic\n", {"--markdown=gfm"}, true, ""},
        {"conversion:\n  markdown: fancy\n", {},
         false, "warning: Unknown Markdown mode 'fancy' (classic or gfm); classic is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings ? c.settings : "(no settings)") + c.option.join(' ').toStdString());
        // A row with nullptr needs the file gone, or it would read the settings of an earlier row.
        QFile::remove(file("config/VelmorMDConverter/user_config.yaml"));
        // The row's text is a top-level YAML block of its own, so it can simply follow the
        // branding block, whose empty logo path keeps a logo from taking a picture's place.
        if (c.settings)
            settings(QByteArray("branding:\n  logo_path: ''\n") + c.settings);
        const auto [run, gfm] = convert(c.option);
        ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
        EXPECT_EQ(gfm, c.gfm);
        // An empty warning means that standard error must not speak of the mode at all. That
        // covers 'fancy' in the settings with --markdown gfm: the option decides, and the unusable
        // setting goes unmentioned.
        if (*c.warning) {
            EXPECT_TRUE(run.err.contains(c.warning)) << run.err.toStdString();
        } else {
            EXPECT_FALSE(run.err.contains("Markdown mode")) << run.err.toStdString();
        }
    }
}

} // namespace
