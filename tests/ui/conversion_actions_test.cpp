// The main window converting for real: files in, documents out, status and boxes as a user sees them.
#include "core/config/config_manager.h"
#include "core/docx/package.h"
#include "core/logging/app_log.h"
#include "support/pdf_probe.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/private_log.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/progress_widget.h"
#include "core/utils/helpers.h"
#include "ui/desktop_launchers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::read_file;
using testing_support::wait_until;
using testing_support::write_file;

namespace {

// What one message box showed, copied while it was open, because the box may be gone when the test
// makes its checks.
struct BoxSeen {
    QString title;
    QString text;
    QString informative;
    QStringList buttons;
};

// Each test has its own folder, settings and window. The usual path is to list files, queue an
// answer with answer_box, click convert_btn, wait with wait_for_job_end, and then check the box,
// the status line and the files. The members are destroyed in reverse order, so the window goes
// before the config it was built on, and the config before the folder.
class ConversionActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings must be on disk before ConfigManager is built from their path, and the
        // window needs the finished config.
        write_file(dir.filePath("user_config.yaml"),
                   "branding:\n  logo_path: ''\n  footer_text: Test footer\n");
        config.emplace(dir.filePath("user_config.yaml"));
        window = std::make_unique<MainWindow>(*config);
        write_file(dir.filePath("in/alpha.md"), "# Alpha\n\nText of alpha.\n");
        write_file(dir.filePath("in/beta.md"), "# Beta\n\n- item\n");
        write_file(dir.filePath("in/gamma.md"), "## Gamma\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    }
    void TearDown() override
    {
        // The window goes first, so that it can open no box after the count. A leftover answer
        // means that a box the test expected never came.
        window.reset();
        EXPECT_EQ(modal::clear_answers(), 0) << "a queued answer was not used";
    }

    // Answers the next box by pressing the button with `press` as its text (or the OK button).
    void answer_box(BoxSeen* seen, const QString& press = QString())
    {
        // Only queues the handler, so call this before the step that opens the box. The handler
        // writes through `seen` later; the caller's BoxSeen must live until the box has been
        // answered.
        modal::push_dialog_handler([seen, press](QDialog& d) {
            // The cast to a reference throws when the dialog is not a message box, so another kind
            // of dialog is not taken for the expected one.
            auto& box = dynamic_cast<QMessageBox&>(d);
            seen->title = box.windowTitle();
            seen->text = box.text();
            seen->informative = box.informativeText();
            for (QAbstractButton* b : box.buttons())
                seen->buttons << b->text();
            for (QAbstractButton* b : box.buttons()) {
                // Without a text the first button with the accept role is pressed, whatever it is
                // called. With one, the text must match exactly; if none does, nothing is clicked.
                if (press.isEmpty() ? box.buttonRole(b) == QMessageBox::AcceptRole : b->text() == press) {
                    b->click();
                    break;
                }
            }
            return box.result();
        });
    }

    // Merges alpha and beta under `name` with "Convert Now"; returns the box that ended it.
    BoxSeen merge_alpha_and_beta_as(const QString& name)
    {
        // No output folder is typed, so the merged document lands in "in", the folder of the first
        // file.
        window->file_list->add_files({dir.filePath("in/alpha.md"), dir.filePath("in/beta.md")});
        window->merge_radio->setChecked(true);
        window->merge_filename_edit->setText(name);
        BoxSeen seen;
        answer_box(&seen);
        window->convert_btn->click();
        EXPECT_TRUE(wait_for_job_end());
        return seen;
    }

    bool wait_for_job_end()
    {
        // The button is disabled during a job and enabled again at its end, so it serves as the
        // signal. That holds only while files are listed: with an empty list it stays disabled and
        // this gives up after 30 seconds.
        return wait_until([this] { return window->convert_btn->isEnabled(); }, 30000);
    }

    QString status() const { return window->progress_widget->status_label->text(); }

    QTemporaryDir dir;
    std::optional<ConfigManager> config;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(ConversionActions, convert_is_enabled_only_while_files_are_listed_and_clear_all_starts_afresh)
{
    EXPECT_FALSE(window->convert_btn->isEnabled()) << "no files at start";
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    EXPECT_TRUE(window->convert_btn->isEnabled());
    // Sets up the traces of an earlier failed run, so that the reset has something to undo.
    window->progress_widget->set_progress(60);
    window->progress_widget->set_error("Conversion failed: an earlier reason");

    window->clear_btn->click();
    EXPECT_FALSE(window->convert_btn->isEnabled());
    EXPECT_EQ(status(), "Ready") << "no outcome of earlier files stays on show";
    // Outcomes mark the label with the object name "status_error" or "status_success"; an empty
    // name means that neither is left.
    EXPECT_TRUE(window->progress_widget->status_label->objectName().isEmpty());
    EXPECT_EQ(window->progress_widget->progress_bar->value(), 0);
    EXPECT_FALSE(window->progress_widget->bar_shows_failure());

    // A start without files (a watched save can ask for one) still says what is missing.
    BoxSeen seen;
    answer_box(&seen);
    // Called directly, since a click on the disabled button would do nothing.
    window->_start_conversion();
    EXPECT_EQ(seen.title, "No Files");
    EXPECT_EQ(seen.text, "Please select files to convert.");
}

TEST_F(ConversionActions, one_file_both_formats_lands_beside_it_and_reports_the_docx)
{
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    window->both_radio->setChecked(true);
    BoxSeen seen;
    std::vector<std::pair<QString, QStringList>> opened;
    // Takes the place of the real launcher, so that "Open Location" is recorded and starts no file
    // manager.
    const LauncherFn previous = set_launcher_for_testing(
        [&opened](const LaunchCommand& c) { opened.push_back({c.program, c.arguments}); });
    answer_box(&seen, "Open Location");

    window->convert_btn->click();
    // Read as soon as click() returns: the button must be blocked by then, or a second click could
    // start another job.
    EXPECT_FALSE(window->convert_btn->isEnabled());
    EXPECT_EQ(window->output_path_edit->text(), dir.filePath("in")) << "the first file's folder is used";
    ASSERT_TRUE(wait_for_job_end());
    set_launcher_for_testing(previous);

    EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/alpha.docx")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/alpha.pdf")));
    EXPECT_EQ(seen.title, "Conversion Successful");
    EXPECT_EQ(seen.text, "Conversion completed successfully!");
    // With both formats chosen the box names the .docx only, though the .pdf was made as well.
    EXPECT_EQ(seen.informative, "Your file is ready:\n" + dir.filePath("in/alpha.docx"));
    EXPECT_TRUE(seen.buttons.contains("Open Location"));
    EXPECT_EQ(status(), "✓ Conversion complete!");
    EXPECT_EQ(window->progress_widget->progress_bar->value(), 100);
    ASSERT_EQ(opened.size(), 1u);
    // The argument is the folder that holds the document, not the document itself.
    EXPECT_EQ(opened[0].second, QStringList{dir.filePath("in")});
}

