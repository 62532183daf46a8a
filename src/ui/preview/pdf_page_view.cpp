/*
 * Shows a PDF in Qt's view and adds flicker-free document changes, zooming that keeps the reader's
 * place, jumps and highlights. When the document changes, a picture of the old view covers the new
 * one until the pages in view are drawn or a timer runs out. The rest builds on page_sizes() and
 * page_rect(), which work out where Qt lays out the pages; anchors, jumps, highlights and the
 * drawn-pages check read positions from them. These positions are in content coordinates, from
 * which the scroll offset is subtracted when painting.
 */
#include "ui/preview/pdf_page_view.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfPageRenderer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

// screen_resolution_ is pixels per PDF point, of which there are 72 to the inch: a 96 dpi screen
// gives 1.333, so a page 595 points wide is about 793 pixels at zoom 1.
PdfPageView::PdfPageView(QWidget* parent)
    : QPdfView(parent),
      screen_resolution_(QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0),
      highlight_color_(57, 167, 81)
{
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::FitToWidth);
    setPageSpacing(12);
    setDocumentMargins(QMargins(12, 12, 12, 12));
    // Qt's view draws its pages through a renderer of its own; it says when each page is ready.
    if (auto* renderer = findChild<QPdfPageRenderer*>())
        connect(renderer, &QPdfPageRenderer::pageRendered, this, [this](int page) { on_page_drawn(page); });
    // Upper limit for the held picture: after three seconds it goes even if the renderer has not
    // reported the needed pages.
    hold_limit_ = new QTimer(this);
    hold_limit_->setSingleShot(true);
    hold_limit_->setInterval(3000);
    connect(hold_limit_, &QTimer::timeout, this, &PdfPageView::release_picture);
}

// The grab must come before setDocument(), while the old pages are still showing. If a picture is
// already held, paintEvent() draws it into the new grab, so quick successive changes stay covered.
// A hidden view or one without pages has nothing worth holding.
void PdfPageView::show_document(QPdfDocument* next)
{
    if (isVisible() && document() && document()->pageCount() > 0) {
        held_ = viewport()->grab();
        hold_limit_->start();
    }
    // Reset before the document is set, so that pages reported from then on count towards the new
    // one.
    drawn_.clear();
    awaiting_pages_ = true;
    setDocument(next);
}

QList<int> PdfPageView::pages_in_view() const
{
    QList<int> pages;
    const QRect shown(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()), viewport()->size());
    const QList<QSize> sizes = page_sizes();
    for (int page = 0; page < sizes.size(); ++page) {
        const QRect rect = page_rect(page);
        // Pages are stacked downwards, so once one starts below the visible area the later ones do
        // too.
        if (rect.top() > shown.bottom())
            break;
        if (rect.intersects(shown))
            pages << page;
    }
    return pages;
}

// With pages 3 and 4 in view, the report for 3 returns early and the one for 4 finishes the wait.
// Clearing awaiting_pages_ makes the signal come once per show_document(); later redraws, after a
// scroll for instance, stop at the first test.
void PdfPageView::on_page_drawn(int page)
{
    if (!awaiting_pages_)
        return;
    drawn_.insert(page);
    for (int needed : pages_in_view())
        if (!drawn_.contains(needed))
            return;
    awaiting_pages_ = false;
    drawn_.clear();
    release_picture();
    Q_EMIT pages_in_view_drawn();
}

// Reached from the timer as well as from on_page_drawn(). It leaves awaiting_pages_ alone, so
// after a timeout pages_in_view_drawn() can still follow.
void PdfPageView::release_picture()
{
    hold_limit_->stop();
    if (held_.isNull())
        return;
    held_ = QPixmap();
    viewport()->update();
}

