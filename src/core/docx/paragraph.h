// A paragraph: its style, paragraph formatting and runs.
#pragma once

#include "core/docx/run.h"
#include "core/docx/units.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace docx {

enum class BorderStyle { Single, Double, Triple };

struct Border {
    BorderStyle style = BorderStyle::Single;
    int eighths_of_point = 4;  // line width
    int space_points = 4;      // between the line and the text
    Rgb color;
};

// Paragraph formatting shared by paragraphs and paragraph styles; unset members inherit.
struct ParagraphFormat {
    bool keep_next = false;
    bool keep_lines = false;
    std::optional<int> num_id;          // numbering instance; 0 removes the style's numbering
    int num_level = 0;                  // level of num_id, 0 to 8
    std::optional<Border> left_border;  // a bar on the left (with `border`, its left side)
    std::optional<Rgb> border;          // a thin line on all four sides, 4 pt from the text
    std::optional<Rgb> shading;         // background fill
    std::optional<Length> space_before;
    std::optional<Length> space_after;
    std::optional<int> line_240ths;     // line spacing in 240ths of a line ("auto" rule)
    std::optional<Length> left_indent;
    std::optional<Length> hanging_indent;
    bool contextual_spacing = false;
    std::optional<Alignment> alignment;
    std::optional<int> outline_level;   // 0-based, as Word's navigation pane reads it
};

class Paragraph {
public:
    Paragraph() = default;
    explicit Paragraph(QString style_id) : style_id_(std::move(style_id)) {}

    // Empty for the default paragraph style ("Normal").
    const QString& style_id() const { return style_id_; }

    ParagraphFormat& format() { return format_; }
    const ParagraphFormat& format() const { return format_; }
    Paragraph& set_alignment(Alignment alignment) { format_.alignment = alignment; return *this; }
    Paragraph& set_left_indent(Length indent) { format_.left_indent = indent; return *this; }
    Paragraph& set_space_before(Length space) { format_.space_before = space; return *this; }
    Paragraph& set_space_after(Length space) { format_.space_after = space; return *this; }

    // A bookmark around the paragraph's content, for internal hyperlinks; empty for none.
    const QString& bookmark() const { return bookmark_; }
    Paragraph& set_bookmark(const QString& name) { bookmark_ = name; return *this; }
    // Further places within the paragraph that internal hyperlinks lead to (empty bookmarks).
    const QStringList& places() const { return places_; }
    Paragraph& add_place(const QString& name) { places_ << name; return *this; }

    // The reference stays valid until the next run is added to this paragraph.
    Run& add_run(QString text = {})
    {
        runs_.emplace_back(std::move(text));
        return runs_.back();
    }

    std::vector<Run>& runs() { return runs_; }
    const std::vector<Run>& runs() const { return runs_; }

    // The text of all runs.
    QString text() const
    {
        QString out;
        for (const Run& run : runs_)
            out += run.text();
        return out;
    }

private:
    QString style_id_;
    QString bookmark_;
    QStringList places_;
    ParagraphFormat format_;
    std::vector<Run> runs_;
};

} // namespace docx
