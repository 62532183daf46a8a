// Message boxes show our own drawings of their kind, at the screen's resolution, rather than the
// style's fallback pictures; the box keeps its kind for sounds and screen readers.
#include "ui/modal_dialogs.h"

#include <QLabel>
#include <QMessageBox>
#include <QStyle>

#include <gtest/gtest.h>

TEST(MessageBoxIcons, every_box_carries_our_drawing_of_its_kind)
{
    for (const QMessageBox::Icon kind :
         {QMessageBox::Information, QMessageBox::Warning, QMessageBox::Question, QMessageBox::Critical}) {
        SCOPED_TRACE(int(kind));
        QMessageBox box(kind, "Title", "Text");
        const QImage fallback = box.findChild<QLabel*>("qt_msgboxex_icon_label")->pixmap().toImage();
        QPixmap shown;
        modal::push_dialog_handler([&shown](QDialog& d) {
            shown = d.findChild<QLabel*>("qt_msgboxex_icon_label")->pixmap();
            return int(QMessageBox::Ok);
        });
        modal::exec(box);
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        const QPixmap ours = modal::box_icon(kind, size, box.devicePixelRatioF());
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(shown.toImage(), ours.toImage());
        EXPECT_NE(shown.toImage(), fallback);
        EXPECT_EQ(box.icon(), kind);
    }
    EXPECT_TRUE(modal::box_icon(QMessageBox::NoIcon, 32, 1.0).isNull());
}

// Drawn for the pixels there are: twice as many at a ratio of 2, not one picture stretched.
TEST(MessageBoxIcons, icons_are_drawn_at_the_device_pixel_ratio)
{
    const QPixmap one = modal::box_icon(QMessageBox::Warning, 32, 1.0);
    const QPixmap two = modal::box_icon(QMessageBox::Warning, 32, 2.0);
    EXPECT_EQ(one.size(), QSize(32, 32));
    EXPECT_EQ(two.size(), QSize(64, 64));
    EXPECT_DOUBLE_EQ(two.devicePixelRatio(), 2.0);
}
