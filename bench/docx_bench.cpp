// DOCX conversion of a large real document: Node.js's API docs, concatenated (about 3.5 MB).
// Run: build/bench/velmor_bench [--benchmark_filter=...]
#include "core/converter.h"
#include "core/docx/document.h"
#include "core/markdown_rules.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const char* const NODE_DOCS = "/usr/share/doc/nodejs/api";

// The concatenation of every Markdown file of Node's docs, written once; empty when absent.
const QString& node_docs_file()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QDir docs(QString::fromLatin1(NODE_DOCS));
        const QStringList names = docs.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
        if (names.isEmpty() || !dir.isValid())
            return QString();
        QByteArray all;
        for (const QString& name : names) {
            QFile f(docs.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        const QString target = dir.filePath(QStringLiteral("node-all.md"));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(all) != all.size())
            return QString();
        return target;
    }();
    return path;
}

bool have_input(benchmark::State& state)
{
    if (node_docs_file().isEmpty()) {
        state.SkipWithError("Node.js API docs not installed (/usr/share/doc/nodejs/api)");
        return false;
    }
    return true;
}

void set_bytes(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * QFileInfo(node_docs_file()).size());
}

void BM_convert_to_docx(benchmark::State& state)
{
    if (!have_input(state))
        return;
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("node-all.docx"));
    MarkdownConverter converter;
    for (auto _ : state) {
        if (!converter.convert_to_docx(node_docs_file(), target))
            state.SkipWithError("conversion failed");
    }
    set_bytes(state);
}
BENCHMARK(BM_convert_to_docx)->Unit(benchmark::kMillisecond);

void BM_read_and_split(benchmark::State& state)
{
    if (!have_input(state))
        return;
    for (auto _ : state) {
        const QStringList lines = split_lines(read_markdown_file(node_docs_file()));
        benchmark::DoNotOptimize(lines.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_read_and_split)->Unit(benchmark::kMillisecond);

void BM_build_body(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    MarkdownConverter converter;
    for (auto _ : state) {
        docx::Document doc;
        converter._parse_markdown_to_docx(doc, md);
        benchmark::DoNotOptimize(doc.block_count());
    }
    set_bytes(state);
}
BENCHMARK(BM_build_body)->Unit(benchmark::kMillisecond);

void BM_serialize_parts(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString md = read_markdown_file(node_docs_file());
    MarkdownConverter converter;
    docx::Document doc;
    converter._parse_markdown_to_docx(doc, md);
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
    MarkdownConverter converter;
    docx::Document doc;
    converter._parse_markdown_to_docx(doc, md);
    const auto parts = doc.parts();
    for (auto _ : state) {
        const QByteArray zip = docx::write_package(parts, static_cast<int>(state.range(0)));
        state.counters["zip_bytes"] = static_cast<double>(zip.size());
    }
    set_bytes(state);
}
BENCHMARK(BM_zip_package)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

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
