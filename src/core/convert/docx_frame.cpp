/*
 * Writes the parts of a DOCX document that surround its body, each method adding its part to the
 * docx::Document it is given. The frame itself keeps only the branding and the console callback,
 * so its methods are const and share no progress between them. What they share is the document:
 * header and footer are written to its last section, and the cover closes by adding a section. The
 * cover therefore has to come before the header and footer.
 */
#include "core/convert/docx_frame.h"

#include "core/convert/document_title.h"
#include "core/docx/document.h"

#include <QFileInfo>

using docx::Alignment;
using docx::Length;
using docx::Rgb;

namespace {

constexpr Rgb GREEN{57, 167, 81};
constexpr Rgb DARK_GREEN{69, 143, 61};
constexpr Rgb GREY{102, 102, 102};
constexpr Rgb LIGHT_GREY{153, 153, 153};

const QString HEADER_FALLBACK_TEXT = QStringLiteral("Velmor Code");
// The alternative text of the logo on the cover and in the header: whatever picture the settings
// name, it stands for the organisation.
const QString LOGO_DESCRIPTION = QStringLiteral("Logo");

void add_header_fallback(docx::Paragraph& paragraph)
{
    paragraph.add_run(HEADER_FALLBACK_TEXT).set_size(Length::pt(10)).set_color(LIGHT_GREY);
}

// A header or footer may already hold a paragraph; using it avoids an empty line above the logo or
// text.
docx::Paragraph& first_paragraph(docx::HeaderFooter& part)
{
    return part.paragraphs().empty() ? part.add_paragraph() : part.paragraphs().front();
}

} // namespace

DocxFrame::DocxFrame(Branding branding, std::function<void(const QString&)> console)
    : branding_(std::move(branding)), console_(std::move(console))
{
}

void DocxFrame::_setup_styles(docx::Document& doc) const
{
    if (doc.has_reference())
        return;
    // Point sizes for levels 1 to 6, found at level - 1: Heading 1 gets 24, Heading 6 gets 11.
    static const int sizes[] = {24, 20, 16, 14, 12, 11};
    for (int level = 1; level <= 6; ++level) {
        const QString name = QStringLiteral("Heading %1").arg(level);
        // A heading style the document lacks is passed over, and the other levels are still set.
        if (!doc.has_style(name))
            continue;
        doc.style(name).set_font_color(GREEN).set_bold().set_size(Length::pt(sizes[level - 1]));
    }
    doc.style(QStringLiteral("Normal")).set_font_name(QStringLiteral("Calibri")).set_size(Length::pt(11));
}

void DocxFrame::_add_cover_page(docx::Document& doc, const CoverText& cover) const
{
    // Empty paragraphs push the logo and title down the page.
    for (int i = 0; i < 6; ++i)
        doc.add_paragraph();

    const QString& logo_path = branding_.logo_path;
    if (!logo_path.isEmpty() && QFileInfo::exists(logo_path)) {
        docx::Paragraph& logo = doc.add_paragraph();
        logo.set_alignment(Alignment::Center);
        // The picture is loaded before its run is added, so a file that cannot be loaded leaves no
        // run behind.
        try {
            // A wide logo is scaled down to the text width rather than run past the margin.
            docx::InlinePicture picture =
                doc.load_picture(logo_path, Length::inches(1.5), doc.sections().back().page().text_width());
            picture.description = LOGO_DESCRIPTION;
            logo.add_run().set_picture(picture);
        } catch (...) {
            // The cover goes on without its logo; the empty centred paragraph stays.
        }
    }

    for (int i = 0; i < 2; ++i)
        doc.add_paragraph();
    doc.add_paragraph()
        .set_alignment(Alignment::Center)
        .add_run(cover.title)
        .set_size(Length::pt(36))
        .set_bold()
        .set_color(GREEN);
    // Subtitle and byline each take a line only when they have text, so a missing one leaves no
    // gap.
    for (const QString& line : {cover.subtitle, cover.byline}) {
        if (!line.isEmpty())
            doc.add_paragraph().set_alignment(Alignment::Center).add_run(line).set_size(Length::pt(18)).set_color(GREY);
    }
    doc.add_paragraph();
    doc.add_paragraph()
        .set_alignment(Alignment::Center)
        .add_run(cover.date)
        .set_size(Length::pt(14))
        .set_color(GREY);

    // What is added from here on belongs to the new section and starts on a new page. Unlinking
    // its header and footer keeps the content's logo and footer text separate from the cover's
    // section.
    docx::Section& content = doc.add_section(docx::SectionStart::NewPage);
    content.header().set_linked_to_previous(false);
    content.footer().set_linked_to_previous(false);
}

