/*
 * Checks the helpers for file names, folders, resource lookup, deployment settings and error
 * reporting against fixed expected values. Most tests walk a table of inputs, and those that touch
 * the disk do so in a temporary folder of their own. The folder and deployment tests steer the
 * code through environment variables, which the whole process shares, so each sets or clears what
 * it depends on before calling the helper. A failed row prints its input, and the remaining rows
 * still run.
 */
#include "core/config/deployment_settings.h"
#include "core/logging/error_reporting.h"
#include "support/loopback_server.h"
#include "support/test_support.h"
#include "core/utils/helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

TEST(FileNames, markdown_files_are_recognised_by_their_last_extension)
{
    // Letter case is ignored and the last dot decides: "x.tar.md" counts, "notes.md.bak" does not.
    // A dot that begins the name starts no extension, so ".md" is refused, and neither does a dot
    // in a folder's name, as in "dir.md/notes".
    const struct {
        const char* path;
        bool markdown;
    } cases[] = {
        {"README.MD", true},          {"notes.markdown", true},   {"Notes.MarkDown", true},
        {"x.tar.md", true},           {"a.mkd", true},            {"a.mkdn", true},
        {"a.mdown", true},            {"/dir.md/file.mdown", true}, {"notes.md.bak", false},
        {"notes.txt", false},         {".md", false},             {"notes.mdx", false},
        {"notes", false},             {"dir.md/notes", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_markdown_file(c.path), c.markdown) << c.path;
}

TEST(FileNames, ensure_extension_replaces_only_the_last_extension)
{
    // The wanted extension may come with or without its dot. A name that already has it in another
    // letter case is returned untouched ("Report.DOCX"), "a.tar.gz" loses only ".gz", and
    // ".bashrc" has no extension to replace, so ".md" is appended.
    const struct {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"Report.DOCX", "docx", "Report.DOCX"}, {"notes.md", "docx", "notes.docx"},
        {"a.tar.gz", ".zip", "a.tar.zip"},      {"notes", ".pdf", "notes.pdf"},
        {"dir.v2/notes", "pdf", "dir.v2/notes.pdf"}, {".bashrc", "md", ".bashrc.md"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ensure_extension(c.path, c.extension), c.expected) << c.path;
}

TEST(FileNames, stems_drop_the_last_extension_only)
{
    EXPECT_EQ(file_stem("/a/b/my.notes.md"), "my.notes");
    EXPECT_EQ(file_stem("_merged_temp.md"), "_merged_temp");
    // A leading dot belongs to the name; cutting there would leave an empty stem.
    EXPECT_EQ(file_stem("/x/.hidden"), ".hidden");
    EXPECT_EQ(file_stem("noext"), "noext");
}

TEST(Folders, app_dir_follows_xdg_config_home_and_is_created)
{
    QTemporaryDir dir;
    // The old value is read first and put back before the checks, so a failing check cannot leave
    // the variable pointing into the temporary folder.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("cfg")));
    const QString app_dir = get_app_dir();
    qputenv("XDG_CONFIG_HOME", old);
    EXPECT_EQ(app_dir, dir.filePath("cfg/VelmorMDConverter"));
    EXPECT_TRUE(QFileInfo(app_dir).isDir());
}

TEST(Folders, make_folder_names_the_folder_it_cannot_create)
{
    QTemporaryDir dir;
    // A regular file stands where the parent folder should be, so creation fails for every user; a
    // write-protected folder would not stop root.
    testing_support::write_file(dir.filePath("file"), "x");
    try {
        make_folder(dir.filePath("file/sub"));
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString(e.what()).contains(dir.filePath("file/sub")));
    }
}

TEST(Resources, paths_resolve_against_the_resource_root)
{
    EXPECT_EQ(get_resource_path("resources/icons/logo.png"), QDir(resource_root()).filePath("resources/icons/logo.png"));
    for (const char* name : {"resources/icons/chevron-down.png", "resources/icons/check.png",
                             "resources/icons/arrow-up.png", "resources/icons/arrow-down.png",
                             "resources/icons/logo.png", "resources/icons/logob.png",
                             "resources/icons/favicon.ico", "resources/deployment.ini"})
        EXPECT_TRUE(QFileInfo::exists(get_resource_path(name))) << name;
}

