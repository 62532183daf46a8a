// The cover's title from a file name.
#include "core/convert/document_title.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs title_from_file_name over pairs of path and title: the folder and the last suffix go,
// underscores and hyphens become spaces, and each run of letters gets one capital, so a digit or
// apostrophe starts a new run, as in 2B and Don'T.
TEST(DocumentTitle, title_from_file_name_title_cases_the_stem)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"release_2b-notes.md", "Release 2B Notes"},
        {"API_guide.md", "Api Guide"},
        {"don't-panic.md", "Don'T Panic"},
        {"my.notes.md", "My.Notes"},
        {"_merged_temp.md", " Merged Temp"},
        {"/some/folder/USER_MANUAL.markdown", "User Manual"},
        {"archive.tar.gz", "Archive.Tar"},
        {".hidden", ".Hidden"},
        {"no_extension", "No Extension"},
        {"\u00e9t\u00c9_x", "\u00c9t\u00e9 X"},
    };
    for (const auto& [path, title] : cases)
        EXPECT_EQ(title_from_file_name(path), title) << path.toStdString();
}

} // namespace
