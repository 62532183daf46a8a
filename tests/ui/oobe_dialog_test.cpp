/*
 * Checks the welcome dialog's texts and drawing, and the first-run gate that shows it and stores
 * the answer. The dialog tests build it directly and examine widgets, parsed rich text or rendered
 * pixels. The gate tests push a handler that plays the user and returns the dialog's result, then
 * call `run_first_run_gate` with a manager on a temporary path. Handlers wait in a queue outside
 * the tests, so the fixture empties it after each one.
 */
#include "core/config/config_manager.h"
#include "core/config/deployment_settings.h"
#include "core/logging/app_log.h"
#include "support/test_support.h"
#include "ui/first_run.h"
#include "ui/modal_dialogs.h"
#include "ui/oobe_dialog.h"
#include "ui/private_log.h"
#include "ui/styles/qss_styles.h"
#include "core/utils/helpers.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

using testing_support::read_file;
using testing_support::StreamCapture;
using testing_support::write_file;

namespace {

std::string plain_text_of(const QString& html)
{
    // Parsing the HTML drops the tags and turns entities into characters, so the comparison is
    // with what a reader sees.
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().toStdString();
}

// Whether the first fragment of rich text is bold (and the rest is not).
bool only_leading_fragment_bold(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    const QTextBlock block = doc.begin();
    int index = 0;
    bool ok = true;
    // A fragment is a run of text in one character format. A bold name followed by plain text
    // gives two, with indexes 0 and 1.
    for (auto it = block.begin(); !it.atEnd(); ++it, ++index) {
        const bool bold = it.fragment().charFormat().fontWeight() >= QFont::Bold;
        ok = ok && (bold == (index == 0));
    }
    // Exactly two runs are required: text that is bold throughout forms a single run and ends at
    // 1, and empty text ends at 0, so both fail.
    return ok && index == 2;
}

} // namespace

