// MarkdownConverter's settings, the semi-transparent logo and the dependency check.
#include "core/convert/converter.h"
#include "core/logging/app_log.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using testing_support::StreamCapture;

namespace {

// Builds converters from a QVariantMap, or from no map, and checks what construction leaves
// behind: the options, a faded copy of the logo reached through header_logo_path(), and a list of
// warnings. The later tests share a fixture that puts a source image into a fresh temporary
// folder, hands its path to the constructor and reads the faded copy back. A converter has to stay
// alive while its copy is read, because the file goes away with the converters that share it.
// Console capture, the logger and the working folder are process-wide state, so the tests that
// touch them depend on the order of their steps.
TEST(MarkdownConverter, construction_without_a_map_uses_the_defaults_and_writes_nothing)
{
    // The capture has to exist before the converter does, or output from the constructor would be
    // missed.
    StreamCapture out;
    const MarkdownConverter converter;
    EXPECT_TRUE(out.text().empty());
    const ConversionOptions& o = converter.options();
    EXPECT_EQ(o.markdown, MarkdownMode::Classic);
    EXPECT_EQ(o.dpi, 150);
    EXPECT_EQ(o.syntax_style, "default");
    EXPECT_TRUE(o.reference_doc.isEmpty());
    EXPECT_TRUE(o.logo_path.isEmpty());
    EXPECT_EQ(o.footer_text, "Velmor Code");
    EXPECT_EQ(converter.header_logo_path(), "");
    EXPECT_TRUE(converter.warnings().isEmpty());
}

TEST(MarkdownConverter, construction_reads_the_map_keys_it_knows)
{
    QVariantMap config;
    config["dpi"] = 300;
    config["syntax_style"] = "anything-goes";
    // The doubled backslash puts a literal backslash and the letter n into the value, not a line
    // break. The options must hold those two characters unchanged.
    config["footer_text"] = "Line one\\nLine two";
    config["logo_path"] = "";
    // Spaces around the value and its letter case must not matter: " GFM " still selects
    // MarkdownMode::Gfm.
    config["markdown"] = " GFM ";
    config["unrelated"] = 1;
    const MarkdownConverter converter(config);
    const ConversionOptions& o = converter.options();
    EXPECT_EQ(o.dpi, 300);
    EXPECT_EQ(o.syntax_style, "anything-goes");
    EXPECT_EQ(o.footer_text, "Line one\\nLine two");
    EXPECT_EQ(o.markdown, MarkdownMode::Gfm);
    EXPECT_EQ(converter.header_logo_path(), "");

    // A key that is present but null differs from an absent one: the footer becomes empty here,
    // while leaving the key out gives the default text. A dpi that is not a number falls back to
    // 150.
    QVariantMap nulls;
    nulls["footer_text"] = QVariant();
    nulls["logo_path"] = QVariant();
    nulls["dpi"] = "many";
    const MarkdownConverter blank(nulls);
    EXPECT_TRUE(blank.options().footer_text.isEmpty()) << "a null footer text means an empty footer";
    EXPECT_TRUE(blank.options().logo_path.isEmpty());
    EXPECT_EQ(blank.options().dpi, 150);
    // A number that is too large is clamped to the limit, not replaced by the default of 150.
    EXPECT_EQ(MarkdownConverter(QVariantMap{{"dpi", 5000}}).options().dpi, ConversionOptions::MAX_DPI);
}

TEST(MarkdownConverter, syntax_styles_and_dependencies)
{
    // List equality also compares positions, so reordering the styles fails this test just as
    // adding or removing one does.
    EXPECT_EQ(MarkdownConverter::SYNTAX_STYLES,
              QStringList({"default", "monokai", "github", "vs", "atom-one-dark", "dracula", "nord", "solarized"}));
    const auto [ok, message] = MarkdownConverter::check_dependencies();
    EXPECT_TRUE(ok);
    EXPECT_EQ(message, "All dependencies OK");
}

class TransparentLogo : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without a
    // usable folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Saves the image under the fixture's folder and returns the full path. The suffix of the name
    // selects the file format. The check is EXPECT because ASSERT macros return without a value
    // and cannot be used in a function that returns a QString.
    QString logo(const QImage& image, const char* name = "logo.png")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    static MarkdownConverter with_logo(const QString& path)
    {
        QVariantMap config;
        config["logo_path"] = path;
        return MarkdownConverter(config);
    }
    // Each test gets its own fixture object, hence its own folder, which is deleted with its
    // contents when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(TransparentLogo, alpha_is_scaled_by_four_tenths_and_colours_stay)
{
    QImage image(4, 1, QImage::Format_RGBA8888);
    const int alphas[] = {255, 128, 1, 0};
    for (int x = 0; x < 4; ++x)
        image.setPixelColor(x, 0, QColor(10, 200, 30, alphas[x]));
    const MarkdownConverter converter = with_logo(logo(image));

    EXPECT_EQ(QFileInfo(converter.header_logo_path()).fileName(), "velmor_logo_transparent.png");
    QImage written(converter.header_logo_path());
    ASSERT_FALSE(written.isNull());
    EXPECT_TRUE(written.hasAlphaChannel());
    written = written.convertToFormat(QImage::Format_RGBA8888);
    // Each alpha is multiplied by 0.4: 255 gives 102, 128 gives 51.2 and is stored as 51, and 1
    // gives 0.4 and is stored as 0.
    const int expected[] = {102, 51, 0, 0};
    // The loop stops before the last pixel, which was fully transparent from the start; only its
    // alpha is checked. The pixel at x = 2 fades to alpha 0 yet must still keep its colour.
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(qAlpha(written.pixel(x, 0)), expected[x]) << x;
        EXPECT_EQ(written.pixelColor(x, 0).rgb(), QColor(10, 200, 30).rgb()) << x;
    }
    EXPECT_EQ(qAlpha(written.pixel(3, 0)), 0);
}

