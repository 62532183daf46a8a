// Keyboard focus shows: every widget the Tab key reaches, in the main window and the settings
// dialog, draws a ring of clear contrast round itself when it has the focus, in both themes.
#include "settings_file_fixture.h"
#include "ui/main_window.h"
#include "ui/settings_dialog.h"
#include "ui/widgets/file_list.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG's contrast ratio of two colours: 1 (none) to 21.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The part of `widget` that shows the focus: the current tab of a tab bar, else the whole widget.
QRect focus_area(QWidget* widget)
{
    if (auto* tabs = qobject_cast<QTabBar*>(widget))
        return tabs->tabRect(tabs->currentIndex());
    return widget->rect();
}

// How many pixels of `area` change with a contrast of 3:1 or more when the widget takes the focus.
int ring_pixels(QWidget* widget, QWidget* elsewhere)
{
    // Taken from the window, so what shows through a transparent widget is there too.
    const auto picture = [widget] {
        QApplication::processEvents();
        return widget->window()->grab(QRect(widget->mapTo(widget->window(), QPoint()), widget->size())).toImage();
    };
    elsewhere->setFocus();
    const QImage before = picture();
    widget->setFocus(Qt::TabFocusReason);
    const QImage after = picture();
    const QRect area = focus_area(widget);
    const qreal ratio = before.devicePixelRatio();
    int changed = 0;
    for (int y = int(area.top() * ratio); y < int((area.bottom() + 1) * ratio) && y < before.height(); ++y)
        for (int x = int(area.left() * ratio); x < int((area.right() + 1) * ratio) && x < before.width(); ++x)
            changed += contrast(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0;
    return changed;
}

// Widgets the Tab key stops at, in `root`'s tab order.
QList<QWidget*> tab_stops(QWidget* root)
{
    QList<QWidget*> stops;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        // A spin box's or combo box's own line edit: the focus shows on its box.
        if (w->parentWidget() && w->parentWidget()->focusProxy() == w)
            continue;
        stops << w;
    }
    return stops;
}

void expect_rings(QWidget* root)
{
    const QList<QWidget*> stops = tab_stops(root);
    EXPECT_GE(stops.size(), 5);
    for (QWidget* w : stops) {
        const QRect area = focus_area(w);
        // A solid ring 2 pixels wide changes about twice the perimeter; a dotted line, half of it.
        const int perimeter = 2 * (area.width() + area.height());
        EXPECT_GE(ring_pixels(w, w == stops.first() ? stops.last() : stops.first()), perimeter)
            << w->metaObject()->className() << " '" << w->objectName().toStdString() << "' "
            << w->property("text").toString().toStdString();
    }
}

class FocusRings : public SettingsFileTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Themes, FocusRings, ::testing::Values("dark", "light"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

TEST_P(FocusRings, every_tab_stop_of_the_window_and_the_settings_shows_a_clear_ring)
{
    MainWindow w(config_with(QByteArray("appearance:\n  theme: ") + GetParam() + "\n"));
    w.file_list->add_file("/docs/a.md"); // Convert Now takes the focus only when enabled
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    {
        SCOPED_TRACE("main window");
        expect_rings(&w);
    }
    SettingsDialog d(*config, &w);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    {
        SCOPED_TRACE("settings");
        expect_rings(&d);
    }
}
