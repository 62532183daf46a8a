// Fenced code in a syntax style: coloured runs in DOCX and PDF, read back from the written files;
// the plain styles leave the documents exactly as they were before highlighting existed.
#include "core/render/code_block.h"
#include "core/convert/converter.h"
#include "core/docx/document.h"
#include "core/logging/app_log.h"
#include "core/pdf/document.h"
#include "support/docx_probe.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using docx_probe::Node;
using docx_probe::Package;
using testing_support::StreamCapture;

namespace {

// Three fenced blocks in three languages, so the tests expect three code paragraphs. The text of
// the first two is compared literally further down, and the entries of TOKENS must occur somewhere
// in here.
const QByteArray SAMPLES = "# Samples\n\n"
                           "```python\n"
                           "def greet(name):\n"
                           "    return 'hi'  # say it\n"
                           "```\n\n"
                           "```cpp\n"
                           "#include <vector>\n"
                           "int main() { return 7; }\n"
                           "```\n\n"
                           "```sh\n"
                           "for f in *.md; do echo \"$f\"; done # loop\n"
                           "```\n";

// Tokens of the samples and the kind of colour each must have.
struct Expected {
    // Searched as a substring, because a run may hold neighbouring text too. The first run in
    // document order that contains it is taken, so a token must not also be part of earlier text
    // in another colour.
    QString text;
    QString monokai;  // "#rrggbb"
    QString vs;
};
// Black is spelled out for "greet" and "7" under vs: the DOCX test compares these values with
// colour_of, which gives an empty string for a run without a colour, so the writer has to put
// black into the file explicitly.
const std::vector<Expected> TOKENS = {
    {"def", "#f92672", "#0000ff"},        {"greet", "#a6e22e", "#000000"},
    {"'hi'", "#e6db74", "#a31515"},       {"# say it", "#75715e", "#008000"},
    {"#include", "#f92672", "#808080"},   {"int", "#66d9ef", "#2b91af"},
    {"7", "#ae81ff", "#000000"},          {"for", "#f92672", "#0000ff"},
    {"\"$f\"", "#e6db74", "#a31515"},     {"# loop", "#75715e", "#008000"},
};

// Each test gets a fresh folder that goes away with the fixture, so a probe has to read the
// written file while the test is still running.
class CodeHighlight : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test writes to an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Rewrites the same file on every call with the default name. Conversions within one test may
    // therefore follow each other freely, as long as their output names differ when both results
    // are needed.
    QString input(const QByteArray& markdown, const QString& name = QStringLiteral("samples.md"))
    {
        const QString path = dir.filePath(name);
        testing_support::write_file(path, markdown);
        return path;
    }

    // Writes the Markdown, converts it and returns the output path. The check is an EXPECT because
    // ASSERT needs a function returning void; after a failed conversion the path is still returned
    // and the caller's probe meets whatever is there.
    QString docx(const QByteArray& markdown, const QVariantMap& config, const QString& name = "out.docx")
    {
        MarkdownConverter converter(config);
        StreamCapture out;
        EXPECT_TRUE(converter.convert_to_docx(input(markdown), dir.filePath(name), false, 3, false)) << out.text();
        return dir.filePath(name);
    }

    QString pdf(const QByteArray& markdown, const QVariantMap& config, const QString& name = "out.pdf")
    {
        MarkdownConverter converter(config);
        // Holds back what the converter prints, so that it shows up as the explanation of a failed
        // conversion.
        StreamCapture out;
        EXPECT_TRUE(converter.convert_to_pdf(input(markdown), dir.filePath(name), false, 3, false)) << out.text();
        return dir.filePath(name);
    }

    QTemporaryDir dir;
};

// A configuration with this one key; every other setting is left for the converter to fill in.
QVariantMap style(const QString& name)
{
    return {{"syntax_style", name}};
}

// The code paragraphs of a DOCX body: those whose runs are in Consolas.
std::vector<Node> code_paragraphs(const Package& package)
{
    std::vector<Node> out;
    for (const Node& block : package.body()) {
        const std::vector<const Node*> runs = block.descendants("w:r");
        // The first run decides for the whole paragraph. The emptiness test has to come first,
        // since front() on an empty list is undefined.
        if (!runs.empty() && docx_probe::run_format(*runs.front()).contains("font=Consolas"))
            out.push_back(block);
    }
    return out;
}

// Gives "#rrggbb" in lower case, to match the tables above whatever case the file uses: "F92672"
// becomes "#f92672". A run without properties or without a colour gives an empty string, which is
// how the tests recognise plain code.
QString colour_of(const Node& run)
{
    const Node* rpr = run.child("w:rPr");
    const Node* color = rpr ? rpr->child("w:color") : nullptr;
    return color ? "#" + color->attr("w:val").toLower() : QString();
}