TEST_F(ConversionActions, three_files_into_a_new_typed_folder_report_the_folder)
{
    window->file_list->add_files(
        {dir.filePath("in/alpha.md"), dir.filePath("in/beta.md"), dir.filePath("in/gamma.md")});
    // None of these three levels exists yet, so the conversion has to make the whole path.
    const QString out = dir.filePath("made/for/us");
    window->output_path_edit->setText(out);
    window->pdf_radio->setChecked(true);
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    ASSERT_TRUE(wait_for_job_end());
    for (const char* name : {"alpha.pdf", "beta.pdf", "gamma.pdf"})
        EXPECT_TRUE(QFileInfo::exists(out + "/" + name)) << name;
    // Several files change the wording to the plural and name the folder instead of a document.
    EXPECT_EQ(seen.informative, "Your files are ready in:\n" + out);
}

TEST_F(ConversionActions, merged_under_a_typed_name)
{
    const BoxSeen seen = merge_alpha_and_beta_as("Handbook");
    // The typed name has no suffix; the format adds it, so "Handbook" becomes Handbook.docx. The
    // default name merged.docx must then not appear.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/Handbook.docx")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("in/merged.docx")));
    EXPECT_EQ(seen.informative, "Your files are ready in:\n" + dir.filePath("in"));
}

