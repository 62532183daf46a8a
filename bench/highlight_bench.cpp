// Code highlighting's cost on a large real document: Node.js's API docs (about 3.5 MB, a third
// of it fenced JavaScript and shell), converted plain ("default") and highlighted ("monokai"),
// and the lexer alone on all of its code; and blocks made to make the rules backtrack.
// Run: build/bench/highlight_bench
#include "core/convert/converter.h"
#include "core/markdown/line_rules.h"
#include "core/markdown/source_text.h"
#include "core/highlight/lexer.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace {

using bench_support::have_input;
using bench_support::node_docs_file;
using bench_support::set_bytes;

const char* style_of(const benchmark::State& state)
{
    return state.range(0) == 0 ? "default" : "monokai";
}

void BM_docx_in_style(benchmark::State& state)
{
    if (!have_input(state))
        return;
    QTemporaryDir out;
    MarkdownConverter converter({{"syntax_style", style_of(state)}});
    for (auto _ : state) {
        if (!converter.convert_to_docx(node_docs_file(), out.filePath("node.docx")))
            state.SkipWithError("conversion failed");
    }
    state.SetLabel(style_of(state));
    set_bytes(state);
}
BENCHMARK(BM_docx_in_style)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_pdf_in_style(benchmark::State& state)
{
    if (!have_input(state))
        return;
    QTemporaryDir out;
    MarkdownConverter converter({{"syntax_style", style_of(state)}});
    for (auto _ : state) {
        if (!converter.convert_to_pdf(node_docs_file(), out.filePath("node.pdf")))
            state.SkipWithError("conversion failed");
    }
    state.SetLabel(style_of(state));
    set_bytes(state);
}
BENCHMARK(BM_pdf_in_style)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every fenced block of the docs through the lexer, with the language its fence names.
void BM_lex_all_code(benchmark::State& state)
{
    if (!have_input(state))
        return;
    const QString text = read_markdown_file(node_docs_file());
    const std::vector<QStringView> lines = split_line_views(text);
    std::vector<std::pair<QString, QString>> blocks;
    qint64 bytes = 0;
    BlockSplitter splitter(lines, FenceRule::AtLineStart);
    for (MarkdownBlock block; splitter.next(block);) {
        if (block.kind == MarkdownBlock::Kind::Code) {
            blocks.emplace_back(code_text(block, lines), fence_language(lines[block.first - 1]));
            bytes += blocks.back().first.toUtf8().size();
        }
    }
    for (auto _ : state) {
        for (const auto& [code, language] : blocks)
            benchmark::DoNotOptimize(highlight::lex_code(code, language));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetLabel(QStringLiteral("%1 blocks").arg(blocks.size()).toStdString());
}
BENCHMARK(BM_lex_all_code)->Unit(benchmark::kMillisecond);

// Blocks made to make the rules backtrack (sh: slashes; perl: escaped quotes; our YAML:
// anchors), 1000 lines each: what the lexer's share of processor time holds them to.
void BM_lex_hostile_block(benchmark::State& state)
{
    const struct {
        const char* language;
        QString line;
    } cases[] = {
        {"sh", QString(290, '/')},
        {"perl", "\"" + QString("\\\"").repeated(144)},
        {"yaml", QString("&a *a ").repeated(48)},
    };
    const auto& c = cases[state.range(0)];
    const QString code = QStringList(1000, c.line).join('\n');
    for (auto _ : state)
        benchmark::DoNotOptimize(highlight::lex_code(code, c.language));
    state.SetBytesProcessed(state.iterations() * code.size());
    state.SetLabel(c.language);
}
BENCHMARK(BM_lex_hostile_block)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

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
