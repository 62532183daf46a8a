// The one contents builder: which headings of a model a table of contents lists.
#include "core/render/contents.h"

#include "core/markdown/classic_reader.h"
#include "core/markdown/gfm_reader.h"

#include <QStringList>

#include <gtest/gtest.h>

using markdown::ClassicRules;

namespace {

QStringList entries_of(const markdown::Document& doc, int depth)
{
    QStringList out;
    for (const ContentsEntry& e : contents_entries(doc, depth))
        out << QStringLiteral("%1:%2%3").arg(e.level).arg(e.text, e.is_place ? QStringLiteral("#") + e.anchor : QString());
    return out;
}

TEST(Contents, the_line_grammar_lists_heading_lines_up_to_the_depth_outside_code_and_tables)
{
    const QString text = QStringLiteral("# One\n"
                                        "text\n"
                                        "## Two\n"
                                        "```sh\n"
                                        "# comment in code\n"
                                        "```\n"
                                        "#### Four\n"
                                        "# row | in a table\n"
                                        "|---|\n"
                                        "### Three\n"
                                        "# \n");
    for (const ClassicRules rules : {ClassicRules::Docx, ClassicRules::Pdf}) {
        // The headings a reader finds ahead of the body are those of the body.
        markdown::ClassicReader reader(text, rules);
        const markdown::Document& headings = reader.headings();
        const markdown::Document whole = markdown::read_classic(text, rules);
        for (const markdown::Document* doc : {&headings, &whole}) {
            EXPECT_EQ(entries_of(*doc, 3), QStringList({"1:One", "2:Two", "3:Three"}));
            EXPECT_EQ(entries_of(*doc, 1), QStringList({"1:One"}));
            // A heading the PDF does not draw as one is listed all the same.
            EXPECT_EQ(entries_of(*doc, 6), QStringList({"1:One", "2:Two", "4:Four", "3:Three"}));
        }
    }
    // Each rule set's fences decide what is code.
    const QString fences = QStringLiteral("  ```\n# Inside for PDF\n  ```\n```\n# Never closed\n");
    EXPECT_EQ(entries_of(markdown::read_classic(fences, ClassicRules::Docx), 3), QStringList({"1:Inside for PDF"}));
    EXPECT_TRUE(entries_of(markdown::read_classic(fences, ClassicRules::Pdf), 3).isEmpty());
}

TEST(Contents, github_headings_are_places_named_by_their_anchors)
{
    const markdown::Document doc = markdown::read_gfm(
        QStringLiteral("# Intro *here*\n\nSetext\n======\n\n## Intro here\n\n- # In a list\n\n#### Deep\n"), QString());
    EXPECT_EQ(entries_of(doc, 3),
              QStringList({"1:Intro here#intro-here", "1:Setext#setext", "2:Intro here#intro-here-1",
                           "1:In a list#in-a-list"}));
}

} // namespace
