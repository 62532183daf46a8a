/*
 * Checks how settings are loaded from YAML, looked up, changed in memory and saved again. A
 * manager reads its file on construction, so a test puts the file on disk first, builds the
 * manager, and then judges the result by raw bytes or by a second manager on the same path.
 * Changes made through set reach the disk with save_config, while a reset writes by itself. Two
 * tests call the YAML reader directly to pin its scalar rules. The last group makes writes fail,
 * through injected error codes, an immutable folder or a full disk, and looks at what is left of
 * the old file.
 */
#include "core/config/config_manager.h"
#include "core/config/yaml_io.h"
#include "core/io/file_writer.h"
#include "support/small_disk.h"
#include "support/test_support.h"
#include "support/write_faults.h"
#include "support/yaml_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using testing_support::read_file;
using testing_support::run_process;
using testing_support::StreamCapture;
using testing_support::write_file;

namespace {

class ConfigManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The "sub" folder does not exist when a test starts, so a save without an earlier write also
    // has to create the folder.
    QString path() const { return dir.filePath("sub/user_config.yaml"); }
    void write(const QByteArray& yaml) { write_file(path(), yaml); }
};

// Scans lines instead of parsing, so the order in the file is seen without going through the
// reader under test. A line counts when it does not start with a space and has a colon, and its
// text up to the first colon is the key: "paths:" gives "paths", while "  dpi: 200" is skipped.
QStringList top_level_keys(const QByteArray& yaml)
{
    QStringList keys;
    for (const QByteArray& line : yaml.split('\n')) {
        if (!line.isEmpty() && line.at(0) != ' ' && line.contains(':'))
            keys << QString::fromUtf8(line.left(line.indexOf(':')));
    }
    return keys;
}

} // namespace

TEST_F(ConfigManagerTest, without_file_defaults_apply_and_nothing_is_written_until_save)
{
    ConfigManager config(path());
    EXPECT_EQ(config.config(), ConfigManager::_get_default_config());
    EXPECT_FALSE(QFileInfo::exists(path()));

    config.save_config();
    const QByteArray yaml = read_file(path());
    EXPECT_EQ(top_level_keys(yaml),
              QStringList({"advanced", "appearance", "branding", "conversion", "paths", "privacy"}));
    const QString text = QString::fromUtf8(yaml);
    // Sections are in alphabetical order and so are the keys inside each one, which is why
    // log_level comes first (under advanced) and telemetry_enabled last (under privacy).
    const QStringList order = {"log_level", "watch_delay", "font_size", "theme", "footer_text", "header_text",
                               "logo_path", "primary_color", "secondary_color", "auto_open", "dpi",
                               "include_cover", "include_toc", "syntax_style", "toc_depth", "last_input_dir",
                               "last_output_dir", "reference_doc", "oobe_completed", "telemetry_enabled"};
    qsizetype previous = -1;
    for (const QString& key : order) {
        const qsizetype at = text.indexOf("  " + key + ":");
        // A missing key gives -1, which is never greater than previous, so absence and wrong order
        // fail alike. The assertion ends the test at the first bad key, because later positions
        // would be compared with a meaningless one.
        ASSERT_GT(at, previous) << key.toStdString();
        previous = at;
    }
    EXPECT_EQ(ConfigManager(path()).config(), ConfigManager::_get_default_config());
}

TEST_F(ConfigManagerTest, partial_file_is_laid_over_the_defaults_and_unknown_keys_survive)
{
    write("appearance:\n  theme: light\nextra:\n  keep: me\nbranding:\n  custom_key: 7\n");
    ConfigManager config(path());
    EXPECT_EQ(config.get("appearance.theme").toString(), "light");
    EXPECT_EQ(config.get("appearance.font_size").toInt(), 14);
    EXPECT_EQ(config.get("branding.primary_color").toString(), "#39a751");
    EXPECT_EQ(config.get("extra.keep").toString(), "me");

    // The save writes the merged settings, so the second manager must find both the unknown keys
    // from the partial file and the values that came from the defaults.
    config.save_config();
    ConfigManager reread(path());
    EXPECT_EQ(reread.get("extra.keep").toString(), "me");
    EXPECT_EQ(reread.get("branding.custom_key").toInt(), 7);
    EXPECT_EQ(reread.get("conversion.toc_depth").toInt(), 3);
}

