/*
 * Cuts a TrueType font, or one face of a collection, down to the chosen glyphs plus the components
 * their composites use, and builds a new font program from them. A request starts from glyph ids,
 * or from characters that are first looked up in the font's cmap. The table directory and metrics
 * are read and checked first, then the glyphs are gathered and renumbered in ascending order of
 * their old ids, and finally the tables are rewritten. The later steps dereference reads without
 * testing them because the earlier ones checked the sizes. A font that cannot be read gives an
 * empty program.
 */
#include "core/pdf/truetype_subset.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace pdf {

namespace {

// The largest power of two not above `count`, and its exponent: the search hints that TrueType's
// table directory and format-4 character maps carry.
std::pair<std::uint16_t, std::uint16_t> binary_search_steps(std::uint16_t count)
{
    std::uint16_t power = 1;
    std::uint16_t log2 = 0;
    // The product is computed as an int, so the loop also ends for counts of 32768 and above. Six
    // tables give a power of 4 and an exponent of 2, from which sfnt() writes a search range of 64
    // and a range shift of 32.
    while (power * 2 <= count) {
        power = static_cast<std::uint16_t>(power * 2);
        ++log2;
    }
    return {power, log2};
}

// Big-endian reads that fail (nullopt) outside the data instead of reading past it.
class Reader {
public:
    explicit Reader(const QByteArray& data) : data_(data) {}

    std::optional<std::uint16_t> u16(std::size_t at) const
    {
        if (at + 2 > size())
            return std::nullopt;
        return static_cast<std::uint16_t>((byte(at) << 8) | byte(at + 1));
    }
    std::optional<std::uint32_t> u32(std::size_t at) const
    {
        if (at + 4 > size())
            return std::nullopt;
        return (static_cast<std::uint32_t>(byte(at)) << 24) | (static_cast<std::uint32_t>(byte(at + 1)) << 16)
            | (static_cast<std::uint32_t>(byte(at + 2)) << 8) | byte(at + 3);
    }
    // Subtracts instead of adding offset and length, so a huge length cannot wrap round. An empty
    // range at the very end of the data is accepted.
    bool holds(std::size_t at, std::size_t length) const { return at <= size() && length <= size() - at; }
    std::size_t size() const { return static_cast<std::size_t>(data_.size()); }
    // Unchecked: the caller must already know that the bytes it will use lie inside the data.
    const char* at(std::size_t offset) const { return data_.constData() + offset; }

private:
    // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into the
    // higher bits of the combined value.
    std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(data_[static_cast<qsizetype>(at)]); }
    // A reference, not a copy: the font's bytes must outlive the reader.
    const QByteArray& data_;
};

// Overwrites two bytes that must already exist; append_u16 is the one that makes the array grow.
void put_u16(QByteArray& out, std::size_t at, std::uint16_t value)
{
    out[static_cast<qsizetype>(at)] = static_cast<char>(value >> 8);
    out[static_cast<qsizetype>(at + 1)] = static_cast<char>(value & 0xFF);
}

