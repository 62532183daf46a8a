/*
 * Keeps the user's settings as one tree of nested maps, built by laying a YAML file over built-in
 * defaults. The constructor settles the path and loads once; get() and the typed getters on top of
 * it then walk the tree by dotted key, and set() changes memory only until save_config() writes
 * the whole tree. A load that fails leaves the defaults in force and raises load_failed_, which
 * makes the next save copy the old file aside before it is replaced.
 */
#include "core/config/config_manager.h"

#include "core/io/text_io.h"
#include "core/config/yaml_io.h"
#include "core/utils/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <iostream>
#include <stdexcept>

namespace {

const QString kFileName = QStringLiteral("user_config.yaml");

// Maps from parse_yaml() and the nested maps of the defaults carry this same type, so one test
// serves both.
bool is_section(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// Python-like truthiness of a loaded document: empty or false documents mean "use the defaults".
bool is_empty_document(const QVariant& doc)
{
    // Only a document that holds nothing useful counts, such as "~", "false", "0", "[]" or "{}";
    // the caller then returns without an error and the file is not marked as damaged.
    if (!doc.isValid() || is_yaml_null(doc))
        return true;
    switch (doc.typeId()) {
    case QMetaType::Bool:
        return !doc.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return doc.toDouble() == 0.0;
    case QMetaType::QString:
        return doc.toString().isEmpty();
    case QMetaType::QVariantList:
        return doc.toList().isEmpty();
    case QMetaType::QVariantMap:
        return doc.toMap().isEmpty();
    default:
        return false;
    }
}

// Words for the error about a wrong top level. Maps and empty documents are ruled out before the
// call, so what reaches the default branch is an integer or a real.
QString type_name(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantList:
        return QStringLiteral("a list");
    case QMetaType::QString:
        return QStringLiteral("a text");
    case QMetaType::Bool:
        return QStringLiteral("a boolean");
    default:
        return QStringLiteral("a number");
    }
}

// Numbers read from the file arrive as LongLong while the defaults hold Int, so testing for one
// type alone would reject half of the valid settings.
bool is_integer(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
           v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong;
}

} // namespace

ConfigManager::ConfigManager(const std::optional<QString>& config_file, const ConsoleLine& console)
{
    // The per-user folder is looked up only when no path was given. The path must be set before
    // _load_config(), which reads it from the member.
    config_file_ = config_file ? *config_file : QDir(_get_app_data_dir()).filePath(kFileName);
    _load_config(console);
}

QString ConfigManager::default_footer_text()
{
    return QStringLiteral("Think before you print. Please consider the environment.\n"
                          "Velmor Code Ltd · Registered in England and Wales · Company No. 14829361");
}

QVariantMap ConfigManager::_get_default_config()
{
    // The C++ type of each default matters: 1.0 is saved as a real and 150 as an integer, and the
    // typed getters check the stored type.
    return {
        {"appearance", QVariantMap{{"theme", "dark"}, {"font_size", 14}}},
        {"branding", QVariantMap{{"logo_path", "resources/logo.png"},
                                 {"primary_color", "#39a751"},
                                 {"secondary_color", "#0a0a0a"},
                                 {"header_text", "Velmor Code"},
                                 {"footer_text", default_footer_text()}}},
        {"conversion", QVariantMap{{"dpi", 150},
                                   {"syntax_style", "breezedark"},
                                   {"toc_depth", 3},
                                   {"include_toc", true},
                                   {"include_cover", true},
                                   {"auto_open", true},
                                   {"markdown", "classic"},
                                   {"fetch_remote_pictures", true}}},
        {"advanced", QVariantMap{{"watch_delay", 1.0}, {"log_level", "INFO"}}},
        {"paths", QVariantMap{{"last_input_dir", ""}, {"last_output_dir", ""}, {"reference_doc", ""}}},
        {"privacy", QVariantMap{{"telemetry_enabled", true}, {"oobe_completed", false}}},
    };
}

QString ConfigManager::_get_app_data_dir()
{
    return get_app_dir();
}

// Recurses only where both sides hold a map. Base {dpi: 150, toc_depth: 3} with override {dpi:
// 200} gives {dpi: 200, toc_depth: 3}, so a file needs to name only what it changes. In every
// other case the override wins, even a null or a plain value in place of a whole section.
QVariantMap ConfigManager::_deep_merge(const QVariantMap& base, const QVariantMap& override_map)
{
    QVariantMap result = base;
    for (auto it = override_map.cbegin(); it != override_map.cend(); ++it) {
        const auto existing = result.constFind(it.key());
        if (existing != result.cend() && is_section(existing.value()) && is_section(it.value()))
            result.insert(it.key(), _deep_merge(existing.value().toMap(), it.value().toMap()));
        else
            result.insert(it.key(), it.value());
    }
    return result;
}

void ConfigManager::_load_config(const ConsoleLine& console)
{
    // Set first, so that each early return below leaves a complete tree.
    config_ = _get_default_config();
    if (!QFileInfo::exists(config_file_))
        return;
    try {
        // Settings are a few kilobytes; anything much larger is damage (or worse), and reading it
        // would cost every run of the command line seconds and gigabytes.
        if (QFileInfo(config_file_).size() > MAX_SETTINGS_BYTES)
            throw std::runtime_error(QStringLiteral("it is larger than %1 MB, which no settings file is")
                                         .arg(MAX_SETTINGS_BYTES / (1024 * 1024))
                                         .toStdString());
        // The limit goes to the read as well, because the file can grow after the size check.
        const QVariant doc = parse_yaml(read_file_bytes(config_file_, MAX_SETTINGS_BYTES));
        if (is_empty_document(doc))
            return;
        if (!is_section(doc))
            throw std::runtime_error(
                QStringLiteral("the top level is %1, not a map of sections").arg(type_name(doc)).toStdString());
        config_ = _deep_merge(config_, doc.toMap());
    } catch (const std::exception& e) {
        const QString line = QStringLiteral("Error loading config: %1: %2")
                                 .arg(QDir::toNativeSeparators(config_file_), QString::fromUtf8(e.what()));
        if (console)
            console(line);
        else
            std::cout << line.toStdString() << std::endl;
        // load_failed_ does more than report: save_config() relies on it to keep a copy of this
        // file.
        config_ = _get_default_config();
        load_failed_ = true;
    }
}

