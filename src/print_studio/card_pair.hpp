#pragma once
// The unit of printing: a card's front and back, front first, both always present; and the main
// window's queue of them, with the one rule by which every tool adds to it.
#include "imaging/image.hpp"

#include <functional>
#include <optional>
#include <string>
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

// How full a queue of `count` pairs is, as the counter and every message write it: "3/5".
std::string queue_fill_text(std::size_t count);

// What try_add did; each adder words its own message for each.
enum class QueueAddition { Added, Full, NothingToAdd };

// Adds to `queue` by the rule every adder follows: a full queue refuses before the pair is even made;
// otherwise `make_pair` gives the copy to append (nothing: the queue stays as it is), and after the
// append `refresh` redraws the queue's counter. An exception from `make_pair` leaves the queue as it was.
QueueAddition try_add(PrintQueue& queue, const std::function<std::optional<CardPair>()>& make_pair, const std::function<void()>& refresh);

} // namespace kestrolane
