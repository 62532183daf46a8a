// A table: a grid of cells, each holding paragraphs.
#pragma once

#include "core/docx/paragraph.h"
#include "core/docx/units.h"

#include <QString>

#include <optional>
#include <vector>

namespace docx {

class TableCell {
public:
    TableCell() : paragraphs_(1) {}

    // Replaces the cell's content by one paragraph holding `text` as one run.
    void set_text(const QString& text)
    {
        paragraphs_.assign(1, Paragraph());
        paragraphs_.front().add_run(text);
    }

    std::vector<Paragraph>& paragraphs() { return paragraphs_; }
    const std::vector<Paragraph>& paragraphs() const { return paragraphs_; }

    QString text() const
    {
        QString out;
        for (const Paragraph& p : paragraphs_) {
            if (!out.isEmpty())
                out += QLatin1Char('\n');
            out += p.text();
        }
        return out;
    }

private:
    std::vector<Paragraph> paragraphs_;  // never empty: a cell needs a paragraph
};

using TableRow = std::vector<TableCell>;

class Table {
public:
    // Columns of equal width that together span `total_width`.
    Table(int rows, int columns, QString style_id, Length total_width);
    // Columns of the given widths (twips, each at least 1).
    Table(int rows, std::vector<qint64> column_widths_twips, QString style_id);

    const QString& style_id() const { return style_id_; }
    // The first rows repeat at the top of each page the table runs onto.
    int header_rows() const { return header_rows_; }
    Table& set_header_rows(int rows) { header_rows_ = rows; return *this; }
    // Distance from the left margin.
    const std::optional<Length>& indent() const { return indent_; }
    Table& set_indent(Length indent) { indent_ = indent; return *this; }

    int column_count() const { return static_cast<int>(column_widths_.size()); }
    // Every row, those written out already included.
    int row_count() const { return written_rows_ + static_cast<int>(rows_.size()); }
    const std::vector<qint64>& column_widths_twips() const { return column_widths_; }

    // The reference stays valid until the next row is added.
    TableRow& add_row();
    // Rows are counted from the first row still held (see rows()).
    TableRow& row(int index) { return rows_.at(index); }
    // The rows not written out yet (Document::write_table_rows), which follow written_rows().
    const std::vector<TableRow>& rows() const { return rows_; }
    TableCell& cell(int row, int column) { return rows_.at(row).at(column); }
    int written_rows() const { return written_rows_; }
    // The rows held were written out: they are let go.
    void drop_rows();

private:
    QString style_id_;
    std::vector<qint64> column_widths_;
    std::vector<TableRow> rows_;
    int written_rows_ = 0;
    int header_rows_ = 0;
    std::optional<Length> indent_;
};

} // namespace docx