TEST(OOBEDialogTest, window_sections_texts_and_object_names)
{
    OOBEDialog d;
    EXPECT_EQ(d.windowTitle(), "Welcome to Velmor MD Converter");
    // Fixed at 580 x 520, or as much more as this system's fonts need so nothing is pressed together.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_EQ(d.width(), 580);
    EXPECT_GE(d.height(), 520);
    EXPECT_GE(d.height(), d.layout()->totalMinimumSize().height());
    EXPECT_FALSE(d.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(d.parent(), nullptr);
    EXPECT_TRUE(d.telemetry_accepted);
    EXPECT_EQ(d.styleSheet(), oobe_stylesheet());

    auto* title = d.findChild<QLabel*>("oobe_title");
    auto* subtitle = d.findChild<QLabel*>("oobe_subtitle");
    ASSERT_TRUE(title && subtitle);
    EXPECT_EQ(title->text(), "Welcome to Velmor MD Converter");
    EXPECT_EQ(subtitle->text(),
              "Convert your Markdown files to beautifully formatted\nWord and PDF documents with one click.");
    EXPECT_TRUE(title->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_NE(d.findChild<QWidget*>("oobe_top"), nullptr);
    EXPECT_EQ(d.findChildren<QFrame*>("oobe_divider").size(), 2);

    // Both section headings share one object name. Joining them checks their texts, number and
    // order at once.
    QStringList headings;
    for (QLabel* l : d.findChildren<QLabel*>("oobe_features_title"))
        headings << l->text();
    EXPECT_EQ(headings.join("|").toStdString(), "What you can do:|Help us improve");

    ASSERT_NE(d.telemetry_checkbox, nullptr);
    EXPECT_EQ(d.telemetry_checkbox->objectName(), "oobe_checkbox");
    EXPECT_TRUE(d.telemetry_checkbox->isChecked());
    EXPECT_EQ(d.telemetry_checkbox->text(),
              "Send anonymous usage data and crash reports to help\nus improve the app. No personal data is collected.");

    ASSERT_NE(d.start_btn, nullptr);
    EXPECT_EQ(d.start_btn->text(), "  Get Started  ");
    EXPECT_EQ(d.start_btn->objectName(), "oobe_start_btn");
    EXPECT_EQ(d.start_btn->cursor().shape(), Qt::PointingHandCursor);

    // The logo comes from the resources, scaled into 80 x 80.
    int logos = 0;
    // Goes through all labels, so the final count of 1 also proves that the feature icons hold no
    // pixmap and are painted some other way.
    for (QLabel* l : d.findChildren<QLabel*>()) {
        if (l->pixmap().isNull())
            continue;
        ++logos;
        EXPECT_LE(l->pixmap().width(), 80);
        EXPECT_LE(l->pixmap().height(), 80);
        // The longer side has to reach the limit: 80 x 60 passes, while 60 x 45 would mean the
        // logo was left too small.
        EXPECT_TRUE(l->pixmap().width() == 80 || l->pixmap().height() == 80);
    }
    EXPECT_EQ(logos, 1);
}

TEST(OOBEDialogTest, feature_rows_show_the_name_in_bold_and_a_plain_ampersand)
{
    OOBEDialog d;
    const auto icons = d.findChildren<QLabel*>("oobe_icon");
    const auto texts = d.findChildren<QLabel*>("oobe_feature_text");
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"Dual Export", "Dual Export \u2014 Convert to DOCX, PDF, or both simultaneously"},
        {"Watch Mode", "Watch Mode \u2014 Auto-convert files the moment you save"},
        {"Cover & TOC", "Cover & TOC \u2014 Professional cover pages and table of contents"},
        {"Batch Convert", "Batch Convert \u2014 Convert dozens of files at once"},
    };
    // Fatal, because the loop below indexes both lists up to 3.
    ASSERT_EQ(icons.size(), 4);
    ASSERT_EQ(texts.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].text);
        EXPECT_EQ(icons[i]->accessibleName(), rows[i].name);
        EXPECT_EQ(icons[i]->minimumWidth(), 28);
        EXPECT_EQ(icons[i]->maximumWidth(), 28);
        EXPECT_EQ(texts[i]->textFormat(), Qt::RichText);
        EXPECT_TRUE(texts[i]->wordWrap());
        // The ampersand in "Cover & TOC" has to come out of the HTML as that one character, not as
        // a visible entity.
        EXPECT_EQ(plain_text_of(texts[i]->text()), rows[i].text);
        EXPECT_TRUE(only_leading_fragment_bold(texts[i]->text()));
    }
}

