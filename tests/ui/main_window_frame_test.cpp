/*
 * Builds the main window on a configuration whose YAML path lies in a temporary folder, then
 * checks its size, fixed bars, logo, scrolling and what closing writes. Two of the tests first
 * install the interface font, because the layout is computed from it, and put the former font
 * back, since the application font is shared by the whole process. Child widgets are looked up by
 * object name through a helper that records a failure and still returns the pointer.
 */
#include "core/config/config_manager.h"
#include "support/test_support.h"
#include "ui/interface_font.h"
#include "ui/main_window.h"
#include "ui/widgets/progress_widget.h"

#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class MainWindowFrame : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are constructed in order, so `dir` must stay above `config`, whose initialiser calls
    // it. Destruction runs the other way, and the folder outlives the manager that points into it.
    ConfigManager config{dir.filePath("user_config.yaml")};
};

template <typename T>
T* named(QWidget& root, const char* name)
{
    T* child = root.findChild<T*>(QString::fromLatin1(name));
    // Non-fatal, because ASSERT macros only work in functions returning void. A caller that needs
    // the pointer has to check it itself.
    EXPECT_NE(child, nullptr) << name;
    return child;
}

} // namespace

TEST_F(MainWindowFrame, opens_at_its_size_with_header_content_and_footer)
{
    // With the interface font start-up sets: the window is never narrower than its groups need.
    const QFont start_font = QApplication::font();
    QFont font(interface_font_family());
    font.setPointSize(interface_font_size(config));
    QApplication::setFont(font);
    // Declared before the window and so run after it is destroyed, also when an ASSERT leaves the
    // test early.
    const auto restore = qScopeGuard([&] { QApplication::setFont(start_font); });
    MainWindow window(config);
    EXPECT_EQ(window.windowTitle(), "Velmor MD Converter");
    EXPECT_EQ(window.size(), QSize(1050, 860));
    EXPECT_EQ(window.minimumSize(), QSize(850, 680));
    EXPECT_EQ(window.menuWidget(), nullptr);

    auto* header = named<QFrame>(window, "header_frame");
    auto* footer = named<QFrame>(window, "footer_frame");
    auto* scroll = named<QScrollArea>(window, "main_scroll_area");
    ASSERT_TRUE(header && footer && scroll);
    EXPECT_EQ(header->minimumHeight(), 70);
    EXPECT_EQ(header->maximumHeight(), 70);
    EXPECT_EQ(footer->maximumHeight(), 36);
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(scroll->widget()->objectName(), "scroll_content");
    EXPECT_EQ(named<QLabel>(window, "header_subtitle")->text(), "Markdown to Word/PDF Converter");
    EXPECT_FALSE(named<QLabel>(window, "footer_label")->text().isEmpty());
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST_F(MainWindowFrame, top_row_groups_share_the_width_and_content_scrolls_between_fixed_bars)
{
    MainWindow window(config);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.file_selection_group->width(), window.conversion_options_group->width());

    window.resize(850, 680);
    // Lets the pending resize and layout events run before geometry is read.
    QTest::qWait(20);
    auto* header = named<QFrame>(window, "header_frame");
    auto* footer = named<QFrame>(window, "footer_frame");
    EXPECT_EQ(header->geometry().top(), 0);
    // QRect::bottom() is top + height - 1, so a footer flush with a central widget 680 high ends
    // at 679.
    EXPECT_EQ(footer->geometry().bottom(), window.centralWidget()->height() - 1);
}

TEST_F(MainWindowFrame, header_shows_the_theme_logo)
{
    MainWindow window(config);
    ASSERT_NE(window.header_logo_label->pixmap().height(), 0);
    EXPECT_EQ(window.header_logo_label->pixmap().height(), 45);
}

TEST_F(MainWindowFrame, closing_writes_the_settings_even_without_changes)
{
    MainWindow window(config);
    window.show();
    // Without this check, a file already present would make the one after close() prove nothing.
    EXPECT_FALSE(QFileInfo::exists(config.config_file()));
    window.close();
    EXPECT_TRUE(QFileInfo::exists(config.config_file()));
}

// With the interface font and size that start-up sets from the defaults table.
TEST_F(MainWindowFrame, the_default_window_holds_everything_without_a_scroll_bar)
{
    const QFont start_font = QApplication::font();
    QFont font(interface_font_family());
    font.setPointSize(interface_font_size(config));
    QApplication::setFont(font);
    {
        // The inner block destroys the window before the start font returns, so it is never laid
        // out again in another font.
        MainWindow window(config);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(window.size(), QSize(1050, 860));
        QScrollBar* vertical = window.scroll_area->verticalScrollBar();
        QScrollBar* horizontal = window.scroll_area->horizontalScrollBar();
        // A maximum of 0 means the content fits. Visibility alone would not show that, since a bar
        // can be hidden while content overflows.
        EXPECT_EQ(vertical->maximum(), 0);
        EXPECT_FALSE(vertical->isVisible());

        // A failure's long reason is cut at the edge rather than widening the content.
        window.progress_widget->set_error("Conversion failed: No such file: '/" + QString("very-long-folder/").repeated(40) +
                                          "notes.md'");
        QTest::qWait(20);
        EXPECT_EQ(horizontal->maximum(), 0);
        EXPECT_FALSE(horizontal->isVisible());
        EXPECT_EQ(window.progress_widget->status_label->toolTip(), window.progress_widget->status_label->text());
    }
    QApplication::setFont(start_font);
}