TEST_F(CodeHighlight, docx_runs_take_the_colours_of_the_style_and_keep_the_code_as_written)
{
    // The list holds C strings, so each round builds a QString from one; the name then serves as
    // style, as output file name and as the switch between the two expected columns.
    for (const QString name : {"monokai", "vs"}) {
        const Package package(docx(SAMPLES, style(name), name + ".docx"));
        const std::vector<Node> blocks = code_paragraphs(package);
        // Fatal, because the checks below index into the list.
        ASSERT_EQ(blocks.size(), 3u) << name.toStdString();

        // Neighbours of one colour share a run: each token is looked up in the run that holds it.
        std::vector<std::pair<QString, QString>> runs;  // text, colour
        for (const Node& block : blocks) {
            for (const Node* run : block.descendants("w:r"))
                runs.emplace_back(docx_probe::text_of(*run), colour_of(*run));
        }
        for (const Expected& token : TOKENS) {
            // With the first sample, "greet" may sit in a run together with other text of its
            // colour; contains() still finds it, where an exact comparison would not.
            const auto holder = std::find_if(runs.begin(), runs.end(),
                                             [&](const auto& run) { return run.first.contains(token.text); });
            ASSERT_NE(holder, runs.end()) << token.text.toStdString();
            EXPECT_EQ(holder->second, name == "monokai" ? token.monokai : token.vs)
                << name.toStdString() << " " << token.text.toStdString();
        }

        // Every character stays, lines as line breaks; every run is Consolas 9 pt.
        EXPECT_EQ(docx_probe::text_of(blocks[0]), "def greet(name):\n    return 'hi'  # say it");
        EXPECT_EQ(docx_probe::text_of(blocks[1]), "#include <vector>\nint main() { return 7; }");
        // WordprocessingML counts font sizes in half-points, so sz=18 stands for 9 pt.
        for (const Node& block : blocks) {
            for (const Node* run : block.descendants("w:r"))
                EXPECT_TRUE(docx_probe::run_format(*run).contains("font=Consolas sz=18")) << docx_probe::run_format(*run).toStdString();
        }

        // A dark style shades the block; a light one without a tint of its own leaves it white.
        const Node* shading = blocks[0].child("w:pPr")->child("w:shd");
        if (name == "monokai") {
            ASSERT_TRUE(shading);
            EXPECT_EQ(shading->attr("w:fill"), "272822");
        } else {
            EXPECT_FALSE(shading);
        }
    }
}

// GitHub-flavoured bodies place code blocks themselves (in lists and quotes too): the same colours
// and shading, the block's paragraph style setting the font.
TEST_F(CodeHighlight, gfm_docx_code_blocks_are_highlighted_as_classic_ones)
{
    // Starts from the same style setting as the classic test, so the same TOKENS table applies;
    // the second key switches the Markdown flavour.
    QVariantMap config = style("monokai");
    config.insert("markdown", "gfm");
    // The extra block is indented by two spaces to belong to the list item. It comes last, which
    // leaves the three samples at indexes 0 to 2.
    const Package package(docx(SAMPLES + "\n- item\n\n  ```python\n  x = 'in a list'\n  ```\n", config, "gfm.docx"));
    std::vector<Node> blocks;
    for (const Node& block : package.body()) {
        const Node* ppr = block.child("w:pPr");
        const Node* pstyle = ppr ? ppr->child("w:pStyle") : nullptr;
        // Picked by paragraph style and not with code_paragraphs, which looks for a font named on
        // the runs; here the font comes from the paragraph style.
        if (pstyle && pstyle->attr("w:val") == "SourceCode")
            blocks.push_back(block);
    }
    // The three samples plus the block in the list.
    ASSERT_EQ(blocks.size(), 4u);
    std::vector<std::pair<QString, QString>> runs;  // text, colour
    for (const Node& block : blocks) {
        for (const Node* run : block.descendants("w:r"))
            runs.emplace_back(docx_probe::text_of(*run), colour_of(*run));
        EXPECT_EQ(block.child("w:pPr")->child("w:shd")->attr("w:fill"), "272822");
    }
    for (const Expected& token : TOKENS) {
        const auto holder = std::find_if(runs.begin(), runs.end(),
                                         [&](const auto& run) { return run.first.contains(token.text); });
        ASSERT_NE(holder, runs.end()) << token.text.toStdString();
        EXPECT_EQ(holder->second, token.monokai) << token.text.toStdString();
    }
    EXPECT_EQ(docx_probe::text_of(blocks[0]), "def greet(name):\n    return 'hi'  # say it");
    // The two spaces that tie the block to its list item are not part of the code and must be
    // gone.
    EXPECT_EQ(docx_probe::text_of(blocks[3]), "x = 'in a list'");
}

