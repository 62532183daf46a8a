// How an alert quote ("> [!NOTE]") shows in both formats: its title and GitHub's colour for it.
#pragma once

#include "core/markdown/document.h"

#include <QString>

namespace render {

struct AlertLook {
    QString title;  // "Note", "Tip", "Important", "Warning", "Caution"
    int red = 0;
    int green = 0;
    int blue = 0;
};

// The look of `kind`; an empty title for None.
AlertLook alert_look(markdown::AlertKind kind);

} // namespace render
