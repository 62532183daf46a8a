/*
 * Gathers the text and language of the code blocks in a document's body and notes and hands them
 * to a lexer that runs ahead of the writer. Only blocks that stand directly in those lists are
 * looked at.
 */
#include "core/convert/code_ahead.h"

#include "core/highlight/palette.h"

#include <vector>

std::unique_ptr<highlight::LexAhead> lex_code_ahead(const markdown::Document& document, const QString& syntax_style,
                                                    const std::function<QString(const QString&)>& language_of)
{
    if (document.line_grammar || highlight::is_plain_style(syntax_style) || !highlight::find_palette(syntax_style))
        return nullptr;
    std::vector<highlight::CodeToLex> code;
    const auto collect = [&](const std::vector<markdown::Block>& blocks) {
        for (const markdown::Block& block : blocks) {
            if (block.kind != markdown::BlockKind::CodeBlock)
                continue;
            QString language = language_of(block.info);
            // A block without a language is skipped, so the list can be shorter than the
            // document's run of code blocks.
            if (!language.isEmpty())
                code.push_back({block.text, std::move(language)});
        }
    };
    collect(document.blocks);
    for (const markdown::Footnote& note : document.footnotes)
        collect(note.blocks);
    if (code.empty())
        return nullptr;
    return std::make_unique<highlight::LexAhead>(std::move(code));
}
