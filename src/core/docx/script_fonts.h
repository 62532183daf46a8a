// Which font Word and LibreOffice should draw text of a script with. Both choose a run's font by
// the kind of text it holds: complex scripts (right to left, South and South-East Asian) take
// w:rFonts' w:cs font, Chinese, Japanese and Korean its w:eastAsia font, the rest its w:ascii and
// w:hAnsi fonts; a run whose font of that kind lacks the letters shows boxes in Word. So text of
// those scripts goes in runs of its own that name a font that has them (the Noto family the PDF
// draws them with) and their language.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace docx {

struct ScriptFont {
    enum class Kind { ComplexScript, EastAsian, Other };
    Kind kind = Kind::Other;
    const char* family = "";
    const char* language = ""; // BCP 47; for east Asian text chosen by the piece's letters
};

// A stretch of a run's text in one script, or of text that needs no font of its own (`font`
// nullptr): punctuation, digits, spaces and marks go with the text before them.
struct ScriptPiece {
    qsizetype start = 0;
    qsizetype length = 0;
    const ScriptFont* font = nullptr;
    QString language; // for `font`
};

// Cuts `text` into pieces; one piece without a font when no part of it needs one.
void script_pieces(QStringView text, std::vector<ScriptPiece>& pieces);

} // namespace docx