TEST(Resources, a_program_looks_only_beside_itself_and_in_its_installed_folder)
{
    QTemporaryDir dir;
    // mkpath also creates the missing parents, so this makes the program's folder and its
    // "resources" in one call.
    const auto make_resources = [&dir](const QString& folder) { QDir().mkpath(dir.filePath(folder + "/resources")); };
    make_resources("tree");
    make_resources("prefix/share/velmor-md-converter");
    QDir().mkpath(dir.filePath("prefix/bin"));
    QDir().mkpath(dir.filePath("bare/bin"));
    // For "prefix/bin" the data is found in the sibling "share" folder. Where neither place has
    // resources, the answer is the program's own folder rather than an empty path.
    const struct {
        const char* exe_dir;
        const char* root;
    } cases[] = {
        {"tree", "tree"},                                   // a build tree
        {"prefix/bin", "prefix/share/velmor-md-converter"}, // an installed program
        {"bare/bin", "bare/bin"},                           // an installed program without data
    };
    for (const auto& c : cases)
        EXPECT_EQ(resource_root_for(dir.filePath(c.exe_dir)), dir.filePath(c.root)) << c.exe_dir;
    // The tree it was built in has resources, but a program elsewhere never looks there.
    ASSERT_TRUE(QFileInfo(testing_support::build_path("resources")).isDir());
    EXPECT_FALSE(resource_root_for(dir.filePath("bare/bin")).startsWith(testing_support::build_path()));
}

TEST(Folders, without_home_the_password_databases_home_is_used)
{
    const passwd* user = ::getpwuid(::getuid());
    // The expected path is built from the database's entry, so an account without a usable home,
    // as in some containers, skips the test.
    if (!user || !QFileInfo(QFile::decodeName(user->pw_dir)).isDir())
        GTEST_SKIP() << "this user has no existing home folder in the password database";
    testing_support::EnvGuard env{"HOME", "XDG_CONFIG_HOME"};
    qunsetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(app_data_path(), QDir(QFile::decodeName(user->pw_dir)).filePath(".config/VelmorMDConverter"));
    // Once HOME is set it wins over the database. The path is compared as text, so the folder need
    // not exist.
    qputenv("HOME", "/somewhere/else");
    EXPECT_EQ(app_data_path(), "/somewhere/else/.config/VelmorMDConverter");
}

TEST(Deployment, environment_overrides_the_file_and_empty_switches_off)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("deployment.ini");
    testing_support::write_file(ini, "[backend]\nsupabase_url=https://example.supabase.co\nsupabase_key=k1\n"
                                     "[error_reporting]\nsentry_dsn=https://abc@h/1\n"
                                     "[maker]\norganization_domain=example.com\n");
    // Three states are told apart: a set variable replaces the file's value, an unset one lets
    // "k1" through from the file, and one set to nothing replaces the file's DSN with an empty
    // string.
    qputenv("VELMOR_SUPABASE_URL", "http://127.0.0.1:9");
    qunsetenv("VELMOR_SUPABASE_KEY");
    qputenv("VELMOR_SENTRY_DSN", "");
    const DeploymentSettings s = DeploymentSettings::load(ini);
    qunsetenv("VELMOR_SUPABASE_URL");
    EXPECT_EQ(s.supabase_url, "http://127.0.0.1:9");
    EXPECT_EQ(s.supabase_key, "k1");
    EXPECT_EQ(s.sentry_dsn, "");
    EXPECT_EQ(s.organization_domain, "example.com");
    // A file that does not exist is no error: the setting comes back empty.
    EXPECT_EQ(DeploymentSettings::load(dir.filePath("missing.ini")).product_page, "");
}

TEST(ErrorReportingDsn, only_well_formed_https_dsns_enable_reporting)
{
    // The accepted form is https, a key, "@", a host and a numeric project. Each bad entry breaks
    // one part: nothing at all, the scheme, the key's length, the project number, the host.
    SentryDsn dsn;
    ASSERT_TRUE(parse_sentry_dsn("https://0123456789abcdef0123456789abcdef@o1.ingest.sentry.io/4507", &dsn));
    EXPECT_EQ(dsn.host, "o1.ingest.sentry.io");
    EXPECT_EQ(dsn.project_id, "4507");
    for (const char* bad : {"", "http://0123456789abcdef0123456789abcdef@host/1",
                            "https://shortkey@host/1", "https://0123456789abcdef0123456789abcdef@host/abc",
                            "https://0123456789abcdef0123456789abcdef@/1"})
        EXPECT_FALSE(parse_sentry_dsn(bad, nullptr)) << bad;
    const ErrorReportingSettings defaults = default_error_reporting_settings();
    // The version is spelled out here, so a new release number has to be changed in this line too.
    EXPECT_EQ(defaults.release, "velmor-md-converter@1.0.0");
    EXPECT_EQ(defaults.environment, "production");
    EXPECT_DOUBLE_EQ(defaults.traces_sample_rate, 0.1);
    EXPECT_FALSE(defaults.send_default_pii);
}
