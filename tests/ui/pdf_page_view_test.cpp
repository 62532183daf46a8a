// The preview's page area over Qt's PDF view: our idea of where each page lies must agree with the
// view's own (jumps, kept places and search marks depend on it), and zooming keeps the page read.
#include "core/convert/converter.h"
#include "support/test_support.h"
#include "ui/preview/pdf_page_view.h"

#include <QGuiApplication>
#include <QPdfDocument>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using testing_support::wait_until;

namespace {

// A PDF of about ten pages of our own, made once.
const QString& sample_pdf()
{
    // Both statics are made on the first call and last until the process ends, so the PDF stays on
    // disk for every test. `dir` comes first because the initialiser of `path` uses it. A failed
    // conversion leaves an empty path, which SetUp turns into a failure.
    static QTemporaryDir dir;
    static const QString path = [] {
        QByteArray text = "# Atlas\n";
        // 24 sections of 6 paragraphs make 144 paragraphs, enough to give the tests pages beyond
        // the highest one they jump to.
        for (int i = 1; i <= 24; ++i) {
            text += "\n## Region " + QByteArray::number(i) + "\n\n";
            for (int p = 0; p < 6; ++p)
                text += "A paragraph about region " + QByteArray::number(i) + " that fills a line or two.\n\n";
        }
        const QString md = dir.filePath("atlas.md");
        testing_support::write_file(md, text);
        const QString pdf = dir.filePath("atlas.pdf");
        MarkdownConverter converter;
        return converter.convert_to_pdf(md, pdf, true, 3, true) ? pdf : QString();
    }();
    return path;
}

class PdfPageViewTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so the tests may count on
    // a loaded document of at least eight pages and an exposed view of known size.
    void SetUp() override
    {
        ASSERT_FALSE(sample_pdf().isEmpty());
        ASSERT_EQ(doc.load(sample_pdf()), QPdfDocument::Error::None);
        ASSERT_GE(doc.pageCount(), 8);
        view.resize(700, 520);
        view.setDocument(&doc);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // A point is 1/72 inch, so a screen of 96 dots per inch gives 96 / 72 = 1.33 pixels per point
    // at zoom 1.
    double points_to_pixels() const { return QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

    // Declared before the view so that it is destroyed after it: the view keeps a pointer to the
    // document.
    QPdfDocument doc;
    PdfPageView view;
};

// `factor` is applied in Custom mode alone. The fitted modes work out their own scale from the
// viewport.
struct ZoomCase {
    const char* name;
    QPdfView::ZoomMode mode;
    double factor;
};

class PageLayout : public PdfPageViewTest, public ::testing::WithParamInterface<ZoomCase> {};

// The test framework finds this by argument lookup, so it has to stay in the namespace of
// ZoomCase. Without it, failures would print the parameter as raw bytes.
void PrintTo(const ZoomCase& c, std::ostream* out)
{
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Zooms, PageLayout,
                         ::testing::Values(ZoomCase{"fit_width", QPdfView::ZoomMode::FitToWidth, 1.0},
                                           ZoomCase{"fit_page", QPdfView::ZoomMode::FitInView, 1.0},
                                           ZoomCase{"custom_small", QPdfView::ZoomMode::Custom, 0.5},
                                           ZoomCase{"custom_large", QPdfView::ZoomMode::Custom, 1.7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(PageLayout, jumping_to_a_page_shows_that_page_by_the_views_own_count)
{
    view.setZoomMode(GetParam().mode);
    if (GetParam().mode == QPdfView::ZoomMode::Custom)
        view.setZoomFactor(GetParam().factor);
    // Page numbers count from 0, as in QPdfDocument, so these are the second, fourth and seventh
    // pages.
    for (int page : {1, 3, 6}) {
        view.jump_to(page);
        EXPECT_EQ(view.current_page(), page) << "page " << page;
        // The top of the page, less the little room left above it.
        EXPECT_EQ(view.verticalScrollBar()->value(), view.page_rect(page).top() - view.documentMargins().top());
    }
    const QRect first = view.page_rect(0);
    const QSize room = view.viewport()->size();
    switch (GetParam().mode) {
    case QPdfView::ZoomMode::FitToWidth:
        // The fitted page is 24 px narrower than the viewport, give or take one for rounding: a
        // viewport 690 wide gives a page of about 666.
        EXPECT_NEAR(first.width(), room.width() - 24, 1);
        break;
    case QPdfView::ZoomMode::FitInView:
        EXPECT_LE(first.height(), room.height());
        EXPECT_LE(first.width(), room.width());
        break;
    default:
        EXPECT_NEAR(view.effective_zoom(), GetParam().factor, 1e-9);
        // A page 595 points wide at 96 dots per inch and factor 0.5 is about 595 x 1.333 x 0.5 =
        // 397 px wide.
        EXPECT_NEAR(first.width(), doc.pagePointSize(0).width() * points_to_pixels() * GetParam().factor, 1);
    }
    // The same relation the other way round, for every mode: the zoom is the drawn width divided
    // by the width at zoom 1.
    EXPECT_NEAR(view.effective_zoom(), first.width() / (doc.pagePointSize(0).width() * points_to_pixels()), 0.01);
}

TEST_F(PdfPageViewTest, zoom_steps_and_resizes_keep_the_page_being_read_and_zoom_stays_within_limits)
{
    // Starts 300 points down the page, so that keeping the page is tested from within it and not
    // just from its top.
    view.jump_to(4, QPointF(0, 300));
    ASSERT_EQ(view.current_page(), 4);
    const double fitted = view.effective_zoom();

    view.zoom_in();
    EXPECT_EQ(view.zoomMode(), QPdfView::ZoomMode::Custom);
    // The step starts from the scale the fitted page had, not from a zoom factor stored earlier.
    EXPECT_NEAR(view.effective_zoom(), fitted * PdfPageView::kZoomStep, 0.01);
    EXPECT_EQ(view.current_page(), 4);
    view.zoom_out();
    // One step in and two out leave fitted x step / step / step, which is one step below the
    // fitted scale.
    view.zoom_out();
    EXPECT_NEAR(view.effective_zoom(), fitted / PdfPageView::kZoomStep, 0.01);
    EXPECT_EQ(view.current_page(), 4);

    // Forty steps go past the limit, and the exact comparison shows that the zoom lands on the
    // limit itself and not on the last full step before it.
    for (int i = 0; i < 40; ++i)
        view.zoom_in();
    EXPECT_DOUBLE_EQ(view.effective_zoom(), PdfPageView::kMaxZoom);
    for (int i = 0; i < 40; ++i)
        view.zoom_out();
    EXPECT_DOUBLE_EQ(view.effective_zoom(), PdfPageView::kMinZoom);

    view.set_fit(QPdfView::ZoomMode::FitInView);
    EXPECT_EQ(view.current_page(), 4);
    view.set_fit(QPdfView::ZoomMode::FitToWidth);
    EXPECT_EQ(view.current_page(), 4);
    EXPECT_NEAR(view.effective_zoom(), fitted, 0.01);

    // Narrower or wider, fitted pages change size; the page being read stays.
    for (const QSize size : {QSize(420, 520), QSize(900, 700)}) {
        // A visible widget gets its resize event within this call, so the page can be read without
        // waiting.
        view.resize(size);
        EXPECT_EQ(view.current_page(), 4) << size.width() << " wide";
    }
}

TEST_F(PdfPageViewTest, ctrl_wheel_zooms_and_a_plain_wheel_scrolls)
{
    const auto wheel = [this](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
        // 120 is one notch of an ordinary wheel in Qt's units of an eighth of a degree. The pixel
        // delta stays empty, as with a mouse that does not report one.
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // Delivered synchronously, so zoom and scroll position can be read right after the call.
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    const double zoom = view.effective_zoom();
    const int top = view.verticalScrollBar()->value();
    // A negative delta turns the wheel towards the user and scrolls down, which raises the bar's
    // value.
    wheel(-120, Qt::NoModifier);
    EXPECT_GT(view.verticalScrollBar()->value(), top);
    EXPECT_DOUBLE_EQ(view.effective_zoom(), zoom);

    wheel(120, Qt::ControlModifier);
    EXPECT_NEAR(view.effective_zoom(), zoom * PdfPageView::kZoomStep, 0.01);
    wheel(-120, Qt::ControlModifier);
    wheel(-120, Qt::ControlModifier);
    EXPECT_NEAR(view.effective_zoom(), zoom / PdfPageView::kZoomStep, 0.01);
}

TEST_F(PdfPageViewTest, a_search_mark_is_drawn_where_the_text_is_and_nowhere_else)
{
    view.setZoomMode(QPdfView::ZoomMode::Custom);
    view.setZoomFactor(1.0);
    const int page = 2;
    const QRectF hit(8, 200, 30, 20); // points from the page's top-left corner, in its blank margin
    // Scrolls to 150 points down the page, so the mark at 200 to 220 and the points 40 above and
    // below its centre are all in the viewport.
    view.jump_to(page, QPointF(0, 150));
    view.set_highlights(page, {hit});

    const QRect rect = view.page_rect(page);
    const double scale = rect.width() / doc.pagePointSize(page).width();
    const QPoint scroll(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    const auto on_screen = [&](QPointF points) {
        // Page position less scroll, plus the scaled point. With a page top at 2400, a scroll of
        // 2600 and a scale of 4/3, the point 210 lands at 2400 - 2600 + 280 = 80.
        return (rect.topLeft() - scroll + points * scale).toPoint();
    };
    const QImage shot = view.viewport()->grab().toImage();
    const auto greenish = [&](QPoint at) {
        // The grabbed image is in device pixels, so the position is multiplied by its ratio.
        const QColor c = shot.pixelColor(at * shot.devicePixelRatio());
        // Green must lead both other channels by more than 20. White and grey have equal channels
        // and fail.
        return c.green() > c.red() + 20 && c.green() > c.blue() + 20;
    };
    EXPECT_TRUE(greenish(on_screen(hit.center())));
    // The mark reaches 10 points from its centre, so 40 points away lies clearly outside it.
    EXPECT_FALSE(greenish(on_screen(hit.center() + QPointF(0, 40))));
    EXPECT_FALSE(greenish(on_screen(hit.center() - QPointF(0, 40))));

    view.clear_highlights();
    // The first picture is a copy and does not follow the view, so a new one is taken. `greenish`
    // still reads the old one, and its test is therefore repeated below.
    const QImage cleared = view.viewport()->grab().toImage();
    const QColor c = cleared.pixelColor(on_screen(hit.center()) * cleared.devicePixelRatio());
    EXPECT_FALSE(c.green() > c.red() + 20 && c.green() > c.blue() + 20);
}

} // namespace