TEST_F(TransparentLogo, a_logo_without_alpha_becomes_alpha_102_everywhere)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    // JPEG stores no alpha, so each pixel counts as opaque and ends at 255 * 0.4 = 102. Its
    // compression is lossy, which is why colours are not compared here.
    const MarkdownConverter converter = with_logo(logo(image, "logo.jpg"));
    const QImage written = QImage(converter.header_logo_path()).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(written.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(qAlpha(written.pixel(x, y)), 102);
    }
}

// An SVG logo is drawn as high as the tallest page header (0.4 in) at the converter's resolution.
TEST_F(TransparentLogo, svg_logos_are_read_too)
{
    const QString svg = dir.filePath("logo.svg");
    testing_support::write_file(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                                     "<rect width=\"20\" height=\"10\" fill=\"#39a751\"/></svg>");
    // Height is 0.4 * dpi and width follows the 2:1 shape: 150 gives 60 by 120 wide, while 72
    // gives 28.8, rounded to 29, and a width of 58. The first entry spells out std::pair so that
    // the element type can be deduced for the braced ones.
    for (const auto& [dpi, size] : {std::pair{150, QSize(120, 60)}, {300, QSize(240, 120)}, {72, QSize(58, 29)}}) {
        QVariantMap config;
        config["logo_path"] = svg;
        config["dpi"] = dpi;
        const MarkdownConverter converter(config);
        const QImage written(converter.header_logo_path());
        ASSERT_EQ(written.size(), size) << dpi;
        EXPECT_EQ(qAlpha(written.pixel(5, 5)), 102);
    }
}

TEST_F(TransparentLogo, a_missing_logo_gives_no_copy_and_no_message)
{
    StreamCapture out;
    const MarkdownConverter converter = with_logo(dir.filePath("nothing-here.png"));
    EXPECT_TRUE(out.text().empty());
    EXPECT_TRUE(converter.header_logo_path().isEmpty());
}

