/*
 * Formats the queue's fill counter and appends pairs within its capacity, returning an outcome the
 * caller can report.
 */
#include "print_studio/card_pair.hpp"

namespace kestrolane {

std::string queue_fill_text(std::size_t count)
{
    return std::to_string(count) + "/" + std::to_string(PRINT_QUEUE_CAPACITY);
}

QueueAddition try_add(PrintQueue& queue, const std::function<std::optional<CardPair>()>& make_pair, const std::function<void()>& refresh)
{
    if (queue.size() >= PRINT_QUEUE_CAPACITY)
        return QueueAddition::Full;
    std::optional<CardPair> pair = make_pair();
    if (!pair)
        return QueueAddition::NothingToAdd;
    queue.push_back(std::move(*pair));
    // Runs after the append, so a counter drawn here includes the new pair.
    refresh();
    return QueueAddition::Added;
}

} // namespace kestrolane
