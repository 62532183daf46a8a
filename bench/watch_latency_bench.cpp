// Watch mode's delay from the last write of a save to the finished document, on each notifier.
// Each iteration saves a README-sized Markdown file (at once, or in ten pieces over a second),
// waits for the watch to report it settled, and converts it to DOCX as the window's job would.
// The time reported per iteration runs from the last write to the written document; the counters
// split it into the wait for the report (settle_ms, the quiet period included) and the conversion.
// Run: build/bench/watch_latency_bench [--benchmark_filter=...]
#include "core/convert/converter.h"
#include "core/watch/qt_file_system_observer.h"
#include "core/watch/settled_file_watch.h"
#if defined(__linux__)
#include "core/watch/inotify_observer.h"
#endif

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray readme_text()
{
    QByteArray text = "# Project\n\nAn introduction with **bold** and `code`.\n\n";
    for (int i = 0; i < 60; ++i) {
        text += "## Section " + QByteArray::number(i) + "\n\nA paragraph of ordinary words that says what the "
                "section is about, long enough to wrap once or twice on a page.\n\n- one\n- two\n\n";
    }
    return text;
}

// Saves reported by the watch, handed to the benchmark's thread.
class Reports {
public:
    void add()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        last_ = Clock::now();
        cv_.notify_all();
    }
    // Waits for report number `n`; returns when it came (or time_point{} after 30 s).
    Clock::time_point wait_for(int n)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= n; }))
            return {};
        return last_;
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
    Clock::time_point last_;
};

ObserverFactory backend(int index)
{
#if defined(__linux__)
    if (index == 0)
        return [](std::shared_ptr<FileSystemEventHandler> h, const QString& folder) {
            return std::unique_ptr<FileSystemObserver>(new InotifyObserver(std::move(h), folder));
        };
#endif
    (void)index;
    return [](std::shared_ptr<FileSystemEventHandler> h, const QString& folder) {
        return std::unique_ptr<FileSystemObserver>(new QtFileSystemObserver(std::move(h), folder));
    };
}

// Writes the whole text at once, or in ten pieces 0.1 s apart with the file held open.
Clock::time_point save(const QString& path, const QByteArray& text, bool in_pieces)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    if (!in_pieces) {
        file.write(text);
        const auto last = Clock::now();
        file.close();
        return last;
    }
    const qsizetype piece = text.size() / 10 + 1;
    Clock::time_point last;
    for (qsizetype at = 0; at < text.size(); at += piece) {
        QThread::msleep(100);
        file.write(text.mid(at, piece));
        last = Clock::now();
    }
    file.close();
    return last;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Args: back end (0 inotify, 1 QFileSystemWatcher), watch delay in ms, 1 to save in pieces.
void BM_last_write_to_document(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.md"));
    const QString output = dir.filePath(QStringLiteral("notes.docx"));
    const QByteArray text = readme_text();
    QFile::remove(notes);
    QFile(notes).open(QIODevice::WriteOnly);
    auto reports = std::make_shared<Reports>();
    SettledFileWatch watch(notes, state.range(1) / 1000.0, [reports](const QString&) { reports->add(); }, {},
                           backend(static_cast<int>(state.range(0))));
    MarkdownConverter converter;
    double settle_total = 0;
    int extra_reports = 0;
    int n = 0;
    for (auto _ : state) {
        const Clock::time_point last_write = save(notes, text, state.range(2) != 0);
        const Clock::time_point reported = reports->wait_for(++n);
        if (reported == Clock::time_point{}) {
            state.SkipWithError("no report within 30 s");
            break;
        }
        if (!converter.convert_to_docx(notes, output)) {
            state.SkipWithError("conversion failed");
            break;
        }
        const Clock::time_point written = Clock::now();
        settle_total += ms(reported - last_write);
        state.SetIterationTime(std::chrono::duration<double>(written - last_write).count());
        // Any report beyond one per save would be a conversion of a save in progress.
        extra_reports += reports->count() - n;
        n = reports->count();
    }
    state.counters["settle_ms"] = n ? settle_total / state.iterations() : 0;
    state.counters["extra_reports"] = extra_reports;
}

void arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"backend", "delay_ms", "pieces"});
#if defined(__linux__)
    const int first_backend = 0;
#else
    const int first_backend = 1;
#endif
    for (int backend_index = first_backend; backend_index <= 1; ++backend_index)
        for (int delay : {500, 1000})
            for (int pieces : {0, 1})
                b->Args({backend_index, delay, pieces});
}

BENCHMARK(BM_last_write_to_document)
    ->Apply(arguments)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
