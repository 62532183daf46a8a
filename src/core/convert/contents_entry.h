// One line of a document's table of contents.
#pragma once

#include <QString>

struct ContentsEntry {
    int level = 0;     // 1 to 6
    QString text;      // as shown
    QString bookmark;  // where the entry links to; empty: the entry is plain text

    bool operator==(const ContentsEntry& other) const
    {
        return level == other.level && text == other.text && bookmark == other.bookmark;
    }
};
