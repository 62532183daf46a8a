// Shared by the fuzz targets: one conversion of the fuzzed bytes, and checks that the document
// written is sound. A check that fails ends the process (libFuzzer then keeps the input).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz_support {

struct Case {
    QByteArray markdown;
    bool include_toc = true;
    bool include_cover = true;
    bool gfm = false;  // GitHub-flavoured Markdown mode
    int toc_depth = 3;
};

// Reports a failed check and ends the process (libFuzzer then keeps the input).
[[noreturn]] void fail(const QString& what);

// The engine reports on standard output, once per rejected input or warning; libFuzzer reports on
// standard error, which stays.
void silence_standard_output();

// Whether the bytes are text the program reads: UTF-8, or UTF-16 that begins with its mark.
bool is_text(const QByteArray& bytes);

// The first byte picks the options (table of contents, cover, GitHub-flavoured mode, depth 1 to
// 6); the rest is the Markdown file.
Case make_case(const std::uint8_t* data, std::size_t size);

enum class Format { Docx, Pdf };

// Converts the case through MarkdownConverter and checks the outcome: text (is_text) must give a
// sound document, anything else must fail without leaving a file.
void convert_and_check(const Case& input, Format format);

// Every XML part of the package is well-formed, every part has a content type, and every
// relationship a part uses is declared in its own .rels; returns what is wrong, or empty text.
QString docx_problem(const QString& docx_path);

// The file parses as a PDF without repairs: cross-reference table, objects, every stream and
// every page's content; returns what is wrong, or an empty text.
QString pdf_problem(const QString& pdf_path);

} // namespace fuzz_support
