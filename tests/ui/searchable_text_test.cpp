// How the preview's search reads page text: letter case and line breaks do not hide a hit, and each
// hit points at the page characters it came from.
#include "ui/preview/searchable_text.h"

#include <gtest/gtest.h>

TEST(SearchableText, finds_every_hit_whatever_its_case_and_line_breaks)
{
    struct Case {
        const char* name;
        QString page;
        QString query;
        QStringList found;  // the page text of each hit
    };
    const std::vector<Case> cases = {
        {"any case", "Stability first. The stability of STABILITY", "Stability",
         {"Stability", "stability", "STABILITY"}},
        {"a phrase over a line break", "one more paragraph\r\nwas added at the end", "paragraph was added",
         {"paragraph\r\nwas added"}},
        {"blanks in the query", "paragraph was added", "paragraph   was\tadded", {"paragraph was added"}},
        {"a hyphenated word", "the body is chunk-encoded, chunk-\r\nencoded too", "chunk-encoded", {"chunk-encoded"}},
        {"hits do not overlap", "aaaaa", "aa", {"aa", "aa"}},
        {"a blank query finds nothing", "a b c", "  ", {}},
        {"nothing there", "Added Section", "Section XYZ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchableText text = searchable_text(c.page);
        QStringList found;
        for (const TextSpan& span : find_all(text, searchable_query(c.query)))
            found << c.page.mid(span.start, span.length);
        EXPECT_EQ(found, c.found);
    }
}
