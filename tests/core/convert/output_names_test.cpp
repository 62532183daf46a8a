// The names of a batch's separate documents: distinct for every input, the first input of a name
// keeping it.
#include "core/convert/output_names.h"

#include <gtest/gtest.h>

// Gives unique_output_names lists of input paths and compares the names it returns, one for each
// input in the same order. Names that differ just in case or in how an accent is composed collide,
// though each keeps its own spelling. A number that another input already has as its name is
// skipped: doc, doc and doc (2) become doc, doc (3) and doc (2).
TEST(UniqueOutputNames, later_inputs_of_a_name_take_the_first_free_numbered_name)
{
    struct Case {
        const char* name;
        QStringList inputs;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"distinct names stay", {"a/notes.md", "b/plan.md"}, {"notes", "plan"}},
        {"same name in two folders", {"a/doc.md", "b/doc.md"}, {"doc", "doc (2)"}},
        {"three of a name", {"a/doc.md", "b/doc.md", "c/doc.md"}, {"doc", "doc (2)", "doc (3)"}},
        {"other suffix, same document name", {"x/report.md", "y/report.markdown"}, {"report", "report (2)"}},
        {"an input already called doc (2) keeps it", {"a/doc.md", "b/doc.md", "c/doc (2).md"},
         {"doc", "doc (3)", "doc (2)"}},
        {"names that differ in case only", {"a/Doc.md", "b/doc.md"}, {"Doc", "doc (2)"}},
        {"composed and decomposed accents", {"a/caf\u00e9.md", "b/cafe\u0301.md"}, {"caf\u00e9", "cafe\u0301 (2)"}},
        {"the same path twice", {"a/doc.md", "a/doc.md"}, {"doc", "doc (2)"}},
        {"no inputs", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unique_output_names(c.inputs), c.expected);
    }
}