// Empty until the document is ready, which makes page_rect() return a null rectangle and its
// callers do nothing.
QList<QSize> PdfPageView::page_sizes() const
{
    QList<QSize> sizes;
    const QPdfDocument* doc = document();
    if (!doc || doc->status() != QPdfDocument::Status::Ready)
        return sizes;
    const QMargins margins = documentMargins();
    const QSize room = viewport()->size();
    sizes.reserve(doc->pageCount());
    // The same arithmetic as QPdfView's own layout, rounding included, so positions agree.
    for (int page = 0; page < doc->pageCount(); ++page) {
        const QSizeF points = doc->pagePointSize(page);
        QSize size;
        switch (zoomMode()) {
        case ZoomMode::Custom:
            size = QSizeF(points * screen_resolution_ * zoomFactor()).toSize();
            break;
        case ZoomMode::FitToWidth: {
            // Example at 96 dpi with a viewport 824 wide and 12 px margins: a page of 595 x 842
            // points rounds to 793 x 1123, the factor is 800 / 793, and the result is 800 x 1133.
            // The qMax() avoids dividing by zero.
            size = QSizeF(points * screen_resolution_).toSize();
            const qreal factor =
                qreal(room.width() - margins.left() - margins.right()) / qreal(qMax(1, size.width()));
            size *= factor;
            break;
        }
        case ZoomMode::FitInView: {
            const QSize fit(room + QSize(-margins.left() - margins.right(), -pageSpacing()));
            size = QSizeF(points * screen_resolution_).toSize().scaled(fit, Qt::KeepAspectRatio);
            break;
        }
        }
        sizes.append(size);
    }
    return sizes;
}

// Continuing that example with equal pages, page 0 starts at y = 12 and page 1 at 12 + 1133 + 12 =
// 1157. Pages are centred in the wider of the viewport and the widest page plus margins, here x =
// (824 - 800) / 2 = 12.
QRect PdfPageView::page_rect(int page) const
{
    const QList<QSize> sizes = page_sizes();
    if (page < 0 || page >= sizes.size())
        return {};
    const QMargins margins = documentMargins();
    int widest = 0;
    for (const QSize& size : sizes)
        widest = std::max(widest, size.width());
    const int total_width = widest + margins.left() + margins.right();
    int y = margins.top();
    for (int i = 0; i < page; ++i)
        y += sizes[i].height() + pageSpacing();
    const int x = (std::max(total_width, viewport()->width()) - sizes[page].width()) / 2;
    return QRect(QPoint(x, y), sizes[page]);
}

// In the fitting modes zoomFactor() does not tell the size on screen, so the zoom is worked out
// from the laid-out width: 800 / 793.3 is about 1.01.
double PdfPageView::effective_zoom() const
{
    const QPdfDocument* doc = document();
    if (zoomMode() == ZoomMode::Custom || !doc || doc->pageCount() == 0)
        return zoomFactor();
    const int page = std::max(0, current_page());
    const double points = doc->pagePointSize(page).width() * screen_resolution_;
    return points > 0 ? page_rect(page).width() / points : zoomFactor();
}

// The place at the top edge as a page and a fraction of its height, which survives a change of
// page size. Offset 1723 in the example is page 1 at (1723 - 1157) / 1133, about 0.5. The gap
// below a page belongs to that page, with the fraction held at 1.
PdfPageView::Anchor PdfPageView::anchor() const
{
    const int top = verticalScrollBar()->value();
    const QList<QSize> sizes = page_sizes();
    int y = documentMargins().top();
    for (int page = 0; page < sizes.size(); ++page) {
        const int bottom = y + sizes[page].height() + pageSpacing();
        if (top < bottom || page == sizes.size() - 1)
            return {page, std::clamp(double(top - y) / std::max(1, sizes[page].height()), 0.0, 1.0)};
        y = bottom;
    }
    return {};
}

void PdfPageView::restore_anchor(const Anchor& anchor)
{
    const QRect rect = page_rect(anchor.page);
    if (rect.isNull())
        return;
    verticalScrollBar()->setValue(rect.top() + int(anchor.fraction * rect.height()));
}

void PdfPageView::set_zoom(double factor)
{
    // Taken before the zoom changes, since the offset has meaning only in the old layout; it is
    // restored once the new layout exists.
    const Anchor place = anchor();
    setZoomMode(ZoomMode::Custom);
    setZoomFactor(std::clamp(factor, kMinZoom, kMaxZoom));
    restore_anchor(place);
}

void PdfPageView::zoom_in()
{
    // Starting from the zoom on screen keeps the first step out of a fitting mode from jumping to
    // an unrelated stored factor.
    set_zoom(effective_zoom() * kZoomStep);
}

void PdfPageView::zoom_out()
{
    set_zoom(effective_zoom() / kZoomStep);
}

void PdfPageView::set_fit(ZoomMode mode)
{
    const Anchor place = anchor();
    setZoomMode(mode);
    restore_anchor(place);
}

