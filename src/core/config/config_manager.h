// The user's settings: a tree of sections read from user_config.yaml and laid over the defaults.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class ConfigManager {
public:
    // Receives a console line of the loader ("Error loading config: ...").
    using ConsoleLine = std::function<void(const QString&)>;

    // A settings file larger than this is taken as damaged: not read, kept as a copy at the next
    // save, the defaults used.
    static constexpr qint64 MAX_SETTINGS_BYTES = 1024 * 1024;

    // Without a path the file is "user_config.yaml" in the per-user application folder, which is
    // created at once; a given path's folder is created at the first save. The loader's console
    // line goes to `console`, or without it to standard output.
    explicit ConfigManager(const std::optional<QString>& config_file = std::nullopt, const ConsoleLine& console = {});

    // The value at a dotted key ("conversion.toc_depth"), or `default_value` when the key cannot be
    // followed. A null stored in the file comes back as a YAML null, not as the default.
    QVariant get(const QString& key, const QVariant& default_value = QVariant()) const;

    // Typed reads for callers that need one type: a stored value of another type gives the
    // fallback (texts accept numbers and booleans in their written form; reals accept integers).
    int get_int(const QString& key, int fallback) const;
    double get_double(const QString& key, double fallback) const;
    bool get_bool(const QString& key, bool fallback) const;
    QString get_string(const QString& key, const QString& fallback) const;

    // Stores a value, creating missing sections; a part of the key that names a plain value (a
    // damaged file's "privacy: off") is replaced by a section.
    void set(const QString& key, const QVariant& value);

    // Writes the whole tree atomically; when the folder refuses a temporary file, the existing
    // file is written in place. Throws std::runtime_error (FileWriteError for the write itself)
    // when that fails; the file is then unchanged.
    void save_config();

    // Replaces the tree by the defaults and saves at once.
    void reset_to_defaults();

    const QString& config_file() const { return config_file_; }
    const QVariantMap& config() const { return config_; }
    // True when the file existed but could not be used; the defaults are then in force.
    bool load_failed() const { return load_failed_; }

    static QVariantMap _get_default_config();
    static QString _get_app_data_dir();
    static QVariantMap _deep_merge(const QVariantMap& base, const QVariantMap& override_map);

    static QString default_footer_text();

private:
    void _load_config(const ConsoleLine& console);
    void keep_unreadable_file();
    void write_in_place();

    QString config_file_;
    QVariantMap config_;
    bool load_failed_ = false;
};
