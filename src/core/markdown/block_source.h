// Where a writer takes a document's blocks from, in reading order: a document read whole, or a
// reader that reads on as blocks are asked for, so that a long document is never held whole.
#pragma once

#include "core/markdown/document.h"

#include <cstddef>

namespace markdown {

class BlockSource {
public:
    virtual ~BlockSource() = default;

    // The document the blocks belong to: its links, images, tables and footnotes, and whether the
    // line grammar read it. A document read whole holds all its blocks in `blocks` too; a reader
    // that reads on holds what it has read so far.
    virtual const Document& document() const = 0;

    // The document's headings, for a table of contents before the body: a document of them alone
    // (or the whole document), in reading order.
    virtual const Document& headings() = 0;

    // Goes on to the next block and returns it, letting the one before go; null past the last.
    // The block stays valid until the next call.
    virtual const Block* next() = 0;

    // The block `ahead` places after the one next() returned last (0: the one after it), reading
    // on as needed; null past the last. Valid until the next call of next().
    virtual const Block* peek(std::size_t ahead) = 0;

    // Lets go of the room the blocks took, once they are all taken; the rest of the document
    // (links, images, tables, footnotes) stays.
    virtual void release_blocks() {}
};

// A document read whole, its blocks taken one by one.
class WholeDocument : public BlockSource {
public:
    explicit WholeDocument(Document document) : document_(std::move(document)) {}

    const Document& document() const override { return document_; }
    const Document& headings() override { return document_; }
    const Block* next() override
    {
        if (next_ > 0 && next_ <= document_.blocks.size())
            document_.blocks[next_ - 1] = Block();
        if (next_ >= document_.blocks.size())
            return nullptr;
        return &document_.blocks[next_++];
    }
    const Block* peek(std::size_t ahead) override
    {
        return next_ + ahead < document_.blocks.size() ? &document_.blocks[next_ + ahead] : nullptr;
    }

    void release_blocks() override
    {
        if (next_ >= document_.blocks.size())
            std::vector<Block>().swap(document_.blocks);
    }

private:
    Document document_;
    std::size_t next_ = 0;
};

} // namespace markdown
