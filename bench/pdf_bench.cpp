// PDF conversion of a large real document: Node.js's API docs, concatenated (about 3.5 MB).
// Run: build/bench/pdf_bench [--benchmark_filter=...]
#include "core/convert/converter.h"
#include "core/markdown/classic_reader.h"
#include "core/markdown/pdf_line_text.h"
#include "core/markdown/source_text.h"
#include "core/render/pdf_body.h"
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

// The body alone: reading by the line grammar's PDF rules (cleaning each line), line breaking and
// drawing into libharu's objects.
void BM_pdf_body_layout(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    for (auto _ : state) {
        VelmorPDF pdf(QString(), QStringLiteral("Velmor Code"));
        pdf.set_auto_page_break(true, 25);
        pdf.add_page();
        PdfBody(std::make_unique<markdown::ClassicReader>(md, markdown::ClassicRules::Pdf), QStringLiteral("default"), {}).render(pdf);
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
            kept += clean_text_for_pdf(line.toString()).size();
        benchmark::DoNotOptimize(kept);
    }
    set_bytes(state);
}
BENCHMARK(BM_clean_every_line)->Unit(benchmark::kMillisecond);

// A megabyte of text in many scripts: Latin-1 and Latin Extended, Greek, Cyrillic, Chinese,
// Japanese, Korean, Hebrew and Arabic (right to left), symbols, in headings, paragraphs, a table
// and code. Every embedded face is loaded, used and cut down once per conversion.
QString mixed_scripts_file(const QTemporaryDir& dir)
{
    const QString block = QString::fromUtf8(
        "# \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u2014 \u0420\u0443\u0441\u0441\u043a\u0438\u0439 \u2014 \u4e2d\u6587\n\n"
        "Caf\u00e9, na\u00efve, \u0141\u00f3d\u017a, P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148, "
        "\u0130stanbul. \u0397 \u03b3\u03c1\u03ae\u03b3\u03bf\u03c1\u03b7 \u03b1\u03bb\u03b5\u03c0\u03bf\u03cd "
        "\u03c0\u03b7\u03b4\u03ac. \u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 "
        "\u044d\u0442\u0438\u0445 \u0431\u0443\u043b\u043e\u043a. \u6211\u80fd\u541e\u4e0b\u73bb\u7483"
        "\u800c\u4e0d\u4f24\u8eab\u4f53\u3002\u79c1\u306f\u30ac\u30e9\u30b9\u3092\u98df\u3079\u3089"
        "\u308c\u307e\u3059\u3002\ub098\ub294 \uc720\ub9ac\ub97c \uba39\uc744 \uc218 \uc788\uc5b4\uc694.\n\n"
        "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd! \u05d6\u05d5\u05d4\u05d9 \u05e4\u05e1\u05e7\u05d4 "
        "\u05e2\u05dd 123 \u05d5-English.\n\n"
        "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 \u0647\u0630\u0647 "
        "\u0641\u0642\u0631\u0629 \u0628\u0627\u0644\u0644\u063a\u0629 \u0627\u0644\u0639\u0631\u0628\u064a\u0629.\n\n"
        "| \u8a9e | \u05e2\u05d1\u05e8\u05d9\u05ea | \u2192 \u2211 \u2264 \u2605 |\n|---|---|---|\n"
        "| \ud55c\uad6d\uc5b4 | \u05e9\u05dc\u05d5\u05dd | \u20ac \u00a3 \u00a9 |\n\n"
        "```\nlet \u03c0 = 3.14; // \u250c\u2500\u2510 \u4e2d\u6587\n```\n\n");
    QString text;
    while (text.toUtf8().size() < (1 << 20) - block.toUtf8().size())
        text += block;
    const QString path = dir.filePath(QStringLiteral("mixed.md"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

void BM_convert_mixed_scripts_to_pdf(benchmark::State& state)
{
    QTemporaryDir out;
    const QString input = mixed_scripts_file(out);
    const QString target = out.filePath(QStringLiteral("mixed.pdf"));
    MarkdownConverter converter;
    for (auto _ : state) {
        if (!converter.convert_to_pdf(input, target))
            state.SkipWithError("conversion failed");
    }
    state.counters["pdf_bytes"] = static_cast<double>(QFileInfo(target).size());
    state.SetBytesProcessed(state.iterations() * QFileInfo(input).size());
}
BENCHMARK(BM_convert_mixed_scripts_to_pdf)->Unit(benchmark::kMillisecond);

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
