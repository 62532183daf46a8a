// The one walk both writers make over a document's blocks: containers (quotes, lists, list items)
// are kept on a stack of their own, never on the call stack, however deep the nesting.
#pragma once

#include "core/markdown/block_source.h"
#include "core/markdown/document.h"

#include <vector>

namespace render {

// What both writers know of an open container; each writer's frame adds its own layout.
struct Container {
    markdown::BlockKind kind = markdown::BlockKind::QuoteStart;  // QuoteStart, ListStart or ItemStart
    int quote_depth = 0;   // quotes open here, this one included
    int list_depth = 0;    // lists open here, this one included
    bool in_item = false;  // this container or an outer one is a list item
    markdown::AlertKind alert = markdown::AlertKind::None;  // the innermost quote's alert
    // lists
    markdown::ListInfo list;
    qint64 next_number = 1;  // the number the next item of an ordered list shows
    // items
    qint64 number = 0;        // the item's number in an ordered list
    bool ordered = false;     // the item's list is ordered
    markdown::TaskState task = markdown::TaskState::None;
    bool tight = false;           // the item's list is tight
    bool marker_pending = false;  // the item's marker waits for the item's first line
};

// The open containers, innermost last. `Frame` derives from Container.
template <typename Frame>
class ContainerStack {
public:
    bool empty() const { return frames_.empty(); }
    std::size_t size() const { return frames_.size(); }
    Frame* top() { return frames_.empty() ? nullptr : &frames_.back(); }
    const Frame* top() const { return frames_.empty() ? nullptr : &frames_.back(); }
    Frame& at(std::size_t i) { return frames_[i]; }
    // Innermost first.
    auto rbegin() { return frames_.rbegin(); }
    auto rend() { return frames_.rend(); }

    // The frame a container start opens, with what its outer container passes on (depths, being
    // in an item); an item takes its number from its list. The writer's own fields keep their
    // defaults. Not pushed yet.
    Frame open(const markdown::Block& block)
    {
        Frame frame;
        Container& c = frame;
        if (const Frame* outer = top()) {
            c.quote_depth = outer->quote_depth;
            c.list_depth = outer->list_depth;
            c.in_item = outer->in_item;
            c.alert = outer->alert;
        }
        c.kind = block.kind;
        switch (block.kind) {
        case markdown::BlockKind::QuoteStart:
            ++c.quote_depth;
            c.alert = block.alert;
            break;
        case markdown::BlockKind::ListStart:
            ++c.list_depth;
            c.list = block.list;
            c.next_number = block.list.start;
            break;
        case markdown::BlockKind::ItemStart:
            c.in_item = true;
            c.marker_pending = true;
            c.task = block.task;
            if (Frame* list = top(); list && list->kind == markdown::BlockKind::ListStart) {
                c.ordered = list->list.ordered;
                c.tight = list->list.tight;
                c.number = list->next_number++;
            }
            break;
        default:
            break;
        }
        return frame;
    }

    void push(Frame frame) { frames_.push_back(std::move(frame)); }
    Frame pop()
    {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        return frame;
    }

private:
    std::vector<Frame> frames_;
};

// The end marker that closes an open container of `kind`.
inline markdown::Block closing_block(markdown::BlockKind kind)
{
    markdown::Block block;
    block.kind = kind == markdown::BlockKind::QuoteStart  ? markdown::BlockKind::QuoteEnd
                 : kind == markdown::BlockKind::ListStart ? markdown::BlockKind::ListEnd
                                                          : markdown::BlockKind::ItemEnd;
    return block;
}

inline bool is_container_start(markdown::BlockKind kind)
{
    return kind == markdown::BlockKind::QuoteStart || kind == markdown::BlockKind::ListStart
           || kind == markdown::BlockKind::ItemStart;
}

inline bool is_container_end(markdown::BlockKind kind)
{
    return kind == markdown::BlockKind::QuoteEnd || kind == markdown::BlockKind::ListEnd
           || kind == markdown::BlockKind::ItemEnd;
}

// Hands `block` to the writer: a container start to `writer.open_container`, an end to
// `writer.close_container`, any other block to `writer.leaf`.
template <typename Writer>
void hand_over(const markdown::Block& block, Writer& writer)
{
    if (is_container_start(block.kind))
        writer.open_container(block);
    else if (is_container_end(block.kind))
        writer.close_container(block);
    else
        writer.leaf(block);
}

// Walks `blocks` in order, handing each over.
template <typename Writer>
void walk_blocks(const std::vector<markdown::Block>& blocks, Writer& writer)
{
    for (const markdown::Block& block : blocks)
        hand_over(block, writer);
}

// Walks the blocks of `source` in order, handing each over and letting it go, so the model and
// the output do not take their room at the same time (the writer may look at the blocks ahead
// through the source).
template <typename Writer>
void walk_source(markdown::BlockSource& source, Writer& writer)
{
    while (const markdown::Block* block = source.next())
        hand_over(*block, writer);
}

} // namespace render
