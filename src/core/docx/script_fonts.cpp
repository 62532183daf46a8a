/*
 * Cuts a run's text wherever the font it needs changes and gives each piece that font and a
 * language tag. Text that needs no lookup leaves early; the rest is walked by code point, with
 * is_shared telling which characters have no script of their own and font_of finding the font for
 * those that do. Languages are set last, because east_asian_language has to see a finished piece.
 * Pieces point into font_of's static entries, so they own no font data.
 */
#include "core/docx/script_fonts.h"

#include <QChar>

namespace docx {

namespace {

using Kind = ScriptFont::Kind;

// Gives nullptr for scripts outside the switch, such as Latin, Greek and Cyrillic. The entries are
// function statics, so a script yields the same address on each call and script_pieces can compare
// pointers to notice a change of font.
const ScriptFont* font_of(QChar::Script script)
{
    static const ScriptFont arabic{Kind::ComplexScript, "Noto Sans Arabic", "ar-SA"};
    static const ScriptFont hebrew{Kind::ComplexScript, "Noto Sans Hebrew", "he-IL"};
    static const ScriptFont syriac{Kind::ComplexScript, "Noto Sans Syriac", "syr-SY"};
    static const ScriptFont thaana{Kind::ComplexScript, "Noto Sans Thaana", "dv-MV"};
    static const ScriptFont devanagari{Kind::ComplexScript, "Noto Sans Devanagari", "hi-IN"};
    static const ScriptFont bengali{Kind::ComplexScript, "Noto Sans Bengali", "bn-IN"};
    static const ScriptFont gurmukhi{Kind::ComplexScript, "Noto Sans Gurmukhi", "pa-IN"};
    static const ScriptFont gujarati{Kind::ComplexScript, "Noto Sans Gujarati", "gu-IN"};
    static const ScriptFont oriya{Kind::ComplexScript, "Noto Sans Oriya", "or-IN"};
    static const ScriptFont tamil{Kind::ComplexScript, "Noto Sans Tamil", "ta-IN"};
    static const ScriptFont telugu{Kind::ComplexScript, "Noto Sans Telugu", "te-IN"};
    static const ScriptFont kannada{Kind::ComplexScript, "Noto Sans Kannada", "kn-IN"};
    static const ScriptFont malayalam{Kind::ComplexScript, "Noto Sans Malayalam", "ml-IN"};
    static const ScriptFont sinhala{Kind::ComplexScript, "Noto Sans Sinhala", "si-LK"};
    static const ScriptFont thai{Kind::ComplexScript, "Noto Sans Thai", "th-TH"};
    static const ScriptFont lao{Kind::ComplexScript, "Noto Sans Lao", "lo-LA"};
    static const ScriptFont tibetan{Kind::ComplexScript, "Noto Serif Tibetan", "bo-CN"};
    static const ScriptFont myanmar{Kind::ComplexScript, "Noto Sans Myanmar", "my-MM"};
    static const ScriptFont khmer{Kind::ComplexScript, "Noto Sans Khmer", "km-KH"};
    static const ScriptFont mongolian{Kind::ComplexScript, "Noto Sans Mongolian", "mn-MN"};
    // One entry serves five scripts, so kanji and kana side by side stay in one piece. The
    // language here is not used for this kind; script_pieces asks east_asian_language instead.
    static const ScriptFont east_asian{Kind::EastAsian, "WenQuanYi Zen Hei", "zh-CN"};
    static const ScriptFont armenian{Kind::Other, "Noto Sans Armenian", "hy-AM"};
    static const ScriptFont georgian{Kind::Other, "Noto Sans Georgian", "ka-GE"};
    static const ScriptFont ethiopic{Kind::Other, "Noto Sans Ethiopic", "am-ET"};
    switch (script) {
    case QChar::Script_Arabic: return &arabic;
    case QChar::Script_Hebrew: return &hebrew;
    case QChar::Script_Syriac: return &syriac;
    case QChar::Script_Thaana: return &thaana;
    case QChar::Script_Devanagari: return &devanagari;
    case QChar::Script_Bengali: return &bengali;
    case QChar::Script_Gurmukhi: return &gurmukhi;
    case QChar::Script_Gujarati: return &gujarati;
    case QChar::Script_Oriya: return &oriya;
    case QChar::Script_Tamil: return &tamil;
    case QChar::Script_Telugu: return &telugu;
    case QChar::Script_Kannada: return &kannada;
    case QChar::Script_Malayalam: return &malayalam;
    case QChar::Script_Sinhala: return &sinhala;
    case QChar::Script_Thai: return &thai;
    case QChar::Script_Lao: return &lao;
    case QChar::Script_Tibetan: return &tibetan;
    case QChar::Script_Myanmar: return &myanmar;
    case QChar::Script_Khmer: return &khmer;
    case QChar::Script_Mongolian: return &mongolian;
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo: return &east_asian;
    case QChar::Script_Armenian: return &armenian;
    case QChar::Script_Georgian: return &georgian;
    case QChar::Script_Ethiopic: return &ethiopic;
    default: return nullptr;
    }
}

// These characters do not choose a font, so a space or a digit inside Thai text does not end the
// piece.
bool is_shared(QChar::Script script)
{
    return script == QChar::Script_Common || script == QChar::Script_Inherited || script == QChar::Script_Unknown;
}

// Chinese characters are Japanese next to kana and Korean next to Hangul.
QString east_asian_language(QStringView text)
{
    // Hangul is only noted, because kana further on still decides for Japanese. Han alone gives
    // zh-CN, Han with kana ja-JP, Han with Hangul ko-KR.
    bool hangul = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar::Script script = text[i].script();
        if (script == QChar::Script_Hiragana || script == QChar::Script_Katakana)
            return QStringLiteral("ja-JP");
        hangul = hangul || script == QChar::Script_Hangul;
    }
    return hangul ? QStringLiteral("ko-KR") : QStringLiteral("zh-CN");
}

} // namespace

