// Reading and writing the settings file's YAML beyond plain scalars: merge keys, empty collections
// inside lists, very long keys and numbers beyond 64 bits, each checked against our own reader and
// Python's yaml.safe_load, which is how other tools will read the file.
#include "core/config/yaml_io.h"
#include "support/test_support.h"
#include "support/yaml_fixtures.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>


namespace {

// The document as Python's yaml.safe_load reads it.
QVariant python_reading(const QByteArray& yaml)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("doc.yaml");
    testing_support::write_file(file, yaml);
    return testing_support::python_yaml_reading(file);
}

} // namespace

TEST(YamlMergeKeys, merged_maps_are_applied_and_the_maps_own_keys_win)
{
    const QByteArray yaml = "base: &base {theme: dark, font_size: 14}\n"
                            "more: &more {font_size: 20, extra: 1}\n"
                            "one:\n  <<: *base\n  theme: light\n"
                            "list:\n  <<: [*more, *base]\n"
                            "quoted:\n  '<<': literal\n";
    const QVariantMap doc = parse_yaml(yaml).toMap();
    EXPECT_EQ(doc.value("one"), QVariant(QVariantMap({{"theme", "light"}, {"font_size", 14LL}})));
    // In a list of maps the earlier map wins.
    EXPECT_EQ(doc.value("list"), QVariant(QVariantMap({{"theme", "dark"}, {"font_size", 20LL}, {"extra", 1LL}})));
    EXPECT_EQ(doc.value("quoted"), QVariant(QVariantMap({{"<<", "literal"}})));

    // Python applies merges the same way; JSON knows no 64-bit type, so compare through doubles.
    const QVariantMap python = python_reading(yaml).toMap();
    EXPECT_EQ(python.value("one").toMap().value("theme"), QVariant("light"));
    EXPECT_EQ(python.value("list").toMap().value("font_size").toInt(), 20);
    EXPECT_EQ(python.value("list").toMap().value("theme"), QVariant("dark"));

    // Written back, nothing says "<<" except the quoted key, which stays a key.
    const QByteArray written = emit_yaml(doc);
    EXPECT_EQ(parse_yaml(written), QVariant(doc));
    EXPECT_EQ(written.count("<<"), 1) << written.toStdString();
}

TEST(YamlMergeKeys, a_merge_of_something_other_than_maps_is_an_error)
{
    for (const QByteArray& yaml : {QByteArray("a:\n  <<: plain\n"), QByteArray("a:\n  <<: [1, 2]\n")}) {
        SCOPED_TRACE(yaml.toStdString());
        EXPECT_THROW(parse_yaml(yaml), std::runtime_error);
    }
}

TEST(YamlRoundTrip, what_we_read_is_written_back_unchanged)
{
    const QString long_ascii(1100, QLatin1Char('k'));
    const QString long_wide = QString(400, QChar(0x65E5)); // 1200 bytes of UTF-8
    const QString long_quoted = QStringLiteral("key: with # signs ") + QString(1100, QLatin1Char('x'));
    const struct {
        const char* name;
        QVariantMap tree;
    } cases[] = {
        {"empty map and list in a list",
         {{"section", QVariantMap{{"items", QVariantList{QVariantMap(), QVariantList(), 1LL}}}}}},
        {"empty collections nested in lists",
         {{"section", QVariantMap{{"items", QVariantList{QVariantList{QVariantMap()}, QVariantList{QVariantList()},
                                                           QVariantMap{{"k", QVariantList()}}}}}}}},
        {"long plain key", {{"section", QVariantMap{{long_ascii, "v"}, {"short", 1LL}}}}},
        {"long key of wide characters", {{"section", QVariantMap{{long_wide, 2LL}}}}},
        {"long key that needs quotes", {{long_quoted, QVariantMap{{"nested", true}}}}},
        {"long key over a list", {{"section", QVariantMap{{long_ascii, QVariantList{"a", QVariantMap{{"b", 1LL}}}}}}}},
        {"long key inside a list", {{"section", QVariantList{QVariantMap{{long_ascii, 1LL}, {"z", 2LL}}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray yaml = emit_yaml(c.tree);
        QVariant reread;
        ASSERT_NO_THROW(reread = parse_yaml(yaml)) << yaml.left(300).toStdString();
        EXPECT_EQ(reread, QVariant(c.tree));
        // Python has no 64-bit integers in JSON; the trees above hold small numbers only.
        EXPECT_EQ(QJsonDocument::fromVariant(python_reading(yaml)), QJsonDocument::fromVariant(c.tree));
    }
}

TEST(YamlScalars, base_60_and_other_integers_beyond_64_bits_become_reals)
{
    const QString sixty_to_the_10th = QStringLiteral("1") + QStringLiteral(":00").repeated(10);
    const QString sixty_to_the_11th = QStringLiteral("1") + QStringLiteral(":00").repeated(11);
    const struct {
        QString text;
        QVariant expected;
    } cases[] = {
        {"190:20:30", 685230LL},
        {"-1:00", -60LL},
        {sixty_to_the_10th, 604661760000000000LL},
        {sixty_to_the_11th, 36279705600000000000.0},
        {"-" + sixty_to_the_11th, -36279705600000000000.0},
        {"9223372036854775807", std::numeric_limits<qlonglong>::max()},
        {"-9223372036854775808", std::numeric_limits<qlonglong>::min()},
        {"9223372036854775808", 9223372036854775808.0},
        {"0x10000000000000000", 18446744073709551616.0},
        {"0b1" + QString(64, QLatin1Char('0')), 18446744073709551616.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QVariant value = resolve_plain_scalar(c.text);
        EXPECT_EQ(value.typeId(), c.expected.typeId());
        EXPECT_EQ(value, c.expected);
        // And the value is written so that it reads back the same.
        const QVariantMap tree{{"n", value}};
        EXPECT_EQ(parse_yaml(emit_yaml(tree)), QVariant(tree));
    }
}
