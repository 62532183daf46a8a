/*
 * Collects contents entries in document order from headings, which bring their anchor, and from
 * heading lines marked as listed, which get an empty one.
 */
#include "core/render/contents.h"

std::vector<ContentsEntry> contents_entries(const markdown::Document& document, int depth)
{
    std::vector<ContentsEntry> entries;
    for (const markdown::Block& block : document.blocks) {
        // A depth of 2 keeps levels 1 and 2.
        if (block.level > depth)
            continue;
        if (block.kind == markdown::BlockKind::Heading)
            entries.push_back({block.level, markdown::plain_text(block.spans), true, block.anchor});
        else if (block.kind == markdown::BlockKind::HeadingLine && block.listed)
            entries.push_back({block.level, markdown::plain_text(block.spans), false, QString()});
    }
    return entries;
}
