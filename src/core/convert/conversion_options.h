// What shapes every document of a conversion besides its Markdown text, in one typed record with
// one set of defaults. The window and the command line build it from the settings file and then
// lay what they show or were told over it; the converter takes it whole.
#pragma once

#include "core/web/fetch_limits.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class ConfigManager;

// How Markdown is read: the program's line-by-line grammar, or GitHub-flavoured Markdown.
enum class MarkdownMode { Classic, Gfm };

// "classic" or "gfm", in any case and with white space around; none for anything else.
std::optional<MarkdownMode> parse_markdown_mode(const QString& text);
// "classic" or "gfm".
QString markdown_mode_name(MarkdownMode mode);

struct ConversionOptions {
    // The range of `dpi`, the resolution pictures are embedded at.
    static constexpr int MIN_DPI = 72;
    static constexpr int MAX_DPI = 600;
    static constexpr int DEFAULT_DPI = 150;

    MarkdownMode markdown = MarkdownMode::Classic;
    bool include_cover = true;
    bool include_toc = true;
    int toc_depth = 3;
    // Pixels per inch of drawn size that pictures are embedded at, at most (MIN_DPI to MAX_DPI).
    int dpi = DEFAULT_DPI;
    // Fenced code that names its language is highlighted in this style; any text is taken.
    QString syntax_style = QStringLiteral("default");
    QString reference_doc;  // a .docx or .dotx whose styles DOCX documents take; empty: none
    QString logo_path;      // the cover's and the page header's logo; empty: none
    QString footer_text = QStringLiteral("Velmor Code");
    // Whether pictures on the web are fetched (GitHub-flavoured mode), and within which bounds.
    bool fetch_remote_pictures = true;
    web::FetchLimits fetch_limits;
    // Why the mode given was not taken ("Unknown Markdown mode ..."); empty when it was.
    QString markdown_warning;

    // Takes a mode name (parse_markdown_mode); an unknown one gives classic and the warning.
    void set_markdown(const QString& mode);
    void set_markdown(MarkdownMode mode);
    // Pulls a resolution into the range.
    void set_dpi(int value);

    // The settings file's values: conversion.markdown, include_cover, include_toc, toc_depth, dpi,
    // syntax_style, fetch_remote_pictures; paths.reference_doc; branding.logo_path, footer_text. Ours where it has none.
    static ConversionOptions from_settings(const ConfigManager& settings);

    // A `converter_config` map ("dpi", "syntax_style", "reference_doc", "logo_path",
    // "footer_text", "markdown", "fetch_remote_pictures"); a key that is absent keeps its default, a "dpi" that is no
    // number gives the default one. Other keys are ignored.
    static ConversionOptions from_converter_config(const QVariantMap& converter_config);
};
