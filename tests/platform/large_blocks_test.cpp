// The huge-page advice is only advice: whatever range it is given (unaligned, shorter than one huge
// page, empty), the block keeps every byte it held and stays writable.
#include "platform/large_blocks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

std::uint8_t pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 131 + 7); }

TEST(LargeBlocks, AdviceKeepsTheBlockAsItWas)
{
    constexpr std::size_t BYTES = (std::size_t(40) << 20) + 12345;
    auto block = std::make_unique<std::uint8_t[]>(BYTES);
    for (std::size_t i = 0; i < BYTES; ++i)
        block[i] = pattern(i);
    struct Range {
        std::size_t from, length;
    };
    for (Range range : { Range { 0, BYTES }, Range { 3, BYTES - 3 }, Range { 4096 + 1, 100 }, Range { 17, 0 } })
        platform::prefer_huge_pages(block.get() + range.from, range.length);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < BYTES; ++i)
        changed += block[i] != pattern(i);
    EXPECT_EQ(changed, 0u);
    block[BYTES - 1] = 1;
    block[BYTES / 2] = 2;
    EXPECT_EQ(block[BYTES - 1] + block[BYTES / 2], 3);
}

} // namespace