TEST_F(ConversionActions, a_named_merge_leaves_the_users_merged_docx_alone)
{
    // Plain text instead of a real document, so that any rewrite shows when the file is read back.
    write_file(dir.filePath("in/merged.docx"), "the user's own merged.docx");
    merge_alpha_and_beta_as("Handbook");
    EXPECT_EQ(status(), "✓ Conversion complete!");
    EXPECT_EQ(read_file(dir.filePath("in/merged.docx")), "the user's own merged.docx");
    // A .docx is a ZIP archive, and those begin with "PK".
    EXPECT_TRUE(read_file(dir.filePath("in/Handbook.docx")).startsWith("PK"));
    // The full listing also shows that the merge leaves no visible working file beside the user's
    // files.
    EXPECT_EQ(QDir(dir.filePath("in")).entryList(QDir::Files, QDir::Name),
              QStringList({"Handbook.docx", "alpha.md", "beta.md", "gamma.md", "merged.docx"}));
}

TEST_F(ConversionActions, a_failed_conversion_shows_the_error_line_and_no_box)
{
    // A folder with a Markdown name can be put on the list but not read, so the failure comes from
    // the conversion itself and not from the checks before it.
    QDir().mkpath(dir.filePath("in/folder.md"));
    window->file_list->add_file(dir.filePath("in/folder.md"));
    window->convert_btn->click();
    ASSERT_TRUE(wait_for_job_end());
    EXPECT_EQ(status(), "✗ Conversion failed: '" + dir.filePath("in/folder.md") + "' is a folder, not a file");
    EXPECT_EQ(window->progress_widget->status_label->objectName(), "status_error");

    // The window stays usable: the next conversion runs.
    window->file_list->clear_all();
    // The list was emptied first; otherwise folder.md would be converted again and fail again.
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    ASSERT_TRUE(wait_for_job_end());
    EXPECT_EQ(status(), "✓ Conversion complete!");
    EXPECT_EQ(window->progress_widget->status_label->objectName(), "status_success");
}

TEST_F(ConversionActions, an_output_folder_that_cannot_be_made_is_named_in_a_warning)
{
    // A file stands where a parent folder is needed. This stops even root, whom missing folder
    // permissions would not.
    write_file(dir.filePath("blocker"), "a file");
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    window->output_path_edit->setText(dir.filePath("blocker/out"));
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    // There is no wait here: the folder is tried and the box answered within click(), before any
    // job starts.
    EXPECT_EQ(seen.title, "Output Folder");
    EXPECT_TRUE(seen.text.contains(dir.filePath("blocker/out"))) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains("is a file")) << seen.text.toStdString();
    EXPECT_TRUE(window->convert_btn->isEnabled());
    // The status line tells the same, not the outcome of an earlier run.
    EXPECT_TRUE(status().startsWith("✗ The output folder cannot be created: ")) << status().toStdString();
    EXPECT_TRUE(status().contains(dir.filePath("blocker/out"))) << status().toStdString();
    EXPECT_EQ(window->progress_widget->status_label->objectName(), "status_error");
}

TEST_F(ConversionActions, convert_stays_disabled_while_a_job_runs_even_when_the_list_changes)
{
    // Large enough that the job is still running when the list changes.
    QByteArray big;
    // Forty thousand sections, each with a heading, bold text and code, keep the job busy for a
    // while.
    for (int i = 0; i < 40000; ++i)
        big += "## Heading " + QByteArray::number(i) + "\n\nSome **bold** text and `code` here.\n\n";
    write_file(dir.filePath("in/big.md"), big);
    window->file_list->add_file(dir.filePath("in/big.md"));
    window->pdf_radio->setChecked(true);
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    // In an idle window adding a file enables the button, so this is the change that could wrongly
    // free it during the job.
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    EXPECT_FALSE(window->convert_btn->isEnabled());
    ASSERT_TRUE(wait_for_job_end());
    window->file_list->clear_all();
    // With the job over, the button follows the list again, and the list is now empty.
    EXPECT_FALSE(window->convert_btn->isEnabled());
}