namespace {

// The outcome of one rendering. `partial` divided by `solid` measures how soft the drawing is, and
// the image lets the icons be compared with each other.
struct IconPixels {
    int solid = 0;    // opaque accent-coloured pixels
    int partial = 0;  // pixels on an edge, partly covered
    QImage image;
};

// The icon label drawn on its own at `scale` device pixels per pixel.
IconPixels draw_icon(QWidget* icon, qreal scale)
{
    IconPixels p;
    // The image has `scale` times the pixels in each direction, and the device pixel ratio makes
    // the painter fill it in logical units. An icon 28 wide becomes 84 pixels wide at scale 3.
    p.image = QImage(icon->size() * scale, QImage::Format_ARGB32);
    p.image.setDevicePixelRatio(scale);
    p.image.fill(Qt::transparent);
    // Leaving out DrawWindowBackground keeps the ground transparent, so that alpha alone separates
    // the drawing from what is behind it.
    icon->render(&p.image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor accent("#39a751");
    for (int y = 0; y < p.image.height(); ++y) {
        for (int x = 0; x < p.image.width(); ++x) {
            const QColor c = p.image.pixelColor(x, y);
            // The three channel differences are added up. Against the accent (57, 167, 81), the
            // colour (60, 165, 85) differs by 3 + 2 + 4 = 9 and counts as solid. An opaque pixel
            // of another colour counts as neither kind, and alpha up to 15 is taken as empty.
            if (c.alpha() >= 240 && qAbs(c.red() - accent.red()) + qAbs(c.green() - accent.green()) +
                                            qAbs(c.blue() - accent.blue()) < 30)
                ++p.solid;
            else if (c.alpha() > 15 && c.alpha() < 240)
                ++p.partial;
        }
    }
    return p;
}

} // namespace

// This machine has no emoji font: icons drawn from emoji would come out blank here.
TEST(OOBEDialogTest, feature_icons_are_drawn_in_the_accent_colour_and_stay_sharp_when_scaled)
{
    OOBEDialog d;
    d.show();
    // The icons are measured once the window is exposed, when the layout has given them their
    // final size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const auto icons = d.findChildren<QLabel*>("oobe_icon");
    ASSERT_EQ(icons.size(), 4);
    QList<QImage> drawings;
    for (QLabel* icon : icons) {
        SCOPED_TRACE(icon->accessibleName().toStdString());
        EXPECT_TRUE(icon->text().isEmpty());
        const IconPixels normal = draw_icon(icon, 1);
        const IconPixels tripled = draw_icon(icon, 3);
        EXPECT_GT(normal.solid, 20);
        // Drawn anew at three times the pixels, not a small picture stretched: the edges stay one
        // device pixel wide, so the share of blurred pixels falls well below that of the small one.
        ASSERT_GT(tripled.solid, 0);
        const double ratio_normal = double(normal.partial) / double(normal.solid);
        const double ratio_tripled = double(tripled.partial) / double(tripled.solid);
        // Tripling the scale multiplies the area by about 9 but a one-pixel edge by about 3, so
        // the share falls to roughly a third, well under 0.6. A stretched picture would widen its
        // soft edge too, and the share would stay about the same.
        EXPECT_LT(ratio_tripled, ratio_normal * 0.6) << ratio_normal << " " << ratio_tripled;
        drawings << normal.image;
    }
    // Compares each pair once: four icons give six comparisons.
    for (int i = 0; i < drawings.size(); ++i)
        for (int j = i + 1; j < drawings.size(); ++j)
            EXPECT_NE(drawings[i], drawings[j]) << "icons " << i << " and " << j << " are the same picture";
}

TEST(OOBEDialogTest, privacy_link_points_at_the_configured_page_or_is_plain_text_without_one)
{
    const struct {
        const char* url;
        const char* href; // null: no link at all
    } cases[] = {
        {"https://velmorcode.com/md-converter/privacy", "https://velmorcode.com/md-converter/privacy"},
        {"https://example.com/p?a=1&b=\"2\"", "https://example.com/p?a=1&b=\"2\""},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QString html = privacy_link_html(c.url);
        EXPECT_EQ(plain_text_of(html), "View our Privacy Policy");
        QTextDocument doc;
        doc.setHtml(html);
        const QTextFragment words = doc.begin().begin().fragment();
        // Without an address the words stay the same but carry no anchor. Moving on here also
        // keeps the null `href` out of the string comparison below.
        if (!c.href) {
            EXPECT_FALSE(words.charFormat().isAnchor());
            continue;
        }
        EXPECT_TRUE(words.charFormat().isAnchor());
        // The second address contains quotes and an ampersand. Put into the attribute unescaped,
        // its first quote would end the link after "b=", so getting the whole address back shows
        // that it was escaped.
        EXPECT_EQ(words.charFormat().anchorHref().toStdString(), c.href);
        EXPECT_EQ(words.charFormat().foreground().color(), QColor("#4a9eff"));
    }

    OOBEDialog d;
    auto* link = d.findChild<QLabel*>("oobe_link");
    ASSERT_NE(link, nullptr);
    // Compared with the configured page rather than a fixed address, so the check holds for
    // whatever page the deployment names.
    EXPECT_EQ(link->text(), privacy_link_html(DeploymentSettings::current().privacy_policy_page));
    EXPECT_EQ(link->textFormat(), Qt::RichText);
    // With this set, QLabel opens the address itself. Otherwise it would only emit linkActivated.
    EXPECT_TRUE(link->openExternalLinks());
}

TEST(OOBEDialogTest, keeps_its_dark_look_beside_a_light_themed_window)
{
    QMainWindow window;
    // The light sheet is set on the window and not on the application. Style sheets pass from
    // parent to child, and the dialog has no parent to take it from.
    window.setStyleSheet(get_light_stylesheet("#1e90ff", get_resource_path("resources/icons")));
    window.show();

    OOBEDialog d;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    const QImage shot = d.grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 3), QColor("#0a0a0a"));
    // geometry() is relative to the parent widget. Adding the parent's origin within the dialog
    // gives dialog coordinates, which match pixels of the grabbed image at a device pixel ratio of
    // 1.
    const QRect button = d.start_btn->geometry().translated(d.start_btn->parentWidget()->mapTo(&d, QPoint()));
    // Eight pixels inside the left edge, to sample the button's ground and not its label.
    EXPECT_EQ(shot.pixelColor(button.left() + 8, button.center().y()), QColor("#39a751"));
    const QRect box = d.telemetry_checkbox->geometry().translated(
        d.telemetry_checkbox->parentWidget()->mapTo(&d, QPoint()));
    // The checked indicator at the box's left is a green square with a white tick in it.
    int green = 0;
    int white = 0;
    // Searches 25 rows of 31 columns, 775 pixels in all, around the left end of the checkbox.
    for (int y = box.center().y() - 12; y <= box.center().y() + 12; ++y)
        for (int x = box.left(); x <= box.left() + 30; ++x) {
            // Each comparison adds 1 or 0. The exact match leaves out blended edge pixels, which
            // is why the limits below are far smaller than the area searched.
            green += shot.pixelColor(x, y) == QColor("#39a751");
            white += shot.pixelColor(x, y).lightness() > 240;
        }
    EXPECT_GT(green, 100);
    EXPECT_GT(white, 10) << "a tick";
    // The icons carry their own colour: green on the dark ground, whatever the window's theme.
    for (QLabel* icon : d.findChildren<QLabel*>("oobe_icon")) {
        const QRect r = icon->geometry().translated(icon->parentWidget()->mapTo(&d, QPoint()));
        // The corner of the icon must show the dialog's own ground, so nothing is painted behind
        // the drawing.
        EXPECT_EQ(shot.pixelColor(r.topLeft()), QColor("#0a0a0a"));
        int icon_green = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                icon_green += shot.pixelColor(x, y) == QColor("#39a751");
        EXPECT_GT(icon_green, 10) << icon->accessibleName().toStdString();
    }
}

