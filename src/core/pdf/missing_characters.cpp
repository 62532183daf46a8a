/*
 * Turns the scripts recorded in a MissingCharacters into English names. script_names() walks them
 * in their stored order and looks each one up in a fixed table; those the table does not hold are
 * merged into one closing entry. The input is left unchanged, and an empty list of scripts gives
 * an empty result.
 */
#include "core/pdf/missing_characters.h"

#include <QHash>

namespace pdf {

namespace {

// Writing systems in use today that a document may hold and our fonts may lack.
const QHash<int, QString>& names()
{
    // Built on the first call and kept until the program ends, so the returned reference and
    // iterators into the table stay valid between calls.
    static const QHash<int, QString> table = {
        {QChar::Script_Latin, "Latin"}, {QChar::Script_Greek, "Greek"}, {QChar::Script_Cyrillic, "Cyrillic"},
        {QChar::Script_Armenian, "Armenian"}, {QChar::Script_Hebrew, "Hebrew"}, {QChar::Script_Arabic, "Arabic"},
        {QChar::Script_Syriac, "Syriac"}, {QChar::Script_Thaana, "Thaana"}, {QChar::Script_Devanagari, "Devanagari"},
        {QChar::Script_Bengali, "Bengali"}, {QChar::Script_Gurmukhi, "Gurmukhi"}, {QChar::Script_Gujarati, "Gujarati"},
        {QChar::Script_Oriya, "Odia"}, {QChar::Script_Tamil, "Tamil"}, {QChar::Script_Telugu, "Telugu"},
        {QChar::Script_Kannada, "Kannada"}, {QChar::Script_Malayalam, "Malayalam"}, {QChar::Script_Sinhala, "Sinhala"},
        {QChar::Script_Thai, "Thai"}, {QChar::Script_Lao, "Lao"}, {QChar::Script_Tibetan, "Tibetan"},
        {QChar::Script_Myanmar, "Myanmar"}, {QChar::Script_Georgian, "Georgian"}, {QChar::Script_Hangul, "Hangul"},
        {QChar::Script_Ethiopic, "Ethiopic"}, {QChar::Script_Cherokee, "Cherokee"},
        {QChar::Script_CanadianAboriginal, "Canadian Aboriginal syllabics"}, {QChar::Script_Khmer, "Khmer"},
        {QChar::Script_Mongolian, "Mongolian"}, {QChar::Script_Hiragana, "Hiragana"}, {QChar::Script_Katakana, "Katakana"},
        {QChar::Script_Bopomofo, "Bopomofo"}, {QChar::Script_Han, "Han (Chinese characters)"}, {QChar::Script_Yi, "Yi"},
        {QChar::Script_Tifinagh, "Tifinagh"}, {QChar::Script_Nko, "N'Ko"}, {QChar::Script_Javanese, "Javanese"},
        {QChar::Script_Balinese, "Balinese"}, {QChar::Script_Sundanese, "Sundanese"}, {QChar::Script_Vai, "Vai"},
        {QChar::Script_OlChiki, "Ol Chiki"}, {QChar::Script_MeeteiMayek, "Meetei Mayek"}, {QChar::Script_Adlam, "Adlam"},
        {QChar::Script_HanifiRohingya, "Hanifi Rohingya"}, {QChar::Script_Braille, "Braille"},
        {QChar::Script_Coptic, "Coptic"}, {QChar::Script_Runic, "Runic"}, {QChar::Script_Ogham, "Ogham"},
    };
    return table;
}

} // namespace

QStringList script_names(const MissingCharacters& missing)
{
    QStringList out;
    bool other = false;
    // Known names are not merged: a script listed twice is named twice. Thai, Gothic, Lao, Gothic
    // gives "Thai", "Lao", "another script", since Gothic is not in the table.
    for (const QChar::Script script : missing.scripts) {
        const auto name = names().constFind(script);
        // Comparing with the cend() of another call works because names() returns the same table
        // each time.
        if (name != names().cend())
            out << *name;
        else
            other = true;
    }
    if (other)
        out << QStringLiteral("another script");
    return out;
}

} // namespace pdf
