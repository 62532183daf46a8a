// A document's code blocks lexed on a second core while its body is written.
#pragma once

#include "core/highlight/lex_ahead.h"
#include "core/markdown/document.h"

#include <QString>

#include <functional>
#include <memory>

// The code blocks of `document`, body first and then its notes, lexed ahead of the writer that
// draws them in `syntax_style`, each in the language `language_of` takes from its info string as
// that writer does; null when nothing would be lexed (a plain or unknown style, no such blocks)
// or the document is not read whole (the line grammar reads on as it is written).
std::unique_ptr<highlight::LexAhead> lex_code_ahead(const markdown::Document& document, const QString& syntax_style,
                                                    const std::function<QString(const QString&)>& language_of);
