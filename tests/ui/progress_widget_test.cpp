#include "ui/widgets/progress_widget.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

TEST(ConversionProgressWidget, starts_ready_at_zero_percent)
{
    ConversionProgressWidget w;
    EXPECT_EQ(w.status_label->text(), "Ready");
    EXPECT_EQ(w.progress_bar->value(), 0);
    EXPECT_EQ(w.progress_bar->text(), "0%");
    EXPECT_TRUE(w.status_label->objectName().isEmpty());
}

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
    EXPECT_EQ(w.progress_bar->maximum(), 0);
    w.set_busy(false);
    EXPECT_EQ(w.progress_bar->maximum(), 100);
}
