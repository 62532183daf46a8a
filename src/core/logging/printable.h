// Text from files and their names made safe to show on a terminal or in a log line.
#pragma once

#include <QString>

// `text` with every control character written out as an escape: C0 and C1 controls (an escape
// sequence could recolour or retitle the terminal, a line break forge a log line) as "\x1B", and
// the bidirectional controls (U+202E turns the rest of the line around) as "\u202E". Tabs stay.
QString printable(const QString& text);