// Its warning is all an unusable logo gives: no faded copy is attempted and no page tries it.
TEST_F(TransparentLogo, an_unreadable_logo_is_left_out_without_a_console_line)
{
    const QString broken = dir.filePath("broken.png");
    testing_support::write_file(broken, "this is no picture");
    // The second path is a folder: it exists, but cannot be read as an image, so it must get the
    // same warning as the broken file.
    for (const QString& path : {broken, dir.path()}) {
        StreamCapture out;
        const MarkdownConverter converter = with_logo(path);
        EXPECT_EQ(out.text(), "");
        EXPECT_TRUE(converter.header_logo_path().isEmpty());
        // This has to be an ASSERT, because first() must not be called on an empty list.
        ASSERT_FALSE(converter.warnings().isEmpty());
        EXPECT_TRUE(converter.warnings().first().startsWith("Logo cannot be read: " + path))
            << converter.warnings().first().toStdString();
    }
}

TEST_F(TransparentLogo, a_logo_that_cannot_be_used_is_named_in_a_logged_warning_and_conversions_go_on)
{
    StreamCapture console; // the log also writes to standard output
    Logger::instance();
    const QString missing = dir.filePath("nowhere/logo.png");
    const QString broken = dir.filePath("broken.png");
    testing_support::write_file(broken, "this is no picture");
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString good = logo(image);
    testing_support::write_file(dir.filePath("in.md"), "# Title\ntext\n");
    struct Case {
        QString path;
        QString warning; // how the warning begins; empty for none
    };
    const Case cases[] = {
        {missing, "Logo not found: " + missing},
        {broken, "Logo cannot be read: " + broken},
        {dir.path(), "Logo cannot be read: " + dir.path()},
        {good, QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        MarkdownConverter converter = with_logo(c.path);
        // value(0) yields an empty string when there are no warnings, so the cases without one
        // need no separate branch.
        const QString warning = converter.warnings().value(0);
        EXPECT_EQ(warning.left(c.warning.size()), c.warning);
        // For an empty expectation the prefix check above compares two empty strings and passes
        // whatever the warning says. This line is what proves that a good logo and an empty path
        // give no warning.
        EXPECT_EQ(warning.isEmpty(), c.warning.isEmpty()) << warning.toStdString();
        // Both conversions must succeed in all five cases, including those where the logo is
        // unusable.
        EXPECT_TRUE(converter.convert_to_docx(dir.filePath("in.md"), dir.filePath("out.docx")));
        EXPECT_TRUE(converter.convert_to_pdf(dir.filePath("in.md"), dir.filePath("out.pdf")));
    }
    console.text();
    const QString log = QString::fromUtf8(testing_support::read_file(Logger::instance().log_file()));
    EXPECT_TRUE(log.contains(" - WARNING - Logo not found: " + missing)) << log.toStdString();
    EXPECT_TRUE(log.contains(" - WARNING - Logo cannot be read: " + broken)) << log.toStdString();
}

TEST_F(TransparentLogo, a_relative_logo_path_is_resolved_against_the_working_folder)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    logo(image, "relative.png");
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process, so it is changed only around the
    // construction and put back before any check can fail.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const MarkdownConverter converter = with_logo("relative.png");
    QDir::setCurrent(previous);
    // An unresolved logo would leave the path empty, so finding this file name shows that the
    // relative path was resolved during construction.
    EXPECT_EQ(QFileInfo(converter.header_logo_path()).fileName(), "velmor_logo_transparent.png");
}

TEST_F(TransparentLogo, each_converter_has_a_private_copy_removed_with_it)
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = logo(image);
    // Declared outside the block so that the path can still be checked after the converters are
    // gone.
    QString first_copy;
    {
        const MarkdownConverter first = with_logo(path);
        const MarkdownConverter second = with_logo(path);
        first_copy = first.header_logo_path();
        EXPECT_NE(first_copy, second.header_logo_path());
        const QFileInfo folder(QFileInfo(first_copy).path());
        // The copy must sit in a folder of its own, not directly in the system's shared temporary
        // folder.
        EXPECT_NE(folder.absoluteFilePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // The mask keeps only the read and write bits of group and others; an empty result means
        // that none of them is set.
        EXPECT_EQ(folder.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                  QFile::Permissions());
        const MarkdownConverter copy = first;  // copies share the file
        EXPECT_EQ(copy.header_logo_path(), first_copy);
    }
    // All three converters have been destroyed by now, including the copy that shared the file, so
    // nothing keeps it on disk.
    EXPECT_FALSE(QFileInfo::exists(first_copy));
}

} // namespace