TEST_F(ConfigManagerTest, unusable_files_give_the_defaults_a_message_and_a_kept_copy)
{
    // Not all of these are broken YAML. The two-document texts and the oversized one are well
    // formed but still refused as settings. The last case is a 27-byte valid start followed by
    // 11000 comment lines of 101 bytes, 1,111,027 bytes in all.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"syntax error", "appearance:\n  theme: [dark\n"},
        {"list at the top", "- a\n- b\n"},
        {"text at the top", "just words\n"},
        {"not UTF-8", "appearance:\n  theme: \xff\xfe\n"},
        {"object tag", "appearance: !!python/object:os.system {}\n"},
        {"local tag", "appearance:\n  theme: !custom dark\n"},
        {"aliases that expand without bound", testing_support::yaml_alias_bomb()},
        {"a second document", "appearance:\n  theme: light\n---\nprivacy:\n  oobe_completed: true\n"},
        {"an empty second document", "appearance:\n  theme: light\n---\n"},
        {"larger than any settings file", "appearance:\n  theme: light\n" + QByteArray("# " + QByteArray(98, '-') + "\n").repeated(11000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps the copy's name at ".bak"; a copy left by an earlier case
        // would push the next one to ".bak.1".
        QTemporaryDir tmp;
        const QString file = tmp.filePath("user_config.yaml");
        write_file(file, c.content);
        // Capturing has to begin before the manager is built, since the message is printed during
        // construction.
        StreamCapture out;
        ConfigManager config(file);
        const std::string printed = out.text();
        // rfind with start position 0 can match only at the beginning, so this is a starts-with
        // test on the message and the encoded file name.
        EXPECT_EQ(printed.rfind("Error loading config: " + QFile::encodeName(file).toStdString() + ": ", 0), 0u) << printed;
        // One newline means the whole report fits on one line, even when the cause is a parser
        // error.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(config.config(), ConfigManager::_get_default_config());
        EXPECT_TRUE(config.load_failed());

        config.save_config();
        // The copy must match the damaged file byte for byte, as the save has just replaced the
        // original with usable settings.
        EXPECT_EQ(read_file(file + ".bak"), c.content);
        EXPECT_EQ(ConfigManager(file).config(), ConfigManager::_get_default_config());
    }
}

TEST_F(ConfigManagerTest, second_unreadable_file_does_not_replace_an_earlier_copy)
{
    write_file(path() + ".bak", "older copy");
    // This content cannot be parsed, so the save wants to keep a copy, finds ".bak" taken and
    // moves on to ".bak.1".
    write("broken: [\n");
    StreamCapture quiet;
    ConfigManager config(path());
    config.save_config();
    EXPECT_EQ(read_file(path() + ".bak"), "older copy");
    EXPECT_EQ(read_file(path() + ".bak.1"), "broken: [\n");
}

TEST_F(ConfigManagerTest, empty_documents_give_the_defaults_without_a_message)
{
    // Null, an empty map, an empty list, false and 0 count as "no settings" and not as damage. A
    // list with entries or a non-empty text at the top is an error instead, as the unusable files
    // test shows.
    for (const QByteArray& content : {QByteArray(""), QByteArray("~\n"), QByteArray("null\n"), QByteArray("{}\n"),
                                     QByteArray("[]\n"), QByteArray("false\n"), QByteArray("0\n"),
                                     QByteArray("''\n")}) {
        SCOPED_TRACE(content.toStdString());
        write(content);
        StreamCapture out;
        ConfigManager config(path());
        EXPECT_EQ(out.text(), "");
        EXPECT_EQ(config.config(), ConfigManager::_get_default_config());
        EXPECT_FALSE(config.load_failed());
    }
}

TEST_F(ConfigManagerTest, get_follows_dotted_keys_and_falls_back)
{
    write("appearance: plain\nconversion:\n  dpi: 200\n  syntax_style: null\n");
    ConfigManager config(path());
    EXPECT_EQ(config.get("conversion").toMap().value("dpi").toInt(), 200);
    // The file gives only dpi and syntax_style for this section; a whole section fetched as a map
    // still has the defaults merged in.
    EXPECT_EQ(config.get("conversion").toMap().value("toc_depth").toInt(), 3);
    // dpi holds the number 200, so there is nothing to descend into and the caller's fallback
    // comes back.
    EXPECT_EQ(config.get("conversion.dpi.deeper", "fb").toString(), "fb");
    EXPECT_EQ(config.get("missing.key", 5).toInt(), 5);
    EXPECT_EQ(config.get("appearance.font_size", 12).toInt(), 12); // section replaced by a plain value
    // An explicit null in the file is a stored value: it replaces the default, and get returns it
    // in place of the fallback.
    EXPECT_TRUE(is_yaml_null(config.get("conversion.syntax_style", "fallback")));
    EXPECT_FALSE(config.get("missing").isValid());
}

TEST_F(ConfigManagerTest, typed_reads_take_the_fallback_for_other_types)
{
    write("appearance:\n  font_size: big\n  theme: 12\nconversion:\n  dpi: ~\n  toc_depth: 4\nadvanced:\n"
          "  watch_delay: 2\n");
    ConfigManager config(path());
    // The result is the caller's 12 and not the built-in default of 14, because the file's "big"
    // has already replaced that default.
    EXPECT_EQ(config.get_int("appearance.font_size", 12), 12);
    EXPECT_EQ(config.get_int("conversion.dpi", 150), 150);
    EXPECT_EQ(config.get_int("conversion.toc_depth", 3), 4);
    // Text reads are more lenient than number reads: the integer 12 is returned as "12".
    EXPECT_EQ(config.get_string("appearance.theme", "dark"), "12");
    EXPECT_DOUBLE_EQ(config.get_double("advanced.watch_delay", 1.0), 2.0);
    // include_toc is absent from the file, so the merged default of true wins over the fallback of
    // false.
    EXPECT_EQ(config.get_bool("conversion.include_toc", false), true);
    // The number 12 is not taken as true; a non-boolean value yields the fallback.
    EXPECT_EQ(config.get_bool("appearance.theme", false), false);
}

TEST_F(ConfigManagerTest, set_creates_sections_and_replaces_plain_values_on_the_way)
{
    ConfigManager config(path());
    config.set("newsection.key", "value");
    EXPECT_EQ(config.get("newsection").toMap(), QVariantMap({{"key", "value"}}));
    // Neither a nor b exists yet, so both levels are created on the way to c.
    config.set("a.b.c", 1);
    EXPECT_EQ(config.get("a.b.c").toInt(), 1);

    // A damaged file's plain value where a section belongs gives way to the section.
    write("privacy: off\nconversion:\n  dpi: 200\n");
    ConfigManager damaged(path());
    damaged.set("privacy.oobe_completed", true);
    // The new section holds just the key that was set. Defaults are merged at load time, and set
    // does not bring back the ones that the plain value displaced.
    EXPECT_EQ(damaged.get("privacy").toMap(), QVariantMap({{"oobe_completed", true}}));
    damaged.set("conversion.dpi.deeper", 1);
    EXPECT_EQ(damaged.get("conversion.dpi").toMap(), QVariantMap({{"deeper", 1}}));
    // Turning dpi into a section leaves its neighbours in conversion untouched.
    EXPECT_EQ(damaged.get("conversion.toc_depth").toInt(), 3);
}

TEST_F(ConfigManagerTest, reset_writes_the_defaults_at_once_and_forgets_everything_else)
{
    write("privacy:\n  oobe_completed: true\n  telemetry_enabled: false\nextra:\n  k: v\npaths:\n"
          "  last_output_dir: /tmp/out\n");
    ConfigManager config(path());
    config.reset_to_defaults();
    EXPECT_EQ(config.config(), ConfigManager::_get_default_config());
    // No save_config call comes before this, so the second manager sees the defaults only if the
    // reset wrote them.
    ConfigManager reread(path());
    EXPECT_EQ(reread.config(), ConfigManager::_get_default_config());
    EXPECT_FALSE(reread.get_bool("privacy.oobe_completed", true));
}

TEST_F(ConfigManagerTest, save_fails_with_an_error_when_the_folder_cannot_be_made)
{
    // A regular file where a parent folder is needed makes folder creation fail for any user, root
    // included, which permission bits would not.
    write_file(dir.filePath("blocker"), "a file, not a folder");
    ConfigManager config(dir.filePath("blocker/user_config.yaml"));
    EXPECT_THROW(config.save_config(), std::runtime_error);
}

TEST_F(ConfigManagerTest, texts_round_trip_through_our_reader_and_pythons)
{
    // Most of these would change meaning if written without quotes: "No" would become false, "010"
    // the number 8, "~" null, and "x #y" would lose its end to a comment. Others need escapes or
    // hold line breaks.
    const QString tricky[] = {"yes", "No", "on", "123", "1.0", "0x1F", "010", "1_000", "2001-12-14", "~",
                              "null", "", " leading", "trailing ", "a: b", "#hash", "x #y", "- dash",
                              "[x]", "{y}", "*star", "&amp", "!bang", "@at", "`tick", "'quote", "\"dq",
                              "multi\nline\ntext", "tab\there", "ctrl\x01char", "Café ünïcödé ✓ 日本",
                              "back\\slash", "100%", "=", "<<", "C:\\path\\file.md", ".inf", "1e5"};
    ConfigManager config(path());
    // The index is padded to two digits, so entry 7 becomes "k07"; the checking loop below must
    // build the same names.
    for (qsizetype i = 0; i < qsizetype(std::size(tricky)); ++i)
        config.set(QStringLiteral("texts.k%1").arg(i, 2, 10, QLatin1Char('0')), tricky[i]);
    config.set("numbers.int", 42);
    config.set("numbers.real", 0.5);
    // YAML 1.1 reads "1e20" as text because it lacks a dot and a signed exponent, so the writer
    // has to choose a form that both readers take as a number.
    config.set("numbers.big_real", 1e20);
    config.set("numbers.flag", false);
    config.save_config();

    const QByteArray yaml = read_file(path());
    EXPECT_TRUE(yaml.contains("Café ünïcödé ✓ 日本")) << "non-ASCII must be written as it is";

    ConfigManager reread(path());
    // Reading the same file with Python guards against a writer and reader that agree with each
    // other on a wrong form.
    const QVariant python = testing_support::python_yaml_reading(path());
    for (qsizetype i = 0; i < qsizetype(std::size(tricky)); ++i) {
        const QString key = QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(tricky[i].toStdString());
        EXPECT_EQ(reread.get("texts." + key), QVariant(tricky[i]));
        EXPECT_EQ(python.toMap().value("texts").toMap().value(key), QVariant(tricky[i]));
    }
    EXPECT_EQ(reread.get("numbers.int").toInt(), 42);
    EXPECT_EQ(reread.get("numbers.real").toDouble(), 0.5);
    EXPECT_EQ(reread.get("numbers.big_real").toDouble(), 1e20);
    // The type is checked because toBool would also give false for a missing value.
    EXPECT_EQ(reread.get("numbers.flag").typeId(), QMetaType::Bool);
    const QVariantMap py_numbers = python.toMap().value("numbers").toMap();
    EXPECT_EQ(py_numbers.value("real").toDouble(), 0.5);
    EXPECT_EQ(py_numbers.value("big_real").toDouble(), 1e20);
    EXPECT_EQ(py_numbers.value("flag"), QVariant(false));
}

TEST_F(ConfigManagerTest, default_footer_keeps_its_line_break)
{
    ConfigManager config(path());
    config.save_config();
    const QString footer = ConfigManager(path()).get("branding.footer_text").toString();
    EXPECT_EQ(footer, ConfigManager::default_footer_text());
    EXPECT_EQ(footer.count('\n'), 1);
}

TEST(YamlScalars, plain_scalars_resolve_by_yaml_1_1)
{
    // Some results are easy to get wrong: "010" is octal, so 8; "1:30" is base 60, so 1 * 60 + 30
    // = 90; "1e5" stays text for want of a dot, and "-.5" stays text although ".5" is a number.
    const struct {
        const char* text;
        QVariant expected;
    } cases[] = {
        {"yes", true},   {"No", false},      {"ON", true},         {"off", false},     {"True", true},
        {"42", 42LL},    {"-7", -7LL},       {"0x1F", 31LL},       {"010", 8LL},       {"0b101", 5LL},
        {"1_000", 1000LL}, {"1:30", 90LL},   {"1.5", 1.5},         {"-.5", "-.5"},   {".5", 0.5},      {"1.0e+3", 1000.0},
        {"1e5", "1e5"},  {"2001-12-14", "2001-12-14"},             {"yess", "yess"},   {"0.1.2", "0.1.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QVariant v = resolve_plain_scalar(c.text);
        // Types are compared separately because QVariant can treat numbers of different types as
        // equal, such as 2 and 2.0.
        EXPECT_EQ(v.typeId(), c.expected.typeId());
        EXPECT_EQ(v, c.expected);
    }
    for (const char* null_text : {"~", "null", "Null", "NULL", ""})
        EXPECT_TRUE(is_yaml_null(resolve_plain_scalar(null_text))) << null_text;
    EXPECT_TRUE(std::isinf(resolve_plain_scalar(".inf").toDouble()));
}

TEST(YamlScalars, quoted_scalars_stay_text_and_standard_tags_are_honoured)
{
    // Quotes alone keep a value as text, but an explicit tag decides over both the quotes and the
    // look of the value: !!str turns 3 into "3", and !!int turns '7' into 7.
    const QVariantMap doc =
        parse_yaml("a: 'yes'\nb: \"12\"\nc: !!str 3\nd: !!int '7'\ne: !!float 2\nf: !!bool 'on'\ng: [1, x]\n")
            .toMap();
    EXPECT_EQ(doc.value("a"), QVariant("yes"));
    EXPECT_EQ(doc.value("b"), QVariant("12"));
    EXPECT_EQ(doc.value("c"), QVariant("3"));
    EXPECT_EQ(doc.value("d"), QVariant(7LL));
    EXPECT_EQ(doc.value("e"), QVariant(2.0));
    EXPECT_EQ(doc.value("f"), QVariant(true));
    EXPECT_EQ(doc.value("g"), QVariant(QVariantList({1LL, "x"})));
}

namespace {

using testing_support::FaultGuard;
using testing_support::ImmutableFolder;

const QByteArray kSaved = "appearance:\n  theme: light\n";

} // namespace

TEST_F(ConfigManagerTest, a_folder_that_refuses_new_files_gets_the_file_written_in_place)
{
    write(kSaved);
    ConfigManager config(path());
    config.set("appearance.theme", "dark");
    {
        // Only the settings file's own temporary file is refused; a copy beside it is allowed.
        const QString file = path();
        // The callback returns an errno value to make a step fail, or 0 to let it go on. It is
        // given the final file name as target, which is how the settings file is told apart from
        // its ".bak" copy.
        const FaultGuard refuse([file](WriteStep step, const QString& target) {
            return step == WriteStep::CreateTemporary && target == file ? EACCES : 0;
        });
        config.save_config();
    }
    EXPECT_EQ(ConfigManager(path()).get("appearance.theme").toString(), "dark");
    // The old file was valid, so this copy comes from the in-place route: overwriting puts the old
    // content at risk, and it is kept beside the file first.
    EXPECT_EQ(read_file(path() + ".bak"), kSaved);
}

TEST_F(ConfigManagerTest, a_failed_write_in_place_leaves_the_file_as_it_was)
{
    write(kSaved);
    ConfigManager config(path());
    config.set("appearance.theme", "dark");
    // Temporary files are refused for every target, so no copy can be made either, and the
    // in-place write that follows then runs out of space.
    const FaultGuard refuse([](WriteStep step, const QString&) {
        return step == WriteStep::CreateTemporary ? EPERM : step == WriteStep::Write ? ENOSPC : 0;
    });
    try {
        config.save_config();
        ADD_FAILURE() << "the save was reported as done";
    } catch (const FileWriteError& e) {
        // The error must name the failure that ended the save, the full disk, and not the earlier
        // refusal that led to writing in place.
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(path()), kSaved);
    EXPECT_FALSE(QFileInfo::exists(path() + ".bak")) << "the folder refused every new file";
}

TEST_F(ConfigManagerTest, only_a_refusing_folder_leads_to_a_write_in_place)
{
    write(kSaved);
    ConfigManager config(path());
    config.set("appearance.theme", "dark");
    // ENOSPC says the disk is full, not that the folder refuses new files as EACCES or EPERM do,
    // so the save must end in an error.
    const FaultGuard full([](WriteStep step, const QString&) {
        return step == WriteStep::CreateTemporary ? ENOSPC : step == WriteStep::OpenExisting ? EBADF : 0;
    });
    EXPECT_THROW(config.save_config(), FileWriteError);
    EXPECT_EQ(read_file(path()), kSaved);
}

TEST_F(ConfigManagerTest, an_immutable_folder_with_a_writable_file_keeps_the_settings)
{
    write(kSaved);
    ConfigManager config(path());
    config.set("appearance.theme", "dark");
    // The folder is marked after the file has been written and loaded. As a local, this object is
    // destroyed before the fixture's temporary folder is removed.
    const ImmutableFolder folder(QFileInfo(path()).absolutePath());
    if (!folder.marked())
        GTEST_SKIP() << "chattr +i is not available on this file system";
    config.save_config();
    EXPECT_EQ(ConfigManager(path()).get("appearance.theme").toString(), "dark");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up,
    // as would a ".bak" copy.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"user_config.yaml"});
}

TEST_F(ConfigManagerTest, a_full_disk_leaves_the_settings_file_as_it_was)
{
    testing_support::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.failure().toStdString();
    const QString file = disk.path("user_config.yaml");
    write_file(file, kSaved);
    ConfigManager config(file);
    // With 20000 characters of footer, the new content is far larger than the 27 bytes on disk and
    // cannot fit in the space the old file already holds.
    config.set("branding.footer_text", QString(20000, QLatin1Char('f')));
    // The disk is filled last, since the original file must be written and loaded while there is
    // still room.
    disk.fill_leaving(0);
    try {
        config.save_config();
        ADD_FAILURE() << "the save was reported as done";
    } catch (const FileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read_file(file), kSaved);
}
