/*
 * Decides which font draws each character or cluster, and records what was drawn so that the fonts
 * can be cut down at the end. Faces are numbered with the core fonts first, then the embedded
 * files by slot, then the emoji face. A lookup tries the core font where it may serve, then an
 * ordered candidate list, loading files as they are first asked about, and falls back to a
 * replacement mark. Drawing marks codes in the same per-face records that measuring fills with
 * widths. finish() turns those records into subsets, so it has to come after the last text is
 * drawn and before the document is written.
 */
#include "core/pdf/face_set.h"

#include "core/pdf/shaper.h"
#include "core/pdf/win_ansi.h"

#include <hpdf_doc.h>
#include <hpdf_fontdef.h>

#include <QFile>

#include <unicode/uscript.h>

#include <algorithm>

namespace pdf {

namespace {

// Indexed by the numeric value of Font, which is also the core face's id, so the order must follow
// that enum.
const char* const core_font_names[] = {"Helvetica", "Helvetica-Bold",  "Helvetica-Oblique", "Helvetica-BoldOblique",
                                       "Courier",   "Courier-Bold",    "Courier-Oblique",   "Courier-BoldOblique"};
static_assert(std::size(core_font_names) == FaceSet::core_faces);

constexpr char32_t replacement_character = 0xFFFD;
// Set in each packed choice, so that a zero entry in the cache can mean not resolved yet.
constexpr std::uint32_t known = 1u << 31;
constexpr std::uint32_t missing_bit = 1u << 30;
constexpr std::uint32_t shaping_bit = 1u << 29;
// Embedded faces a document can hold: face ids stop below the emoji face's.
constexpr std::size_t most_slots = FaceSet::emoji_face - FaceSet::core_faces;
constexpr std::size_t no_slot = ~std::size_t{0};

// Width in bits 0 to 15, face in 16 to 23, flags in 29 to 31: face 8 with width 500 and neither
// flag packs to 0x800801F4.
std::uint32_t pack(const FaceSet::Choice& c)
{
    return known | (c.missing ? missing_bit : 0u) | (c.shaping ? shaping_bit : 0u)
        | (static_cast<std::uint32_t>(c.face) << 16) | c.width;
}

FaceSet::Choice unpack(std::uint32_t packed)
{
    return {static_cast<FaceId>((packed >> 16) & 0xFF), (packed & missing_bit) != 0, (packed & shaping_bit) != 0,
            static_cast<std::uint16_t>(packed & 0xFFFF)};
}

bool is_bold(Font font)
{
    return font == Font::HelveticaBold || font == Font::HelveticaBoldOblique || font == Font::CourierBold
        || font == Font::CourierBoldOblique;
}

} // namespace

// Keeps the order of insertion, which is the order of preference. An absent file (no_slot) and a
// repeat are dropped, so callers can add overlapping lists without checking; once the list is
// full, later faces are dropped as well.
void FaceSet::Candidates::add(std::size_t slot)
{
    if (slot == no_slot || size == list.size() || std::find(list.begin(), list.begin() + size, slot) != list.begin() + size)
        return;
    list[size++] = slot;
}

FaceSet::FaceSet(HPDF_Doc doc, HpdfError& error, const FontFiles& files) : doc_(doc), error_(error), files_(files)
{
    // These files take the first slots in the order of the Slot enum, whose values index embedded_
    // directly. A file that is not available still gets its slot, or the ones after it would
    // shift.
    for (const FontFile* file : {&files_.sans, &files_.sans_bold, &files_.sans_oblique, &files_.sans_bold_oblique,
                                 &files_.mono, &files_.cjk}) {
        embedded_.push_back(std::make_unique<Embedded>());
        embedded_.back()->file = *file;
    }
}

FaceSet::~FaceSet() = default;

// Measures all 256 codes of a core font on first use and keeps its handle. The handle doubles as
// the mark that the table is filled, so a font that could not be made is tried again on the next
// call.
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

// Printable ASCII goes straight to the core font. Other BMP characters are resolved once per font
// and kept in a table of 65536 packed entries, allocated when the first one is needed. Characters
// above U+FFFF do not fit that table: they get the replacement here, flagged for shaping, and
// choose_cluster can still find them a face.
FaceSet::Choice FaceSet::choose(Font font, char32_t c)
{
    const auto core = static_cast<FaceId>(font);
    if (c >= 0x20 && c < 0x7F)
        return {core, false, false, core_widths(core)[c]};
    if (c > 0xFFFF) {
        Choice choice = replacement(font);
        choice.shaping = true;
        return choice;
    }
    std::vector<std::uint32_t>& chosen = chosen_[core];
    if (chosen.empty())
        chosen.assign(0x10000, 0);
    if (!chosen[c])
        chosen[c] = pack(resolve(font, c));
    return unpack(chosen[c]);
}

void FaceSet::add_script_faces(Font font, script::Script script, Candidates& out)
{
    const ScriptFont* family = files_.for_script(script);
    if (!family)
        return;
    // The bold face goes ahead of the regular one, which stays in the list for characters the bold
    // lacks.
    if (is_bold(font) && family->bold.available())
        out.add(slot_of(family->bold));
    out.add(slot_of(family->regular));
}

// Builds the ordered list of slots to try for a character: faces for first_script, faces for the
// character's own script, the chain of the font's style, then the general fallbacks. The list
// depends on the font and the two scripts alone, so it is cached under those three and shared by
// characters of the same script. `out` is overwritten, not extended.
void FaceSet::candidates(Font font, char32_t c, script::Script first_script, Candidates& out)
{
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
    const script::Script own = script::of(c);
    // Font from bit 24 up, first_script in bits 12 to 23, own script in bits 0 to 11; the masks
    // keep one script from spilling into its neighbour's bits.
    const std::uint32_t key = (static_cast<std::uint32_t>(font) << 24) | (static_cast<std::uint32_t>(first_script & 0xFFF) << 12)
        | static_cast<std::uint32_t>(own & 0xFFF);
    const auto found = candidates_.find(key);
    if (found != candidates_.end()) {
        out = found->second;
        return;
    }
    out.size = 0;
    if (first_script != script::common)
        add_script_faces(font, first_script, out);
    add_script_faces(font, own, out);
    for (const Slot slot : chains[static_cast<std::size_t>(font)])
        out.add(static_cast<std::size_t>(slot));
    for (const FontFile& file : files_.fallbacks)
        out.add(slot_of(file));
    candidates_.emplace(key, out);
}

// Expects a BMP character, as the cast to char16_t would cut a larger one; choose() sorts those
// out beforehand. The core font wins when WinAnsi has the character (a zero byte means it has
// not), otherwise the first candidate with a glyph for it.
FaceSet::Choice FaceSet::resolve(Font font, char32_t c)
{
    const auto core = static_cast<FaceId>(font);
    const bool shaping = script::needs_shaping(c);
    if (const unsigned char byte = win_ansi_byte(static_cast<char16_t>(c)))
        return {core, false, shaping, core_widths(core)[byte]};
    Candidates faces;
    candidates(font, c, script::common, faces);
    for (std::size_t i = 0; i < faces.size; ++i) {
        const int width = embedded_width(faces.list[i], c);
        if (width >= 0)
            return {face_of(faces.list[i]), false, shaping, static_cast<std::uint16_t>(width)};
    }
    Choice choice = replacement(font);
    choice.shaping = shaping;
    return choice;
}

// Picks one face for a whole cluster, so that a base and its marks are shaped together. The first
// candidate that covers all n characters wins; failing that, the first that covers the leading
// character, with the first character it lacks reported. If no face has the leading character, the
// result is the replacement face, marked missing. Core fonts are not candidates here. n must be at
// least 1.
FaceSet::ClusterChoice FaceSet::choose_cluster(Font font, const char32_t* cluster, std::size_t n,
                                               script::Script context)
{
    const char32_t first = cluster[0];
    const script::Script own = script::of(first);
    Candidates faces;
    // A letter with marks in these scripts tries the face set aside for marked text before the
    // usual ones. For e followed by U+0301 that face is taken if it has both, otherwise the usual
    // list is searched.
    if (n > 1 && (own == USCRIPT_LATIN || own == USCRIPT_GREEK || own == USCRIPT_CYRILLIC)) {
        static const FontFile FontFiles::*const marked[core_faces] = {
            &FontFiles::marked, &FontFiles::marked_bold, &FontFiles::marked_italic, &FontFiles::marked_bold_italic,
            &FontFiles::marked, &FontFiles::marked_bold, &FontFiles::marked_italic, &FontFiles::marked_bold_italic};
        // Filled separately because candidates() resets the list it is given, which would wipe the
        // marked face. Adding one by one also drops that face if it turns up again.
        Candidates rest;
        candidates(font, first, script::common, rest);
        faces.add(slot_of(files_.*marked[static_cast<std::size_t>(font)]));
        for (std::size_t i = 0; i < rest.size; ++i)
            faces.add(rest.list[i]);
    } else {
        // A leading character that has no script of its own, such as a digit or a symbol, takes
        // the faces of the surrounding script first.
        candidates(font, first, own == script::common || own == script::inherited ? context : script::common, faces);
    }
    std::size_t with_first = no_slot;
    char32_t uncovered = 0;
    for (std::size_t i = 0; i < faces.size; ++i) {
        const std::size_t slot = faces.list[i];
        if (!covers(slot, first))
            continue;
        const char32_t* lacking = std::find_if(cluster + 1, cluster + n, [&](char32_t c) { return !covers(slot, c); });
        if (lacking == cluster + n)
            return {face_of(slot), false, 0};
        if (with_first == no_slot) {
            with_first = slot;
            uncovered = *lacking;
        }
    }
    if (with_first == no_slot)
        return {replacement(font).face, true, first};
    return {face_of(with_first), false, uncovered};
}

// The mark drawn for a character no face has: U+FFFD from an embedded face near the font's style,
// or a question mark in the core font when neither face has it. Worked out once per font. Asking
// for the width also fills the entry finish() later reads.
FaceSet::Choice FaceSet::replacement(Font font)
{
    const auto core = static_cast<FaceId>(font);
    if (!have_replacement_[core]) {
        static const Slot faces_with_mark[core_faces][2] = {
            {Slot::Sans, Slot::Sans},         {Slot::SansBold, Slot::Sans}, {Slot::SansOblique, Slot::Sans},
            {Slot::SansBoldOblique, Slot::Sans}, {Slot::Mono, Slot::Sans},
            {Slot::Mono, Slot::Sans},         {Slot::Mono, Slot::Sans},     {Slot::Mono, Slot::Sans},
        };
        Choice choice{core, true, false, core_widths(core)['?']};
        for (const Slot slot : faces_with_mark[core]) {
            const int width = embedded_width(static_cast<std::size_t>(slot), replacement_character);
            if (width >= 0) {
                choice = {face_of(static_cast<std::size_t>(slot)), true, false, static_cast<std::uint16_t>(width)};
                break;
            }
        }
        replacements_[core] = choice;
        have_replacement_[core] = true;
    }
    return replacements_[core];
}

// The code to write for a choice, in the encoding of its face: WinAnsi for a core font, the
// character itself for an embedded one. U+20AC in a core font becomes byte 0x80.
char32_t FaceSet::drawn_code(const Choice& choice, char32_t c)
{
    if (choice.missing)
        return is_core(choice.face) ? U'?' : replacement_character;
    if (is_core(choice.face))
        return c < 0x80 ? c : win_ansi_byte(static_cast<char16_t>(c));
    return c;
}

// Finds the slot of a file or gives it a new one, without loading it. Path and index together
// identify a face, since faces of one collection share a path. When the ids below the emoji face
// run out the result is no_slot, which Candidates::add ignores.
std::size_t FaceSet::slot_of(const FontFile& file)
{
    if (!file.available())
        return no_slot;
    for (std::size_t slot = 0; slot < embedded_.size(); ++slot) {
        const FontFile& known_file = embedded_[slot]->file;
        if (known_file.path == file.path && known_file.index == file.index)
            return slot;
    }
    if (embedded_.size() >= most_slots)
        return no_slot;
    embedded_.push_back(std::make_unique<Embedded>());
    embedded_.back()->file = file;
    return embedded_.size() - 1;
}

bool FaceSet::load(Embedded& face)
{
    // Set before anything can fail, so each early return leaves the face unavailable and it is not
    // loaded again.
    face.state = Embedded::State::Unavailable;
    if (!face.file.available())
        return false;
    const QByteArray path = QFile::encodeName(face.file.path);
    const char* name = face.file.path.endsWith(QLatin1String(".ttc"), Qt::CaseInsensitive)
        ? HPDF_LoadTTFontFromFile2(doc_, path.constData(), static_cast<HPDF_UINT>(face.file.index), HPDF_TRUE)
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
    // -1 stands for a width not asked for yet; embedded_width() replaces it with the width, or
    // with -2 for no glyph.
    face.widths.assign(0x10000, -1);
    face.drawn.assign(0x10000, false);
    face.state = Embedded::State::Loaded;
    return true;
}

// The width of a character in an embedded face, or -1 when the face cannot be loaded or lacks the
// character, which lets callers use it as a coverage test. The file is loaded on the first
// question. The cached -2 is turned into -1 on the way out, so callers see a single value for
// none.
int FaceSet::embedded_width(std::size_t slot, char32_t c)
{
    Embedded& face = *embedded_[slot];
    if (face.state == Embedded::State::Untried)
        load(face);
    if (face.state != Embedded::State::Loaded || c > 0xFFFF)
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

bool FaceSet::covers(std::size_t slot, char32_t c)
{
    if (c <= 0xFFFF)
        return embedded_width(slot, c) >= 0;
    // libharu reads the BMP part of the character map only; the shaper reads all of it.
    Embedded& face = *embedded_[slot];
    if (face.state == Embedded::State::Untried)
        load(face);
    return face.state == Embedded::State::Loaded && Shaper::glyph_of(shaping_font(face_of(slot)), c) != 0;
}

// Makes the font object on first use. For an embedded face that object is also what finish()
// checks, so a face that was measured but never drawn from is left alone. The face must have been
// loaded by an earlier width or coverage query.
HPDF_Font FaceSet::font_for_drawing(FaceId face)
{
    if (is_core(face)) {
        // Called for its side effect: it creates the handle returned next.
        core_widths(face);
        return core_fonts_[face];
    }
    Embedded& drawn = embedded(face);
    if (!drawn.font) {
        // The UTF encodings must be registered with the document before a font can use the UTF-8
        // encoder.
        utf8_encoder();
        drawn.font = embedded_font(doc_, drawn.def, drawn.name);
    }
    return drawn.font;
}

// The emoji font is opened by has_emoji(), so that has to be called before asking for the emoji
// face here; embedded faces open theirs on demand.
hb_font_t* FaceSet::shaping_font(FaceId face)
{
    if (is_emoji(face))
        return emoji_font_;
    Embedded& shaped = embedded(face);
    if (!shaped.shaping)
        shaped.shaping = Shaper::font(shaped.file);
    return shaped.shaping;
}

std::uint32_t FaceSet::glyph_of(FaceId face, char32_t c)
{
    if (c <= 0xFFFF)
        return HPDF_TTFontDef_GetGlyphid(embedded(face).def, static_cast<HPDF_UINT16>(c));
    return Shaper::glyph_of(shaping_font(face), c);
}

bool FaceSet::has_emoji(char32_t c)
{
    if (!emoji_tried_) {
        emoji_tried_ = true;
        emoji_font_ = Shaper::font(files_.emoji);
    }
    return emoji_font_ && Shaper::glyph_of(emoji_font_, c) != 0;
}

// Finds a code that draws `glyph` and stands for `text`. A character whose own glyph this is
// serves as its own code; otherwise the face's GlyphCodes supplies one. An fi ligature, for
// example, is the own glyph of neither f nor i, so it takes a supplied code with the text "fi", or
// with no text inside a span.
FaceSet::Code FaceSet::glyph_code(FaceId face, std::uint32_t glyph, std::u16string_view text, bool in_span)
{
    Embedded& font = embedded(face);
    const auto natural = [&](char16_t c) {
        // Glyph 0 is ruled out because characters the font lacks also map to 0 and would seem to
        // match.
        return glyph != 0 && !QChar::isSurrogate(c) && HPDF_TTFontDef_GetGlyphid(font.def, c) == glyph;
    };
    if (in_span) {
        // The span carries the text, so it does not matter which of its characters lends the code.
        for (const char16_t c : text) {
            if (natural(c)) {
                font.drawn[c] = true;
                return {c, static_cast<std::int16_t>(std::max(0, embedded_width(face - core_faces, c)))};
            }
        }
        // Cleared so that text extraction does not get the characters twice, from the span and
        // from the code.
        text = {};
    } else if (text.size() == 1 && natural(text[0])) {
        font.drawn[text[0]] = true;
        return {text[0], static_cast<std::int16_t>(std::max(0, embedded_width(face - core_faces, text[0])))};
    }
    const auto width = static_cast<std::int16_t>(Shaper::advance_of(shaping_font(face), glyph));
    const char16_t code = font.codes.code(static_cast<std::uint16_t>(glyph), text, width, [&](char16_t c) {
        return HPDF_TTFontDef_GetGlyphid(font.def, c) != 0;
    });
    return {code, width};
}

// The first candidate that has a space glyph, which text_code() draws with. The query also loads
// the face. emoji_face is returned for none, as it can never be the id of an embedded slot.
FaceId FaceSet::text_layer_face(Font font)
{
    Candidates faces;
    candidates(font, U' ', script::common, faces);
    for (std::size_t i = 0; i < faces.size; ++i) {
        if (embedded_width(faces.list[i], U' ') >= 0)
            return face_of(faces.list[i]);
    }
    return emoji_face;
}

// Gives `text` a code drawn as the space glyph with the caller's width, so it leaves no ink on the
// page while text extraction still finds the words.
FaceSet::Code FaceSet::text_code(FaceId face, std::u16string_view text, std::int16_t width)
{
    Embedded& font = embedded(face);
    const HPDF_UINT16 space = HPDF_TTFontDef_GetGlyphid(font.def, u' ');
    const char16_t code = font.codes.code(space, text, width, [&](char16_t c) {
        return HPDF_TTFontDef_GetGlyphid(font.def, c) != 0;
    });
    return {code, width};
}

const EmojiPictures::Picture* FaceSet::emoji_picture(std::uint32_t glyph)
{
    if (!emoji_pictures_)
        emoji_pictures_ = std::make_unique<EmojiPictures>(doc_, files_.emoji);
    return emoji_pictures_->picture(glyph);
}

HPDF_Encoder FaceSet::utf8_encoder()
{
    if (!utf_encodings_) {
        HPDF_UseUTFEncodings(doc_);
        utf_encodings_ = true;
    }
    return HPDF_GetEncoder(doc_, "UTF-8");
}

// Records a code for the subset. Its width should have been asked for by then, as finish() writes
// a width that is still unknown as 0.
void FaceSet::note_drawn(FaceId face, char32_t code)
{
    if (!is_core(face) && !is_emoji(face) && code <= 0xFFFF)
        embedded(face).drawn[code] = true;
}

// Counts each occurrence, but lists a script or a character once. `more` is set when a character
// beyond the first shown_missing distinct ones turns up; a repeat of a listed one returns before
// that.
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

// Replaces the core fonts that were used with embedded subsets. A font whose file is absent,
// cannot be mapped or gives no subset is skipped and stays a standard font that is named but not
// embedded.
void FaceSet::embed_core_fonts()
{
    // Without the glyphs they are hinted for, a few ASCII glyphs' instructions and the font's
    // hinting programs would be most of what is embedded; at text sizes every viewer draws the
    // outlines well without them.
    constexpr bool hinting = false;
    const char* const names[core_faces] = {"LiberationSans",     "LiberationSans-Bold",
                                           "LiberationSans-Italic", "LiberationSans-BoldItalic",
                                           "LiberationMono",     "LiberationMono-Bold",
                                           "LiberationMono-Italic", "LiberationMono-BoldItalic"};
    HPDF_Dict to_unicode = nullptr;
    for (FaceId face = 0; face < core_faces; ++face) {
        const FontFile& file = files_.core[face];
        if (!core_fonts_[face] || !file.available())
            continue;
        // drawn, characters and advances run in parallel: one index is one code, its character and
        // its width.
        std::vector<unsigned char> drawn;
        std::vector<char16_t> characters;
        // Liberation has Helvetica's widths but for six signs of Latin-1 (soft hyphen, macron,
        // plus-minus, micro, middle dot, division): their glyphs keep the layout's width, as
        // /Widths gives it, in the program's metrics too.
        std::vector<int> advances;
        for (int code = 0; code < 256; ++code) {
            const char16_t c = win_ansi_character(static_cast<unsigned char>(code));
            if (core_drawn_[face][code] && c >= 0x20 && code != 0x7F) {
                drawn.push_back(static_cast<unsigned char>(code));
                characters.push_back(c);
                advances.push_back(core_widths_[face][code]);
            }
        }
        QFile font_file(file.path);
        if (!font_file.open(QIODevice::ReadOnly))
            continue;
        const uchar* data = font_file.map(0, font_file.size());
        if (!data)
            continue;
        // Wraps the mapping without copying it, so font_file must stay open until the subset has
        // been made.
        const QByteArray program =
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(font_file.size()));
        const CharacterSubset subset = subset_truetype_characters(program, characters, hinting, advances);
        if (subset.program.isEmpty())
            continue;
        // Made for the first font that needs it, then shared by the others.
        if (!to_unicode)
            to_unicode = win_ansi_to_unicode(core_fonts_[face]);
        embed_core_font(core_fonts_[face], subset, drawn, names[face], face >= static_cast<FaceId>(Font::Courier),
                        to_unicode);
    }
}

// Call once, after the last text. For each embedded face that drew something, it gathers the
// characters drawn as themselves and the codes GlyphCodes gave out, and hands them to
// trim_embedded_font.
void FaceSet::finish()
{
    embed_core_fonts();
    for (const std::unique_ptr<Embedded>& pointer : embedded_) {
        Embedded& face = *pointer;
        if (!face.font)
            continue;
        std::vector<DrawnCharacter> drawn;
        // The counter is wider than 16 bits because a char16_t would wrap from 0xFFFF to 0 and the
        // loop would not end.
        for (char32_t code = 0; code <= 0xFFFF; ++code) {
            if (face.drawn[code]) {
                const auto c = static_cast<char16_t>(code);
                drawn.push_back({c, std::max<std::int16_t>(face.widths[code], 0),
                                 HPDF_TTFontDef_GetGlyphid(face.def, c), std::u16string(1, c)});
            }
        }
        for (const GlyphCodes::Entry& entry : face.codes.entries())
            drawn.push_back({entry.code, entry.width, entry.glyph, entry.text});
        // The supplied codes were appended after the characters, and trim_embedded_font needs one
        // list in code order.
        std::sort(drawn.begin(), drawn.end(),
                  [](const DrawnCharacter& a, const DrawnCharacter& b) { return a.code < b.code; });
        // Mapped rather than read: a CJK font file is many megabytes, of which a few glyphs are used.
        QFile file(face.file.path);
        // Stays empty when the file cannot be opened or mapped; widths and text are still trimmed
        // then. Otherwise it points into the mapping, so `file` has to outlive the call below.
        QByteArray program;
        if (file.open(QIODevice::ReadOnly)) {
            if (const uchar* data = file.map(0, file.size()))
                program = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(file.size()));
        }
        trim_embedded_font(face.font, drawn, program, face.file.index);
    }
}

} // namespace pdf
