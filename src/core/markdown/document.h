// The format-neutral document both readings fill (gfm_reader.h for GitHub-flavoured Markdown,
// classic_reader.h for the line grammar) and both writers render (core/render). It knows nothing
// of DOCX or PDF.
//
// SHAPE
//
// A Document is a flat sequence of Blocks in reading order. Containers (block quotes, lists, list
// items) are not nested objects but pairs of markers around their content:
//
//     QuoteStart  ... QuoteEnd
//     ListStart   ItemStart ... ItemEnd   ItemStart ... ItemEnd   ListEnd
//
// Markers always come in matching pairs and nest properly; a ListStart is followed only by items,
// an ItemStart may hold any blocks, including further quotes and lists. Everything between a
// start and its end is the container's content. A writer walks the sequence once with a stack
// of open containers (render/block_walker.h: a std::vector, never the call stack), so a document
// nested 100 000 levels deep costs memory in proportion and no recursion. Nothing in the model is
// depth-capped: how deep a writer indents or numbers is the writer's choice (it keeps the
// content of levels it no longer indents).
//
// Raw HTML is read into these same blocks and spans (html_reader.h): nothing of it is left as
// markup in the model.
//
// Leaf blocks:
//   Paragraph      `spans`, `align` (None: the writer's own). Soft line breaks inside it are
//                  SoftBreak spans (a writer joins the lines with a space); hard breaks (two
//                  spaces or a backslash at the line end, or an HTML <br>) are HardBreak spans.
//   Heading        `level` 1 to 6 (ATX "#", setext underlines and HTML <h1>-<h6> alike),
//                  `spans`, `align`, and `anchor`: the heading's id under GitHub's rules
//                  (heading_slugs.h; an HTML heading's `id` when it has one), unique in the
//                  document (the first empty heading's id is empty). Internal links name it; a
//                  heading is a place the contents and links lead to.
//   CodeBlock      `text`: every character of the code, indentation kept, lines joined by LF,
//                  no final LF; `info`: the fence's info string (the language), empty for
//                  indented code. Fenced and indented code (and HTML <pre>) are the same kind.
//   ThematicBreak  a rule.
//   Table          `table` indexes Document::tables.
//   PartStart      where one file of a book begins (book.h): `text` is the file's name, `anchor`
//                  the place its start is, when links lead there (empty when none do). Writers
//                  begin every part but the first on a new page.
//
// Blocks of the line grammar (classic_reader.h). One source line is one block (a code block is
// its fenced lines, a table its rows), nothing nests, and each line's text is kept as typed, its
// markers included, unless the reading's rules reduce it (the PDF rules keep a line's plain text
// only). Writers lay these blocks out compactly, one below the other, in direct formatting:
//   HeadingLine    `level` 1 to 6, `spans` the heading's text, `listed` whether a table of
//                  contents lists it. `text`, when not empty, is the line as the body shows it
//                  instead of a heading: a line the rules list in the contents but do not draw
//                  as a heading.
//   TextLine       `spans`: a line of text. A link (a Text span with a link) has a Link without
//                  a URL: the grammar keeps a link's text and drops its target.
//   ItemLine       `spans`: the text after the item's marker. `list.ordered`; for ordered items
//                  `list.start` is 1 when the item begins a list and 0 when it goes on with the
//                  list of the item line above it (blank lines and indented lines between them
//                  keep that list going).
//   QuoteLine      `spans`: the text after the line's ">" marks (none when nothing follows).
//   BlankLine      a line of white space only: vertical space where a writer keeps such space.
//   CodeLines      `text`: the lines between two fences, joined by LF; `info`: the opening fence
//                  line as written.
//   TableLines     `table` indexes Document::tables: rows as written, the header row's cells
//                  making the columns; a body row keeps at most that many cells and may have
//                  fewer (it ends short). Every column's alignment is None.
//   RuleLine       a rule.
//
// Container markers:
//   ListStart      `list`: ordered or not, `start` (the first item's number as written, for
//                  ordered lists), `delimiter` ('.' or ')'), `tight` (GitHub's tight/loose: a
//                  tight list has no blank lines between or inside its items, and its items'
//                  paragraphs are spaced as lines rather than paragraphs).
//   ItemStart      `task`: None, or Unchecked / Checked for "[ ]" / "[x]" task items (the box
//                  itself is not in the item's text).
//   QuoteStart     a block quote; nested quotes are nested pairs. `alert` names a GitHub alert
//                  ("> [!NOTE]" and the others): a call-out with its title, its marker gone.
//   ListEnd, ItemEnd, QuoteEnd close the innermost open container of their kind.
//
// Inline content is a flat vector of Spans, never a tree: emphasis, strong emphasis,
// strike-through and the looks HTML adds (underline, raised and lowered text, highlight,
// monospace) are bits in `style`, links an index into Document::links, so any nesting of
// the source (emphasis 10 000 deep, an image inside a link) is one span with its combined look.
// Span kinds:
//   Text         `text`, entities and backslash escapes already decoded, emoji shortcodes
//                (":rocket:") already their emoji.
//   Code         `text` of an inline code span (monospace).
//   SoftBreak    a line end inside a paragraph; shown as a space.
//   HardBreak    a line break within the paragraph.
//   Image        `index` into Document::images; `text` is the alt text (plain).
//   FootnoteRef  `index` into Document::footnotes; `text` is the note's number as GitHub shows
//                it ("1" for footnotes[0]).
//   Anchor       a place within the text that links lead to (HTML <a id> or <a name>): `text`
//                is its name. Shows nothing.
// In GitHub-flavoured documents consecutive Text spans of the same look and link are merged; a
// line of the line grammar keeps each of its inline kinds as a span of its own.
//
// Links (Document::links): `url` as written after entity decoding; autolinks (URLs, "www."
// addresses, e-mail addresses) arrive with their full URL ("http://www...", "mailto:..."). A URL
// of the form "#name" is internal: `anchor` is then the Heading anchor it resolves to (exact
// match first, then ignoring case, after percent-decoding), or empty when no heading has it.
// Several spans share one link index when they are parts of the same link. An empty `url` is a
// link without a target (the line grammar's links).
//
// Images (Document::images): `source` as written. `kind` Local with `path` resolved against the
// Markdown file's folder (absolute, and the file existed when the document was read); Remote
// for http/https sources; Data for "data:" sources, the picture written into the address;
// Missing for a local path that does not exist (or any other scheme). Before a document is
// written, pictures from the web and data: addresses that can be had become Local pictures
// (core/web); the others keep their kind and say why in `problem`. `width` and `height`, when
// above 0, are the size in CSS pixels an HTML <img> asks for (one of them: the other follows the
// picture's proportions). Reading the pixels, with the cap of local_image.h, is the writer's job.
//
// Metadata (Document::meta): what a YAML front matter says of the document (title, subtitle,
// authors, date as written, description, keywords, language); empty where it says nothing.
// `problems` are what the reading could not take (front matter that is no YAML), one line each.
//
// Footnotes (Document::footnotes): in the order of their first reference, the order GitHub
// numbers them (footnote n is footnotes[n - 1]); definitions never referenced are left out, and
// a reference to an undefined label stays literal text. Each holds its own block sequence with
// the same rules as the body. Several references may name one footnote. A footnote may itself contain FootnoteRef spans (to itself or
// others); a writer that cannot nest notes shows those as plain reference marks.
//
// Tables (Document::tables): `alignments` per column; `rows`, the header row first. A Table
// block's rows each have exactly `alignments.size()` cells (short rows are padded with empty
// cells, extra cells dropped); a TableLines block's as said above. A cell is inline content.
// Escaped pipes are already plain "|" characters.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace markdown {

