// The one options record: the settings file's values, our defaults where it has none, modes in any case.
#include "core/convert/conversion_options.h"

#include "core/config/config_manager.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a table of texts through both entry points. parse_markdown_mode ignores case and
// surrounding blanks, so " Gfm\t" is Gfm, and returns nullopt for "github" and for empty text.
// set_markdown turns that nullopt into Classic and leaves a warning.
TEST(ConversionOptions, markdown_modes_are_read_in_any_case_and_unknown_ones_warn_once)
{
    const std::pair<QString, std::optional<MarkdownMode>> cases[] = {
        {"gfm", MarkdownMode::Gfm},        {"GFM", MarkdownMode::Gfm},  {" Gfm\t", MarkdownMode::Gfm},
        {"classic", MarkdownMode::Classic}, {"CLASSIC", MarkdownMode::Classic},
        {"github", std::nullopt},          {"", std::nullopt},
    };
    for (const auto& [text, mode] : cases) {
        EXPECT_EQ(parse_markdown_mode(text), mode) << text.toStdString();
        // A fresh record for each text, so a warning left by one case cannot carry over into the
        // next.
        ConversionOptions options;
        options.set_markdown(text);
        EXPECT_EQ(options.markdown, mode.value_or(MarkdownMode::Classic)) << text.toStdString();
        // The warning must be empty exactly when the text was recognised; falling back to Classic
        // without one fails here.
        EXPECT_EQ(options.markdown_warning.isEmpty(), mode.has_value()) << text.toStdString();
    }
}

TEST(ConversionOptions, settings_give_every_value_they_hold_and_the_defaults_the_rest)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("user_config.yaml");
    // The dpi of 5000 lies above the limit and must come back as MAX_DPI, while "no" must read as
    // false. include_toc is left out on purpose: its true below can only be the default.
    testing_support::write_file(file, "conversion:\n  markdown: GFM\n  dpi: 5000\n  toc_depth: 2\n  include_cover: no\n"
                                      "  syntax_style: monokai\n  fetch_remote_pictures: false\npaths:\n  reference_doc: ref.docx\n"
                                      "branding:\n  logo_path: logo.png\n  footer_text: \"a\\nb\"\n");
    const ConversionOptions options = ConversionOptions::from_settings(ConfigManager(file));
    EXPECT_EQ(options.markdown, MarkdownMode::Gfm);
    EXPECT_EQ(options.dpi, ConversionOptions::MAX_DPI);
    EXPECT_EQ(options.toc_depth, 2);
    EXPECT_FALSE(options.include_cover);
    EXPECT_TRUE(options.include_toc);
    EXPECT_EQ(options.syntax_style, "monokai");
    EXPECT_EQ(options.reference_doc, "ref.docx");
    EXPECT_EQ(options.logo_path, "logo.png");
    EXPECT_EQ(options.footer_text, "a\nb");
    EXPECT_FALSE(options.fetch_remote_pictures);
    EXPECT_TRUE(options.markdown_warning.isEmpty());

    // A file without those keys: the settings' own defaults.
    testing_support::write_file(file, "appearance:\n  theme: light\n");
    // A new ConfigManager is built after the rewrite, because the first one was built from the
    // earlier contents of the same path.
    const ConversionOptions plain = ConversionOptions::from_settings(ConfigManager(file));
    EXPECT_EQ(plain.markdown, MarkdownMode::Classic);
    EXPECT_EQ(plain.dpi, 150);
    EXPECT_EQ(plain.toc_depth, 3);
    EXPECT_TRUE(plain.reference_doc.isEmpty());
    // Compared with the function and not with a literal, so a change of the default text needs no
    // edit here.
    EXPECT_EQ(plain.footer_text, ConfigManager::default_footer_text());
    EXPECT_TRUE(plain.fetch_remote_pictures);
}

} // namespace
