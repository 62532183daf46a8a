/*
 * Builds the conversion options from either the saved settings or a plain key/value map. Both ways
 * start from default options, overwrite what the source provides and pass the Markdown mode and
 * the DPI through the setters, which keep the DPI within its limits and the mode in step with its
 * warning. An unknown mode is no error: classic is used and a warning text is left for the caller.
 */
#include "core/convert/conversion_options.h"

#include "core/config/config_manager.h"

#include <algorithm>

// Case and surrounding spaces do not matter, so " GFM " gives Gfm; anything else, empty text
// included, gives no value.
std::optional<MarkdownMode> parse_markdown_mode(const QString& text)
{
    const QString name = text.trimmed();
    if (name.compare(QLatin1String("classic"), Qt::CaseInsensitive) == 0)
        return MarkdownMode::Classic;
    if (name.compare(QLatin1String("gfm"), Qt::CaseInsensitive) == 0)
        return MarkdownMode::Gfm;
    return std::nullopt;
}

QString markdown_mode_name(MarkdownMode mode)
{
    return mode == MarkdownMode::Gfm ? QStringLiteral("gfm") : QStringLiteral("classic");
}

void ConversionOptions::set_markdown(const QString& mode)
{
    if (const std::optional<MarkdownMode> parsed = parse_markdown_mode(mode)) {
        // The other overload also clears the warning that an earlier unknown name may have left.
        set_markdown(*parsed);
        return;
    }
    markdown = MarkdownMode::Classic;
    markdown_warning = QStringLiteral("Unknown Markdown mode '%1' (classic or gfm); classic is used").arg(mode.trimmed());
}

void ConversionOptions::set_markdown(MarkdownMode mode)
{
    markdown = mode;
    markdown_warning.clear();
}

void ConversionOptions::set_dpi(int value)
{
    dpi = std::clamp(value, MIN_DPI, MAX_DPI);
}

ConversionOptions ConversionOptions::from_settings(const ConfigManager& settings)
{
    ConversionOptions options;
    // The default goes out as a name and is parsed again, so markdown_mode_name() must only give
    // names that parse_markdown_mode() knows.
    options.set_markdown(
        settings.get_string(QStringLiteral("conversion.markdown"), markdown_mode_name(options.markdown)));
    options.include_cover = settings.get_bool(QStringLiteral("conversion.include_cover"), options.include_cover);
    options.include_toc = settings.get_bool(QStringLiteral("conversion.include_toc"), options.include_toc);
    // A depth of 0 becomes 1, and 9 becomes 6.
    options.toc_depth = std::clamp(settings.get_int(QStringLiteral("conversion.toc_depth"), options.toc_depth), 1, 6);
    options.set_dpi(settings.get_int(QStringLiteral("conversion.dpi"), options.dpi));
    options.syntax_style = settings.get_string(QStringLiteral("conversion.syntax_style"), options.syntax_style);
    options.fetch_remote_pictures =
        settings.get_bool(QStringLiteral("conversion.fetch_remote_pictures"), options.fetch_remote_pictures);
    options.reference_doc = settings.get_string(QStringLiteral("paths.reference_doc"), QString());
    options.logo_path = settings.get_string(QStringLiteral("branding.logo_path"), QString());
    options.footer_text = settings.get_string(QStringLiteral("branding.footer_text"), options.footer_text);
    return options;
}

// The cover, the contents and their depth are not read from this map and keep their defaults.
ConversionOptions ConversionOptions::from_converter_config(const QVariantMap& config)
{
    ConversionOptions options;
    if (config.contains(QStringLiteral("dpi"))) {
        bool is_number = false;
        const int dpi = config.value(QStringLiteral("dpi")).toInt(&is_number);
        // A value that does not convert to a whole number, such as "abc", gives the default
        // instead of the 0 that toInt() returns.
        options.set_dpi(is_number ? dpi : DEFAULT_DPI);
    }
    options.syntax_style = config.value(QStringLiteral("syntax_style"), options.syntax_style).toString();
    options.reference_doc = config.value(QStringLiteral("reference_doc")).toString();
    options.logo_path = config.value(QStringLiteral("logo_path")).toString();
    // A footer text that is present but empty replaces the default; only a missing key keeps it.
    if (config.contains(QStringLiteral("footer_text")))
        options.footer_text = config.value(QStringLiteral("footer_text")).toString();
    if (config.contains(QStringLiteral("markdown")))
        options.set_markdown(config.value(QStringLiteral("markdown")).toString());
    if (config.contains(QStringLiteral("fetch_remote_pictures")))
        options.fetch_remote_pictures = config.value(QStringLiteral("fetch_remote_pictures")).toBool();
    return options;
}