enum class SpanKind : std::uint8_t { Text, Code, SoftBreak, HardBreak, Image, FootnoteRef, Anchor };

// Bits of Span::style.
enum SpanStyle : std::uint8_t {
    Emphasis = 1,
    Strong = 2,
    Strikethrough = 4,
    Underline = 8,
    Superscript = 16,
    Subscript = 32,
    Highlight = 64,
    Monospace = 128,
};

struct Span {
    SpanKind kind = SpanKind::Text;
    std::uint8_t style = 0;  // SpanStyle bits in force
    int link = -1;           // Document::links index, or -1 outside any link
    int index = -1;          // Image: Document::images index; FootnoteRef: Document::footnotes index
    QString text;
};

using Spans = std::vector<Span>;

enum class BlockKind : std::uint8_t {
    Paragraph,
    Heading,
    CodeBlock,
    ThematicBreak,
    Table,
    QuoteStart,
    QuoteEnd,
    ListStart,
    ListEnd,
    ItemStart,
    ItemEnd,
    // the line grammar
    HeadingLine,
    TextLine,
    ItemLine,
    QuoteLine,
    BlankLine,
    CodeLines,
    TableLines,
    RuleLine,
    // books
    PartStart,
};

// Whether a block is one of the line grammar's.
bool is_line_block(BlockKind kind);