void put_u32(QByteArray& out, std::size_t at, std::uint32_t value)
{
    put_u16(out, at, static_cast<std::uint16_t>(value >> 16));
    put_u16(out, at + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

void append_u16(QByteArray& out, std::uint16_t value)
{
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

void append_u32(QByteArray& out, std::uint32_t value)
{
    append_u16(out, static_cast<std::uint16_t>(value >> 16));
    append_u16(out, static_cast<std::uint16_t>(value & 0xFFFF));
}

// Adds up big-endian 32-bit words, wrapping on overflow. Bytes missing from the last word count as
// zero, so the sum is the same as over the table with the padding sfnt() adds: the bytes 00 00 00
// 01 02 give 1 + 0x02000000.
std::uint32_t checksum(const QByteArray& data)
{
    std::uint32_t sum = 0;
    const auto n = static_cast<std::size_t>(data.size());
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < n ? static_cast<unsigned char>(data[static_cast<qsizetype>(i + k)]) : 0u);
        sum += word;
    }
    return sum;
}

// A range of the font file, with the offset counted from the file's start. It describes single
// glyphs as well as whole tables.
struct Table {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Flags of a composite glyph's component records.
constexpr std::uint16_t args_are_words = 0x0001;
constexpr std::uint16_t have_scale = 0x0008;
constexpr std::uint16_t more_components = 0x0020;
constexpr std::uint16_t have_x_and_y_scale = 0x0040;
constexpr std::uint16_t have_two_by_two = 0x0080;
constexpr std::uint16_t have_instructions = 0x0100;

// Calls `each(offset of the glyph index)` for every component of a composite glyph; false for a
// glyph that ends inside its records.
template <class Each> bool for_each_component(const Reader& font, std::size_t glyph, std::size_t end, Each each)
{
    // Skips the contour count and the bounding box, ten bytes in all.
    std::size_t at = glyph + 10;
    for (;;) {
        const auto flags = font.u16(at);
        if (!flags || at + 4 > end)
            return false;
        // Both the flags and the glyph index are known to lie inside the glyph here, so the
        // callback may read the index without a check. It can run for some records before a later
        // one turns out to be cut off, so callers have to discard what they gathered when the
        // result is false.
        each(at + 2);
        // The size of a record depends on its flags: with 0x0029 (word arguments, one scale, more
        // to come) it takes 4 + 4 + 2 = 10 bytes, and the next record starts there.
        at += 4 + ((*flags & args_are_words) ? 4 : 2);
        if (*flags & have_scale)
            at += 2;
        else if (*flags & have_x_and_y_scale)
            at += 4;
        else if (*flags & have_two_by_two)
            at += 8;
        if (!(*flags & more_components))
            return at <= end;
    }
}

// Where a composite glyph's component records end, and the offset of the last record's flags.
std::optional<std::pair<std::size_t, std::size_t>> component_records_end(const Reader& font, std::size_t glyph,
                                                                         std::size_t end)
{
    std::size_t last_flags = 0;
    std::size_t records_end = 0;
    const bool whole = for_each_component(font, glyph, end, [&](std::size_t index_at) { last_flags = index_at - 2; });
    if (!whole)
        return std::nullopt;
    // Walk again for the end: for_each_component checks it lies inside the glyph.
    std::size_t at = glyph + 10;
    for (;;) {
        // The first walk read flags at these same offsets, so the value is present.
        const std::uint16_t flags = *font.u16(at);
        at += 4 + ((flags & args_are_words) ? 4 : 2);
        if (flags & have_scale)
            at += 2;
        else if (flags & have_x_and_y_scale)
            at += 4;
        else if (flags & have_two_by_two)
            at += 8;
        if (!(flags & more_components))
            break;
    }
    records_end = at;
    return std::make_pair(records_end, last_flags);
}

std::int16_t signed16(std::uint16_t value)
{
    return static_cast<std::int16_t>(value);
}

// Design units in thousandths of the em.
int per_mille(int value, int units_per_em)
{
    // An ascent of 1901 in a font of 2048 units per em becomes 928. The units must not be zero.
    return static_cast<int>(std::lround(value * 1000.0 / units_per_em));
}

// Holds the state of one request. run() on its own keeps the instructions and writes no cmap;
// run_characters() fills characters_ and advances_ and sets the two options before it calls run(),
// because assemble() reads them. The object refers to the caller's file data and must not outlive
// it.
class Subsetter {
public:
    explicit Subsetter(const QByteArray& file) : file_(file), font_(file) {}

    CharacterSubset run_characters(const std::vector<char16_t>& characters, bool hinting, const std::vector<int>& advances)
    {
        CharacterSubset out;
        // The glyph count and the cmap are needed before any glyph id is known. run() reads the
        // same directory and metrics again for face 0, the face that characters are always looked
        // up in.
        if (!read_directory(0) || !read_metrics())
            return out;
        const std::optional<std::size_t> map = unicode_map();
        if (!map)
            return out;
        const Table& head = tables_.at("head");
        const int units = head.length >= 54 ? font_.u16(head.offset + 18).value_or(0) : 0;
        std::vector<std::uint16_t> glyphs;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const char16_t c = characters[i];
            const std::uint16_t glyph = glyph_of(*map, c);
            // One entry for each character, in the order given. Glyph 0 stands for a character the
            // font lacks, and an id beyond the glyph count is treated the same way.
            out.found.push_back(glyph != 0 && glyph < glyph_count_);
            if (!out.found.back())
                continue;
            glyphs.push_back(glyph);
            characters_.emplace_back(c, glyph);
            // Advances come in thousandths of the em and are stored in font units: 600 at 2048
            // units per em becomes 1229. A negative or absent entry leaves the font's own advance
            // in place. When two characters share a glyph, emplace keeps the first advance.
            if (i < advances.size() && units > 0 && advances[i] >= 0)
                advances_.emplace(glyph, static_cast<std::uint16_t>(std::lround(advances[i] * units / 1000.0)));
        }
        hinting_ = hinting;
        with_character_map_ = true;
        const TrueTypeSubset subset = run(0, glyphs);
        if (subset.program.isEmpty())
            return {};
        out.program = subset.program;
        out.metrics = metrics();
        return out;
    }

    TrueTypeSubset run(int face, const std::vector<std::uint16_t>& glyphs)
    {
        if (!read_directory(face) || !read_metrics())
            return {};
        // Glyph 0 is always kept. As the lowest old id it is also 0 after renumbering, which is
        // what missing glyphs and components are mapped to.
        std::vector<std::uint16_t> kept = {0};
        for (std::uint16_t g : glyphs) {
            if (g < glyph_count_)
                kept.push_back(g);
        }
        // Components first reach the list through their composites; the list grows while it is walked.
        std::vector<bool> seen(glyph_count_, false);
        std::vector<std::uint16_t> all;
        // Walks by index because push_back below may move the vector's storage. The `seen` flags
        // drop duplicates and also end the walk when composites refer to each other in a circle.
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::uint16_t g = kept[i];
            if (seen[g])
                continue;
            seen[g] = true;
            all.push_back(g);
            Table glyph;
            if (!glyph_data(g, glyph))
                return {};
            // A negative contour count marks a composite. Glyphs without an outline, such as a
            // space, have length 0 and are kept without being read.
            if (glyph.length >= 10 && static_cast<std::int16_t>(*font_.u16(glyph.offset)) < 0) {
                const bool whole = for_each_component(font_, glyph.offset, glyph.offset + glyph.length, [&](std::size_t at) {
                    const std::uint16_t component = *font_.u16(at);
                    // A component outside the font is not gathered; assemble() points its record
                    // at glyph 0.
                    if (component < glyph_count_)
                        kept.push_back(component);
                });
                if (!whole)
                    return {};
            }
        }
        std::sort(all.begin(), all.end());
        std::vector<std::uint16_t> new_id(glyph_count_, 0);
        // If glyphs 40 and 7 are asked for and 40 uses component 12, `all` is 0, 7, 12, 40 and the
        // new ids are 0, 1, 2, 3. The caller then gets 3 and 1, in the order of its request.
        for (std::size_t i = 0; i < all.size(); ++i)
            new_id[all[i]] = static_cast<std::uint16_t>(i);

        TrueTypeSubset subset;
        subset.program = assemble(all, new_id);
        if (subset.program.isEmpty())
            return {};
        for (std::uint16_t g : glyphs)
            subset.glyph_ids.push_back(g < glyph_count_ ? new_id[g] : 0);
        return subset;
    }

private:
    bool read_directory(int face)
    {
        std::size_t base = 0;
        if (file_.startsWith("ttcf")) {
            const auto count = font_.u32(8);
            if (!count || face < 0 || static_cast<std::uint32_t>(face) >= *count)
                return false;
            const auto offset = font_.u32(12 + 4 * static_cast<std::size_t>(face));
            if (!offset)
                return false;
            // Only the directory is found through this base. The table offsets inside it count
            // from the start of the file, in a collection too, so they are used as they are.
            base = *offset;
        } else if (face != 0) {
            return false;
        }
        const auto tables = font_.u16(base + 4);
        if (!tables)
            return false;
        for (std::size_t i = 0; i < *tables; ++i) {
            const std::size_t record = base + 12 + 16 * i;
            const auto offset = font_.u32(record + 8);
            const auto length = font_.u32(record + 12);
            if (!offset || !length || !font_.holds(*offset, *length))
                return false;
            // The record's later fields were read just above, so its four tag bytes are inside the
            // data as well.
            tables_[std::string(font_.at(record), 4)] = {*offset, *length};
        }
        for (const char* required : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}) {
            if (!tables_.count(required))
                return false;
        }
        return true;
    }

    bool read_metrics()
    {
        const Table& head = tables_["head"];
        const Table& maxp = tables_["maxp"];
        const Table& hhea = tables_["hhea"];
        const auto loca_format = head.length >= 54 ? font_.u16(head.offset + 50) : std::nullopt;
        const auto glyphs = maxp.length >= 6 ? font_.u16(maxp.offset + 4) : std::nullopt;
        const auto metrics = hhea.length >= 36 ? font_.u16(hhea.offset + 34) : std::nullopt;
        if (!loca_format || !glyphs || !metrics || *glyphs == 0 || *metrics == 0)
            return false;
        long_loca_ = *loca_format != 0;
        glyph_count_ = *glyphs;
        // Glyphs from this index on have no advance of their own and share the last one, so the
        // count is never allowed above the number of glyphs.
        metric_count_ = std::min(*metrics, *glyphs);
        // loca has one entry more than there are glyphs, which marks the end of the last one. With
        // 100 glyphs, short offsets and 3 full metrics, loca needs 202 bytes and hmtx 12 + 194 =
        // 206. loca() and assemble() rely on this check when they dereference their reads.
        const std::size_t loca_needed = (glyph_count_ + 1u) * (long_loca_ ? 4u : 2u);
        const std::size_t hmtx_needed = metric_count_ * 4u + (glyph_count_ - metric_count_) * 2u;
        return tables_["loca"].length >= loca_needed && tables_["hmtx"].length >= hmtx_needed;
    }

    std::uint32_t loca(std::uint16_t g) const
    {
        const Table& table = tables_.at("loca");
        // The short form stores half the offset, hence the doubling.
        return long_loca_ ? *font_.u32(table.offset + 4u * g) : 2u * *font_.u16(table.offset + 2u * g);
    }

    bool glyph_data(std::uint16_t g, Table& glyph) const
    {
        const Table& glyf = tables_.at("glyf");
        const std::uint32_t start = loca(g);
        const std::uint32_t end = loca(static_cast<std::uint16_t>(g + 1));
        // Equal offsets are valid and mean an empty glyph. Offsets that run backwards or leave the
        // glyf table make run() give up on the whole subset.
        if (end < start || end > glyf.length)
            return false;
        glyph = {glyf.offset + start, end - start};
        return true;
    }

    QByteArray copy(const Table& t) const { return QByteArray(font_.at(t.offset), static_cast<qsizetype>(t.length)); }

    QByteArray assemble(const std::vector<std::uint16_t>& all, const std::vector<std::uint16_t>& new_id) const
    {
        QByteArray glyf;
        QByteArray loca;
        QByteArray hmtx;
        const Table& metrics = tables_.at("hmtx");
        // The ascending old ids are also the order of the new ones, so each round appends the
        // glyf, loca and hmtx entries of the next new id.
        for (std::uint16_t g : all) {
            append_u32(loca, static_cast<std::uint32_t>(glyf.size()));
            Table glyph;
            // The result needs no test because run() has already read every glyph in `all` this
            // way.
            glyph_data(g, glyph);
            const qsizetype at = glyf.size();
            glyf.append(hinting_ ? copy(glyph) : without_instructions(glyph));
            if (glyph.length >= 10 && static_cast<std::int16_t>(*font_.u16(glyph.offset)) < 0) {
                for_each_component(font_, glyph.offset, glyph.offset + glyph.length, [&](std::size_t index_at) {
                    const std::uint16_t old = *font_.u16(index_at);
                    // The component index is replaced in the copy, at the same distance from the
                    // glyph's start as in the font. That holds with the instructions left out too,
                    // since they follow the component records.
                    put_u16(glyf, static_cast<std::size_t>(at) + (index_at - glyph.offset),
                            old < glyph_count_ ? new_id[old] : 0);
                });
            }
            // Keeps each glyph at a multiple of four bytes; the next loca entry is taken after the
            // padding.
            while (glyf.size() % 4 != 0)
                glyf.append('\0');
            const std::uint16_t metric = std::min<std::uint16_t>(g, static_cast<std::uint16_t>(metric_count_ - 1));
            const auto advance = advances_.find(g);
            append_u16(hmtx, advance != advances_.end() ? advance->second : *font_.u16(metrics.offset + 4u * metric));
            // Past the full metrics, hmtx holds bearings alone. With 3 full metrics, the bearing
            // of glyph 5 is at 3 * 4 + 2 * 2 = 16 bytes into the table.
            append_u16(hmtx, g < metric_count_ ? *font_.u16(metrics.offset + 4u * g + 2)
                                               : *font_.u16(metrics.offset + 4u * metric_count_ + 2u * (g - metric_count_)));
        }
        append_u32(loca, static_cast<std::uint32_t>(glyf.size()));

        const auto count = static_cast<std::uint16_t>(all.size());
        QByteArray head = copy(tables_.at("head"));
        put_u32(head, 8, 0);  // checkSumAdjustment, set below
        put_u16(head, 50, 1); // long offsets in loca
        QByteArray hhea = copy(tables_.at("hhea"));
        // Every kept glyph was given an advance and a bearing of its own, so the number of full
        // metrics equals the number of glyphs.
        put_u16(hhea, 34, count);
        QByteArray maxp = copy(tables_.at("maxp"));
        put_u16(maxp, 4, count);

        std::map<std::string, QByteArray> out = {{"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                                 {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
        // These tables serve the glyphs' instructions, so they are copied only when the
        // instructions are kept.
        for (const char* hinting : {"cvt ", "fpgm", "prep"}) {
            const auto found = tables_.find(hinting);
            if (hinting_ && found != tables_.end())
                out[hinting] = copy(found->second);
        }
        if (with_character_map_) {
            out["cmap"] = character_map(new_id);
            const auto os2 = tables_.find("OS/2");
            if (os2 != tables_.end())
                out["OS/2"] = copy(os2->second);
            const auto post = tables_.find("post");
            if (post != tables_.end() && post->second.length >= 32) {
                QByteArray names_left_out = QByteArray(font_.at(post->second.offset), 32);
                // Version 3 of the table declares that no glyph names follow, so the 32-byte
                // header can stand alone. The old names would no longer match the renumbered
                // glyphs.
                put_u32(names_left_out, 0, 0x00030000);
                out["post"] = names_left_out;
            }
        }
        return sfnt(out);
    }

    // A glyph with its instructions left out, or as it is when it cannot be read that far.
    QByteArray without_instructions(const Table& glyph) const
    {
        if (glyph.length < 10)
            return copy(glyph);
        const std::int16_t contours = signed16(*font_.u16(glyph.offset));
        if (contours >= 0) {
            // One two-byte end point for each contour follows the ten-byte header, and then the
            // instruction length: with 2 contours it is at byte 14. The result keeps what comes
            // before, writes a length of 0 and joins on the point data that followed the
            // instructions.
            const std::size_t length_at = 10 + 2u * static_cast<std::size_t>(contours);
            const auto length = length_at + 2 <= glyph.length ? font_.u16(glyph.offset + length_at) : std::nullopt;
            if (!length || length_at + 2 + *length > glyph.length)
                return copy(glyph);
            QByteArray out(font_.at(glyph.offset), static_cast<qsizetype>(length_at));
            append_u16(out, 0);
            const std::size_t rest = length_at + 2 + *length;
            out.append(font_.at(glyph.offset + rest), static_cast<qsizetype>(glyph.length - rest));
            return out;
        }
        const auto records = component_records_end(font_, glyph.offset, glyph.offset + glyph.length);
        if (!records)
            return copy(glyph);
        const auto [end, last_flags] = *records;
        QByteArray out(font_.at(glyph.offset), static_cast<qsizetype>(end - glyph.offset));
        const std::uint16_t flags = *font_.u16(last_flags);
        // The copy ends with the last component record, so the flag that announces instructions
        // after it has to go as well.
        put_u16(out, last_flags - glyph.offset, static_cast<std::uint16_t>(flags & ~have_instructions));
        return out;
    }

    // The offset of the font's format 4 map of Unicode's BMP.
    std::optional<std::size_t> unicode_map() const
    {
        const auto found = tables_.find("cmap");
        if (found == tables_.end())
            return std::nullopt;
        const std::size_t base = found->second.offset;
        const std::size_t count = font_.u16(base + 2).value_or(0);
        for (std::size_t i = 0; i < count; ++i) {
            const auto platform = font_.u16(base + 4 + 8 * i);
            const auto encoding = font_.u16(base + 6 + 8 * i);
            const auto offset = font_.u32(base + 8 + 8 * i);
            if (!platform || !encoding || !offset)
                return std::nullopt;
            if (!((*platform == 3 && *encoding == 1) || *platform == 0))
                continue;
            const std::size_t table = base + *offset;
            // An unreadable format compares unequal to 4, so the search goes on. The second test
            // makes sure the segment count can be read, which glyph_of() takes for granted. The
            // first map that fits is used.
            if (font_.u16(table) == std::optional<std::uint16_t>(4) && font_.u16(table + 6))
                return table;
        }
        return std::nullopt;
    }

    std::uint16_t glyph_of(std::size_t map, char16_t c) const
    {
        // The map stores twice the number of segments. Four parallel arrays of that many entries
        // follow, with two bytes of padding between the ends and the starts.
        const std::size_t segments = *font_.u16(map + 6) / 2u;
        const std::size_t ends = map + 14;
        const std::size_t starts = ends + 2 * segments + 2;
        const std::size_t deltas = starts + 2 * segments;
        const std::size_t offsets = deltas + 2 * segments;
        for (std::size_t i = 0; i < segments; ++i) {
            const auto end = font_.u16(ends + 2 * i);
            if (!end)
                return 0;
            // Segments are sorted by their last character, so the first one that ends at or after
            // `c` is the only one that can hold it. If it starts later, the character falls in a
            // gap and has no glyph.
            if (*end < c)
                continue;
            const auto start = font_.u16(starts + 2 * i);
            const auto delta = font_.u16(deltas + 2 * i);
            const auto offset = font_.u16(offsets + 2 * i);
            if (!start || !delta || !offset || *start > c)
                return 0;
            // The sum wraps at 16 bits by design: character 0x41 with a delta of 0xFFE3 gives
            // glyph 0x24.
            if (*offset == 0)
                return static_cast<std::uint16_t>(c + *delta);
            // The stored offset counts from its own position in the array, so the address starts
            // there and adds two bytes for each character past the segment's start. An entry of 0
            // means no glyph and must not have the delta added.
            const auto glyph = font_.u16(offsets + 2 * i + *offset + 2u * (c - *start));
            return glyph && *glyph ? static_cast<std::uint16_t>(*glyph + *delta) : 0;
        }
        return 0;
    }

    // A (3,1) format 4 map of the characters kept, a segment each.
    QByteArray character_map(const std::vector<std::uint16_t>& new_id) const
    {
        std::map<char16_t, std::uint16_t> kept;
        for (const auto& [c, glyph] : characters_) {
            // 0xFFFF is left out because the closing segment takes it. The map sorts the
            // characters, as the format requires, and keeps a repeated one once.
            if (c != 0xFFFF)
                kept.emplace(c, new_id[glyph]);
        }
        const auto segments = static_cast<std::uint16_t>(kept.size() + 1);
        const auto [power, log2] = binary_search_steps(segments);
        QByteArray sub;
        append_u16(sub, 4);
        // Sixteen fixed bytes plus eight for each segment: three characters make four segments and
        // 48 bytes.
        append_u16(sub, static_cast<std::uint16_t>(16 + 8 * segments));
        append_u16(sub, 0);
        append_u16(sub, static_cast<std::uint16_t>(segments * 2));
        append_u16(sub, static_cast<std::uint16_t>(power * 2));
        append_u16(sub, log2);
        append_u16(sub, static_cast<std::uint16_t>(segments * 2 - power * 2));
        for (const auto& entry : kept)
            append_u16(sub, entry.first);
        append_u16(sub, 0xFFFF);
        append_u16(sub, 0);
        for (const auto& entry : kept)
            append_u16(sub, entry.first);
        append_u16(sub, 0xFFFF);
        // The delta wraps at 16 bits so that adding the character gives the new id back: for
        // character 65 and glyph 3 it is 0xFFC2. The closing segment's delta of 1 takes 0xFFFF to
        // glyph 0.
        for (const auto& [c, glyph] : kept)
            append_u16(sub, static_cast<std::uint16_t>(glyph - c));
        append_u16(sub, 1);
        for (std::uint16_t i = 0; i < segments; ++i)
            append_u16(sub, 0);
        QByteArray cmap;
        append_u16(cmap, 0);
        append_u16(cmap, 1);
        append_u16(cmap, 3);
        append_u16(cmap, 1);
        // The subtable begins after the four-byte header and the single eight-byte record.
        append_u32(cmap, 12);
        cmap.append(sub);
        return cmap;
    }

    TrueTypeMetrics metrics() const
    {
        TrueTypeMetrics m;
        const Table& head = tables_.at("head");
        const Table& hhea = tables_.at("hhea");
        const int units = head.length >= 54 ? font_.u16(head.offset + 18).value_or(1000) : 1000;
        // Without usable units or header tables the metrics keep their default values.
        if (units == 0 || head.length < 54 || hhea.length < 36)
            return m;
        for (std::size_t i = 0; i < 4; ++i)
            m.bbox[i] = per_mille(signed16(*font_.u16(head.offset + 36 + 2 * i)), units);
        m.ascent = per_mille(signed16(*font_.u16(hhea.offset + 4)), units);
        m.descent = per_mille(signed16(*font_.u16(hhea.offset + 6)), units);
        // Stands in for the capital height unless the OS/2 table is at least version 2 and long
        // enough to hold one.
        m.cap_height = m.ascent;
        const auto os2 = tables_.find("OS/2");
        if (os2 != tables_.end() && os2->second.length >= 90 && font_.u16(os2->second.offset).value_or(0) >= 2)
            m.cap_height = per_mille(signed16(*font_.u16(os2->second.offset + 88)), units);
        // No table holds it: the usual estimate, 95 for a regular weight (400), 169 for bold (700).
        const int weight = os2 != tables_.end() && os2->second.length >= 6 ? *font_.u16(os2->second.offset + 4) : 400;
        m.stem_v = 10 + 220 * (std::clamp(weight, 100, 900) - 50) / 900;
        const auto post = tables_.find("post");
        if (post != tables_.end() && post->second.length >= 8)
            m.italic_angle = static_cast<int>(std::lround(static_cast<std::int32_t>(*font_.u32(post->second.offset + 4)) / 65536.0));
        return m;
    }

    static QByteArray sfnt(const std::map<std::string, QByteArray>& tables)
    {
        const auto count = static_cast<std::uint16_t>(tables.size());
        const auto [power, log2] = binary_search_steps(count);
        QByteArray font;
        append_u32(font, 0x00010000);
        append_u16(font, count);
        append_u16(font, static_cast<std::uint16_t>(power * 16));
        append_u16(font, log2);
        append_u16(font, static_cast<std::uint16_t>(count * 16 - power * 16));
        // The first table starts right after the directory: with six tables, at 12 + 96 = 108.
        std::size_t offset = 12 + 16u * count;
        std::size_t head_at = 0;
        for (const auto& [tag, data] : tables) { // std::map keeps the tags sorted, as readers expect
            font.append(tag.data(), 4);
            append_u32(font, checksum(data));
            append_u32(font, static_cast<std::uint32_t>(offset));
            append_u32(font, static_cast<std::uint32_t>(data.size()));
            if (tag == "head")
                head_at = offset;
            // Rounds up to a multiple of four, so 54 bytes take 56. The padding below has to
            // follow the same rule, and the tables the same order, or the directory's offsets
            // would be wrong.
            offset += (static_cast<std::size_t>(data.size()) + 3) & ~std::size_t{3};
        }
        for (const auto& entry : tables) {
            font.append(entry.second);
            while (font.size() % 4 != 0)
                font.append('\0');
        }
        // The field is still zero when the sum is taken. Writing the difference makes the words of
        // the whole file add up to 0xB1B0AFBA, the constant TrueType prescribes. It must come
        // last, as a later change to any byte would upset the total.
        put_u32(font, head_at + 8, 0xB1B0AFBAu - checksum(font));
        return font;
    }

    const QByteArray& file_;
    Reader font_;
    std::map<std::string, Table> tables_;
    bool long_loca_ = false;
    std::uint16_t glyph_count_ = 0;
    std::uint16_t metric_count_ = 0;
    bool hinting_ = true;
    bool with_character_map_ = false;
    std::vector<std::pair<char16_t, std::uint16_t>> characters_; // character, old glyph id
    std::map<std::uint16_t, std::uint16_t> advances_;             // old glyph id -> advance, in font units
};

} // namespace

TrueTypeSubset subset_truetype(const QByteArray& file, int face, const std::vector<std::uint16_t>& glyphs)
{
    return Subsetter(file).run(face, glyphs);
}

CharacterSubset subset_truetype_characters(const QByteArray& file, const std::vector<char16_t>& characters,
                                           bool hinting, const std::vector<int>& advances)
{
    return Subsetter(file).run_characters(characters, hinting, advances);
}

} // namespace pdf
