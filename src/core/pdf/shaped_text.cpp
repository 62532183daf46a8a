// PreparedText's form for text that needs shaping: grapheme clusters, each given the face that has
// all of it, runs of one face, span, direction and script shaped by HarfBuzz, and line break
// opportunities by Unicode's rules.
#include "core/pdf/prepared_text.h"

#include <algorithm>

namespace pdf {

namespace {

void append_utf16(std::u16string& out, char32_t c)
{
    if (c > 0xFFFF) {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

bool is_shared(script::Script s)
{
    return s == script::common || s == script::inherited;
}

} // namespace

void PreparedText::prepare_shaped(FaceSet& faces, LineFeeds line_feeds)
{
    shaped_ = true;
    glyphs_.clear();
    sources_.clear();
    clusters_.clear();
    shaped_glyphs_.clear();
    text_.clear();
    run_ = {};

    read_points(line_feeds);
    const std::size_t n = points_.size();
    if (!boundaries_)
        boundaries_ = std::make_unique<TextBoundaries>();
    if (!shaper_)
        shaper_ = std::make_unique<Shaper>();
    boundaries_->graphemes(utf16_.data(), utf16_.size(), cluster_starts_);
    boundaries_->line_breaks(utf16_.data(), utf16_.size(), break_units_);
    breaks_.resize(n);
    for (std::size_t p = 0; p < n; ++p)
        breaks_[p] = break_units_[unit_of_point_[p]];
    resolve_scripts();
    resolve_levels();

    glyphs_.reserve(n);
    for (std::size_t first = 0; first < n;) {
        std::size_t end = first + 1;
        // A cluster ends where a span does, so that each keeps its own face.
        while (end < n && !cluster_starts_[unit_of_point_[end]] && points_[end].span == points_[first].span)
            ++end;
        add_cluster(faces, first, end);
        first = end;
    }
    flush_run(faces);
    drop_ignorable();
}

void PreparedText::read_points(LineFeeds line_feeds)
{
    points_.clear();
    codes_.clear();
    utf16_.clear();
    unit_of_point_.clear();
    std::uint32_t source = 0;
    for (std::size_t k = 0; k < texts_.size(); ++k) {
        const QChar* units = texts_[k].constData();
        const auto n = static_cast<std::uint32_t>(texts_[k].size());
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t at = source + i;
            char32_t c = units[i].unicode();
            if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
                if (c == U'\n' && line_feeds == LineFeeds::Keep)
                    c = U'\n';
                else if (c == U'\n' || c == U'\t' || c == U'\v' || c == U'\f')
                    c = U' ';
                else
                    continue; // carriage returns and other controls vanish
            } else if (QChar::isHighSurrogate(c)) {
                if (i + 1 >= n || !units[i + 1].isLowSurrogate())
                    continue;
                c = QChar::surrogateToUcs4(static_cast<char16_t>(c), units[++i].unicode());
            } else if (QChar::isLowSurrogate(c)) {
                continue;
            }
            unit_of_point_.push_back(static_cast<std::uint32_t>(utf16_.size()));
            points_.push_back({c, at, static_cast<std::uint16_t>(k), 0});
            codes_.push_back(c);
            append_utf16(utf16_, c);
        }
        source += n;
    }
}

void PreparedText::resolve_scripts()
{
    // Punctuation, digits and marks shared by scripts take the script of the text around them:
    // the one before, or for those at the start, the first one after.
    script::Script last = script::common;
    std::size_t first_own = points_.size();
    for (std::size_t p = 0; p < points_.size(); ++p) {
        const script::Script own = script::of(points_[p].c);
        if (!is_shared(own)) {
            last = own;
            first_own = std::min(first_own, p);
        }
        points_[p].script = last;
    }
    for (std::size_t p = 0; p < first_own && first_own < points_.size(); ++p)
        points_[p].script = points_[first_own].script;
}

void PreparedText::resolve_levels()
{
    const std::size_t n = points_.size();
    point_types_.clear();
    point_levels_.clear();
    point_rtl_.assign(n, 0);
    if (std::none_of(codes_.begin(), codes_.end(), [](char32_t c) { return bidi::may_be_right_to_left(c); }))
        return;
    point_types_.resize(n);
    point_levels_.resize(n);
    // Each line of the text is a paragraph of its own.
    for (std::size_t start = 0; start <= n;) {
        std::size_t end = start;
        while (end < n && codes_[end] != U'\n')
            ++end;
        if (end > start && bidi::resolve_paragraph(codes_.data() + start, end - start, point_types_.data() + start,
                                                   point_levels_.data() + start))
            std::fill(point_rtl_.begin() + static_cast<std::ptrdiff_t>(start),
                      point_rtl_.begin() + static_cast<std::ptrdiff_t>(std::min(end + 1, n)), 1);
        if (end < n) {
            // The line feed ends lines: it is never reordered.
            point_types_[end] = 0;
            point_levels_[end] = 0;
        }
        start = end + 1;
    }
}

void PreparedText::set_point_data(Glyph& glyph, std::size_t point)
{
    glyph.flags |= (point_rtl_[point] ? Glyph::RightToLeft : 0) | (breaks_[point] ? Glyph::BreakBefore : 0);
    sources_.push_back(points_[point].source);
    if (!point_levels_.empty()) {
        types_.push_back(point_types_[point]);
        levels_.push_back(point_levels_[point]);
    }
}

void PreparedText::add_unshaped(FaceSet& faces, std::size_t point, std::uint8_t flags)
{
    flush_run(faces);
    const Point& p = points_[point];
    Glyph g;
    if (p.c == U'\n') {
        g = {U'\n', 0, p.span, static_cast<FaceId>(spans_[p.span].font), 0};
    } else if (flags & Glyph::Ignorable) {
        g = {p.c, 0, p.span, static_cast<FaceId>(spans_[p.span].font), 0};
    } else {
        // Brackets and the like face the other way inside right-to-left text.
        const bool odd = !point_levels_.empty() && (point_levels_[point] & 1);
        g = glyph(faces, odd ? bidi::mirrored(p.c) : p.c, p.span);
    }
    g.flags |= flags;
    set_point_data(g, point);
    glyphs_.push_back(g);
}

void PreparedText::add_cluster(FaceSet& faces, std::size_t first, std::size_t end)
{
    shown_.clear();
    for (std::size_t p = first; p < end; ++p) {
        if (!script::is_default_ignorable(points_[p].c))
            shown_.push_back(points_[p].c);
    }
    if (shown_.empty()) {
        for (std::size_t p = first; p < end; ++p)
            add_unshaped(faces, p, Glyph::Ignorable);
        return;
    }
    const Point& base = points_[first];
    const Font font = spans_[base.span].font;
    const char32_t c = shown_.front();
    const script::Script context = base.script;
    if (script::is_emoji_cluster(codes_.data() + first, end - first) && faces.has_emoji(c)) {
        add_run(faces, FaceSet::emoji_face, first, end);
        return;
    }
    // A character drawn by itself as it is: what a core face has (spaces and punctuation
    // between words of any script stay in it), and characters of simple scripts; punctuation
    // shared with a script that is shaped, but not in the core faces, goes with that script's
    // letters.
    if (shown_.size() == 1 && c <= 0xFFFF) {
        const FaceSet::Choice choice = faces.choose(font, c);
        const bool core = FaceSet::is_core(choice.face) && !choice.missing;
        const bool with_letters = is_shared(script::of(c)) && !script::is_simple(context);
        if (core || (!choice.shaping && !with_letters)) {
            for (std::size_t p = first; p < end; ++p)
                add_unshaped(faces, p, points_[p].c == c ? 0 : Glyph::Ignorable);
            return;
        }
    }
    const FaceSet::ClusterChoice choice = faces.choose_cluster(font, shown_.data(), shown_.size(), context);
    if (choice.missing) {
        // Each character on its own: a replacement mark, unless a core face has it.
        bool first_shown = true;
        for (std::size_t p = first; p < end; ++p) {
            if (script::is_default_ignorable(points_[p].c)) {
                add_unshaped(faces, p, Glyph::Ignorable);
                continue;
            }
            add_unshaped(faces, p, first_shown ? 0 : Glyph::Continues);
            first_shown = false;
        }
        return;
    }
    add_run(faces, choice.face, first, end);
    run_.uncovered.back() = choice.uncovered;
}

void PreparedText::add_run(FaceSet& faces, FaceId face, std::size_t first, std::size_t end)
{
    const auto level = [this](std::size_t p) { return point_levels_.empty() ? 0 : point_levels_[p]; };
    if (!run_.clusters.empty()
        && (run_.face != face || run_.end != first || points_[run_.first].span != points_[first].span
            || level(run_.first) != level(first) || points_[run_.first].script != points_[first].script))
        flush_run(faces);
    if (run_.clusters.empty()) {
        run_.face = face;
        run_.first = first;
    }
    run_.end = end;
    run_.clusters.emplace_back(first, end);
    run_.uncovered.push_back(0);
}

void PreparedText::flush_run(FaceSet& faces)
{
    if (run_.clusters.empty())
        return;
    PendingRun run;
    std::swap(run, run_);
    hb_font_t* font = faces.shaping_font(run.face);
    const Point& first = points_[run.first];
    if (!font) {
        // The shaper cannot read the file libharu could: the characters go on their own.
        for (std::size_t p = run.first; p < run.end; ++p)
            add_unshaped(faces, p, script::is_default_ignorable(points_[p].c) ? Glyph::Ignorable : 0);
        return;
    }
    const bool right_to_left = !point_levels_.empty() && (point_levels_[run.first] & 1);
    shaper_->shape(font, codes_.data(), codes_.size(), run.first, run.end - run.first, first.script, right_to_left,
                   run_glyphs_);

    // The shaper's clusters, each a stretch of glyphs with one cluster value, in logical order
    // (the shaper gives right-to-left text in visual order); each holds the code points from its
    // value to the next one's.
    struct Group {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t from = 0;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < run_glyphs_.size(); ++i) {
        if (i == 0 || run_glyphs_[i].cluster != run_glyphs_[i - 1].cluster)
            groups.push_back({i, i + 1, run_glyphs_[i].cluster});
        else
            groups.back().end = i + 1;
    }
    if (groups.empty())
        return;
    if (right_to_left)
        std::reverse(groups.begin(), groups.end());
    groups.front().from = run.first;

    const TextSpan& style = spans_[first.span];
    const float scale = static_cast<float>(style.size / base_size_);
    for (std::size_t k = 0; k < groups.size();) {
        // Glyphs of one cluster apart from each other (never in the shaper's usual ways) join it.
        std::size_t last = k;
        while (last + 1 < groups.size() && groups[last + 1].from <= groups[k].from)
            ++last;
        const std::size_t from = groups[k].from;
        const std::size_t to = last + 1 < groups.size() ? groups[last + 1].from : run.end;
        ClusterRecord record;
        record.first_glyph = static_cast<std::uint32_t>(shaped_glyphs_.size());
        float advance = 0;
        bool has_notdef = false;
        for (std::size_t g = k; g <= last; ++g) {
            for (std::size_t i = groups[g].begin; i < groups[g].end; ++i) {
                const ShapedGlyph& glyph = run_glyphs_[i];
                shaped_glyphs_.push_back(glyph);
                advance += glyph.advance;
                has_notdef = has_notdef || glyph.id == 0;
            }
        }
        record.glyph_count = static_cast<std::uint32_t>(shaped_glyphs_.size() - record.first_glyph);
        record.text_start = static_cast<std::uint32_t>(text_.size());
        for (std::size_t p = from; p < to; ++p)
            append_utf16(text_, points_[p].c);
        record.text_length = static_cast<std::uint32_t>(text_.size() - record.text_start);
        if (has_notdef) {
            for (std::size_t c = 0; c < run.clusters.size(); ++c) {
                if (run.clusters[c].first < to && run.clusters[c].second > from && run.uncovered[c] != 0) {
                    record.uncovered = run.uncovered[c];
                    break;
                }
            }
            if (record.uncovered == 0)
                record.uncovered = points_[from].c;
        }
        Glyph g;
        g.code = static_cast<char32_t>(clusters_.size());
        g.advance = advance * scale;
        g.span = first.span;
        g.face = run.face;
        g.flags = Glyph::Shaped | (right_to_left ? Glyph::ShapedRightToLeft : 0);
        clusters_.push_back(record);
        set_point_data(g, from);
        glyphs_.push_back(g);
        k = last + 1;
    }
}

} // namespace pdf
