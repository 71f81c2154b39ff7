// The families the windows name are Windows' own; on X11 each maps to the family pinned for it.
#include "tk_harness.hpp"

#include "tk/interpreter.hpp"

using namespace testing_support;

namespace {

class FontFamily : public TkTest {};

TEST_F(FontFamily, FontsResolveToThePinnedFamilies)
{
    EXPECT_EQ(tk::resolve_family("Segoe UI"), "Noto Sans");
    EXPECT_EQ(tk::font("Segoe UI", 12, "bold").text(), "{Noto Sans} 12 bold");
    // Tk really has the family: asking for it does not fall back to another.
    EXPECT_EQ(tk::call_text({ "font", "actual", tk::font("Segoe UI", 12), "-family" }), "Noto Sans");
}

} // namespace
