/*
 * Pins down a widget made of a status line and a progress bar: what each call changes and what it
 * leaves alone. The look of the line hangs on the label's object name and that of the bar on a
 * property, both matched by style sheets, so some tests read colours and not only text. A success
 * or error look outlives later status texts until clear_style. Long texts are shortened for
 * display only, and the line must keep its height so that the bar stays in place.
 */
#include "ui/widgets/progress_widget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

TEST(ConversionProgressWidget, starts_ready_at_zero_percent)
{
    ConversionProgressWidget w;
    EXPECT_EQ(w.status_label->text(), "Ready");
    EXPECT_EQ(w.progress_bar->value(), 0);
    EXPECT_EQ(w.progress_bar->text(), "0%");
    EXPECT_TRUE(w.status_label->objectName().isEmpty());
}

// Both ways of giving no text are tried, the default argument and an empty string.
TEST(ConversionProgressWidget, progress_changes_the_text_only_when_one_is_given)
{
    ConversionProgressWidget w;
    w.set_status("Converting a.md...");
    w.set_progress(40);
    w.set_progress(40, "");
    EXPECT_EQ(w.status_label->text(), "Converting a.md...");
    w.set_progress(45, "Converting to PDF...");
    EXPECT_EQ(w.status_label->text(), "Converting to PDF...");
    EXPECT_EQ(w.progress_bar->value(), 45);
}

// Follows one widget through its states, each check building on the one before: an error keeps the
// bar at 30, success fills it to 100, a new status text leaves the success look, clear_style
// restores text and look but not the value, and reset then zeroes it.
TEST(ConversionProgressWidget, success_and_error_looks_stick_until_cleared)
{
    ConversionProgressWidget w;
    w.set_progress(30);
    w.set_error("Conversion failed: ");
    EXPECT_EQ(w.status_label->text(), "✗ Conversion failed: ");
    EXPECT_EQ(w.status_label->objectName(), "status_error");
    EXPECT_EQ(w.progress_bar->value(), 30);

    w.set_success();
    EXPECT_EQ(w.status_label->text(), "✓ Conversion complete!");
    EXPECT_EQ(w.status_label->objectName(), "status_success");
    EXPECT_EQ(w.progress_bar->text(), "100%");

    w.set_status("Watching: a.md");
    EXPECT_EQ(w.status_label->objectName(), "status_success");

    w.status_label->setStyleSheet("color: red;");
    w.clear_style();
    EXPECT_EQ(w.status_label->text(), "Ready");
    EXPECT_TRUE(w.status_label->objectName().isEmpty());
    EXPECT_TRUE(w.status_label->styleSheet().isEmpty());
    EXPECT_EQ(w.progress_bar->value(), 100);

    w.reset();
    EXPECT_EQ(w.progress_bar->value(), 0);
}

// Qt matches selectors such as #status_error when a widget is polished, so a new object name alone
// would keep the old colour. The palette shows which rule is in force.
TEST(ConversionProgressWidget, renaming_the_label_repolishes_it_under_a_sheet)
{
    QWidget parent;
    parent.setStyleSheet("QLabel { color: #010101; } QLabel#status_error { color: #e74c3c; }");
    auto* w = new ConversionProgressWidget(&parent);
    parent.show();
    EXPECT_EQ(w->status_label->palette().color(QPalette::WindowText), QColor("#010101"));
    w->set_error();
    EXPECT_EQ(w->status_label->palette().color(QPalette::WindowText), QColor("#e74c3c"));
    w->clear_style();
    EXPECT_EQ(w->status_label->palette().color(QPalette::WindowText), QColor("#010101"));
}

TEST(ConversionProgressWidget, busy_turns_the_bar_into_an_indicator)
{
    ConversionProgressWidget w;
    w.set_busy();
    // Qt shows a busy indicator when minimum and maximum are both 0.
    EXPECT_EQ(w.progress_bar->maximum(), 0);
    w.set_busy(false);
    EXPECT_EQ(w.progress_bar->maximum(), 100);
}

