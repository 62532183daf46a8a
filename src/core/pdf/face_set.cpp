#include "core/pdf/face_set.h"

#include "core/pdf/win_ansi.h"

#include <hpdf_doc.h>
#include <hpdf_fontdef.h>

#include <QFile>

#include <algorithm>

namespace pdf {

namespace {

const char* const core_font_names[] = {"Helvetica", "Helvetica-Bold",  "Helvetica-Oblique", "Helvetica-BoldOblique",
                                       "Courier",   "Courier-Bold",    "Courier-Oblique",   "Courier-BoldOblique"};
static_assert(std::size(core_font_names) == FaceSet::core_faces);

constexpr char32_t replacement_character = 0xFFFD;
constexpr std::uint32_t known = 1u << 31;

std::uint32_t pack(const FaceSet::Choice& c)
{
    return known | (c.missing ? 1u << 30 : 0u) | (static_cast<std::uint32_t>(c.face) << 16) | c.width;
}

FaceSet::Choice unpack(std::uint32_t packed)
{
    return {static_cast<FaceId>((packed >> 16) & 0xFF), (packed & (1u << 30)) != 0,
            static_cast<std::uint16_t>(packed & 0xFFFF)};
}

} // namespace

FaceSet::FaceSet(HPDF_Doc doc, HpdfError& error, const FontFiles& files) : doc_(doc), error_(error), files_(files)
{
    embedded_[static_cast<std::size_t>(Slot::Sans)].file = &files_.sans;
    embedded_[static_cast<std::size_t>(Slot::SansBold)].file = &files_.sans_bold;
    embedded_[static_cast<std::size_t>(Slot::SansOblique)].file = &files_.sans_oblique;
    embedded_[static_cast<std::size_t>(Slot::SansBoldOblique)].file = &files_.sans_bold_oblique;
    embedded_[static_cast<std::size_t>(Slot::Mono)].file = &files_.mono;
    embedded_[static_cast<std::size_t>(Slot::Cjk)].file = &files_.cjk;
}

const WidthTable& FaceSet::core_widths(FaceId face)
{
    if (!core_fonts_[face]) {
        // Real metrics, in WinAnsi: the default encoding would measure other glyphs for quotes.
        HPDF_Font handle = HPDF_GetFont(doc_, core_font_names[face], "WinAnsiEncoding");
        if (!handle)
            return core_widths_[face]; // the error is reported by the caller's check
        WidthTable& table = core_widths_[face];
        for (int code = 0; code < 256; ++code) {
            const auto byte = static_cast<HPDF_BYTE>(code);
            table[code] = static_cast<std::uint16_t>(HPDF_Font_TextWidth(handle, &byte, 1).width);
        }
        core_fonts_[face] = handle;
    }
    return core_widths_[face];
}

FaceSet::Choice FaceSet::choose(Font font, char32_t c)
{
    const auto core = static_cast<FaceId>(font);
    if (c >= 0x20 && c < 0x7F)
        return {core, false, core_widths(core)[c]};
    if (c > 0xFFFF)
        return resolve(font, c);
    std::vector<std::uint32_t>& chosen = chosen_[core];
    if (chosen.empty())
        chosen.assign(0x10000, 0);
    if (!chosen[c])
        chosen[c] = pack(resolve(font, c));
    return unpack(chosen[c]);
}

FaceSet::Choice FaceSet::resolve(Font font, char32_t c)
{
    const auto core = static_cast<FaceId>(font);
    if (c <= 0xFFFF) {
        if (const unsigned char byte = win_ansi_byte(static_cast<char16_t>(c)))
            return {core, false, core_widths(core)[byte]};
    }
    // libharu draws embedded text as UTF-16 code units: nothing beyond the BMP.
    if (c > 0xFFFF)
        return replacement(font);
    static const std::vector<Slot> chains[core_faces] = {
        {Slot::Sans, Slot::Cjk},
        {Slot::SansBold, Slot::Sans, Slot::Cjk},
        {Slot::SansOblique, Slot::Sans, Slot::Cjk},
        {Slot::SansBoldOblique, Slot::SansBold, Slot::SansOblique, Slot::Sans, Slot::Cjk},
        {Slot::Mono, Slot::Sans, Slot::Cjk},
        {Slot::Mono, Slot::SansBold, Slot::Sans, Slot::Cjk},
        {Slot::Mono, Slot::SansOblique, Slot::Sans, Slot::Cjk},
        {Slot::Mono, Slot::SansBoldOblique, Slot::Sans, Slot::Cjk},
    };
    for (const Slot slot : chains[core]) {
        const int width = embedded_width(static_cast<std::size_t>(slot), c);
        if (width >= 0)
            return {face_of(static_cast<std::size_t>(slot)), false, static_cast<std::uint16_t>(width)};
    }
    return replacement(font);
}

FaceSet::Choice FaceSet::replacement(Font font)
{
    const auto core = static_cast<FaceId>(font);
    if (!have_replacement_[core]) {
        static const Slot faces_with_mark[core_faces][2] = {
            {Slot::Sans, Slot::Sans},         {Slot::SansBold, Slot::Sans}, {Slot::SansOblique, Slot::Sans},
            {Slot::SansBoldOblique, Slot::Sans}, {Slot::Mono, Slot::Sans},
            {Slot::Mono, Slot::Sans},         {Slot::Mono, Slot::Sans},     {Slot::Mono, Slot::Sans},
        };
        Choice choice{core, true, core_widths(core)['?']};
        for (const Slot slot : faces_with_mark[core]) {
            const int width = embedded_width(static_cast<std::size_t>(slot), replacement_character);
            if (width >= 0) {
                choice = {face_of(static_cast<std::size_t>(slot)), true, static_cast<std::uint16_t>(width)};
                break;
            }
        }
        replacements_[core] = choice;
        have_replacement_[core] = true;
    }
    return replacements_[core];
}

char32_t FaceSet::drawn_code(const Choice& choice, char32_t c)
{
    if (choice.missing)
        return is_core(choice.face) ? U'?' : replacement_character;
    if (is_core(choice.face))
        return c < 0x80 ? c : win_ansi_byte(static_cast<char16_t>(c));
    return c;
}

bool FaceSet::load(Embedded& face)
{
    face.state = Embedded::State::Unavailable;
    if (!face.file || !face.file->available())
        return false;
    const QByteArray path = QFile::encodeName(face.file->path);
    const char* name = face.file->path.endsWith(QLatin1String(".ttc"), Qt::CaseInsensitive)
        ? HPDF_LoadTTFontFromFile2(doc_, path.constData(), static_cast<HPDF_UINT>(face.file->index), HPDF_TRUE)
        : HPDF_LoadTTFontFromFile(doc_, path.constData(), HPDF_TRUE);
    HPDF_FontDef def = name ? HPDF_GetFontDef(doc_, name) : nullptr;
    if (!def || error_.status != HPDF_OK) {
        // A font file that cannot be read leaves its characters to the next face.
        error_ = {};
        HPDF_ResetError(doc_);
        return false;
    }
    face.def = def;
    face.name = name;
    face.widths.assign(0x10000, -1);
    face.drawn.assign(0x10000, false);
    face.state = Embedded::State::Loaded;
    return true;
}

int FaceSet::embedded_width(std::size_t slot, char32_t c)
{
    Embedded& face = embedded_[slot];
    if (face.state == Embedded::State::Untried)
        load(face);
    if (face.state != Embedded::State::Loaded)
        return -1;
    std::int16_t& width = face.widths[c];
    if (width == -1) {
        const auto code = static_cast<HPDF_UINT16>(c);
        // Asking for the width also marks the glyph for the embedded subset.
        width = HPDF_TTFontDef_GetGlyphid(face.def, code) != 0
            ? static_cast<std::int16_t>(std::max<int>(0, HPDF_TTFontDef_GetCharWidth(face.def, code)))
            : std::int16_t{-2};
    }
    return width == -2 ? -1 : width;
}

HPDF_Font FaceSet::font_for_drawing(FaceId face)
{
    if (is_core(face)) {
        core_widths(face);
        return core_fonts_[face];
    }
    Embedded& embedded = embedded_[face - core_faces];
    if (!embedded.font) {
        utf8_encoder();
        embedded.font = embedded_font(doc_, embedded.def, embedded.name);
    }
    return embedded.font;
}

HPDF_Encoder FaceSet::utf8_encoder()
{
    if (!utf_encodings_) {
        HPDF_UseUTFEncodings(doc_);
        utf_encodings_ = true;
    }
    return HPDF_GetEncoder(doc_, "UTF-8");
}

void FaceSet::note_drawn(FaceId face, char32_t code)
{
    if (!is_core(face) && code <= 0xFFFF)
        embedded_[face - core_faces].drawn[code] = true;
}

void FaceSet::note_missing(char32_t c)
{
    ++missing_.count;
    // Common (symbols, emoji), inherited (combining marks) and unassigned characters belong to no script.
    const QChar::Script script = QChar::script(c);
    if (script > QChar::Script_Common
        && std::find(missing_.scripts.begin(), missing_.scripts.end(), script) == missing_.scripts.end())
        missing_.scripts.push_back(script);
    if (std::find(missing_.first.begin(), missing_.first.end(), c) != missing_.first.end())
        return;
    if (missing_.first.size() < shown_missing)
        missing_.first.push_back(c);
    else
        missing_.more = true;
}

void FaceSet::finish()
{
    for (Embedded& face : embedded_) {
        if (!face.font)
            continue;
        std::vector<DrawnCharacter> drawn;
        for (char32_t code = 0; code <= 0xFFFF; ++code) {
            if (face.drawn[code])
                drawn.push_back({static_cast<char16_t>(code), std::max<std::int16_t>(face.widths[code], 0)});
        }
        // Mapped rather than read: a CJK font file is many megabytes, of which a few glyphs are used.
        QFile file(face.file->path);
        QByteArray program;
        if (file.open(QIODevice::ReadOnly)) {
            if (const uchar* data = file.map(0, file.size()))
                program = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(file.size()));
        }
        trim_embedded_font(face.font, drawn, program, face.file->index);
    }
}

} // namespace pdf
