// A document's table of contents as both frames draw it: one entry per heading the contents list.
#pragma once

#include "core/markdown/document.h"

#include <QString>

#include <vector>

struct ContentsEntry {
    int level = 0;     // 1 to 6
    QString text;      // the heading's plain text
    // The heading is a place links lead to (`anchor`, which may be empty, names it): the entry
    // links there and, where the format can, shows its page. Otherwise the entry is plain text.
    bool is_place = false;
    QString anchor;

    bool operator==(const ContentsEntry& other) const
    {
        return level == other.level && text == other.text && is_place == other.is_place && anchor == other.anchor;
    }
};

// The entries of the headings of levels 1 to `depth` in the document's body, in order: every
// Heading, and every HeadingLine the line grammar lists.
std::vector<ContentsEntry> contents_entries(const markdown::Document& document, int depth);
