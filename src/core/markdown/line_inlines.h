// The inline kinds of a line of text under the line grammar's DOCX rules: bold italic, bold,
// italic, inline code and links (which keep their text and drop their target).
#pragma once

#include "core/markdown/document.h"

#include <QStringView>

namespace markdown {

// The spans of one line: a Text span for the text between matches and one span per match (Text
// with Strong and/or Emphasis, Code, or Text with a link that `links` gains, without a URL).
// Matches are found from the left, the earliest winning and, on a tie, the kind listed first;
// each takes the shortest enclosed text that closes. The text of a match is not scanned again.
Spans line_spans(QStringView line, std::vector<Link>& links);

} // namespace markdown