// ---- the first-run gate ----

namespace {

class FirstRunGate : public ::testing::Test {
protected:
    // A handler left unused would otherwise answer the first dialog of a later test.
    void TearDown() override { modal::clear_answers(); }
    QString path() const { return dir.filePath("user_config.yaml"); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(FirstRunGate, records_the_answer_only_when_get_started_is_pressed)
{
    start_private_log(); // before the capture, so its set-up lines stay out of it
    const struct {
        const char* name;
        bool checked;
        bool start; // false: closed with Escape
        const char* log; // null: nothing logged
    } cases[] = {
        {"started, box checked", true, true, "OOBE completed. Telemetry: True"},
        {"started, box cleared", false, true, "OOBE completed. Telemetry: False"},
        {"escaped, box cleared", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. A file left by an accepted case would hold the completed
        // flag, and the gate would then skip the dialog.
        QFile::remove(path());
        ConfigManager config(path());
        bool shown_without_parent = false;
        modal::push_dialog_handler([&](QDialog& dialog) {
            // A cast to a reference throws if some other dialog is being shown, so a wrong dialog
            // cannot pass unnoticed.
            auto& oobe = dynamic_cast<OOBEDialog&>(dialog);
            shown_without_parent = oobe.parent() == nullptr;
            oobe.show();
            // The box is set before either way of closing, so the escaped case also shows that a
            // changed box is ignored.
            oobe.telemetry_checkbox->setChecked(c.checked);
            if (c.start)
                QTest::mouseClick(oobe.start_btn, Qt::LeftButton);
            else
                QTest::keyClick(&oobe, Qt::Key_Escape);
            return oobe.result();
        });

        // Capturing begins just before the gate runs, which keeps output from setting up the case
        // out of `logged`.
        StreamCapture out;
        const bool accepted = run_first_run_gate(config);
        const std::string logged = out.text();

        EXPECT_TRUE(shown_without_parent);
        EXPECT_EQ(accepted, c.start);
        if (!c.start) {
            EXPECT_FALSE(QFileInfo::exists(path())) << "nothing is written";
            // Here and on the next line the fallback is the opposite of the expected value, so a
            // missing key fails. Telemetry is still true although the box was cleared before
            // Escape.
            EXPECT_TRUE(config.get_bool("privacy.telemetry_enabled", false));
            EXPECT_FALSE(config.get_bool("privacy.oobe_completed", true));
            EXPECT_EQ(logged.find("OOBE"), std::string::npos) << logged;
            continue;
        }
        // Read through a new manager, so these values come from the file and not from the memory
        // of the one the gate used.
        ConfigManager written(path());
        EXPECT_EQ(written.get("privacy.telemetry_enabled"), QVariant(c.checked));
        EXPECT_EQ(written.get("privacy.oobe_completed"), QVariant(true));
        EXPECT_NE(logged.find(std::string(" - INFO - ") + c.log), std::string::npos) << logged;
    }
}

TEST_F(FirstRunGate, is_skipped_once_completed_and_shown_while_the_flag_cannot_be_read)
{
    // Only a real boolean true skips the dialog. The quoted 'true' is a string, and `privacy: off`
    // leaves no map to hold the flag, so both count as not completed.
    const struct {
        const char* yaml;
        bool shown;
    } cases[] = {
        {"privacy:\n  oobe_completed: true\n", false},
        {"privacy:\n  oobe_completed: false\n", true},
        {"privacy:\n  oobe_completed: 'true'\n", true},
        {"privacy: off\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaml);
        write_file(path(), c.yaml);
        // The bytes are kept to show that neither skipping nor rejecting rewrites the file.
        const QByteArray before = read_file(path());
        ConfigManager config(path());
        bool shown = false;
        modal::push_dialog_handler([&](QDialog&) {
            shown = true;
            return int(QDialog::Rejected);
        });
        // False in both situations: when the dialog is skipped there is no new answer either.
        EXPECT_FALSE(run_first_run_gate(config));
        EXPECT_EQ(shown, c.shown);
        // Returns how many handlers were left: 0 if the dialog used its one, 1 if it was skipped.
        // Emptying the queue also keeps a leftover from answering the next case.
        EXPECT_EQ(modal::clear_answers(), c.shown ? 0 : 1);
        EXPECT_EQ(read_file(path()), before);
    }
}

TEST_F(FirstRunGate, a_settings_file_that_cannot_be_written_is_reported_and_the_answer_kept)
{
    // A plain file takes the folder's name, so the folder cannot be created. This fails whatever
    // rights the user has, which removing write permission would not ensure.
    write_file(dir.filePath("not_a_folder"), "x");
    ConfigManager config(dir.filePath("not_a_folder/user_config.yaml"));
    // Two handlers are queued and used in order, the welcome dialog first and the message box
    // second. The cast in each fails if that order changes.
    modal::push_dialog_handler([](QDialog& dialog) {
        auto& welcome = dynamic_cast<OOBEDialog&>(dialog);
        welcome.telemetry_checkbox->setChecked(false);
        welcome._on_start();
        return dialog.result();
    });
    QString box;
    modal::push_dialog_handler([&box](QDialog& dialog) {
        auto& message = dynamic_cast<QMessageBox&>(dialog);
        box = message.windowTitle() + ": " + message.text();
        return int(QMessageBox::Ok);
    });
    // The failed write is reported but does not undo the acceptance.
    EXPECT_TRUE(run_first_run_gate(config));
    EXPECT_TRUE(box.startsWith("Settings Not Saved: ")) << box.toStdString();
    // The reason must appear exactly once, neither missing nor repeated within the message.
    EXPECT_EQ(box.count("Cannot create folder"), 1) << box.toStdString();
    // The answer now lives in memory alone. The fallback of false makes sure the flag was really
    // set.
    EXPECT_TRUE(config.get_bool("privacy.oobe_completed", false));
    EXPECT_EQ(config.get("privacy.telemetry_enabled"), QVariant(false));
}