enum class TaskState : std::uint8_t { None, Unchecked, Checked };

// GitHub's alerts: "> [!NOTE]", "> [!TIP]", "> [!IMPORTANT]", "> [!WARNING]", "> [!CAUTION]".
enum class AlertKind : std::uint8_t { None, Note, Tip, Important, Warning, Caution };

enum class Alignment : std::uint8_t { None, Left, Center, Right };

struct ListInfo {
    bool ordered = false;
    int start = 1;
    char delimiter = '.';  // ordered lists: '.' or ')'
    bool tight = true;
};

struct Block {
    BlockKind kind = BlockKind::Paragraph;
    bool listed = true;     // HeadingLine: a table of contents lists it
    int level = 0;          // Heading, HeadingLine: 1 to 6
    int table = -1;         // Table, TableLines: Document::tables index
    TaskState task = TaskState::None;  // ItemStart
    AlertKind alert = AlertKind::None;  // QuoteStart
    Alignment align = Alignment::None;  // Paragraph, Heading
    ListInfo list;          // ListStart, ItemLine
    Spans spans;            // Paragraph, Heading and the lines with text
    QString text;           // CodeBlock, CodeLines: the content; HeadingLine: the line shown instead;
                            // PartStart: the file's name
    QString info;           // CodeBlock: the info string; CodeLines: the opening fence line
    QString anchor;         // Heading: its id; PartStart: the place of the part's start
};

struct Link {
    QString url;
    QString title;
    QString anchor;  // internal links ("#..."): the heading anchor it resolves to, or empty

    bool is_internal() const { return url.startsWith(QLatin1Char('#')); }
};

// Whether a link to `url` may be live in a document: http, https, mailto, ftp and tel addresses,
// places in the document ("#..."), and relative paths. Not: javascript:, vbscript:, data:,
// file:, network shares ("\\host\share", "//host/share") or any other scheme.
bool is_live_link_target(const QString& url);

enum class ImageKind : std::uint8_t { Local, Remote, Data, Missing };

struct Image {
    QString source;  // as written
    QString path;    // Local: the absolute path of the file
    QString title;
    QString problem;  // Remote, Data: why the picture could not be had
    ImageKind kind = ImageKind::Missing;
    int width = 0;   // CSS pixels asked for; 0: not asked
    int height = 0;
};

struct Table {
    std::vector<Alignment> alignments;     // one per column
    std::vector<std::vector<Spans>> rows;  // header row first; each row one Spans per column
};

struct Footnote {
    std::vector<Block> blocks;
};

struct Metadata {
    QString title;
    QString subtitle;
    QStringList authors;
    QString date;  // as written
    QString description;
    QStringList keywords;
    QString lang;
};

struct Document {
    // Read by the line grammar: every block is one of its kinds (even when there are none). Its
    // documents are drawn in direct formatting on Word's built-in styles and never lead anywhere
    // within themselves (no places, quotes or notes).
    bool line_grammar = false;
    std::vector<Block> blocks;
    std::vector<Link> links;
    std::vector<Image> images;
    std::vector<Table> tables;
    std::vector<Footnote> footnotes;
    Metadata meta;
    QStringList problems;
};

// The text of inline content without any formatting: Text and Code as written, image alt texts,
// footnote references and anchors dropped, breaks as single spaces.
QString plain_text(const Spans& spans);

} // namespace markdown
