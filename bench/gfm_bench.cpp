// GitHub-flavoured mode on a large real document: Node.js's API docs, concatenated (about
// 3.5 MB), to DOCX and PDF, and the steps that take the time. bench/gfm_vs_pandoc.sh times the
// whole command-line conversion against pandoc (DOCX), bench/gfm_pdf_vs_wkhtmltopdf.sh against
// pandoc and wkhtmltopdf (PDF).
// Run: build/bench/gfm_bench [--benchmark_filter=...]
#include "core/convert/converter.h"
#include "core/convert/velmor_pdf.h"
#include "core/markdown/source_text.h"
#include "core/render/docx_body.h"
#include "core/render/pdf_body.h"
#include "core/docx/document.h"
#include "core/markdown/gfm_reader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace {

using bench_support::have_input;
using bench_support::node_docs_file;
using bench_support::set_bytes;

// This is the temporary folder holding the concatenated file, not the folder the docs are
// installed in. Call it only once have_input has succeeded, since the path is empty otherwise.
QString node_docs_folder()
{
    return QFileInfo(node_docs_file()).absolutePath();
}

void BM_gfm_convert_to_docx(benchmark::State& state)
{
    if (!have_input(state))
        return;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("node-all.docx"));
    // The "markdown" setting is what selects the GitHub-flavoured mode; the converter in
    // docx_bench.cpp is made without it.
    MarkdownConverter converter(QVariantMap{{QStringLiteral("markdown"), QStringLiteral("gfm")}});
    for (auto _ : state) {
        // Both flags are false here but true in the PDF benchmark below, so the two times do not
        // cover the same options.
        if (!converter.convert_to_docx(node_docs_file(), target, false, 3, false))
            state.SkipWithError("conversion failed");
    }
    set_bytes(state);
}
BENCHMARK(BM_gfm_convert_to_docx)->Unit(benchmark::kMillisecond);

// The text is loaded beforehand, so the loop times parsing alone, along with freeing the model at
// the end of each pass.
void BM_gfm_read_model(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    for (auto _ : state) {
        const markdown::Document document = markdown::read_gfm(md, node_docs_folder());
        benchmark::DoNotOptimize(document.blocks.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_gfm_read_model)->Unit(benchmark::kMillisecond);

// The model is read once and stays const, so every pass renders the same blocks and parsing is
// left out of the time.
void BM_gfm_docx_body(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const markdown::Document document = markdown::read_gfm(read_markdown_file(node_docs_file()), node_docs_folder());
    for (auto _ : state) {
        // A new document for each pass keeps the blocks of one pass from adding to those of the
        // next.
        docx::Document doc;
        DocxBody body(document, 150, QString(), {});
        // Adding the styles is part of the measured time here, whereas BM_build_body in
        // docx_bench.cpp only renders.
        body.add_styles(doc);
        body.render(doc);
        benchmark::DoNotOptimize(doc.block_count());
    }
    set_bytes(state);
}
BENCHMARK(BM_gfm_docx_body)->Unit(benchmark::kMillisecond);

// Parsing, styles and rendering all happen before the loop. What is timed is to_bytes, called
// again and again on the same finished document.
void BM_gfm_docx_package(benchmark::State& state)
{
    if (!have_input(state))
        return;
    docx::Document doc;
    DocxBody body(markdown::read_gfm(read_markdown_file(node_docs_file()), node_docs_folder()), 150, QString(), {});
    body.add_styles(doc);
    body.render(doc);
    for (auto _ : state) {
        const QByteArray bytes = doc.to_bytes();
        benchmark::DoNotOptimize(bytes.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_gfm_docx_package)->Unit(benchmark::kMillisecond);

void BM_gfm_convert_to_pdf(benchmark::State& state)
{
    if (!have_input(state))
        return;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("node-all.pdf"));
    MarkdownConverter converter(QVariantMap{{QStringLiteral("markdown"), QStringLiteral("gfm")}});
    for (auto _ : state) {
        // Every pass writes to the same target, so the file is replaced each time and the folder
        // holds one PDF.
        if (!converter.convert_to_pdf(node_docs_file(), target, true, 3, true))
            state.SkipWithError("conversion failed");
    }
    set_bytes(state);
}
BENCHMARK(BM_gfm_convert_to_pdf)->Unit(benchmark::kMillisecond);

// The body drawn on pages, without reading the model or writing the file.
void BM_gfm_pdf_body(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const markdown::Document document = markdown::read_gfm(read_markdown_file(node_docs_file()), node_docs_folder());
    for (auto _ : state) {
        // The body is handed a model it may use up, so each pass needs its own copy. The clock is
        // stopped while that copy is made, as copying is no part of drawing.
        state.PauseTiming();
        markdown::Document copy = document;
        state.ResumeTiming();
        // The empty first argument is the logo path, so these pages are drawn without a logo.
        VelmorPDF pdf(QString(), QStringLiteral("Velmor Code"));
        pdf.set_auto_page_break(true, 25);
        pdf.add_page();
        // Moving hands over the copy only; the original document stays whole for the next pass.
        PdfBody(std::move(copy), QStringLiteral("default"), {}).render(pdf);
        benchmark::DoNotOptimize(pdf.page_count());
    }
    set_bytes(state);
}
BENCHMARK(BM_gfm_pdf_body)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A core application loads no platform plugin, so this program needs neither a display nor the
    // offscreen setting that the DOCX benchmark makes.
    QCoreApplication app(argc, argv);
    // Initialize takes its own options out of argv and stores them, so it has to come before the
    // run that obeys the filter.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
