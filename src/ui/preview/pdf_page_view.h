// The preview's page area: Qt's PDF view showing every page in one scrolling column, with zoom
// steps and resizes that keep the place being read (Qt's view keeps the scroll offset, which is
// another page once the pages change size), Ctrl+wheel zoom, jumps to a point on a page, and the
// search hits drawn over the pages (Qt 6.4's view draws none itself).
#pragma once

#include <QColor>
#include <QList>
#include <QPdfView>
#include <QPixmap>
#include <QRectF>
#include <QSet>

class QTimer;

class PdfPageView : public QPdfView {
    Q_OBJECT
    // Set from the style sheets (qproperty-canvas_color): the area around the pages.
    Q_PROPERTY(QColor canvas_color READ canvas_color WRITE set_canvas_color)
    Q_PROPERTY(QColor highlight_color READ highlight_color WRITE set_highlight_color)
public:
    explicit PdfPageView(QWidget* parent = nullptr);

    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 6.0;
    static constexpr double kZoomStep = 1.25;

    // The size pages are drawn at, 1.0 being their printed size on this screen.
    double effective_zoom() const;
    // A custom zoom of `factor` (clamped), keeping the place at the top of the view.
    void set_zoom(double factor);
    void zoom_in();
    void zoom_out();
    // Fit width or fit page, keeping the place at the top of the view.
    void set_fit(ZoomMode mode);

    // Where `page` lies in the scrolled area, laid out as the view lays it out.
    QRect page_rect(int page) const;
    // Scrolls so that `location` (points from the page's top-left corner) is near the top.
    void jump_to(int page, QPointF location = {});
    int current_page() const;

    // The scroll position, to be restored on a new version of the same document.
    struct Position {
        int vertical = 0;
        int horizontal = 0;
    };
    Position position() const;
    void restore(const Position& position);

    // Marks `rects` (points from the top-left corner of `page`), such as the current search hit.
    void set_highlights(int page, const QList<QRectF>& rects);
    void clear_highlights();
    int highlighted_page() const { return highlights_.isEmpty() ? -1 : highlight_page_; }

    // Shows `document` in place of the one on screen, whose picture stays in view until the new
    // document's pages in view have been drawn (or a few seconds have passed): a new version never
    // flashes empty pages.
    void show_document(QPdfDocument* document);
    bool holding() const { return !held_.isNull(); }

Q_SIGNALS:
    // The pages in view of the document last shown have all been drawn (once per document).
    void pages_in_view_drawn();

public:

    QColor canvas_color() const;
    void set_canvas_color(const QColor& color);
    QColor highlight_color() const { return highlight_color_; }
    void set_highlight_color(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The page at the top of the view and how far down it the top is (0..1).
    struct Anchor {
        int page = -1;
        double fraction = 0;
    };
    Anchor anchor() const;
    void restore_anchor(const Anchor& anchor);
    // The size of every page as drawn, in the view's order.
    QList<QSize> page_sizes() const;
    // The pages that show in the viewport now.
    QList<int> pages_in_view() const;
    void on_page_drawn(int page);
    void release_picture();
    // Logical pixels per point at zoom 1.0, as QPdfView takes it.
    const double screen_resolution_;
    // The place at the top of the view after the last scroll, kept through a resize.
    Anchor kept_;
    QColor highlight_color_;
    int highlight_page_ = -1;
    QList<QRectF> highlights_;
    QPixmap held_;
    // Pages the renderer delivered since the picture was held.
    QSet<int> drawn_;
    QTimer* hold_limit_ = nullptr;
    // The document shown last has pages in view not drawn yet.
    bool awaiting_pages_ = false;
};