TEST_F(CodeHighlight, docx_comments_are_slanted_where_the_style_slants_them)
{
    const Package package(docx(SAMPLES, style("monokai")));
    // Without this flag the test would pass when no run matched and the check inside the loops was
    // never reached.
    bool found = false;
    for (const Node& block : code_paragraphs(package)) {
        for (const Node* run : block.descendants("w:r")) {
            // Trimmed because blanks next to the comment may share its run.
            if (docx_probe::text_of(*run).trimmed() == "# say it") {
                EXPECT_TRUE(docx_probe::run_format(*run).startsWith("i ")) << docx_probe::run_format(*run).toStdString();
                found = true;
            }
        }
    }
    EXPECT_TRUE(found);
}

// Turns PDF colour components from 0 to 1 into the "#rrggbb" of the tables: 1, 0, 0 gives
// "#ff0000". QColor writes the name in lower case.
QString hex(double r, double g, double b)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b)).name();
}

TEST_F(CodeHighlight, pdf_text_takes_the_colours_of_the_style_on_a_shaded_box)
{
    for (const QString name : {"monokai", "vs"}) {
        const QString file = pdf(SAMPLES, style(name), name + ".pdf");
        ASSERT_TRUE(pdf_probe::structure_ok(file));
        // The list of page contents counts from 0, while render_page below is given 1 for the same
        // page.
        const QString content = pdf_probe::page_contents(file).at(0);
        const QHash<QString, QString> fonts = pdf_probe::base_fonts(file);

        const std::vector<pdf_probe::TextRun> drawn = pdf_probe::text_runs(content);
        // Kept beyond the loop because the font check needs "int" and the pixel checks need the
        // position of "def".
        std::map<QString, pdf_probe::TextRun> runs;  // by token: the text drawn that holds it
        for (const Expected& token : TOKENS) {
            const auto holder = std::find_if(drawn.begin(), drawn.end(),
                                             [&](const auto& run) { return run.text.contains(token.text); });
            ASSERT_NE(holder, drawn.end()) << name.toStdString() << " " << token.text.toStdString();
            runs[token.text] = *holder;
            const pdf_probe::TextRun& run = *holder;
            EXPECT_EQ(hex(run.r, run.g, run.b), name == "monokai" ? token.monokai : token.vs)
                << name.toStdString() << " " << token.text.toStdString();
            EXPECT_TRUE(fonts.value(run.font).startsWith("LiberationMono")) << fonts.value(run.font).toStdString();
            EXPECT_NEAR(run.size, 9, 1e-6);
        }
        // Monokai slants type names and vs does not, so the slant must show in the choice of font
        // file, not just in the colour.
        EXPECT_EQ(fonts.value(runs["int"].font), name == "monokai" ? "LiberationMono-Italic" : "LiberationMono");

        // What a reader shows: the box behind the code is the style's background, or the page.
        const QImage page = pdf_probe::render_page(file, 1, 72, dir.path());
        // operator[] would add an empty run for a missing key; the fatal check in the loop has
        // already made sure that every token is present.
        const pdf_probe::TextRun& def = runs["def"];
        // Sampled on the line of "def" but well to the right of its short text, so the pixel shows
        // the background and not a glyph.
        const QColor beside = pdf_probe::pixel_at(page, 72, 180, def.baseline - 1);
        EXPECT_EQ(beside.name(), name == "monokai" ? "#272822" : "#ffffff") << name.toStdString();
        // ... and outside the block the page stays white.
        EXPECT_EQ(pdf_probe::pixel_at(page, 72, 5, def.baseline - 1).name(), "#ffffff");
    }
}

// The text of each drawn line of a page, by baseline, with where it starts. Blanks are left out:
// runs of blanks alone are not drawn, they only move the next run on.
std::string drawn_lines(const QString& pdf_file)
{
    // Keyed by the baseline in whole hundredths, so that runs of one line meet even when their
    // positions differ by rounding: 30.0 and 30.001 both become 3000. The map also puts the lines
    // in order of baseline.
    std::map<long, std::pair<double, QString>> lines;
    for (const pdf_probe::TextRun& run : pdf_probe::text_runs(pdf_probe::page_contents(pdf_file).at(0))) {
        auto& line = lines[std::lround(run.baseline * 100)];
        // The start is taken while the text is still empty. A run of blanks adds nothing, so the
        // next run with visible text sets the start again.
        if (line.second.isEmpty())
            line.first = run.x;
        line.second += QString(run.text).remove(' ');
    }
    std::string out;
    for (const auto& [baseline, line] : lines)
        out += QStringLiteral("%1 %2 %3\n").arg(baseline).arg(line.first, 0, 'f', 1).arg(line.second).toStdString();
    return out;
}

