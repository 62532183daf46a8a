/*
 * Maps an alert kind to a fixed title and the red, green and blue parts of its colour.
 */
#include "core/render/alert_look.h"

namespace render {

AlertLook alert_look(markdown::AlertKind kind)
{
    // GitHub's light-theme colours of each kind.
    switch (kind) {
    case markdown::AlertKind::Note:
        return {QStringLiteral("Note"), 0x09, 0x69, 0xda};
    case markdown::AlertKind::Tip:
        return {QStringLiteral("Tip"), 0x1a, 0x7f, 0x37};
    case markdown::AlertKind::Important:
        return {QStringLiteral("Important"), 0x82, 0x50, 0xdf};
    case markdown::AlertKind::Warning:
        return {QStringLiteral("Warning"), 0x9a, 0x67, 0x00};
    case markdown::AlertKind::Caution:
        return {QStringLiteral("Caution"), 0xcf, 0x22, 0x2e};
    case markdown::AlertKind::None:
        break;
    }
    // Zero colour parts also mean black, so the empty title is what tells a caller there is no
    // alert to show.
    return {};
}

} // namespace render
