// A run: text (or a picture, or a page break) with its character formatting.
#pragma once

#include "core/docx/units.h"

#include <QString>

#include <optional>

namespace docx {

// Character formatting; unset members leave the value to the paragraph's style.
struct RunFormat {
    QString style_id;  // a character style, empty for none
    QString font_name;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> strike;
    std::optional<Rgb> color;
    std::optional<Length> size;
    std::optional<bool> underline;  // single underline when true
    bool superscript = false;
    bool subscript = false;
    bool highlight = false;  // yellow, as a marker pen

    bool is_empty() const
    {
        return style_id.isEmpty() && font_name.isEmpty() && !bold && !italic && !strike && !color && !size &&
            !underline && !superscript && !subscript && !highlight;
    }
};

// A picture placed inline; `media` indexes the document's media list.
struct InlinePicture {
    int media = -1;
    Length width;
    Length height;
    QString description;  // alternative text, for readers that cannot see the picture
};

// Where a hyperlink leads: a URL, or a bookmark of the same document.
struct Hyperlink {
    QString target;
    bool internal = false;  // target names a bookmark

    bool operator==(const Hyperlink& other) const { return internal == other.internal && target == other.target; }
};

class Run {
public:
    Run() = default;
    explicit Run(QString text) : text_(std::move(text)) {}

    // LF (and CR) become line breaks and tabs become tabs when written.
    const QString& text() const { return text_; }
    Run& set_text(QString text) { text_ = std::move(text); return *this; }

    RunFormat& format() { return format_; }
    const RunFormat& format() const { return format_; }
    Run& set_bold(bool on = true) { format_.bold = on; return *this; }
    Run& set_italic(bool on = true) { format_.italic = on; return *this; }
    Run& set_underline(bool on = true) { format_.underline = on; return *this; }
    Run& set_font_name(const QString& name) { format_.font_name = name; return *this; }
    Run& set_size(Length size) { format_.size = size; return *this; }
    Run& set_color(Rgb color) { format_.color = color; return *this; }

    Run& set_strike(bool on = true) { format_.strike = on; return *this; }
    // A character style, by its id.
    Run& set_style(const QString& style_id) { format_.style_id = style_id; return *this; }

    const std::optional<InlinePicture>& picture() const { return picture_; }
    Run& set_picture(const InlinePicture& picture) { picture_ = picture; return *this; }

    bool is_page_break() const { return page_break_; }
    Run& set_page_break(bool on = true) { page_break_ = on; return *this; }

    // Consecutive runs with the same link form one hyperlink.
    const std::optional<Hyperlink>& link() const { return link_; }
    Run& set_link(const Hyperlink& link) { link_ = link; return *this; }

    // A reference to the footnote of that id (Document::add_footnote), written before the text.
    int footnote_reference() const { return footnote_reference_; }
    Run& set_footnote_reference(int footnote_id) { footnote_reference_ = footnote_id; return *this; }
    // Inside a footnote: the note's own number.
    bool is_footnote_mark() const { return footnote_mark_; }
    Run& set_footnote_mark(bool on = true) { footnote_mark_ = on; return *this; }

private:
    QString text_;
    RunFormat format_;
    std::optional<InlinePicture> picture_;
    std::optional<Hyperlink> link_;
    int footnote_reference_ = 0;
    bool page_break_ = false;
    bool footnote_mark_ = false;
};

} // namespace docx