void script_pieces(QStringView text, std::vector<ScriptPiece>& pieces)
{
    pieces.clear();
    // Below U+0400 every character is Latin, Greek, a mark or shared: nothing needs a font of its
    // own, and most runs are only that, so they are not looked up one by one (the bits of all
    // code units together tell, in a loop the compiler vectorises).
    char16_t bits = 0;
    for (const QChar c : text)
        bits |= c.unicode();
    // One code unit at or above 0x0400 keeps the combined bits there, while units up to 0x03FF
    // cannot reach it. Empty text gives 0 and so still yields one piece, of length 0.
    if (bits < 0x0400) {
        pieces.push_back({0, text.size(), nullptr, {}});
        return;
    }
    const ScriptFont* current = nullptr;
    // Kept apart from `current` because nullptr is also the answer for Latin: in "(a" followed by
    // Thai, the "a" settles the first piece, and the Thai must open a second one instead of taking
    // it over.
    bool decided = false; // whether the first piece's script is known yet
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        const QChar::Script script = QChar::script(c);
        if (!is_shared(script)) {
            const ScriptFont* font = font_of(script);
            if (!decided) {
                // Shared characters at the start go with the first script after them.
                if (pieces.empty())
                    pieces.push_back({0, 0, font, {}});
                pieces.back().font = font;
                current = font;
                decided = true;
            } else if (font != current) {
                // In "(ไทย) ok" the first piece takes the Thai font and runs through the space, 6
                // units; "o" needs no font and starts a piece at 6.
                pieces.push_back({i, 0, font, {}});
                current = font;
            }
        } else if (pieces.empty()) {
            pieces.push_back({0, 0, nullptr, {}});
        }
        pieces.back().length = i + length - pieces.back().start;
        i += length;
    }
    for (ScriptPiece& piece : pieces) {
        if (piece.font)
            piece.language = piece.font->kind == ScriptFont::Kind::EastAsian
                ? east_asian_language(text.mid(piece.start, piece.length))
                : QString::fromLatin1(piece.font->language);
    }
}

} // namespace docx
