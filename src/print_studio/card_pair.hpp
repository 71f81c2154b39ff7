#pragma once
// The unit of printing: a card's front and back, front first, both always present.
#include "imaging/image.hpp"

#include <vector>

namespace kestrolane {

struct CardPair {
    imaging::Image front;
    imaging::Image back;

    CardPair copy() const { return CardPair { front.copy(), back.copy() }; }
};

// The main window's print queue: at most PRINT_QUEUE_CAPACITY pairs, in the order they were added.
// Holders keep a reference to the one queue; it is emptied in place, never replaced.
using PrintQueue = std::vector<CardPair>;
inline constexpr std::size_t PRINT_QUEUE_CAPACITY = 5;

} // namespace kestrolane