// Follows one map per dotted part. "conversion.dpi" looks up "conversion", then "dpi" inside it; a
// missing part, or a plain value with parts still to follow, gives the default.
QVariant ConfigManager::get(const QString& key, const QVariant& default_value) const
{
    QVariant current = config_;
    for (const QString& part : key.split(QLatin1Char('.'))) {
        if (!is_section(current))
            return default_value;
        // The map needs a name of its own, since the iterator points into it until the value has
        // been copied to current.
        const QVariantMap map = current.toMap();
        const auto it = map.constFind(part);
        if (it == map.cend())
            return default_value;
        current = it.value();
    }
    return current;
}

int ConfigManager::get_int(const QString& key, int fallback) const
{
    const QVariant v = get(key);
    // No conversion between kinds: a text "150" or a real 3.0 gives the fallback.
    return is_integer(v) ? v.toInt() : fallback;
}

double ConfigManager::get_double(const QString& key, double fallback) const
{
    const QVariant v = get(key);
    return (is_integer(v) || v.typeId() == QMetaType::Double) ? v.toDouble() : fallback;
}

bool ConfigManager::get_bool(const QString& key, bool fallback) const
{
    const QVariant v = get(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

QString ConfigManager::get_string(const QString& key, const QString& fallback) const
{
    const QVariant v = get(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    // An unquoted on or no in the file is read as a boolean, so a text setting written that way
    // comes back as "true" or "false", not as the word typed.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (is_integer(v) || v.typeId() == QMetaType::Double)
        return v.toString();
    return fallback;
}

namespace {

// Stores `value` under the path `parts` inside `map`, creating sections on the way. A value that
// stands where a section is needed (a damaged "privacy: off") gives way to a new section.
void set_path(QVariantMap& map, const QStringList& parts, qsizetype index, const QVariant& value)
{
    const QString& part = parts.at(index);
    if (index == parts.size() - 1) {
        map.insert(part, value);
        return;
    }
    // Nested maps are held by value, so the child is taken out, changed and put back. Setting
    // "a.b" to 1 in an empty tree builds {b: 1} first and then stores it under "a".
    const QVariant child = map.value(part);
    QVariantMap child_map = is_section(child) ? child.toMap() : QVariantMap();
    set_path(child_map, parts, index + 1, value);
    map.insert(part, child_map);
}

} // namespace

void ConfigManager::set(const QString& key, const QVariant& value)
{
    // split() returns at least one part even for an empty key, so index 0 exists.
    set_path(config_, key.split(QLatin1Char('.')), 0, value);
}

namespace {

// "<file>.bak", or "<file>.bak.1" and so on when earlier copies exist: copies are never replaced.
QString free_backup_name(const QString& file)
{
    QString backup = file + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(backup); ++n)
        backup = file + QStringLiteral(".bak.%1").arg(n);
    return backup;
}

// Copies `file` to a fresh backup file beside it and returns its name; throws when that fails.
QString keep_copy(const QString& file)
{
    const QString backup = free_backup_name(file);
    write_file_atomically(backup, read_file_bytes(file));
    return backup;
}

} // namespace

// Runs before the settings file is written. If the copy fails, the exception ends the save while
// the old file is still untouched.
void ConfigManager::keep_unreadable_file()
{
    if (!load_failed_ || !QFileInfo(config_file_).isFile())
        return;
    try {
        keep_copy(config_file_);
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("Cannot keep a copy of the unreadable settings file: %1")
                                     .arg(QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    // Cleared only after the copy succeeded: a failed attempt is tried again at the next save, and
    // later saves do not pile up copies.
    load_failed_ = false;
}

void ConfigManager::save_config()
{
    // Comes first because both the backup and the temporary file need the folder.
    make_folder(QFileInfo(config_file_).absolutePath());
    // A file we could not read may still hold what the user wants back; never overwrite it unseen.
    keep_unreadable_file();
    const QByteArray yaml = emit_yaml(config_);
    try {
        write_file_atomically(config_file_, yaml);
    } catch (const FileWriteError& e) {
        // A folder that takes no new files may still hold a file we may change.
        if (!folder_refused_new_file(e) || !QFileInfo(config_file_).isFile())
            throw;
        write_in_place();
    }
}

void ConfigManager::write_in_place()
{
    // A copy beside the file first, where the folder allows one; either way the writer puts the
    // old content back if the new one cannot be written whole.
    try {
        // The folder has just refused a new file, so this copy may well fail too. That must not
        // end the save, unlike a failure in keep_unreadable_file().
        keep_copy(config_file_);
    } catch (const std::exception&) {
    }
    write_file_in_place(config_file_, emit_yaml(config_));
}

void ConfigManager::reset_to_defaults()
{
    // If the save throws, the tree in memory already holds the defaults while the file keeps its
    // old content.
    config_ = _get_default_config();
    save_config();
}
