/*
 * Drives the main window's update notice with hand-made records and checks both the box it shows
 * and the addresses that reach the desktop. A queued dialog handler reads the box and returns the
 * chosen button, so no test waits for a click. Registered URL handlers receive the opened
 * addresses instead of a browser, which lets a test count them. The last test calls the address
 * check directly, without a window.
 */
#include "core/config/config_manager.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "core/utils/helpers.h"
#include "ui/desktop_launchers.h"

#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Records the addresses handed to the desktop's browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        // Schemes that must be refused are caught too: if the window did open a file: or
        // javascript: address, it would be recorded here and fail the test instead of starting a
        // program.
        for (const char* scheme : {"http", "https", "file", "javascript", "ftp"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override
    {
        // The registrations are process-wide and point at this object, so they must go before it
        // does.
        for (const char* scheme : {"http", "https", "file", "javascript", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;
public Q_SLOTS:
    // QDesktopServices calls this by the name given in setUrlHandler, so it has to stay a slot
    // called open that takes a QUrl.
    void open(const QUrl& url) { opened << url.toString(); }
};

// Copied out while the box is open, so the test can compare the values after the dialog has
// closed.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

class UpdateNotice : public ::testing::Test {
protected:
    // A handler still queued here means that an announced update never brought up its box.
    void TearDown() override { EXPECT_EQ(modal::clear_answers(), 0); }

    // Announces `record` the way the background check does and answers the box with `answer`.
    BoxSeen announce(const QVariantMap& record, QMessageBox::StandardButton answer)
    {
        BoxSeen seen;
        modal::push_dialog_handler([&seen, answer](QDialog& d) {
            // The cast to a reference throws for any dialog that is not a message box, so a wrong
            // kind of dialog cannot pass unnoticed.
            auto& box = dynamic_cast<QMessageBox&>(d);
            seen.title = box.windowTitle();
            seen.text = box.text();
            seen.default_button = box.standardButton(box.defaultButton());
            return int(answer);
        });
        window.notify_update(record);
        // The box may open later from the event loop; a filled title is the sign that the handler
        // has run. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(testing_support::wait_until([&seen] { return !seen.title.isEmpty(); }, 2000));
        return seen;
    }

    // Order matters: the settings path needs the folder and the window needs the settings.
    // Destruction runs backwards, so the URL handlers are removed first.
    QTemporaryDir dir;
    ConfigManager config{dir.filePath("user_config.yaml")};
    MainWindow window{config};
    UrlCatcher catcher;
};

} // namespace

TEST_F(UpdateNotice, box_texts_follow_the_record)
{
    // Null and missing fields must read alike: version becomes "?", the title is the ordinary one
    // and no notes paragraph appears. Empty notes likewise leave no extra blank lines.
    const struct {
        const char* name;
        QVariantMap record;
        const char* title;
        const char* text;
    } cases[] = {
        {"plain", {{"version", "1.2.0"}, {"download_url", "https://x.example/d"}, {"release_notes", ""},
                   {"is_critical", false}},
         "Update Available", "A new version (v1.2.0) is available.\n\nWould you like to download it now?"},
        {"notes and critical", {{"version", "2.0"}, {"release_notes", "Security fix"}, {"is_critical", true}},
         "Critical Update Available!", "A new version (v2.0) is available.\n\nSecurity fix\n\nWould you like to download it now?"},
        {"nulls", {{"version", QVariant::fromValue(nullptr)}, {"release_notes", QVariant::fromValue(nullptr)},
                   {"is_critical", QVariant::fromValue(nullptr)}},
         "Update Available", "A new version (v?) is available.\n\nWould you like to download it now?"},
        {"missing", {}, "Update Available", "A new version (v?) is available.\n\nWould you like to download it now?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BoxSeen seen = announce(c.record, QMessageBox::No);
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.default_button, QMessageBox::Yes);
    }
    // The "plain" record carries a valid web address, so an empty list here shows that the answer
    // No was respected.
    EXPECT_TRUE(catcher.opened.isEmpty()) << "No never opens anything";
}

TEST_F(UpdateNotice, yes_opens_only_web_addresses)
{
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://velmorcode.example/download/2.0", true},
        {"http://downloads.example/x.exe", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"ftp://files.example/x", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Emptied for each row, so the count below is 0 or 1 for this address alone.
        catcher.opened.clear();
        announce({{"version", "9.9"}, {"download_url", c.address}}, QMessageBox::Yes);
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0);
        if (c.opened && !catcher.opened.isEmpty()) {
            // Compared as QUrl, so a difference in spelling that parsing evens out does not
            // matter.
            EXPECT_EQ(QUrl(catcher.opened.first()), QUrl(c.address));
        }
    }
}

TEST(WebAddresses, only_http_and_https_with_a_host_count)
{
    EXPECT_TRUE(is_web_address("https://example.com/a?b=c"));
    EXPECT_TRUE(is_web_address("HTTP://EXAMPLE.COM"));
    for (const char* bad : {"", "example.com", "file:///x", "javascript:alert(1)", "https://", "mailto:a@b.c",
                            "C:\\\\setup.exe", "data:text/html,hi"})
        EXPECT_FALSE(is_web_address(bad)) << bad;
}

#include "update_notice_test.moc"
