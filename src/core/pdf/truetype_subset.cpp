#include "core/pdf/truetype_subset.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

namespace pdf {

namespace {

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
    bool holds(std::size_t at, std::size_t length) const { return at <= size() && length <= size() - at; }
    std::size_t size() const { return static_cast<std::size_t>(data_.size()); }
    const char* at(std::size_t offset) const { return data_.constData() + offset; }

private:
    std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(data_[static_cast<qsizetype>(at)]); }
    const QByteArray& data_;
};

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

// Calls `each(offset of the glyph index)` for every component of a composite glyph; false for a
// glyph that ends inside its records.
template <class Each> bool for_each_component(const Reader& font, std::size_t glyph, std::size_t end, Each each)
{
    std::size_t at = glyph + 10;
    for (;;) {
        const auto flags = font.u16(at);
        if (!flags || at + 4 > end)
            return false;
        each(at + 2);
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

class Subsetter {
public:
    explicit Subsetter(const QByteArray& file) : file_(file), font_(file) {}

    TrueTypeSubset run(int face, const std::vector<std::uint16_t>& glyphs)
    {
        if (!read_directory(face) || !read_metrics())
            return {};
        std::vector<std::uint16_t> kept = {0};
        for (std::uint16_t g : glyphs) {
            if (g < glyph_count_)
                kept.push_back(g);
        }
        // Components first reach the list through their composites; the list grows while it is walked.
        std::vector<bool> seen(glyph_count_, false);
        std::vector<std::uint16_t> all;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::uint16_t g = kept[i];
            if (seen[g])
                continue;
            seen[g] = true;
            all.push_back(g);
            Table glyph;
            if (!glyph_data(g, glyph))
                return {};
            if (glyph.length >= 10 && static_cast<std::int16_t>(*font_.u16(glyph.offset)) < 0) {
                const bool whole = for_each_component(font_, glyph.offset, glyph.offset + glyph.length, [&](std::size_t at) {
                    const std::uint16_t component = *font_.u16(at);
                    if (component < glyph_count_)
                        kept.push_back(component);
                });
                if (!whole)
                    return {};
            }
        }
        std::sort(all.begin(), all.end());
        std::vector<std::uint16_t> new_id(glyph_count_, 0);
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
        metric_count_ = std::min(*metrics, *glyphs);
        const std::size_t loca_needed = (glyph_count_ + 1u) * (long_loca_ ? 4u : 2u);
        const std::size_t hmtx_needed = metric_count_ * 4u + (glyph_count_ - metric_count_) * 2u;
        return tables_["loca"].length >= loca_needed && tables_["hmtx"].length >= hmtx_needed;
    }

    std::uint32_t loca(std::uint16_t g) const
    {
        const Table& table = tables_.at("loca");
        return long_loca_ ? *font_.u32(table.offset + 4u * g) : 2u * *font_.u16(table.offset + 2u * g);
    }

    bool glyph_data(std::uint16_t g, Table& glyph) const
    {
        const Table& glyf = tables_.at("glyf");
        const std::uint32_t start = loca(g);
        const std::uint32_t end = loca(static_cast<std::uint16_t>(g + 1));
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
        for (std::uint16_t g : all) {
            append_u32(loca, static_cast<std::uint32_t>(glyf.size()));
            Table glyph;
            glyph_data(g, glyph);
            const qsizetype at = glyf.size();
            glyf.append(font_.at(glyph.offset), static_cast<qsizetype>(glyph.length));
            if (glyph.length >= 10 && static_cast<std::int16_t>(*font_.u16(glyph.offset)) < 0) {
                for_each_component(font_, glyph.offset, glyph.offset + glyph.length, [&](std::size_t index_at) {
                    const std::uint16_t old = *font_.u16(index_at);
                    put_u16(glyf, static_cast<std::size_t>(at) + (index_at - glyph.offset),
                            old < glyph_count_ ? new_id[old] : 0);
                });
            }
            while (glyf.size() % 4 != 0)
                glyf.append('\0');
            const std::uint16_t metric = std::min<std::uint16_t>(g, static_cast<std::uint16_t>(metric_count_ - 1));
            append_u16(hmtx, *font_.u16(metrics.offset + 4u * metric));
            append_u16(hmtx, g < metric_count_ ? *font_.u16(metrics.offset + 4u * g + 2)
                                               : *font_.u16(metrics.offset + 4u * metric_count_ + 2u * (g - metric_count_)));
        }
        append_u32(loca, static_cast<std::uint32_t>(glyf.size()));

        const auto count = static_cast<std::uint16_t>(all.size());
        QByteArray head = copy(tables_.at("head"));
        put_u32(head, 8, 0);  // checkSumAdjustment, set below
        put_u16(head, 50, 1); // long offsets in loca
        QByteArray hhea = copy(tables_.at("hhea"));
        put_u16(hhea, 34, count);
        QByteArray maxp = copy(tables_.at("maxp"));
        put_u16(maxp, 4, count);

        std::map<std::string, QByteArray> out = {{"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                                 {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
        for (const char* hinting : {"cvt ", "fpgm", "prep"}) {
            const auto found = tables_.find(hinting);
            if (found != tables_.end())
                out[hinting] = copy(found->second);
        }
        return sfnt(out);
    }

    static QByteArray sfnt(const std::map<std::string, QByteArray>& tables)
    {
        const auto count = static_cast<std::uint16_t>(tables.size());
        std::uint16_t power = 1;
        std::uint16_t log2 = 0;
        while (power * 2 <= count) {
            power = static_cast<std::uint16_t>(power * 2);
            ++log2;
        }
        QByteArray font;
        append_u32(font, 0x00010000);
        append_u16(font, count);
        append_u16(font, static_cast<std::uint16_t>(power * 16));
        append_u16(font, log2);
        append_u16(font, static_cast<std::uint16_t>(count * 16 - power * 16));
        std::size_t offset = 12 + 16u * count;
        std::size_t head_at = 0;
        for (const auto& [tag, data] : tables) { // std::map keeps the tags sorted, as readers expect
            font.append(tag.data(), 4);
            append_u32(font, checksum(data));
            append_u32(font, static_cast<std::uint32_t>(offset));
            append_u32(font, static_cast<std::uint32_t>(data.size()));
            if (tag == "head")
                head_at = offset;
            offset += (static_cast<std::size_t>(data.size()) + 3) & ~std::size_t{3};
        }
        for (const auto& entry : tables) {
            font.append(entry.second);
            while (font.size() % 4 != 0)
                font.append('\0');
        }
        put_u32(font, head_at + 8, 0xB1B0AFBAu - checksum(font));
        return font;
    }

    const QByteArray& file_;
    Reader font_;
    std::map<std::string, Table> tables_;
    bool long_loca_ = false;
    std::uint16_t glyph_count_ = 0;
    std::uint16_t metric_count_ = 0;
};

} // namespace

TrueTypeSubset subset_truetype(const QByteArray& file, int face, const std::vector<std::uint16_t>& glyphs)
{
    return Subsetter(file).run(face, glyphs);
}

} // namespace pdf
