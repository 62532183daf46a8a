// Raw HTML in a Markdown file read into the document model, with gumbo (an HTML5 parser that
// builds the tree a browser would): blocks of HTML become paragraphs, headings, lists, tables,
// pictures, quotes and code; tags within a paragraph give their text its look, links, places and
// pictures. The text is always kept; comments, scripts, styles and templates are dropped with
// their content, any other tag is dropped and its text kept.
#pragma once

#include "core/markdown/document.h"

#include <QDir>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace markdown {

// One tag of inline HTML: its name in lower case, whether it ends an element or closes itself
// ("<Note />"), its attributes (names in lower case, entities decoded).
struct HtmlTag {
    QString name;
    bool end = false;
    bool self_closing = false;
    QHash<QString, QString> attributes;
};

// The tag `html` is (a start tag, an end tag or a self-closing one); none for anything else
// (a comment, a declaration, text).
std::optional<HtmlTag> parse_html_tag(const QString& html);

// Elements that never hold anything (<br>, <img>, <hr>, ...): no end tag closes them.
bool is_void_element(const QString& name);

// Elements dropped with everything inside them (<script>, <style>, <template>, ...).
bool is_dropped_with_content(const QString& name);

// The inline elements open within one paragraph, heading or table cell, as their tags come one
// by one: the look they give the text, the links they opened, and whether text is being dropped.
class InlineHtml {
public:
    // `style`: SpanStyle bits; `link`: it opened a link; `drops`: the text inside is dropped.
    // False when too many are open already: the tag is ignored.
    bool open(const QString& name, std::uint8_t style, bool link, bool drops);
    // Closes the innermost open element of that name at `floor` or deeper and every one opened
    // inside it, as a browser does; an end tag that closes nothing is ignored. Returns how many
    // links it closed.
    int close(const QString& name, std::size_t floor = 0);
    // Closes what was opened since depth() was `depth`; returns how many links it closed.
    int close_to(std::size_t depth);

    std::size_t depth() const { return open_.size(); }
    std::uint8_t style() const { return open_.empty() ? 0 : open_.back().style; }
    bool dropping() const { return !open_.empty() && open_.back().drops; }

private:
    struct Element {
        QString name;
        std::uint8_t style = 0;  // with the looks of those around it
        bool link = false;
        bool drops = false;      // this one or one around it drops its text
    };
    std::vector<Element> open_;
};

// What an inline tag does to the text after it until its end tag: the look it adds
// (SpanStyle bits), or 0 for a tag without one.
std::uint8_t html_style_of(const QString& tag_name);

// A picture an <img> names: resolved as a Markdown picture is, with the size its width and
// height attributes ask for.
Image html_image(const HtmlTag& img, const QDir& folder);

// The paragraph alignment an element's `align` attribute (or <center>) asks for.
Alignment html_alignment(const HtmlTag& element);

class HtmlBlockReader {
public:
    // What the Markdown reader lends: the document (links, images and tables go there), the
    // folder relative pictures start from, and the ids of headings and places (`heading_id` gives
    // a heading of that text its unique id; `place` takes a name links may lead to).
    struct Context {
        Document* document = nullptr;
        QDir folder;
        std::function<QString(const QString& text)> heading_id;
        std::function<void(const QString& name)> place;
    };

    explicit HtmlBlockReader(Context context);

    // Appends the blocks of one block of HTML to `blocks`. An element that aligns its content
    // (<div align>, <p align>, <center>) left open at the block's end goes on aligning what
    // follows, Markdown included, until a later block closes it.
    void read(const QString& html, std::vector<Block>& blocks);

    // The alignment the elements left open ask for (the innermost).
    Alignment alignment() const { return open_.empty() ? Alignment::None : open_.back().align; }

private:
    struct OpenElement {
        QString start_tag;  // as it opens again in front of the next block
        Alignment align = Alignment::None;
    };

    Context context_;
    std::vector<OpenElement> open_;
};

} // namespace markdown
