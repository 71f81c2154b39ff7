#pragma once
// A test fixture for windows opened where the drag-and-drop extension cannot be loaded, as on a
// machine without the package: nothing on Tcl's package path, nothing remembered of it.
#include "tk/interpreter.hpp"
#include "tk_harness.hpp"

namespace testing_support {

class WithoutDropExtension : public TkTest {
protected:
    void SetUp() override
    {
        TkTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!tk::call_text({ "package", "provide", "tkdnd" }).empty())
            GTEST_SKIP() << "the extension is already loaded in this process";
        tk::call({ "set", "::auto_path", "" });
        tk::call({ "package", "forget", "tkdnd" });
    }
};

} // namespace testing_support
