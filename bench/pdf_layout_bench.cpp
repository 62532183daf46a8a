// Cost of the PDF layer on a document shaped like converted Markdown: ~30-byte lines with inline
// markup, headings with outline entries, a logo header and a footer on every page.
#include "core/markdown/pdf_line_text.h"
#include "core/convert/velmor_pdf.h"

#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QStringList markdown_like_lines(int count)
{
    static const char* const words[] = {"the", "function", "returns", "a", "`Promise`", "that",
                                        "resolves", "with", "**buffer**", "when", "file",
                                        "descriptor", "is", "closed", "and", "[options](#opt)"};
    QStringList lines;
    lines.reserve(count);
    unsigned seed = 1;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < count; ++i) {
        if (i % 50 == 0) {
            lines << QStringLiteral("## Heading %1").arg(i);
            continue;
        }
        QString line;
        const unsigned n = next() % 9;
        for (unsigned w = 0; w < n; ++w)
            line += QLatin1String(words[next() & 15]) + QLatin1Char(' ');
        lines << line;
    }
    return lines;
}

void lay_out(VelmorPDF& doc, const QStringList& lines)
{
    doc.set_auto_page_break(true, 25);
    // The only explicit page; the later ones come from the automatic break set just above.
    doc.add_page();
    for (const QString& raw : lines) {
        const QString text = clean_text_for_pdf(raw);
        // Headings are recognised on the raw line, but the text drawn is the cleaned one. Dropping
        // three characters from it relies on cleaning leaving the "## " in place.
        if (raw.startsWith(QLatin1String("## "))) {
            doc.ln(3);
            doc.set_font(pdf::Font::HelveticaBold, 14);
            doc.set_text_color(45, 143, 61);
            // The entry is added before the heading is drawn, while the position is still at its
            // top.
            doc.add_outline_entry(text.mid(3), 1);
            doc.set_x(10);
            doc.multi_cell(190, 7, text.mid(3));
            // The colour stays in force until changed, so it goes back to black here; the body
            // branch sets a font but no colour.
            doc.set_text_color(0);
            doc.ln(1);
        } else if (text.isEmpty()) {
            doc.ln(4);
        } else {
            doc.set_font(pdf::Font::Helvetica, 11);
            doc.set_x(10);
            doc.multi_cell(190, 6, text);
        }
    }
}

// Owns the folder with the logo, which is deleted along with it, so a fixture must outlive the
// documents that use its path.
struct Fixture {
    QTemporaryDir dir;
    QString logo;
    Fixture()
    {
        QImage image(540, 200, QImage::Format_ARGB32);
        // An alpha of 102 out of 255 is 40 percent opacity, so the logo carries transparency over
        // its whole area.
        image.fill(QColor(57, 167, 81, 102));
        logo = dir.filePath(QStringLiteral("logo.png"));
        image.save(logo);
    }
};

// Measures the cleaning step of lay_out by itself, and counts lines rather than bytes.
void BM_clean_text(benchmark::State& state)
{
    const QStringList lines = markdown_like_lines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const QString& line : lines)
            benchmark::DoNotOptimize(clean_text_for_pdf(line));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Layout only: cleaning, wrapping and libharu's page objects, without serialising.
void BM_layout(benchmark::State& state)
{
    // Static, so the logo is drawn and saved once, however often the library calls this function
    // to settle its iteration count.
    static Fixture fixture;
    const QStringList lines = markdown_like_lines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VelmorPDF doc(fixture.logo, QStringLiteral("Think before you print.\nVelmor Code"));
        lay_out(doc, lines);
        state.counters["pages"] = doc.page_count();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Layout and the finished file's bytes; range(1) switches stream compression.
void BM_layout_and_serialise(benchmark::State& state)
{
    static Fixture fixture;
    const QStringList lines = markdown_like_lines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        VelmorPDF doc(fixture.logo, QStringLiteral("Think before you print.\nVelmor Code"));
        // Set before anything is laid out, so one setting holds for all the pages.
        doc.set_compression(state.range(1) != 0);
        lay_out(doc, lines);
        // Only this step differs from BM_layout, apart from the compression setting, so the gap
        // between the two times is roughly the cost of serialising.
        const QByteArray bytes = doc.to_bytes();
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

// About the line count of the 3.5 MB Markdown target.
BENCHMARK(BM_clean_text)->Arg(115000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_layout)->Arg(115000)->Unit(benchmark::kMillisecond);
// The second argument runs the same lines with compression on, then off; the "bytes" counter shows
// what it saves.
BENCHMARK(BM_layout_and_serialise)->Args({115000, 1})->Args({115000, 0})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt gets the real arguments and removes those it knows, such as -platform, before the
    // benchmark library reads the rest. No offscreen default is set here, so without a display the
    // platform has to be chosen by argument or environment.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
