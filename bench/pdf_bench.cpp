// PDF conversion of a large real document: Node.js's API docs, concatenated (about 3.5 MB).
// Run: build/bench/pdf_bench [--benchmark_filter=...]
#include "core/convert/converter.h"
#include "core/convert/markdown_rules.h"
#include "core/convert/velmor_pdf.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace {

using bench_support::have_input;
using bench_support::node_docs_file;
using bench_support::set_bytes;

// A logo like a real one: a few hundred pixels with a soft edge, so every page header carries an
// image with a soft mask.
QString make_logo(const QTemporaryDir& dir)
{
    QImage logo(400, 120, QImage::Format_ARGB32);
    logo.fill(QColor(57, 167, 81, 255));
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < logo.height(); ++y)
            logo.setPixelColor(x, y, QColor(57, 167, 81, x * 6));
    }
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    logo.save(path);
    return path;
}

// The whole operation as the application runs it: cover, contents, body, written to disk.
// Arg: 1 with a logo on the cover and in every page header.
void BM_convert_to_pdf(benchmark::State& state)
{
    if (!have_input(state))
        return;
    QTemporaryDir out;
    QVariantMap config;
    if (state.range(0))
        config["logo_path"] = make_logo(out);
    const QString target = out.filePath(QStringLiteral("node-all.pdf"));
    MarkdownConverter converter(config);
    for (auto _ : state) {
        if (!converter.convert_to_pdf(node_docs_file(), target))
            state.SkipWithError("conversion failed");
    }
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(target).size());
    set_bytes(state);
}
BENCHMARK(BM_convert_to_pdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The body's layout alone: cleaning, line breaking and drawing into libharu's objects.
void BM_pdf_body_layout(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    const std::vector<QStringView> lines = split_line_views(md);
    MarkdownConverter converter;
    for (auto _ : state) {
        VelmorPDF pdf(QString(), converter.footer_text);
        pdf.set_auto_page_break(true, 25);
        pdf.add_page();
        converter._add_pdf_body(pdf, lines);
        state.counters["pages"] = pdf.page_count();
    }
    set_bytes(state);
}
BENCHMARK(BM_pdf_body_layout)->Unit(benchmark::kMillisecond);

// The text cleaning of every line, which the body applies before any other rule.
void BM_clean_every_line(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    const std::vector<QStringView> lines = split_line_views(md);
    for (auto _ : state) {
        qsizetype kept = 0;
        for (const QStringView line : lines)
            kept += MarkdownConverter::_clean_text_for_pdf(line.toString()).size();
        benchmark::DoNotOptimize(kept);
    }
    set_bytes(state);
}
BENCHMARK(BM_clean_every_line)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