void PdfPageView::jump_to(int page, QPointF location)
{
    const QRect rect = page_rect(page);
    const QPdfDocument* doc = document();
    if (rect.isNull() || !doc)
        return;
    // Pixels per point, as `location` is in points from the page's top left. At 800 / 595, a
    // target 300 points down page 1 lies 403 pixels into it, so the view scrolls to 1157 + 403 -
    // 12 = 1548.
    const double scale = rect.width() / std::max(1.0, doc->pagePointSize(page).width());
    // A little room above the target, so a heading does not stick to the edge.
    const int above = documentMargins().top();
    verticalScrollBar()->setValue(rect.top() + int(location.y() * scale) - above);
    if (horizontalScrollBar()->maximum() > 0)
        horizontalScrollBar()->setValue(rect.left() + int(location.x() * scale) - documentMargins().left());
}

int PdfPageView::current_page() const
{
    return pageNavigator()->currentPage();
}

PdfPageView::Position PdfPageView::position() const
{
    return {verticalScrollBar()->value(), horizontalScrollBar()->value()};
}

// Puts back raw offsets, which match the same place only while page sizes are unchanged;
// restore_anchor() is the one for a changed layout.
void PdfPageView::restore(const Position& position)
{
    verticalScrollBar()->setValue(position.vertical);
    horizontalScrollBar()->setValue(position.horizontal);
}

// The rectangles are in points relative to the page and are scaled while painting, so they stay
// right when the zoom changes.
void PdfPageView::set_highlights(int page, const QList<QRectF>& rects)
{
    highlight_page_ = page;
    highlights_ = rects;
    viewport()->update();
}

void PdfPageView::clear_highlights()
{
    set_highlights(-1, {});
}

QColor PdfPageView::canvas_color() const
{
    return palette().color(QPalette::Dark);
}

void PdfPageView::set_canvas_color(const QColor& color)
{
    // QPdfView fills the area around the pages with the palette's Dark role.
    QPalette colours = palette();
    colours.setColor(QPalette::Dark, color);
    setPalette(colours);
    viewport()->update();
}

void PdfPageView::set_highlight_color(const QColor& color)
{
    highlight_color_ = color;
    viewport()->update();
}

void PdfPageView::paintEvent(QPaintEvent* event)
{
    // Qt's view asks its renderer for the pages in view while it paints, so it paints even while
    // the held picture covers its work.
    QPdfView::paintEvent(event);
    if (!held_.isNull()) {
        QPainter(viewport()).drawPixmap(0, 0, held_);
        // Highlights are skipped here, since they may belong to the new document while the picture
        // shows the old one.
        return;
    }
    const QPdfDocument* doc = document();
    if (highlights_.isEmpty() || !doc || highlight_page_ < 0 || highlight_page_ >= doc->pageCount())
        return;
    const QRect rect = page_rect(highlight_page_);
    const double scale = rect.width() / std::max(1.0, doc->pagePointSize(highlight_page_).width());
    QPainter painter(viewport());
    // Moves the origin to the page's corner on screen, so the boxes below need only scaling.
    painter.translate(rect.left() - horizontalScrollBar()->value(), rect.top() - verticalScrollBar()->value());
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = highlight_color_;
    // Partly transparent, so the text under a hit stays readable.
    fill.setAlpha(90);
    painter.setPen(QPen(highlight_color_, 2));
    painter.setBrush(fill);
    for (const QRectF& hit : highlights_) {
        const QRectF box(hit.x() * scale, hit.y() * scale, hit.width() * scale, hit.height() * scale);
        painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 2, 2);
    }
}

void PdfPageView::scrollContentsBy(int dx, int dy)
{
    QPdfView::scrollContentsBy(dx, dy);
    // Remembered after each scroll, so that resizeEvent() knows the place from before the resize.
    kept_ = anchor();
}

void PdfPageView::resizeEvent(QResizeEvent* event)
{
    // With a fitting zoom the pages change size; the scroll offset alone would land elsewhere.
    const Anchor keep = kept_;
    // The base class may scroll while it lays out the pages again, which would overwrite kept_
    // through scrollContentsBy(); hence the copy above.
    QPdfView::resizeEvent(event);
    if (keep.page >= 0)
        restore_anchor(keep);
}

void PdfPageView::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPdfView::wheelEvent(event);
        return;
    }
    // One event is one zoom step whatever the size of the delta. A purely sideways turn changes
    // nothing but is still accepted, so it does not scroll anything either.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        zoom_in();
    else if (delta < 0)
        zoom_out();
    event->accept();
}
