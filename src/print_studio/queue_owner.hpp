#pragma once
// What a print sheet or a tool needs of the window that owns the print queue.
#include "print_studio/card_pair.hpp"
#include "tk/toplevel.hpp"

namespace kestrolane {

class QueueOwner {
public:
    virtual ~QueueOwner() = default;
    virtual const tk::Toplevel& root() const = 0;
    virtual PrintQueue& shared_print_queue() = 0;
    // Redraws the queue counter; called after every change of the queue.
    virtual void update_queue_ui() = 0;

    // Adds to this owner's queue by the one rule (kestrolane::try_add), redrawing its counter.
    QueueAddition try_add(const std::function<std::optional<CardPair>()>& make_pair)
    {
        return kestrolane::try_add(shared_print_queue(), make_pair, [this] { update_queue_ui(); });
    }
};

} // namespace kestrolane
