/*
 * Checks the About box from outside: its texts, sizes and order of widgets, the logo chosen for a
 * theme, and what its buttons do. Buttons are found in the widget tree by their text, the logo by
 * its pixmap. Where a click would start another program, the test first puts in a handler of its
 * own, which records the request, and takes it out right after the click. The tests click without
 * calling exec() and then read result() to tell whether the box was accepted.
 */
#include "core/config/deployment_settings.h"
#include "core/logging/app_log.h"
#include "support/test_support.h"
#include "ui/about_dialog.h"
#include "ui/private_log.h"
#include "core/utils/helpers.h"
#include "ui/desktop_launchers.h"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Stands in for the web browser: records what QDesktopServices would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name through Qt's meta-object system, so it has to be a
    // slot, and the .moc file has to be included at the end.
    void open(const QUrl& url) { opened << url; }
};

// Takes the first button whose text matches exactly. A missing one is reported by name before null
// is returned.
QPushButton* button(QWidget& root, const QString& text)
{
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Any label that has a pixmap counts as the logo, so null means that the box shows no picture at
// all. Nothing is reported here, since one test expects null.
QLabel* logo_label(QWidget& root)
{
    for (QLabel* l : root.findChildren<QLabel*>())
        if (!l->pixmap().isNull())
            return l;
    return nullptr;
}

} // namespace

TEST(AboutDialogTest, window_texts_and_button_row)
{
    AboutDialog d;
    EXPECT_EQ(d.theme, "dark");
    EXPECT_EQ(d.windowTitle(), "About Velmor MD Converter");
    // Equal minimum and maximum sizes mean that the user cannot resize the box.
    EXPECT_EQ(d.minimumSize(), QSize(420, 420));
    EXPECT_EQ(d.maximumSize(), QSize(420, 420));
    EXPECT_TRUE(d.isModal());

    auto* layout = qobject_cast<QVBoxLayout*>(d.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 12);
    EXPECT_EQ(layout->contentsMargins(), QMargins(30, 30, 30, 30));

    // Top to bottom: logo, 6 px, version, description, 12 px, company line, stretch, buttons.
    ASSERT_EQ(layout->count(), 8);
    EXPECT_EQ(layout->itemAt(0)->widget(), logo_label(d));
    EXPECT_EQ(layout->itemAt(1)->spacerItem()->sizeHint().height(), 6);
    auto* version = qobject_cast<QLabel*>(layout->itemAt(2)->widget());
    auto* description = qobject_cast<QLabel*>(layout->itemAt(3)->widget());
    auto* company = qobject_cast<QLabel*>(layout->itemAt(5)->widget());
    ASSERT_TRUE(version && description && company);
    EXPECT_EQ(layout->itemAt(4)->spacerItem()->sizeHint().height(), 12);
    EXPECT_EQ(layout->itemAt(6)->spacerItem()->expandingDirections(), Qt::Vertical);

    EXPECT_EQ(version->text(), "Version 1.0.0");
    EXPECT_EQ(version->styleSheet(), "font-size: 13px; color: #888888;");
    EXPECT_EQ(description->text(),
              "A professional Markdown to Word and PDF converter.\nFast, offline, and beautifully formatted.");
    EXPECT_TRUE(description->wordWrap());
    // Compared with the function that supplies the line, so this holds for any wording; the next
    // check rules out that both are empty.
    EXPECT_EQ(company->text(), about_company_line());
    EXPECT_FALSE(company->text().isEmpty());
    for (QLabel* label : {version, description, company})
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));

    auto* row = qobject_cast<QHBoxLayout*>(layout->itemAt(7)->layout());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->spacing(), 8);
    const struct {
        const char* text;
        int width;
    } buttons[] = {{"Website", 90}, {"Logs", 70}, {"Close", 70}};
    // An ASSERT, because the loop below takes three items from the row by index.
    ASSERT_EQ(row->count(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* b = qobject_cast<QPushButton*>(row->itemAt(i)->widget());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text().toStdString(), buttons[i].text);
        EXPECT_EQ(b->objectName(), "secondary_button");
        EXPECT_EQ(b->minimumWidth(), buttons[i].width);
        EXPECT_EQ(b->maximumWidth(), buttons[i].width);
    }

    // result() is 0 until the dialog ends, and Accepted is 1, so only a click that really accepted
    // the box passes.
    button(d, "Close")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(AboutDialogTest, logo_follows_the_theme_text)
{
    // The match is exact: only "dark" in lower case picks logo.png. "Dark" and an empty text get
    // the same logob.png as "light".
    const struct {
        const char* theme;
        const char* logo;
    } cases[] = {{"dark", "logo.png"}, {"light", "logob.png"}, {"Dark", "logob.png"}, {"", "logob.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        AboutDialog d(nullptr, c.theme);
        QLabel* label = logo_label(d);
        ASSERT_NE(label, nullptr);
        const QPixmap source(get_resource_path(QStringLiteral("resources/icons/") + c.logo));
        ASSERT_FALSE(source.isNull());
        EXPECT_EQ(label->pixmap().height(), 60);
        // Compared pixel by pixel, so the right file at the right height is not enough: the
        // scaling has to be the smooth one too.
        EXPECT_EQ(label->pixmap().toImage(), source.scaledToHeight(60, Qt::SmoothTransformation).toImage());
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));
    }
}

