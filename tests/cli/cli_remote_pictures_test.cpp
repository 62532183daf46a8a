// The command line fetches the pictures a GitHub-flavoured document shows from the web unless
// --no-remote-pictures or the user's settings say not to.
#include "cli/cli_options.h"
#include "core/docx/package.h"
#include "support/picture_server.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Checks that pictures from the web are fetched by default and that an option or a setting stops
// it. After a look at the parsed flag, the program converts one document against a local picture
// server, once for each row. The server's request count shows whether the picture was asked for,
// the DOCX shows whether it was embedded, and standard error shows whether the user was told.
TEST(CliOptions, no_remote_pictures_turns_fetching_off)
{
    EXPECT_TRUE(parse_cli_arguments({"a.md", "-o", "out"}).options.fetch_remote_pictures);
    const CliParseResult off = parse_cli_arguments({"a.md", "-o", "out", "--no-remote-pictures"});
    ASSERT_TRUE(off.ok()) << off.error.toStdString();
    EXPECT_FALSE(off.options.fetch_remote_pictures);
}

TEST(CliRemotePictures, a_served_badge_is_embedded_unless_the_option_or_the_settings_turn_fetching_off)
{
    testing_support::PictureServer server;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath("in.md");
    testing_support::write_file(input, "# Badges\n\n![build](" + server.url("/badge").toUtf8() + ")\n");
    const struct {
        const char* name;
        QStringList extra;
        const char* settings;  // nullptr: no settings file
        bool fetched;
    } cases[] = {
        {"default", {}, nullptr, true},
        {"option", {"--no-remote-pictures"}, nullptr, false},
        // Without a logo, so that the only picture a document can hold is the badge.
        {"settings", {}, "conversion:\n  fetch_remote_pictures: false\nbranding:\n  logo_path: \"\"\n", false},
    };
    // One server serves the whole table, so this is a running total: 1 after the default row, and
    // still 1 after the two rows that fetch nothing.
    int requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate folders keep the settings row from affecting the others; for a row without
        // settings the folder is not created here.
        const QString config = dir.filePath(QString::fromLatin1(c.name) + "-config");
        if (c.settings)
            testing_support::write_file(config + "/VelmorMDConverter/user_config.yaml", c.settings);
        const QString output = dir.filePath(QString::fromLatin1(c.name) + ".docx");
        const testing_support::ProcessResult r = testing_support::run_process(
            testing_support::build_path("velmor-md-convert"),
            QStringList{input, "-o", output, "--markdown", "gfm", "--quiet"} + c.extra, {"XDG_CONFIG_HOME=" + config});
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        requests += c.fetched ? 1 : 0;
        // Equality catches a request made while fetching is off as well as a second request for
        // the same badge.
        EXPECT_EQ(server.requests("/badge"), requests);
        const auto parts = docx::read_package(testing_support::read_file(output));
        EXPECT_EQ(parts.count("word/media/image1.png"), c.fetched ? 1u : 0u);
        // The notice is expected although the run has --quiet.
        EXPECT_EQ(r.err.contains("fetching pictures from the web is off"), !c.fetched) << r.err.toStdString();
    }
}
