// Looks into PDF files the way a reader does, through poppler-utils and qpdf.
#pragma once

#include <QHash>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace pdf_probe {

constexpr double points_per_mm = 72.0 / 25.4;

// Runs a checker program; fails the calling test (by exception) when it cannot run or fails.
QByteArray run_tool(const QString& program, const QStringList& args);

// True when qpdf finds no damage; `report` gets its output.
bool structure_ok(const QString& pdf_path, QString* report = nullptr);

int page_count(const QString& pdf_path);

// The text of every page in reading order (pdftotext), one entry per page.
QStringList page_texts(const QString& pdf_path);

struct Word {
    int page = 0; // from 1
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0; // mm from the top-left corner
    QString text;
};
std::vector<Word> words(const QString& pdf_path);

// The decompressed content stream of every page.
QStringList page_contents(const QString& pdf_path);

// One drawn text with the state in force when it was shown.
struct TextRun {
    QString text;
    QString font; // the page's resource name, such as "F1"; see base_fonts()
    double size = 0;
    double r = 0, g = 0, b = 0; // 0..1
    double word_space = 0;      // points
    double x = 0, baseline = 0; // mm from the top-left corner
};
// Text shown in a core font (or the Liberation face embedded for it) comes back as its WinAnsi
// bytes read as Latin-1. With the page's
// `fonts` (base_fonts()), text in an embedded font comes back from its two-byte codes, which are
// the characters' UTF-16 code units in our files.
std::vector<TextRun> text_runs(const QString& page_content);
std::vector<TextRun> text_runs(const QString& page_content, const QHash<QString, QString>& fonts);

// Resource names of the fonts on every page ("F1") -> their base font ("LiberationSans-Bold",
// "DejaVuSans,Book" for an embedded subset, without its tag).
QHash<QString, QString> base_fonts(const QString& pdf_path);

// The outline as qpdf reports it: entries with "title", "kids", "destpageposfrom1", "dest".
QJsonArray outline(const QString& pdf_path);

// The document information's title and the catalog's page mode ("/UseOutlines"); empty when
// the file has none.
struct DocumentInfo {
    QString title;
    QString page_mode;
};
DocumentInfo document_info(const QString& pdf_path);

// One link annotation: where it is and where it leads.
struct LinkAnnotation {
    int page = 0;                       // from 1
    double x = 0, y = 0, w = 0, h = 0;  // mm from the top-left corner
    QString uri;                        // a URI action's address; empty for a link inside the file
    int target_page = 0;                // a destination's page (from 1); 0 for a URI
    double target_y = 0;                // the destination's top, mm from the top of its page
    QJsonArray border;                  // the /Border array as written (empty when absent)
};
// Every link annotation, page by page, as qpdf reads them.
std::vector<LinkAnnotation> links(const QString& pdf_path);

struct ImageRow {
    int page = 0;
    QString type;   // "image" or "smask"
    QString color;  // "rgb", "gray"
    int width = 0;
    int height = 0;
    int object = 0;
};
std::vector<ImageRow> images(const QString& pdf_path);

// The images of one page as pictures (soft masks too), in the order pdfimages lists them.
std::vector<QImage> extract_images(const QString& pdf_path, int page, const QString& work_dir);

// One page as a picture drawn by poppler (pdftoppm) at `dpi`: what a reader shows.
QImage render_page(const QString& pdf_path, int page, int dpi, const QString& work_dir);

// The colour of a rendered page at a point given in mm from the top-left corner.
QColor pixel_at(const QImage& page, int dpi, double x_mm, double y_mm);

// Placements "w 0 0 h x y cm" followed by an image's Do, in page order, converted to mm from the
// top-left corner: {x, y, w, h}.
struct Placement {
    double x = 0, y = 0, w = 0, h = 0;
};
std::vector<Placement> image_placements(const QString& page_content);

} // namespace pdf_probe