TEST_F(CodeHighlight, pdf_lines_of_coloured_tokens_wrap_where_plain_code_wraps)
{
    // Three cases in one block: a long line with many tokens and blanks to break at, a word of
    // more than 150 characters without any blank, and a line that begins with a tab.
    QByteArray code = "```python\nresult = compute(first_argument, second_argument) + other_function(a, b, c)"
                      " * 42 + yet_another_name_that_is_long('a string with spaces in it') # trailing comment\n"
                      "x = 'word'" + QByteArray(150, 'y') + "\n\tindented_by_a_tab = 1\n```\n";
    // Plain code is drawn without token colours and serves as the reference; cutting a line into
    // coloured runs must move neither a break nor a line's start.
    const std::string plain = drawn_lines(pdf(code, style("default"), "plain.pdf"));
    const std::string coloured = drawn_lines(pdf(code, style("vs"), "vs.pdf"));
    // The block has three lines, so six or more drawn lines show that wrapping really took place.
    // Without this, two documents that never wrapped would compare equal and prove nothing.
    EXPECT_GE(std::count(plain.begin(), plain.end(), '\n'), 6);
    EXPECT_EQ(coloured, plain);
}

// Before highlighting existed, the body looked exactly like these files (made then, without a
// cover, so they hold no date). The plain styles, unknown style names and languages keep it so.
TEST_F(CodeHighlight, plain_styles_leave_both_documents_byte_for_byte_as_they_were)
{
    const QByteArray markdown = testing_support::read_file(testing_support::data_path("code/code_blocks.md"));
    const QByteArray docx_before = testing_support::read_file(testing_support::data_path("code/code_blocks_plain.docx"));
    const QByteArray pdf_before = testing_support::read_file(testing_support::data_path("code/code_blocks_plain.pdf"));
    // The empty map stands for a user who sets no style at all; its output must equal that of the
    // named plain styles and of a name that does not exist.
    const std::vector<QVariantMap> configs = {{}, style("default"), style("monochrome"), style("no-such-style")};
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const QString in = input(markdown, "code_blocks.md");
        MarkdownConverter converter(configs[i]);
        StreamCapture out;
        ASSERT_TRUE(converter.convert_to_docx(in, dir.filePath("a.docx"), true, 3, false));
        ASSERT_TRUE(converter.convert_to_pdf(in, dir.filePath("a.pdf"), true, 3, false));
        // Compared inside EXPECT_TRUE so that a mismatch reports the index of the configuration
        // and does not print two whole binary files.
        EXPECT_TRUE(testing_support::read_file(dir.filePath("a.docx")) == docx_before) << i;
        EXPECT_TRUE(testing_support::read_file(dir.filePath("a.pdf")) == pdf_before) << i;
    }
}

TEST_F(CodeHighlight, an_unknown_language_or_style_is_plain_code_and_one_debug_line_each)
{
    // A log of this test's own (each test runs in a process of its own).
    ASSERT_FALSE(Logger::exists());
    // Has to come before the first Logger::instance() below, which creates the logger; the
    // assertion above makes sure nothing created it earlier.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    Logger::instance();
    // The expected messages are debug lines, so the level is lowered for the two conversions and
    // put back right after them.
    set_process_log_level(LogLevel::Debug);
    const QByteArray markdown = "```klingon\nQapla'\n```\n\n```python\nx = 1\n```\n";
    const Package unknown_language(docx(markdown, style("monokai"), "language.docx"));
    const Package unknown_style(docx("```python\nx = 1\n```\n", style("neon"), "style.docx"));
    set_process_log_level(LogLevel::Info);

    const std::vector<Node> language_blocks = code_paragraphs(unknown_language);
    ASSERT_EQ(language_blocks.size(), 2u);
    EXPECT_EQ(language_blocks[0].descendants("w:r").size(), 1u);
    // One run without a colour is what plain code looks like; the null string from colour_of
    // compares equal to "".
    EXPECT_EQ(colour_of(*language_blocks[0].descendants("w:r").front()), "");
    EXPECT_GT(language_blocks[1].descendants("w:r").size(), 1u);  // the known language beside it is coloured
    const std::vector<Node> style_blocks = code_paragraphs(unknown_style);
    ASSERT_EQ(style_blocks.size(), 1u);
    EXPECT_EQ(style_blocks[0].descendants("w:r").size(), 1u);

    const QString log = QString::fromUtf8(testing_support::read_file(Logger::instance().log_file()));
    // Exactly one line for the one affected block. The python block in the same document must not
    // add a second.
    EXPECT_EQ(log.count(" - DEBUG - Code block drawn plain: no highlighting rules for language 'klingon'"), 1);
    EXPECT_EQ(log.count(" - DEBUG - Code block drawn plain: unknown syntax style 'neon'"), 1);
    EXPECT_FALSE(log.contains(" - WARNING - "));
}

