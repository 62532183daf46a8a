// DOCX conversion of a large real document: Node.js's API docs, concatenated (about 3.5 MB).
// Run: build/bench/velmor_bench [--benchmark_filter=...]
#include "core/convert/converter.h"
#include "core/docx/document.h"
#include "core/docx/piece_deflater.h"
#include "core/markdown/classic_reader.h"
#include "core/markdown/source_text.h"
#include "core/render/docx_body.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace {

using bench_support::have_input;
using bench_support::node_docs_file;
using bench_support::set_bytes;

// The converter and the target path are made once, outside the timed loop. Each pass converts from
// path to path and writes over the file the pass before left in the temporary folder.
void BM_convert_to_docx(benchmark::State& state)
{
    // The first call also builds the concatenated file, so that work falls outside the timing.
    // When the docs are absent the benchmark is already marked as skipped, and the function has to
    // return before its loop.
    if (!have_input(state))
        return;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("node-all.docx"));
    MarkdownConverter converter;
    for (auto _ : state) {
        if (!converter.convert_to_docx(node_docs_file(), target))
            state.SkipWithError("conversion failed");
    }
    // The rate is measured against the Markdown input, not the DOCX written. It needs the final
    // iteration count, so it follows the loop.
    set_bytes(state);
}
BENCHMARK(BM_convert_to_docx)->Unit(benchmark::kMillisecond);

void BM_read_and_split(benchmark::State& state)
{
    if (!have_input(state))
        return;
    for (auto _ : state) {
        // The line views point into this string, so it has to be a named variable that outlives
        // the split.
        const QString text = read_markdown_file(node_docs_file());
        benchmark::DoNotOptimize(split_line_views(text).size());
    }
    set_bytes(state);
}
BENCHMARK(BM_read_and_split)->Unit(benchmark::kMillisecond);

// Times reading by the classic rules together with building the document, with the file already in
// memory.
void BM_build_body(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    for (auto _ : state) {
        docx::Document doc;
        // The body takes ownership of its reader, so each pass makes a new reader as well as a new
        // document. The Markdown text is shared by all passes.
        DocxBody(std::make_unique<markdown::ClassicReader>(md, markdown::ClassicRules::Docx), 150, QString(), {}).render(doc);
        benchmark::DoNotOptimize(doc.block_count());
    }
    set_bytes(state);
}
BENCHMARK(BM_build_body)->Unit(benchmark::kMillisecond);

// The document is rendered once before the loop, so only turning it into package parts is timed.
void BM_serialize_parts(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    docx::Document doc;
    DocxBody(std::make_unique<markdown::ClassicReader>(md, markdown::ClassicRules::Docx), 150, QString(), {}).render(doc);
    for (auto _ : state) {
        const auto parts = doc.parts();
        benchmark::DoNotOptimize(parts.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_serialize_parts)->Unit(benchmark::kMillisecond);

void BM_zip_package(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    docx::Document doc;
    DocxBody(std::make_unique<markdown::ClassicReader>(md, markdown::ClassicRules::Docx), 150, QString(), {}).render(doc);
    const auto parts = doc.parts();
    for (auto _ : state) {
        // The parts are reused unchanged, and range(0) is the compression level, from 1 to 6. Each
        // level is reported as its own run, with its package size beside the time.
        const QByteArray zip = docx::write_package(parts, static_cast<int>(state.range(0)));
        state.counters["zip_bytes"] = static_cast<double>(zip.size());
    }
    set_bytes(state);
}
// The level applies to the small parts: document.xml comes deflated already (see below).
BENCHMARK(BM_zip_package)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// The body XML of node-all (13 MB) deflated at the package's level: in one stream on this thread
// (range 0), as the zip library did it before, or in 1 MB pieces handed to the piece deflater's
// thread, each with the end of the one before as dictionary (range 1), as the document does it
// while its body is written. Reports the compressed size as a counter.
void BM_deflate_body(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    docx::Document doc;
    DocxBody(std::make_unique<markdown::ClassicReader>(md, markdown::ClassicRules::Docx), 150, QString(), {}).render(doc);
    const std::vector<docx::PackageEntry> parts = doc.parts();
    QByteArray body;
    // The package is built only to get at the body: content() yields the XML that both variants
    // then deflate.
    for (const docx::PackageEntry& entry : parts) {
        if (entry.name == QLatin1String("word/document.xml"))
            body = entry.content();
    }
    const qsizetype piece = 1 << 20;
    for (auto _ : state) {
        docx::DeflatedContent out;
        if (state.range(0) == 0) {
            // The whole body is one segment: it has no dictionary, and true marks it as the
            // segment that ends the stream.
            out = docx::deflate_segment(body, {}, true, docx::DEFAULT_DEFLATE_LEVEL);
        } else {
            // A new deflater for each pass keeps its set-up within the measured time and starts
            // without a tail from the pass before.
            docx::PieceDeflater deflater(docx::DEFAULT_DEFLATE_LEVEL);
            std::vector<std::size_t> pieces;
            qsizetype at = 0;
            // Strictly greater, so a non-empty body always leaves something for the closing
            // segment. A body of 2.5 MB queues two pieces and leaves 0.5 MB; one of exactly 2 MB
            // queues one and leaves 1 MB. Only the first piece is added with false, as nothing
            // precedes it to serve as dictionary.
            for (; body.size() - at > piece; at += piece)
                pieces.push_back(deflater.add(body.mid(at, piece), !pieces.empty()));
            // Segments are joined in the order they were added: each may refer back to the bytes
            // just before it, so another order would not inflate to the body.
            for (const std::size_t index : pieces)
                docx::append_segment(out, deflater.segment(index));
            // The remainder is deflated on this thread and alone ends the stream. Its dictionary
            // is the tail of the last queued piece.
            docx::append_segment(out, docx::deflate_segment(body.mid(at), deflater.last_tail(), true,
                                                            docx::DEFAULT_DEFLATE_LEVEL));
        }
        state.counters["deflated_bytes"] = static_cast<double>(out.data.size());
    }
    // Unlike the other benchmarks here, the rate counts bytes of body XML, since that is what gets
    // deflated.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
// Wall-clock time is needed because the processor time of the main thread would leave out the work
// done on the deflater's thread.
BENCHMARK(BM_deflate_body)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // This has to happen before the application object exists, because its constructor loads the
    // platform plugin. A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program name, so the benchmark options reach Initialize untouched. Qt
    // keeps a reference to this count, so it must live as long as the application object.
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