// A long reason is shortened inside its path, so the start of the message, the file's name and
// the end of the reason stay in sight; the whole text stays in the tooltip.
TEST(ConversionProgressWidget, long_lines_are_shortened_inside_their_path_and_whole_in_the_tooltip)
{
    const QFontMetrics metrics(QApplication::font());
    const QString path = "/home/someone/projects/handbook/chapters/2024/drafts/volume-two/introduction.md";
    const QString text = "Conversion failed: Cannot read '" + path + "': no permission";
    struct Case {
        const char* name;
        QString text;
        int width;
    };
    // The first width is measured in the font in use, so two thirds of the text's own width forces
    // a cut with whatever font the tests run.
    for (const Case& c : {Case{"a path in a long reason", text, metrics.horizontalAdvance(text) * 2 / 3},
                          Case{"no path", QString("word ").repeated(40), 300}}) {
        SCOPED_TRACE(c.name);
        const QString shown = elide_status_text(c.text, metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        if (c.text.contains('/')) {
            EXPECT_TRUE(shown.startsWith("Conversion failed: Cannot read '/home/")) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith("introduction.md': no permission")) << shown.toStdString();
        }
    }
    EXPECT_EQ(elide_status_text("Ready", metrics, 200), "Ready");

    QWidget window;
    // Made without a parent; adding it to the layout hands it to `window`, which then deletes it.
    auto* w = new ConversionProgressWidget();
    (new QVBoxLayout(&window))->addWidget(w);
    window.resize(metrics.horizontalAdvance(text) * 3 / 4, 80);
    window.show();
    w->set_error(text);
    EXPECT_EQ(w->status_label->text(), "✗ " + text);
    EXPECT_EQ(w->status_label->toolTip(), "✗ " + text);
    // Measured with the label's own font, which may differ from the application's.
    EXPECT_LE(w->status_label->fontMetrics().horizontalAdvance(w->status_label->shown_text()),
              w->status_label->contentsRect().width());
    EXPECT_TRUE(w->status_label->shown_text().endsWith("introduction.md': no permission"))
        << w->status_label->shown_text().toStdString();
}

// Nothing below the line moves when its text or look changes.
TEST(ConversionProgressWidget, the_status_line_keeps_its_height_whatever_it_shows)
{
    QWidget window;
    window.setStyleSheet("QLabel#status_success, QLabel#status_error { font-weight: bold; }");
    auto* w = new ConversionProgressWidget(&window);
    window.show();
    // The sheet makes success and error texts bold, which could make the line taller and push the
    // bar down. The top is taken once, then compared after each change.
    const int bar_top = w->progress_bar->geometry().top();
    for (const auto& show : std::vector<std::function<void()>>{
             [w] { w->set_status("Converting notes.md..."); }, [w] { w->set_success(); },
             [w] { w->set_error("Conversion failed: Cannot read 'x.md'"); }, [w] { w->set_status("Ready"); },
             [w] { w->clear_style(); }}) {
        show();
        QApplication::processEvents();
        EXPECT_EQ(w->progress_bar->geometry().top(), bar_top) << w->status_label->text().toStdString();
    }
}

TEST(ConversionProgressWidget, a_failure_takes_the_accent_off_the_bar_until_the_next_start)
{
    QWidget window;
    window.setStyleSheet("QProgressBar::chunk { background-color: #39a751; }"
                         "QProgressBar[failed=\"true\"]::chunk { background-color: #e74c3c; }");
    auto* w = new ConversionProgressWidget(&window);
    // Text in the middle of the bar would cover the pixel that is sampled.
    w->progress_bar->setTextVisible(false);
    window.resize(300, 80);
    window.show();
    const auto chunk_colour = [w] {
        QApplication::processEvents();
        const QImage image = w->progress_bar->grab().toImage();
        return QColor(image.pixel(image.width() / 2, image.height() / 2));
    };
    // Full, so that the middle of the bar lies inside the chunk. clear_style leaves the value
    // alone, which keeps that true for the last check.
    w->set_progress(100);
    EXPECT_EQ(chunk_colour(), QColor("#39a751"));
    w->set_error("Conversion failed: reasons");
    EXPECT_TRUE(w->bar_shows_failure());
    EXPECT_EQ(chunk_colour(), QColor("#e74c3c"));
    w->clear_style();
    EXPECT_FALSE(w->bar_shows_failure());
    EXPECT_EQ(chunk_colour(), QColor("#39a751"));
}