TEST_F(CodeHighlight, shaded_blocks_split_over_pages_keep_their_box_on_each)
{
    // Eighty lines are more than one page holds, so the block has to break once; the page count
    // below confirms this.
    QByteArray code = "```python\n";
    for (int i = 0; i < 80; ++i)
        code += "value_" + QByteArray::number(i) + " = " + QByteArray::number(i) + "  # line\n";
    code += "```\nafter\n";
    const QString file = pdf(code, style("nord"));
    ASSERT_EQ(pdf_probe::page_count(file), 2);
    for (int page = 1; page <= 2; ++page) {
        const QImage picture = pdf_probe::render_page(file, page, 72, dir.path());
        // Pages count from 1 for rendering and from 0 in the list of contents, hence the
        // subtraction.
        const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(file).at(page - 1));
        ASSERT_FALSE(runs.empty());
        // The box is behind every code line, right to the block's edge.
        for (const pdf_probe::TextRun& run : runs) {
            if (run.text.startsWith("value_")) {
                EXPECT_EQ(pdf_probe::pixel_at(picture, 72, 190, run.baseline - 1).name(), "#2e3440") << page;
            }
        }
    }
    // The text after the block is black on white again.
    const auto last = pdf_probe::text_runs(pdf_probe::page_contents(file).at(1));
    // Compared whole, so that no longer piece of text can be mistaken for the paragraph after the
    // block.
    const auto after = std::find_if(last.begin(), last.end(), [](const auto& run) { return run.text == "after"; });
    ASSERT_NE(after, last.end());
    EXPECT_EQ(hex(after->r, after->g, after->b), "#000000");
}

TEST(CodeBlockFunctions, renderers_call_them_with_code_language_and_style)
{
    QTemporaryDir dir;
    docx::Document doc;
    // Called directly, without Markdown or a converter, once with a style that colours and once
    // with a plain one.
    add_docx_code_block(doc, "x = 1", "python", "github");
    add_docx_code_block(doc, "x = 1", "python", "default");
    doc.save(dir.filePath("blocks.docx"));
    const Package package(dir.filePath("blocks.docx"));
    const std::vector<Node> blocks = code_paragraphs(package);
    ASSERT_EQ(blocks.size(), 2u);
    // Read straight from the attribute and so in the file's own upper case, unlike values that
    // pass through colour_of.
    EXPECT_EQ(blocks[0].child("w:pPr")->child("w:shd")->attr("w:fill"), "F6F8FA");
    EXPECT_GT(blocks[0].descendants("w:r").size(), 1u);
    EXPECT_EQ(blocks[1].descendants("w:r").size(), 1u);

    pdf::Document pdf;
    pdf.add_page();
    pdf.set_y(30);
    // As the checks below show, 20 is the left edge of the block, 6 the height of a line and 10
    // the font size.
    draw_pdf_code_block(pdf, "x = 1\ny = 2", "python", "zenburn", {20, 100, 6, 10});
    // Two lines of 6 between paddings of 1.5 move the position from 30 to 45.
    EXPECT_NEAR(pdf.get_y(), 30 + 1.5 + 2 * 6 + 1.5, 1e-9);
    // The block leaves the cursor at the left margin and the text colour at black, so what is
    // drawn next does not inherit its indent or colours.
    EXPECT_EQ(pdf.get_x(), pdf::Document::left_margin);
    EXPECT_EQ(pdf.text_color(), (pdf::Rgb{0, 0, 0}));
    pdf.save(dir.filePath("block.pdf"));
    const auto runs = pdf_probe::text_runs(pdf_probe::page_contents(dir.filePath("block.pdf")).at(0));
    ASSERT_FALSE(runs.empty());
    // The text begins one cell margin inside the block's left edge.
    EXPECT_NEAR(runs.front().x, 20 + pdf::Document::cell_margin, 0.01);
    EXPECT_NEAR(runs.front().size, 10, 1e-6);
}

} // namespace