TEST_F(ConversionActions, closing_during_a_conversion_waits_for_a_whole_document)
{
    QByteArray big;
    for (int i = 0; i < 40000; ++i)
        big += "## Heading " + QByteArray::number(i) + "\n\nSome **bold** text and `code` here.\n\n";
    write_file(dir.filePath("in/big.md"), big);
    window->file_list->add_file(dir.filePath("in/big.md"));
    window->pdf_radio->setChecked(true);
    window->show();
    window->convert_btn->click();
    window->close();
    // close() has returned but the window stays: closing is put off until the document is written.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(status(), "Finishing conversion...");
    // Waits for the window to vanish, not for the button, since the window is to close by itself
    // once the job ends.
    ASSERT_TRUE(wait_until([this] { return !window->isVisible(); }, 60000));
    const QByteArray pdf = read_file(dir.filePath("in/big.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // A PDF ends with "%%EOF" and perhaps a line break, which trimmed() removes. Start and end
    // together show that the writing was not cut short.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(QFileInfo::exists(config->config_file()));
}

namespace {

// What the program's log file gained while `action` ran.
QString logged_during(const std::function<void()>& action)
{
    // The log must be running before its path and size are asked for.
    start_private_log();
    const QString log = Logger::instance().log_file();
    // Relies on the log only growing: if it held 500 bytes before, the text from byte 500 on is
    // new. The action must wait for its job, or lines written later are missed.
    const qint64 before = QFileInfo(log).size();
    action();
    return QString::fromUtf8(read_file(log).mid(before));
}

} // namespace

TEST_F(ConversionActions, a_file_deleted_before_converting_is_named_with_the_reason_on_screen_and_in_the_log)
{
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    // Deleted only after it was listed, so the conversion is the first to find it gone.
    ASSERT_TRUE(QFile::remove(dir.filePath("in/alpha.md")));
    const QString reason = "No such file: '" + dir.filePath("in/alpha.md") + "'";
    const QString logged = logged_during([&] {
        window->convert_btn->click();
        // Inside a lambda a failed ASSERT leaves just the lambda, so the checks below still run
        // and show the status line.
        ASSERT_TRUE(wait_for_job_end());
    });
    EXPECT_EQ(status(), "✗ Conversion failed: " + reason);
    EXPECT_EQ(window->progress_widget->status_label->objectName(), "status_error");
    EXPECT_TRUE(logged.contains(" - VelmorMDConverter - ERROR - Conversion failed: " + reason + "\n"))
        << logged.toStdString();
}

TEST_F(ConversionActions, a_failed_batch_names_each_file_and_why)
{
    // In UTF-8 the byte 0xe9 opens a three-byte character, which the line break after it cannot
    // continue. "caf" takes offsets 0 to 2, hence offset 3 in the expected message.
    write_file(dir.filePath("in/latin1.md"), "caf\xe9\n");
    const QString gone = dir.filePath("in/gone.md");
    const struct {
        const char* name;
        QStringList files;
        // One failed file puts its reason in the status line. With two the line holds just their
        // names, in list order, and the reasons move to the box.
        QString status;
        QStringList lines;  // the box's list and the log's lines; a box only with two or more
    } cases[] = {
        {"one of two fails", {"in/alpha.md", "in/gone.md"},
         "Conversion failed: gone.md: No such file: '" + gone + "'",
         {"gone.md: No such file: '" + gone + "'"}},
        {"two of three fail", {"in/latin1.md", "in/alpha.md", "in/gone.md"},
         "Conversion failed: latin1.md, gone.md",
         {"latin1.md: '" + dir.filePath("in/latin1.md") + "' is not valid UTF-8 (byte 0xe9 at offset 3)",
          "gone.md: No such file: '" + gone + "'"}},
    };
    window->both_radio->setChecked(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->file_list->clear_all();
        // Made anew in each round and deleted once it is listed, so that each run finds it
        // missing.
        write_file(gone, "# Soon gone\n");
        for (const QString& f : c.files)
            window->file_list->add_file(dir.filePath(f));
        QFile::remove(gone);
        BoxSeen seen;
        // An answer queued for the case without a box would stay unused and fail TearDown.
        if (c.lines.size() > 1)
            answer_box(&seen);
        const QString logged = logged_during([&] {
            window->convert_btn->click();
            ASSERT_TRUE(wait_for_job_end());
        });
        EXPECT_EQ(status(), "✗ " + c.status);
        for (const QString& line : c.lines)
            EXPECT_TRUE(logged.contains(" - ERROR - Conversion failed: " + line + "\n")) << logged.toStdString();
        // A file that cannot be read fails both formats: it is named once.
        EXPECT_EQ(logged.count(" - ERROR - "), c.lines.size()) << logged.toStdString();
        if (c.lines.size() > 1) {
            EXPECT_EQ(seen.title, "Conversion Failed");
            EXPECT_EQ(seen.text, "These files were not converted:");
            EXPECT_EQ(seen.informative, c.lines.join("\n"));
        }
        // The readable file of the batch is converted although others fail.
        EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/alpha.pdf")));
    }
}

TEST_F(ConversionActions, a_batch_in_both_formats_moves_the_bar_through_both_passes)
{
    window->file_list->add_files(
        {dir.filePath("in/alpha.md"), dir.filePath("in/beta.md"), dir.filePath("in/gamma.md")});
    window->both_radio->setChecked(true);
    QList<int> seen_values;
    QObject::connect(window->progress_widget->progress_bar, &QProgressBar::valueChanged, window.get(),
                     [&](int value) { seen_values << value; });
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    ASSERT_TRUE(wait_for_job_end());
    // Three files in two formats make six steps, and each value is the whole part of step x 100 /
    // 6: step 2 gives 33, step 4 gives 66. The bar's starting 0 is not in the list, since
    // valueChanged reports changes only.
    EXPECT_EQ(seen_values, QList<int>({16, 33, 50, 66, 83, 100}));
    EXPECT_EQ(seen.informative, "Your files are ready in:\n" + dir.filePath("in"));
}

TEST_F(ConversionActions, the_success_box_closes_with_escape_or_enter_and_opens_nothing)
{
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    int launched = 0;
    const LauncherFn previous = set_launcher_for_testing([&launched](const LaunchCommand&) { ++launched; });
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        bool closed_by_ok = false;
        // answer_box would click a button; here the box is shown and gets a key press, so that its
        // own choice of default and escape button is tested.
        modal::push_dialog_handler([&](QDialog& d) {
            auto& box = dynamic_cast<QMessageBox&>(d);
            box.show();
            QTest::keyClick(&box, key);
            // Being closed is not enough: both keys must count as OK, not as "Open Location".
            closed_by_ok = !box.isVisible() && box.clickedButton() == box.button(QMessageBox::Ok);
            return box.result();
        });
        window->convert_btn->click();
        ASSERT_TRUE(wait_for_job_end());
        EXPECT_TRUE(closed_by_ok);
    }
    set_launcher_for_testing(previous);
    // Checked after both rounds, so neither key may have opened the folder.
    EXPECT_EQ(launched, 0);
}

// What the window's Syntax Style and DPI, and the settings' reference document, do to the
// documents a real conversion writes.
TEST_F(ConversionActions, syntax_style_dpi_and_reference_document_reach_the_documents)
{
    // At 400 pixels the logo is taller than the 108 expected below, so it has to be scaled down
    // for the chosen DPI to show.
    QImage logo(1200, 400, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(dir.filePath("logo.png")));
    // Set after the window was built, so the conversion must use the settings as they are when it
    // starts.
    config->set("branding.logo_path", dir.filePath("logo.png"));
    config->set("paths.reference_doc", testing_support::data_path("reference/house_style_libreoffice.docx"));
    write_file(dir.filePath("in/code.md"), "# Code\n\n```cpp\nint main() { return 0; }\n```\n");
    window->file_list->add_file(dir.filePath("in/code.md"));
    window->both_radio->setChecked(true);
    // Style and DPI are set through the window's own fields, as a user would, while the two paths
    // above go through the settings.
    window->syntax_combo->setCurrentText("monokai");
    window->dpi_spin->setValue(72);
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    ASSERT_TRUE(wait_for_job_end());
    ASSERT_EQ(seen.title, "Conversion Successful");

    // The package is read as a map from part name to bytes; at() throws when a part is missing.
    const auto docx = docx::read_package(read_file(dir.filePath("in/code.docx")));
    // #272822 is Monokai's dark background, here as the shading behind the code.
    EXPECT_TRUE(docx.at("word/document.xml").contains("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"272822\"/>"));
    // Word counts font sizes in half-points, so 60 means 30 pt. This red 30 pt style is the mark
    // of the reference document.
    EXPECT_TRUE(docx.at("word/styles.xml").contains("<w:color w:val=\"FF0000\"/><w:sz w:val=\"60\"/>"));
    // Takes the tallest picture in the package, so the test need not know the name the logo is
    // stored under. Without any picture it stays 0 and the check fails.
    int tallest = 0;
    for (const auto& [name, bytes] : docx) {
        if (name.startsWith("word/media/"))
            tallest = std::max(tallest, QImage::fromData(bytes).height());
    }
    EXPECT_EQ(tallest, 108);  // 1.5 in at 72 dpi
    const QByteArray pdf = read_file(dir.filePath("in/code.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-1.4"));
    // The sample's "int" is a type, so an italic monospaced font in the PDF shows that the style
    // reached this format too.
    EXPECT_TRUE(pdf.contains("LiberationMono-Italic")) << "monokai slants types";
}

// Two listed files of one name make two documents; the later one's are numbered, and the status
// line and the log say which.
TEST_F(ConversionActions, files_of_one_name_make_distinct_documents_and_say_so)
{
    // The headings differ, so the text of a document tells which source it came from.
    write_file(dir.filePath("a/doc.md"), "# From a\n");
    write_file(dir.filePath("b/doc.md"), "# From b\n");
    window->file_list->add_files({dir.filePath("a/doc.md"), dir.filePath("b/doc.md")});
    // Both sources write to this one folder, which is what makes their names collide.
    window->output_path_edit->setText(dir.filePath("out"));
    window->both_radio->setChecked(true);
    BoxSeen seen;
    answer_box(&seen);
    const QString logged = logged_during([&] {
        window->convert_btn->click();
        ASSERT_TRUE(wait_for_job_end());
    });
    // "doc (2)" comes first because a blank sorts before a dot.
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files, QDir::Name),
              QStringList({"doc (2).docx", "doc (2).pdf", "doc.docx", "doc.pdf"}));
    // The order of the list decides: a/doc.md was added first and keeps the plain name.
    EXPECT_TRUE(pdf_probe::page_texts(dir.filePath("out/doc.pdf")).join('\n').contains("From a"));
    EXPECT_TRUE(pdf_probe::page_texts(dir.filePath("out/doc (2).pdf")).join('\n').contains("From b"));
    // The renamed source counts once, although it gave both a .docx and a .pdf.
    EXPECT_EQ(status(), "✓ Conversion complete! 1 document renamed, as its name was taken: \"doc (2)\" for " +
                            dir.filePath("b/doc.md"));
    EXPECT_TRUE(logged.contains(" - INFO - The documents of " + dir.filePath("b/doc.md") +
                                " are named \"doc (2)\": an earlier file has its name\n"))
        << logged.toStdString();
    EXPECT_EQ(seen.title, "Conversion Successful");
}
