// Windows and dialogs at the scale factors people use (1, 1.25, 1.5, 2): no widget lies over
// another or is pressed below the height its text needs, every window fits its screen (the main
// window a 1366 x 768 screen at 1 and a 1920 x 1080 screen at 1.5, with "Convert Now" in sight),
// and the header logo is drawn at the screen's resolution. A scale factor holds for a whole
// process, so each one runs in a child process of this program.
#include "core/config/config_manager.h"
#include "support/offscreen_screen.h"
#include "support/test_support.h"
#include "ui/about_dialog.h"
#include "ui/interface_font.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/oobe_dialog.h"
#include "ui/preview/preview_window.h"
#include "ui/settings_dialog.h"
#include "ui/widgets/file_list.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char* const kChildVariable = "VELMOR_SCALE_LAYOUT_CHILD";

QString describe(const QWidget* w)
{
    QString text = w->property("text").toString();
    if (text.isEmpty())
        text = w->property("title").toString();
    return QStringLiteral("%1 '%2' %3").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text.left(30));
}

// The visible widgets `layout` places, through its nested layouts, with the items that hold them.
void placed_widgets(QLayout* layout, QList<QLayoutItem*>* out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            if (!w->isHidden())
                out->append(item);
        } else if (QLayout* inner = item->layout()) {
            placed_widgets(inner, out);
        }
    }
}

// What is wrong with the layout of `window`: widgets of one layout that overlap, or that got less
// height than their content needs, and a window that does not fit its screen.
QStringList layout_problems(QWidget* window)
{
    QStringList problems;
    const QRect free = window->screen()->availableGeometry();
    if (!free.contains(window->frameGeometry()))
        problems << QStringLiteral("%1 at %2,%3 %4x%5 is not within the screen's %6x%7")
                        .arg(describe(window))
                        .arg(window->frameGeometry().x())
                        .arg(window->frameGeometry().y())
                        .arg(window->frameGeometry().width())
                        .arg(window->frameGeometry().height())
                        .arg(free.width())
                        .arg(free.height());
    QList<QWidget*> parents = window->findChildren<QWidget*>();
    parents.prepend(window);
    for (QWidget* parent : parents) {
        if (!parent->layout() || !parent->isVisible())
            continue;
        QList<QLayoutItem*> placed;
        placed_widgets(parent->layout(), &placed);
        for (int i = 0; i < placed.size(); ++i) {
            const QWidget* a = placed[i]->widget();
            // Less than the layout itself asks for it: pressed onto its neighbours.
            const QSize least = placed[i]->minimumSize();
            if (a->height() < least.height() || a->width() < least.width())
                problems << QStringLiteral("%1 is %2x%3, needs %4x%5")
                                .arg(describe(a))
                                .arg(a->width())
                                .arg(a->height())
                                .arg(least.width())
                                .arg(least.height());
            for (int j = i + 1; j < placed.size(); ++j)
                if (a->geometry().intersects(placed[j]->widget()->geometry()))
                    problems << QStringLiteral("%1 overlaps %2").arg(describe(a), describe(placed[j]->widget()));
        }
    }
    return problems;
}

void expect_clean(QWidget* window, const QString& what)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what.toStdString();
    QTest::qWait(30);
    const QStringList problems = layout_problems(window);
    EXPECT_TRUE(problems.isEmpty()) << what.toStdString() << ":\n" << problems.join('\n').toStdString();
}

struct ScaleCase {
    const char* name;
    const char* scale;
    QSize screen;
};

class ScaleLayout : public ::testing::TestWithParam<ScaleCase> {};

INSTANTIATE_TEST_SUITE_P(Scales, ScaleLayout,
                         ::testing::Values(ScaleCase{"x1_on_1366x768", "1", {1366, 768}},
                                           ScaleCase{"x1_25_on_1920x1080", "1.25", {1920, 1080}},
                                           ScaleCase{"x1_5_on_1920x1080", "1.5", {1920, 1080}},
                                           ScaleCase{"x2_on_3840x2160", "2", {3840, 2160}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST_P(ScaleLayout, windows_and_dialogs_lay_out_cleanly_and_fit_the_screen)
{
    const ScaleCase& c = GetParam();
    QTemporaryDir dir;
    const QByteArray platform = testing_support::offscreen_platform_with_screen(dir.filePath("screen.json"), c.screen);
    const testing_support::ProcessResult child = testing_support::run_process(
        QCoreApplication::applicationFilePath(), {"--gtest_filter=ScaleLayoutChild.*"},
        {QStringLiteral("QT_QPA_PLATFORM=") + QString::fromLocal8Bit(platform),
         QStringLiteral("QT_SCALE_FACTOR=") + c.scale, QStringLiteral("%1=1").arg(kChildVariable)},
        120000);
    EXPECT_EQ(child.exit_code, 0) << child.out.toStdString() << child.err.toStdString();
    EXPECT_TRUE(child.out.contains("[  PASSED  ] 1 test")) << child.out.toStdString();
}

// Runs only as the child of the test above, at its scale factor and on its screen.
TEST(ScaleLayoutChild, every_window_at_this_scale)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs inside ScaleLayout's child processes";
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    QTemporaryDir dir;
    testing_support::write_file(dir.filePath("user_config.yaml"), "privacy:\n  oobe_completed: true\n");
    testing_support::write_file(dir.filePath("notes.md"), "# Notes\n\nA line.\n");
    ConfigManager config(dir.filePath("user_config.yaml"));
    // The interface font and size that start-up sets.
    QFont font(interface_font_family());
    font.setPointSize(interface_font_size(config));
    QApplication::setFont(font);

    MainWindow window(config);
    window.file_list->add_file(dir.filePath("notes.md"));
    expect_clean(&window, "main window");
    // The main action is in sight, not scrolled away or cut off.
    EXPECT_EQ(window.convert_btn->visibleRegion().boundingRect(), window.convert_btn->rect());
    const QPixmap logo = window.header_logo_label->pixmap();
    EXPECT_DOUBLE_EQ(logo.devicePixelRatio(), scale) << "the logo is drawn for this screen";
    EXPECT_EQ(logo.height(), qRound(45 * scale));

    {
        SettingsDialog settings(config, &window);
        auto* tabs = settings.findChild<QTabWidget*>();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            expect_clean(&settings, "settings, " + tabs->tabText(i));
        }
    }
    {
        AboutDialog about(&window, "dark");
        expect_clean(&about, "about");
    }
    {
        OOBEDialog welcome;
        expect_clean(&welcome, "welcome");
    }
    {
        QMessageBox box(QMessageBox::Warning, "Watch Mode", "Watch mode requires exactly one file selected.",
                        QMessageBox::Ok, &window);
        modal::use_own_icon(box);
        expect_clean(&box, "message box");
    }
    window._open_preview(dir.filePath("notes.md"));
    auto* preview = window.findChild<PreviewWindow*>();
    ASSERT_NE(preview, nullptr);
    expect_clean(preview, "preview");
    ASSERT_TRUE(testing_support::wait_until([preview] { return preview->document() != nullptr; }, 60000));
    preview->close();
}
