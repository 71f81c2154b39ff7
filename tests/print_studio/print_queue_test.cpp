// The one rule by which every tool adds a card pair to the main window's queue.
#include "print_studio/card_pair.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>

namespace {

using kestrolane::CardPair;
using kestrolane::PrintQueue;
using kestrolane::QueueAddition;

// Every byte of both sides holds the shade, so reading a single byte is enough to tell which pair
// sits at a position.
CardPair pair_of(std::uint8_t shade)
{
    imaging::Image front(4, 3, imaging::Mode::RGB), back(4, 3, imaging::Mode::RGB);
    std::fill(front.data(), front.data() + front.byte_size(), shade);
    std::fill(back.data(), back.data() + back.byte_size(), shade);
    return { std::move(front), std::move(back) };
}

TEST(PrintQueue, TryAddAppendsUntilFiveThenRefusesBeforeThePairIsMade)
{
    PrintQueue queue;
    int refreshes = 0, made = 0;
    auto refresh = [&] { ++refreshes; };
    for (int i = 1; i <= 5; ++i) {
        // The pair comes from a callback, which lets made count how often one is really built.
        EXPECT_EQ(kestrolane::try_add(queue, [&]() -> std::optional<CardPair> { ++made; return pair_of(std::uint8_t(i)); }, refresh),
            QueueAddition::Added);
        EXPECT_EQ(queue.size(), std::size_t(i));
        EXPECT_EQ(refreshes, i) << "the counter is redrawn after each append";
    }
    // The shades run from 1 to 5 in order of adding, so the last slot, index 4, must hold 5.
    EXPECT_EQ(queue[4].front.data()[0], 5) << "appended at the end";
    // The capacity is checked before the callback runs; otherwise made would reach 6.
    EXPECT_EQ(kestrolane::try_add(queue, [&]() -> std::optional<CardPair> { ++made; return pair_of(9); }, refresh), QueueAddition::Full);
    EXPECT_EQ(made, 5) << "a full queue makes no copy";
    EXPECT_EQ(queue.size(), 5u);
    EXPECT_EQ(refreshes, 5);
}

TEST(PrintQueue, NothingToAddLeavesTheQueueAndItsCounterAlone)
{
    PrintQueue queue;
    int refreshes = 0;
    // An empty optional from the callback means there is no card to add: nothing is appended and
    // the counter is not redrawn.
    EXPECT_EQ(kestrolane::try_add(queue, [] { return std::optional<CardPair> {}; }, [&] { ++refreshes; }), QueueAddition::NothingToAdd);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(refreshes, 0);
    // An exception from the callback passes through try_add to the caller, with the queue and the
    // counter untouched.
    EXPECT_THROW(kestrolane::try_add(queue, []() -> std::optional<CardPair> { throw std::bad_alloc(); }, [&] { ++refreshes; }),
        std::bad_alloc);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(refreshes, 0);
}

TEST(PrintQueue, TheFillIsWrittenAgainstTheCapacity)
{
    EXPECT_EQ(kestrolane::queue_fill_text(0), "0/5");
    EXPECT_EQ(kestrolane::queue_fill_text(3), "3/5");
    EXPECT_EQ(kestrolane::queue_fill_text(5), "5/5");
}

} // namespace
