// The main window converting for real: files in, documents out, status and boxes as a user sees them.
#include "core/config/config_manager.h"
#include "support/test_support.h"
#include "ui/main_window.h"
#include "ui/modal_dialogs.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/progress_widget.h"
#include "utils/helpers.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::read_file;
using testing_support::wait_until;
using testing_support::write_file;

namespace {

struct BoxSeen {
    QString title;
    QString text;
    QString informative;
    QStringList buttons;
};

class ConversionActions : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        window.reset();
        EXPECT_EQ(modal::clear_answers(), 0) << "a queued answer was not used";
    }

    // Answers the next box by pressing the button with `press` as its text (or the OK button).
    void answer_box(BoxSeen* seen, const QString& press = QString())
    {
        modal::push_dialog_handler([seen, press](QDialog& d) {
            auto& box = dynamic_cast<QMessageBox&>(d);
            seen->title = box.windowTitle();
            seen->text = box.text();
            seen->informative = box.informativeText();
            for (QAbstractButton* b : box.buttons())
                seen->buttons << b->text();
            for (QAbstractButton* b : box.buttons()) {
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
        return wait_until([this] { return window->convert_btn->isEnabled(); }, 30000);
    }

    QString status() const { return window->progress_widget->status_label->text(); }

    QTemporaryDir dir;
    std::optional<ConfigManager> config;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(ConversionActions, without_files_convert_asks_for_some)
{
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    EXPECT_EQ(seen.title, "No Files");
    EXPECT_EQ(seen.text, "Please select files to convert.");
    EXPECT_TRUE(window->convert_btn->isEnabled());
}

TEST_F(ConversionActions, one_file_both_formats_lands_beside_it_and_reports_the_docx)
{
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    window->both_radio->setChecked(true);
    BoxSeen seen;
    std::vector<std::pair<QString, QStringList>> opened;
    const LauncherFn previous = set_launcher_for_testing(
        [&opened](const LaunchCommand& c) { opened.push_back({c.program, c.arguments}); });
    answer_box(&seen, "Open Location");

    window->convert_btn->click();
    EXPECT_FALSE(window->convert_btn->isEnabled());
    EXPECT_EQ(window->output_path_edit->text(), dir.filePath("in")) << "the first file's folder is used";
    ASSERT_TRUE(wait_for_job_end());
    set_launcher_for_testing(previous);

    EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/alpha.docx")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/alpha.pdf")));
    EXPECT_EQ(seen.title, "Conversion Successful");
    EXPECT_EQ(seen.text, "Conversion completed successfully!");
    EXPECT_EQ(seen.informative, "Your file is ready:\n" + dir.filePath("in/alpha.docx"));
    EXPECT_TRUE(seen.buttons.contains("Open Location"));
    EXPECT_EQ(status(), "✓ Conversion complete!");
    EXPECT_EQ(window->progress_widget->progress_bar->value(), 100);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].second, QStringList{dir.filePath("in")});
}

TEST_F(ConversionActions, three_files_into_a_new_typed_folder_report_the_folder)
{
    window->file_list->add_files(
        {dir.filePath("in/alpha.md"), dir.filePath("in/beta.md"), dir.filePath("in/gamma.md")});
    const QString out = dir.filePath("made/for/us");
    window->output_path_edit->setText(out);
    window->pdf_radio->setChecked(true);
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    ASSERT_TRUE(wait_for_job_end());
    for (const char* name : {"alpha.pdf", "beta.pdf", "gamma.pdf"})
        EXPECT_TRUE(QFileInfo::exists(out + "/" + name)) << name;
    EXPECT_EQ(seen.informative, "Your files are ready in:\n" + out);
}

TEST_F(ConversionActions, merged_under_a_typed_name)
{
    const BoxSeen seen = merge_alpha_and_beta_as("Handbook");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("in/Handbook.docx")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("in/merged.docx")));
    EXPECT_EQ(seen.informative, "Your files are ready in:\n" + dir.filePath("in"));
}

TEST_F(ConversionActions, a_named_merge_leaves_the_users_merged_docx_alone)
{
    write_file(dir.filePath("in/merged.docx"), "the user's own merged.docx");
    merge_alpha_and_beta_as("Handbook");
    EXPECT_EQ(status(), "✓ Conversion complete!");
    EXPECT_EQ(read_file(dir.filePath("in/merged.docx")), "the user's own merged.docx");
    EXPECT_TRUE(read_file(dir.filePath("in/Handbook.docx")).startsWith("PK"));
    EXPECT_EQ(QDir(dir.filePath("in")).entryList(QDir::Files, QDir::Name),
              QStringList({"Handbook.docx", "alpha.md", "beta.md", "gamma.md", "merged.docx"}));
}

TEST_F(ConversionActions, a_failed_conversion_shows_the_error_line_and_no_box)
{
    QDir().mkpath(dir.filePath("in/folder.md"));
    window->file_list->add_file(dir.filePath("in/folder.md"));
    window->convert_btn->click();
    ASSERT_TRUE(wait_for_job_end());
    EXPECT_EQ(status(), "✗ Conversion failed: ");
    EXPECT_EQ(window->progress_widget->status_label->objectName(), "status_error");

    // The window stays usable: the next conversion runs.
    window->file_list->clear_all();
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
    write_file(dir.filePath("blocker"), "a file");
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    window->output_path_edit->setText(dir.filePath("blocker/out"));
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    EXPECT_EQ(seen.title, "Output Folder");
    EXPECT_TRUE(seen.text.contains(dir.filePath("blocker/out"))) << seen.text.toStdString();
    EXPECT_TRUE(seen.text.contains("is a file")) << seen.text.toStdString();
    EXPECT_TRUE(window->convert_btn->isEnabled());
    EXPECT_EQ(status(), "Ready");
}

TEST_F(ConversionActions, convert_stays_disabled_while_a_job_runs_even_when_the_list_changes)
{
    // Large enough that the job is still running when the list changes.
    QByteArray big;
    for (int i = 0; i < 40000; ++i)
        big += "## Heading " + QByteArray::number(i) + "\n\nSome **bold** text and `code` here.\n\n";
    write_file(dir.filePath("in/big.md"), big);
    window->file_list->add_file(dir.filePath("in/big.md"));
    window->pdf_radio->setChecked(true);
    BoxSeen seen;
    answer_box(&seen);
    window->convert_btn->click();
    window->file_list->add_file(dir.filePath("in/alpha.md"));
    EXPECT_FALSE(window->convert_btn->isEnabled());
    ASSERT_TRUE(wait_for_job_end());
    window->file_list->clear_all();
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
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(status(), "Finishing conversion...");
    ASSERT_TRUE(wait_until([this] { return !window->isVisible(); }, 60000));
    const QByteArray pdf = read_file(dir.filePath("in/big.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(QFileInfo::exists(config->config_file()));
}
