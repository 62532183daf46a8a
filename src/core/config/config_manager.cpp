#include "core/config/config_manager.h"

#include "core/io/text_io.h"
#include "core/config/yaml_io.h"
#include "utils/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <iostream>
#include <stdexcept>

namespace {

const QString kFileName = QStringLiteral("user_config.yaml");

bool is_section(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

// Python-like truthiness of a loaded document: empty or false documents mean "use the defaults".
bool is_empty_document(const QVariant& doc)
{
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

bool is_integer(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int ||
           v.typeId() == QMetaType::UInt || v.typeId() == QMetaType::ULongLong;
}

} // namespace

ConfigManager::ConfigManager(const std::optional<QString>& config_file)
{
    config_file_ = config_file ? *config_file : QDir(_get_app_data_dir()).filePath(kFileName);
    _load_config();
}

QString ConfigManager::default_footer_text()
{
    return QStringLiteral("Think before you print. Please consider the environment.\n"
                          "Velmor Code Ltd · Registered in England and Wales · Company No. 14829361");
}

QVariantMap ConfigManager::_get_default_config()
{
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
                                   {"markdown", "classic"}}},
        {"advanced", QVariantMap{{"watch_delay", 1.0}, {"log_level", "INFO"}}},
        {"paths", QVariantMap{{"last_input_dir", ""}, {"last_output_dir", ""}, {"reference_doc", ""}}},
        {"privacy", QVariantMap{{"telemetry_enabled", true}, {"oobe_completed", false}}},
    };
}

QString ConfigManager::_get_app_data_dir()
{
    return get_app_dir();
}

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

void ConfigManager::_load_config()
{
    config_ = _get_default_config();
    if (!QFileInfo::exists(config_file_))
        return;
    try {
        const QVariant doc = parse_yaml(read_file_bytes(config_file_));
        if (is_empty_document(doc))
            return;
        if (!is_section(doc))
            throw std::runtime_error(
                QStringLiteral("the top level is %1, not a map of sections").arg(type_name(doc)).toStdString());
        config_ = _deep_merge(config_, doc.toMap());
    } catch (const std::exception& e) {
        std::cout << "Error loading config: " << e.what() << std::endl;
        config_ = _get_default_config();
        load_failed_ = true;
    }
}

QVariant ConfigManager::get(const QString& key, const QVariant& default_value) const
{
    QVariant current = config_;
    for (const QString& part : key.split(QLatin1Char('.'))) {
        if (!is_section(current))
            return default_value;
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
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (is_integer(v) || v.typeId() == QMetaType::Double)
        return v.toString();
    return fallback;
}

namespace {

// Stores `value` under the path `parts` inside `map`, creating sections on the way.
void set_path(QVariantMap& map, const QStringList& parts, qsizetype index, const QVariant& value,
              const QString& key)
{
    const QString& part = parts.at(index);
    if (index == parts.size() - 1) {
        map.insert(part, value);
        return;
    }
    QVariant child = map.value(part, QVariantMap());
    if (!is_section(child))
        throw std::runtime_error(
            QStringLiteral("Cannot set '%1': '%2' is not a section").arg(key, part).toStdString());
    QVariantMap child_map = child.toMap();
    set_path(child_map, parts, index + 1, value, key);
    map.insert(part, child_map);
}

} // namespace

void ConfigManager::set(const QString& key, const QVariant& value)
{
    QVariantMap updated = config_;
    set_path(updated, key.split(QLatin1Char('.')), 0, value, key);
    config_ = updated;
}

void ConfigManager::keep_unreadable_file()
{
    if (!load_failed_ || !QFileInfo::exists(config_file_))
        return;
    QString backup = config_file_ + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(backup); ++n)
        backup = config_file_ + QStringLiteral(".bak.%1").arg(n);
    if (!QFile::copy(config_file_, backup))
        throw std::runtime_error(
            QStringLiteral("Cannot keep a copy of the unreadable settings file as '%1'").arg(backup).toStdString());
    load_failed_ = false;
}

void ConfigManager::save_config()
{
    make_folder(QFileInfo(config_file_).absolutePath());
    // A file we could not read may still hold what the user wants back; never overwrite it unseen.
    keep_unreadable_file();
    write_file_atomically(config_file_, emit_yaml(config_));
}

void ConfigManager::reset_to_defaults()
{
    config_ = _get_default_config();
    save_config();
}
