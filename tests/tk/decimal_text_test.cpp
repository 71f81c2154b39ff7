/*
 * Feeds a table of typed texts to the decimal parser under both policies and compares each result,
 * an empty optional meaning that the text was refused. NaN is checked apart from the table.
 */
#include "util/decimal_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

// The one reader of typed numbers, under both policies for what is not finite.
TEST(DecimalText, ReadsTheUsualNotationAndRefusesOrKeepsWhatIsNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> kept;    // NonFinite::Keep; NaN written as such below
        std::optional<double> refused; // NonFinite::Refuse
    };
    // The policies differ only in the rows whose value is infinite. 1e400 is too large for a
    // double, so it is kept as infinity or refused, while 1e-400 is too small and reads as 0 under
    // both. Blanks around a number are dropped, but one inside it, as in "1 2", refuses the whole
    // text.
    const Case cases[] = {
        { "3.5", 3.5, 3.5 },
        { "  -2 ", -2.0, -2.0 },
        { "+4.", 4.0, 4.0 },
        { ".5", 0.5, 0.5 },
        { "3.5e0", 3.5, 3.5 },
        { "1E+3", 1000.0, 1000.0 },
        { "\t7\n\r\f\v", 7.0, 7.0 },
        { "\u00a03.5\u3000", 3.5, 3.5 }, // a pasted no-break space, an ideographic one
        { "", std::nullopt, std::nullopt },
        { "   ", std::nullopt, std::nullopt },
        { "3,5", std::nullopt, std::nullopt }, // a comma is no decimal separator
        { "abc", std::nullopt, std::nullopt },
        { "0x10", std::nullopt, std::nullopt },
        { "1e", std::nullopt, std::nullopt },
        { "1 2", std::nullopt, std::nullopt },
        { "- 5", std::nullopt, std::nullopt },
        { ".", std::nullopt, std::nullopt },
        { "inf", inf, std::nullopt },
        { "-Infinity", -inf, std::nullopt },
        { "1e400", inf, std::nullopt },
        { "1e-400", 0.0, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(util::parse_decimal(c.text, util::NonFinite::Keep), c.kept);
        EXPECT_EQ(util::parse_decimal(c.text, util::NonFinite::Refuse), c.refused);
    }
    // NaN is unequal even to itself, so a table row comparing it could not pass.
    std::optional<double> nan = util::parse_decimal(" nan ", util::NonFinite::Keep);
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_EQ(util::parse_decimal("nan", util::NonFinite::Refuse), std::nullopt);
}
