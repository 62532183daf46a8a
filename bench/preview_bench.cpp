// The preview of a 300-page document: from the double-click on its row in the main window's file
// list to the first page drawn on screen. Each iteration double-clicks (real mouse events), the
// window converts the file on its worker thread into its private folder, loads the PDF and draws
// the first page; the time runs until the first paint of the page area after Qt's renderer has
// delivered the first page's picture. Counters: to_document_ms (double-click to the PDF loaded)
// and pages. Beside it, the same conversion alone (the window's options, no window), which is what
// the command line does. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Run: build/bench/preview_bench, or bench/preview_under_load.sh for both cores kept busy.
#include "core/config/config_manager.h"
#include "core/convert/conversion_job.h"
#include "core/convert/converter.h"
#include "ui/main_window.h"
#include "ui/preview/preview_window.h"
#include "ui/widgets/file_list.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

// About 300 A4 pages with the cover and contents: 700 chapters of six wrapped paragraphs.
QByteArray long_document()
{
    QByteArray text = "# Operations Handbook\n\nHow the service is run, chapter by chapter.\n";
    for (int i = 1; i <= 700; ++i) {
        text += "\n## Chapter " + QByteArray::number(i) + "\n\n";
        for (int p = 0; p < 5; ++p)
            text += "Paragraph " + QByteArray::number(p) + " of chapter " + QByteArray::number(i) +
                    " explains one step of the procedure in ordinary words, long enough to wrap over two "
                    "lines of the page.\n\n";
    }
    return text;
}

void send_mouse(QWidget* target, QEvent::Type type, QPoint at)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// A double-click as the system delivers it: press, release, press, double-click, release.
void double_click(QWidget* target, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        send_mouse(target, type, at);
}

// Notes the first paint of the page area after the first page's picture came from the renderer.
class FirstPageWatch : public QObject {
public:
    explicit FirstPageWatch(PreviewWindow* preview) : view_(preview->view)
    {
        // Qt 6.4's view draws through a QPdfPageRenderer of its own.
        auto* renderer = view_->findChild<QPdfPageRenderer*>();
        usable_ = renderer != nullptr;
        if (renderer)
            connect(renderer, &QPdfPageRenderer::pageRendered, this, [this](int page) {
                if (page == 0)
                    rendered_ = true;
            });
        view_->viewport()->installEventFilter(this);
    }
    bool usable() const { return usable_; }
    bool drawn() const { return drawn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_->viewport() && event->type() == QEvent::Paint && rendered_)
            drawn_ = true;
        return false;
    }

private:
    PdfPageView* view_;
    bool usable_ = false;
    bool rendered_ = false;
    bool drawn_ = false;
};

struct Setup {
    QTemporaryDir dir;
    std::optional<ConfigManager> config;
    std::unique_ptr<MainWindow> window;
    QString markdown;

    Setup()
    {
        QFile settings(dir.filePath(QStringLiteral("user_config.yaml")));
        settings.open(QIODevice::WriteOnly);
        settings.write("privacy:\n  oobe_completed: true\n");
        settings.close();
        config.emplace(dir.filePath(QStringLiteral("user_config.yaml")));
        markdown = dir.filePath(QStringLiteral("handbook.md"));
        QFile file(markdown);
        const QByteArray text = long_document();
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        window = std::make_unique<MainWindow>(*config);
        window->show();
        window->file_list->add_file(markdown);
    }
};

void BM_double_click_to_first_page(benchmark::State& state)
{
    Setup setup;
    DragDropFileList* list = setup.window->file_list;
    const QPoint row = list->visualItemRect(list->item(0)).center();
    QApplication::processEvents();
    double to_document_ms = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        double_click(list->viewport(), row);
        QPointer<PreviewWindow> preview = setup.window->findChild<PreviewWindow*>();
        if (!preview) {
            state.SkipWithError("the double-click opened no preview");
            return;
        }
        FirstPageWatch watch(preview);
        if (!watch.usable()) {
            state.SkipWithError("this Qt's PDF view has no QPdfPageRenderer to follow");
            return;
        }
        double loaded_at = 0;
        while (!watch.drawn() && timer.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (loaded_at == 0 && preview->document())
                loaded_at = timer.nsecsElapsed() / 1e6;
        }
        const double elapsed = timer.nsecsElapsed() / 1e9;
        if (!watch.drawn()) {
            state.SkipWithError("the first page was not drawn within a minute");
            return;
        }
        state.SetIterationTime(elapsed);
        to_document_ms += loaded_at;
        pages = preview->document()->pageCount();

        preview->close();
        while (preview)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.counters["to_document_ms"] = benchmark::Counter(to_document_ms / double(state.iterations()));
    state.counters["pages"] = pages;
}

BENCHMARK(BM_double_click_to_first_page)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_conversion_alone(benchmark::State& state)
{
    Setup setup;
    const ConversionOptions options = setup.window->_conversion_options();
    QTemporaryDir out;
    ConversionRequest request;
    request.files = {setup.markdown};
    request.output_dir = out.path();
    request.output_format = QStringLiteral("pdf");
    request.include_toc = options.include_toc;
    request.toc_depth = options.toc_depth;
    request.include_cover = options.include_cover;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        MarkdownConverter converter(options);
        if (!ConversionJob(converter, request, {}).run().success) {
            state.SkipWithError("the conversion failed");
            return;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

BENCHMARK(BM_conversion_alone)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private settings folder: nothing of a real user's settings is read or written.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("VELMOR_SUPABASE_URL", "");
    qputenv("VELMOR_SENTRY_DSN", "");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
