// On Windows the families the windows name are the system's own and go to Tk as they stand.
#include "tk_harness.hpp"

#include "tk/interpreter.hpp"

using namespace testing_support;

namespace {

class FontFamily : public TkTest {};

TEST_F(FontFamily, FamiliesGoToTkAsNamed)
{
    EXPECT_EQ(tk::resolve_family("Segoe UI"), "Segoe UI");
    EXPECT_EQ(tk::font("Segoe UI", 12, "bold").text(), "{Segoe UI} 12 bold");
}

} // namespace
