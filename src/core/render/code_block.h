// Code blocks in DOCX and PDF, plain or highlighted in a syntax style, for both bodies: the line
// grammar's fenced lines in the defaults below, GitHub-flavoured code in its own place and style.
#pragma once

#include "core/docx/units.h"

#include <QString>

namespace docx {
class Document;
class Paragraph;
}
namespace pdf {
class Document;
}

// Where and how large a DOCX code block is drawn; the defaults are the line grammar's. With a
// paragraph style, the style alone sets the block's indent, spacing, font and size.
struct DocxCodeBlockFormat {
    QString paragraph_style;
    docx::Length left_indent = docx::Length::inches(0.3);
    docx::Length space_before = docx::Length::pt(6);
    docx::Length space_after = docx::Length::pt(6);
    QString font = QStringLiteral("Consolas");
    docx::Length size = docx::Length::pt(9);
};

// Appends `code` (lines joined by LF) as one paragraph, one visual line per source line. With a
// plain style ("default", "monochrome"), without a language, or when the language or style is
// unknown, it is one run as written; otherwise one run per token in the style's colours, on the
// style's shading when it has one. An unknown language or style leaves one DEBUG log line.
void add_docx_code_block(docx::Document& doc, const QString& code, const QString& language, const QString& style,
                         const DocxCodeBlockFormat& format = {});
// The same into a paragraph the caller made and placed (its runs, and the shading of a dark style).
void add_docx_code_runs(docx::Paragraph& block, const QString& code, const QString& language, const QString& style,
                        const DocxCodeBlockFormat& format = {});

// Where and how large a PDF code block is drawn (mm, points); the defaults are the line grammar's.
struct PdfCodeBlockFormat {
    double x = 15;
    double width = 180;
    double line_height = 5;
    double font_size = 9;
};

// Draws `code` (lines joined by LF; "" is one empty line) from the cursor down in Courier, each
// source line wrapped within the width, tabs as spaces to the next multiple of four columns.
// Plain as for add_docx_code_block; highlighted, each token in its colour, and a style with
// shading draws a filled box behind the lines. Afterwards the cursor is at the left margin below
// the block, and the text colour is black.
void draw_pdf_code_block(pdf::Document& pdf, const QString& code, const QString& language, const QString& style,
                         const PdfCodeBlockFormat& format = {});
