// Reading GitHub-flavoured Markdown with cmark-gfm (tables, strike-through, autolinks, task
// lists, footnotes) into our own document model, in one pass over its syntax tree.
#pragma once

#include "core/markdown/document.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace markdown {

// Where relative image paths start: the Markdown file's folder, or, for text joined from several
// files, each file's folder from the line where its text begins.
class SourceFolders {
public:
    SourceFolders() = default;
    SourceFolders(const QString& folder) { add(1, folder); }  // NOLINT: one folder for all
    // From `first_line` (1-based) on, until the next part.
    void add(int first_line, const QString& folder) { parts_.push_back({first_line, folder}); }
    QString folder_at(int line) const;

private:
    std::vector<std::pair<int, QString>> parts_;  // in order of their first lines
};

// The document of `utf8` (valid UTF-8; any line ends; a leading byte-order mark is skipped).
// Relative image paths are resolved against the folder of the part they stand in; whether each
// local image exists is looked up once, here. Every input is a document.
Document read_gfm(const QByteArray& utf8, const SourceFolders& folders);
Document read_gfm(const QString& text, const SourceFolders& folders);

} // namespace markdown