TEST(AboutDialogTest, without_the_logo_file_the_box_starts_with_the_space)
{
    // The icons folder exists but is empty, so the picture is the thing that cannot be found.
    QTemporaryDir empty;
    QDir(empty.path()).mkpath("resources/icons");
    const QByteArray previous = qgetenv("VELMOR_RESOURCE_ROOT");
    qputenv("VELMOR_RESOURCE_ROOT", QFile::encodeName(empty.path()));
    AboutDialog d;
    // Set before the checks, since a failing ASSERT leaves the test at once and later tests in
    // this process would go on using the empty folder.
    qputenv("VELMOR_RESOURCE_ROOT", previous);

    EXPECT_EQ(logo_label(d), nullptr);
    ASSERT_NE(d.layout()->itemAt(0)->spacerItem(), nullptr);
    // With a logo this space is item 1. Finding it at 0 shows that the logo's label is left out
    // altogether, not added empty.
    EXPECT_EQ(d.layout()->itemAt(0)->spacerItem()->sizeHint().height(), 6);
}

TEST(AboutDialogTest, website_opens_the_product_page_and_the_box_stays_open)
{
    const QString page = DeploymentSettings::current().product_page;
    ASSERT_FALSE(page.isEmpty());
    UrlCatcher browser;
    // Qt keeps URL handlers by scheme, so the scheme is taken from the configured page instead of
    // being assumed.
    const QString scheme = QUrl(page).scheme();
    QDesktopServices::setUrlHandler(scheme, &browser, "open");
    AboutDialog d;
    button(d, "Website")->click();
    // The handler points to a local object, so it must be removed before that object is destroyed.
    QDesktopServices::unsetUrlHandler(scheme);

    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(), QUrl(page));
    // Still the starting value; a box closed through accept() would give 1.
    EXPECT_EQ(d.result(), 0);
}

TEST(AboutDialogTest, logs_starts_the_file_manager_on_the_log_folder_as_one_argument)
{
    // Run alone, as ctest runs each test, the log folder is made here with blanks in its path.
    const bool made_here = start_private_log();
    const QString folder = Logger::instance().get_log_dir();
    if (made_here) {
        EXPECT_TRUE(folder.contains(" with blanks/")) << folder.toStdString();
    }

    std::vector<LaunchCommand> started;
    // The recorder writes to a local vector, so the launcher returned here is put back right after
    // the click.
    const LauncherFn before =
        set_detached_launcher_for_testing([&](const LaunchCommand& command) { started.push_back(command); });
    AboutDialog d;
    button(d, "Logs")->click();
    set_detached_launcher_for_testing(before);

    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, current_platform() == DesktopPlatform::MacOS ? "open" : "xdg-open");
    // A path with blanks that had been split into words would give several arguments.
    ASSERT_EQ(started[0].arguments.size(), 1);
    EXPECT_EQ(started[0].arguments.first(), folder);
    EXPECT_EQ(d.result(), 0);
}

#include "about_dialog_test.moc"
