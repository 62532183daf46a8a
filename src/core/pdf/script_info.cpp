/*
 * Classifies code points for the choice between drawing characters one by one and shaping them.
 * needs_shaping() combines several tests: the general category, direction, emoji presentation, and
 * the script that of() finds and is_simple() judges. No state is kept here; apart from the ranges
 * written out below, the properties come from ICU.
 */
#include "core/pdf/script_info.h"

#include "core/pdf/bidi.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cstring>

namespace pdf::script {

Script of(char32_t c)
{
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &status);
    // A failed lookup becomes Unknown, which is_simple() accepts, so the script alone does not
    // send such a character to shaping.
    return U_SUCCESS(status) ? code : USCRIPT_UNKNOWN;
}

bool is_simple(Script script)
{
    switch (script) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_UNKNOWN:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_ARMENIAN:
    case USCRIPT_GEORGIAN:
    case USCRIPT_ETHIOPIC:
    case USCRIPT_CHEROKEE:
    case USCRIPT_CANADIAN_ABORIGINAL:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
    case USCRIPT_YI:
    case USCRIPT_BRAILLE:
    case USCRIPT_OGHAM:
    case USCRIPT_RUNIC:
        return true;
    // A script not listed above is shaped, including one that a newer ICU adds.
    default:
        return false;
    }
}

bool needs_shaping(char32_t c)
{
    if (c > 0xFFFF)
        return true;
    const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    // Marks need a test of their own: U+0301 has the script Inherited, which is_simple() accepts.
    if (type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK)
        return true;
    return bidi::may_be_right_to_left(c) || is_emoji_presentation(c) || !is_simple(of(c));
}

bool is_emoji_presentation(char32_t c)
{
    // Nothing below the watch (U+231A) is shown as a picture by itself.
    return c >= 0x231A && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
}

bool is_emoji_cluster(const char32_t* cluster, std::size_t n)
{
    if (n == 0)
        return false;
    bool emoji = false;
    bool text_presentation = false;
    // U+FE0E wins wherever it stands, so the answer waits for the end of the loop. U+2764 alone
    // gives false, followed by U+FE0F it gives true.
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = cluster[i];
        if (c == 0xFE0E)
            text_presentation = true;
        else if (c == 0x20E3 || (c >= 0x1F1E6 && c <= 0x1F1FF) || is_emoji_presentation(c)) // keycap, flag letters
            emoji = true;
        else if (c == 0xFE0F && u_hasBinaryProperty(static_cast<UChar32>(cluster[0]), UCHAR_EMOJI))
            emoji = true;
    }
    return emoji && !text_presentation;
}

bool is_default_ignorable(char32_t c)
{
    return c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5
        || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF
        || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3)
        || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

unsigned iso15924_tag(Script script)
{
    const char* name = uscript_getShortName(static_cast<UScriptCode>(script));
    // Checked first because exactly four letters are read below; 0 means there is no tag.
    if (!name || std::strlen(name) != 4)
        return 0;
    // The first letter takes the highest byte: "Deva" becomes 0x44657661.
    return (static_cast<unsigned>(static_cast<unsigned char>(name[0])) << 24)
        | (static_cast<unsigned>(static_cast<unsigned char>(name[1])) << 16)
        | (static_cast<unsigned>(static_cast<unsigned char>(name[2])) << 8)
        | static_cast<unsigned>(static_cast<unsigned char>(name[3]));
}

} // namespace pdf::script