void DocxFrame::_add_header_with_logo(docx::Document& doc) const
{
    // Without a cover the last section is the document's only content section; with one it is the
    // section the cover added.
    docx::HeaderFooter& header = doc.sections().back().header();
    header.set_linked_to_previous(false);
    docx::Paragraph& paragraph = first_paragraph(header);
    paragraph.set_alignment(Alignment::Left);

    const QString& logo = branding_.header_logo_path;
    // No logo set, or a path where no file exists, quietly gives the fallback text; only a file
    // that fails to load is reported to the console.
    if (logo.isEmpty() || !QFileInfo::exists(logo)) {
        add_header_fallback(paragraph);
        return;
    }
    try {
        docx::InlinePicture picture = doc.load_picture(logo, Length::inches(0.4));
        picture.description = LOGO_DESCRIPTION;
        paragraph.add_run().set_picture(picture);
    } catch (const std::exception& e) {
        if (console_)
            console_(QStringLiteral("Could not add logo: %1").arg(QString::fromStdString(e.what())));
        add_header_fallback(paragraph);
    }
}

void DocxFrame::_add_footer(docx::Document& doc) const
{
    docx::HeaderFooter& footer = doc.sections().back().footer();
    footer.set_linked_to_previous(false);
    docx::Paragraph& paragraph = first_paragraph(footer);
    paragraph.set_alignment(Alignment::Center);

    QString text = branding_.footer_text;
    // The setting may spell a line break as a backslash followed by "n"; those two characters
    // become one real line feed.
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    paragraph.add_run(text).set_size(Length::pt(8)).set_color(GREY);
}

void DocxFrame::_add_toc_to_docx(docx::Document& doc, const std::vector<ContentsEntry>& entries,
                                 const std::function<QString(const QString&)>& bookmark_of) const
{
    if (entries.empty())
        return;

    doc.add_paragraph().add_run(QStringLiteral("Table of Contents")).set_bold().set_size(Length::pt(16)).set_color(GREEN);
    doc.add_paragraph();
    for (const ContentsEntry& heading : entries) {
        docx::Paragraph& entry = doc.add_paragraph();
        // Each level below the first moves in by half a centimetre: level 1 at 0, level 2 at 0.5,
        // level 3 at 1 cm.
        entry.set_left_indent(Length::cm((heading.level - 1) * 0.5)).set_space_after(Length::pt(3));
        docx::Run& run = entry.add_run(heading.text).set_bold();
        // The anchor is looked up only for an entry that is a place and when a lookup was given;
        // an empty bookmark leaves the entry as plain text.
        const QString bookmark = heading.is_place && bookmark_of ? bookmark_of(heading.anchor) : QString();
        if (!bookmark.isEmpty())
            run.set_link(docx::Hyperlink{bookmark, true});
        if (heading.level == 1) {
            run.set_size(Length::pt(12)).set_color(GREEN);
        } else {
            run.set_size(Length::pt(11));
            // Levels 3 and deeper keep the colour of their style.
            if (heading.level == 2)
                run.set_color(DARK_GREEN);
        }
    }
    doc.add_paragraph();
    doc.add_page_break();
}
